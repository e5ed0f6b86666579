#pragma once
#include <map>
#include <string>

#include "engine/support/VStrings.h"
#include "engine/support/XMLParser.h"
#include "game/combat/SpellDef.h"

class CUnitInstance;

// The distances a wizard keeps while casting: its orbit around the target
// and the range a spell is cast from.
struct TMagicRadii {
    float min_orbit_radius = 0.0f;
    float max_orbit_radius = 0.0f;
    float min_radius = 0.0f;
    float max_radius = 0.0f;
};

// What one character model can cast, its spells in name order.
struct TMagicTable {
    std::map<std::string, CSpellDef> spells;
    TMagicRadii radii;
    // Shown while the wizard invokes a spell.
    std::string invocation_particles;
};

// The magic tables of the models, read from magic files:
//   <magic_table min_orbit_radius max_orbit_radius min_radius max_radius/>
//       the default radii of the "spells" elements after it;
//   <spells model ...the four radii... invocation_particles>
//       a model's table; a second one for the same model adds to the first;
//   <spell name animation_name keys mana_cost keeps_camera_aligned
//          uses_target_point level_required type bots_recovery_time
//          invocation_time_multiplier min_radius max_radius/>
//       inside "spells"; without radii it takes the table's.
// Reading adds to what is loaded; only clear() removes tables. A spell's name
// becomes a Lua call and its keys a player's input, so a spell without a
// name, with a name that is not a Lua identifier, with a key other than up,
// down, left and right, or with a bad level or cost is reported and skipped.
//
// A unit's table is the one of its model's name, matched exactly.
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

    // The unit's table; null, reported, when its model has none.
    const TMagicTable* getMagicTable(const CUnitInstance& unit) const;
    // The unit's spell of that name; null, reported, when its model has no
    // table or the table lacks the spell.
    const CSpellDef* findSpell(const CUnitInstance& unit, const std::string& spellName) const;
    // The first spell in name order whose keys are exactly the sequence.
    bool findSpellByKeys(const CUnitInstance& unit, const std::string& sequence, std::string& spellName) const;
    // Casts the unit's spell (CSpellDef::cast) when it exists and the unit's
    // level reaches it. The spell's animation, camera alignment and bots'
    // recovery time go to the outputs given, whatever the cast answered.
    bool launchSpell(CUnitInstance& unit, const std::string& spellName, std::string* animationName,
                     bool* keepsCameraAligned, float* botsRecoveryTime, bool checkMana) const;
    // The names, in name order, of the unit's spells of that type that its
    // level reaches; empty, reported, when its model has no table.
    VStrings getAvailableSpellsByType(CUnitInstance& unit, const std::string& type) const;

    // The name tables are kept under: the name of the unit's model.
    static std::string modelNameOf(const CUnitInstance& unit);

private:
    void readDefaultRadii(const CXMLAttributes& attributes);
    void readSpells(const CXMLAttributes& attributes);
    void readSpell(const CXMLAttributes& attributes);
    // Whether the spell element may be read; reports why not.
    bool isUsableSpell(const CXMLAttributes& attributes) const;

    std::map<std::string, TMagicTable> tables;
    std::string currentModel;
    TMagicRadii defaultRadii;
};
