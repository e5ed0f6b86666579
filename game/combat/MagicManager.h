#pragma once
#include <map>
#include <string>

#include "engine/support/XMLParser.h"

// The distances a wizard keeps while casting: its orbit around the target
// and the range a spell is cast from.
struct TMagicRadii {
    float min_orbit_radius = 0.0f;
    float max_orbit_radius = 0.0f;
    float min_radius = 0.0f;
    float max_radius = 0.0f;
};

// One spell of a model: the animation played, the key sequence that chooses
// it ("up-down-left"), its cost and the range it is cast from. Its effect is
// the global Lua function of the same name.
struct TSpellDef {
    std::string name;
    std::string animation_name;
    std::string keys;
    float mana_cost = 0.0f;
    bool keeps_camera_aligned = false;
    bool uses_target_point = false;
    int level_required = 0;
    std::string type;
    float bots_recovery_time = 0.0f;
    float invocation_time_multiplier = 1.0f;
    float min_radius = 0.0f;
    float max_radius = 0.0f;
};

// What one character model can cast.
struct TMagicTable {
    std::map<std::string, TSpellDef> spells;
    TMagicRadii radii;
    std::string invocation_particles;
};

// The magic tables of the models, read from magic files ("magic_table",
// "spells" per model, "spell" inside). Reading adds to what is loaded; a
// model read again gets its radii and particles anew and keeps the spells it
// had unless the file names them again.
class CMagicManager : public CXMLParser {
public:
    // The magic file a reload reads when given no file.
    static constexpr const char* kBaseMagicFile = "data/base/magic.xml";

    void clear();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // Null when the model has no table.
    const TMagicTable* findTable(const std::string& model) const;
    const std::map<std::string, TMagicTable>& getTables() const { return tables; }

private:
    std::map<std::string, TMagicTable> tables;
    std::string currentModel;
    TMagicRadii defaultRadii;
};
