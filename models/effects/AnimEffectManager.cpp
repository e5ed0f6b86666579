/*
 * Parses cue files into one table per character and hands out players that share those tables. The
 * parser's callbacks drive it: a character element selects the table, the elements inside go on to
 * that table together with the current group, and the character's end deselects both. While no
 * table is selected, elements other than a character are ignored.
 */
#include "models/effects/AnimEffectManager.h"

#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "models/skinned/ModelManager.h"

bool CAnimEffectManager::load(const std::string& path)
{
    // An earlier parse that stopped inside a character may have left these set.
    currentTable = nullptr;
    currentGroup = nullptr;
    return parseFile(path);
}

std::unique_ptr<CAnimEffectPlayer> CAnimEffectManager::newEffectPlayer(const std::string& characterName,
                                                                       CUnitInstance* unit) const
{
    const auto found = tables.find(characterName);
    if (found == tables.end())
        return std::make_unique<CNullAnimEffectPlayer>();
    return std::make_unique<CAnimEffectPlayer>(found->second, unit);
}

const CAnimEffectCore* CAnimEffectManager::getTable(const std::string& characterName) const
{
    const auto found = tables.find(characterName);
    return found == tables.end() ? nullptr : found->second.get();
}

CModelManager* CAnimEffectManager::modelManager() const
{
    if (models)
        return models;
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getModels() : nullptr;
}

void CAnimEffectManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "characters")
        return;
    if (name == "character")
        startCharacter(attributes);
    else if (currentTable)
        currentTable->readElement(name, attributes, *currentModel, currentGroup);
}

void CAnimEffectManager::startCharacter(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    // Cleared before the model lookup, so that after the early return below the elements of a
    // skipped character find no table.
    currentTable = nullptr;
    currentGroup = nullptr;
    const CModelManager* manager = modelManager();
    const CCoreModel* model = manager ? manager->getCoreModel(name) : nullptr;
    if (!model) {
        logWarning("CAnimEffectManager: Character '%s' has no loaded model; skipped", name.c_str());
        return;
    }
    // Tables are keyed by the model's own name, not the file's spelling, and newEffectPlayer must
    // be asked for that name. Erasing drops just the map's share of the old table.
    if (tables.erase(model->getName()))
        logWarning("CAnimEffectManager: Character '%s' already defined. Overwriting definition", name.c_str());
    auto table = std::make_shared<CAnimEffectCore>();
    // Taken before the move below empties `table`; the map's share keeps the object alive at the
    // same address.
    currentTable = table.get();
    currentModel = model;
    tables[model->getName()] = std::move(table);
}

void CAnimEffectManager::endElement(const std::string& name)
{
    if (name == "character") {
        currentTable = nullptr;
        currentGroup = nullptr;
    } else if (name == "group" && currentTable) {
        currentTable->endGroup();
    }
}
