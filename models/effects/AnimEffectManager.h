#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/support/XMLParser.h"
#include "models/effects/AnimEffectCore.h"
#include "models/effects/AnimEffectPlayer.h"

class CModelManager;

// The characters' cue tables (anim_effects.xml files: per skinned model,
// sounds, particles, camera shakes, Lua calls and model looks keyed to
// behaviours, animations and events) and the players units get from them.
// Files add characters; a character read again replaces its table (with a
// warning). A character is read only when its model is loaded, and its table
// goes by the model's name. Players share their table: one that a file
// replaced or `clear` dropped stays until its last player is gone, so units
// renew their players to see what was read again.
//
// The reader's state (the table and the group being filled) starts afresh
// with every file and every character, so no cue ever lands in the table of
// another character.
class CAnimEffectManager : public CXMLParser {
public:
    // Models are looked up in `models`; null: the engine's.
    explicit CAnimEffectManager(CModelManager* models = nullptr) : models(models) {}

    // Drops every table.
    void clear() { tables.clear(); }
    // Reads a file into the tables; false (after the parser's report) when
    // it is missing or not well formed.
    bool load(const std::string& path);
    // A player of the character's cues for the unit, owned by the caller;
    // an inert one for a character without a table.
    std::unique_ptr<CAnimEffectPlayer> newEffectPlayer(const std::string& characterName, CUnitInstance* unit) const;

    // The table of the character; null when it has none.
    const CAnimEffectCore* getTable(const std::string& characterName) const;
    size_t getTableCount() const { return tables.size(); }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    void startCharacter(const CXMLAttributes& attributes);
    CModelManager* modelManager() const;

    CModelManager* models;
    std::map<std::string, std::shared_ptr<CAnimEffectCore>> tables;
    CAnimEffectCore* currentTable = nullptr;
    // The model of the character being read.
    const CCoreModel* currentModel = nullptr;
    CAnimEffectGroup* currentGroup = nullptr;
};
