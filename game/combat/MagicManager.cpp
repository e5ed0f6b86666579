/*
 * Keeps the spells each character model can cast and answers for a unit by going from its model's
 * name to a table and then to a spell. While a file is parsed, startElement() passes the known
 * elements to their readers, and currentModel carries the model of the open "spells" element to
 * the spells inside it. Radii flow from magic_table to a table and from there to its spells, so
 * the order of elements decides what a spell inherits. The queries for a unit start at
 * getMagicTable(), which reports a missing table for them.
 */
#include "game/combat/MagicManager.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

// The radii an element gives, the defaults for those it does not.
TMagicRadii readRadii(const CXMLAttributes& attributes, const TMagicRadii& defaults)
{
    TMagicRadii radii;
    radii.min_orbit_radius = attributes.getFloat("min_orbit_radius", defaults.min_orbit_radius);
    radii.max_orbit_radius = attributes.getFloat("max_orbit_radius", defaults.max_orbit_radius);
    radii.min_radius = attributes.getFloat("min_radius", defaults.min_radius);
    radii.max_radius = attributes.getFloat("max_radius", defaults.max_radius);
    return radii;
}

// The spell's name is called as a global Lua function.
bool isLuaName(const std::string& name)
{
    // A leading digit is refused here: "heal_2" passes, "2heal" does not. The cast keeps isdigit()
    // defined for bytes above 127, which a plain char may hold as negative values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// The first word of the key sequence that is not a direction; empty when all are.
std::string findUnknownKey(const std::string& keys)
{
    if (keys.empty())
        return std::string();
    std::istringstream words(keys);
    std::string word;
    // "up-down" passes, while "up--down" yields an empty word between the dashes. It is returned
    // as "-", because an empty result would tell the caller that all words are good.
    while (std::getline(words, word, '-'))
        if (word != "up" && word != "down" && word != "left" && word != "right")
            return word.empty() ? std::string("-") : word;
    // getline() gives no empty last word after a closing dash, so "up-" passes the loop and is
    // caught here.
    return keys.back() == '-' ? std::string("-") : std::string();
}

bool isWholeNumber(const std::string& text)
{
    // A sign is skipped only when something follows it: "-5" is read from index 1 and passes,
    // while "-" alone is read from index 0 and fails as a non-digit. Negative numbers therefore
    // count as whole; isUsableSpell() refuses them by value.
    size_t start = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size())
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

} // namespace

void CMagicManager::clear()
{
    tables.clear();
    currentModel.clear();
}

const TMagicTable* CMagicManager::findTable(const std::string& model) const
{
    const auto found = tables.find(model);
    return found == tables.end() ? nullptr : &found->second;
}

std::string CMagicManager::modelNameOf(const CUnitInstance& unit)
{
    const CModelInstance* model = unit.getModel();
    return model ? model->getCoreModel().getName() : std::string();
}

const TMagicTable* CMagicManager::getMagicTable(const CUnitInstance& unit) const
{
    const std::string model = modelNameOf(unit);
    const TMagicTable* table = findTable(model);
    if (!table)
        logWarning("No magic definition found for model '%s'", model.c_str());
    return table;
}

const CSpellDef* CMagicManager::findSpell(const CUnitInstance& unit, const std::string& spellName) const
{
    const TMagicTable* table = getMagicTable(unit);
    if (!table)
        return nullptr;
    const auto found = table->spells.find(spellName);
    if (found == table->spells.end()) {
        logWarning("The spell '%s' doesn't exists for model '%s'", spellName.c_str(), modelNameOf(unit).c_str());
        return nullptr;
    }
    // Points into the map, whose nodes stay in place while other spells are added; clear() leaves
    // the pointer dangling.
    return &found->second;
}

bool CMagicManager::findSpellByKeys(const CUnitInstance& unit, const std::string& sequence, std::string& spellName) const
{
    const TMagicTable* table = getMagicTable(unit);
    if (!table)
        return false;
    for (const auto& [name, spell] : table->spells) {
        // The whole sequence must match: "up-down-left" does not find a spell with the keys
        // "up-down". spellName is written only on success.
        if (spell.keys == sequence) {
            spellName = name;
            return true;
        }
    }
    return false;
}

bool CMagicManager::launchSpell(CUnitInstance& unit, const std::string& spellName, std::string* animationName,
                                bool* keepsCameraAligned, float* botsRecoveryTime, bool checkMana) const
{
    const CSpellDef* spell = findSpell(unit, spellName);
    // The null test must come first. On this return the outputs keep the caller's values; past it
    // they are filled even when cast() answers false.
    if (!spell || unit.getStats()->level < spell->level_required)
        return false;
    const bool cast = spell->cast(unit, checkMana);
    if (animationName)
        *animationName = spell->animation_name;
    if (keepsCameraAligned)
        *keepsCameraAligned = spell->keeps_camera_aligned;
    if (botsRecoveryTime)
        *botsRecoveryTime = spell->bots_recovery_time;
    return cast;
}

VStrings CMagicManager::getAvailableSpellsByType(CUnitInstance& unit, const std::string& type) const
{
    VStrings names;
    const TMagicTable* table = getMagicTable(unit);
    if (!table)
        return names;
    const int level = unit.getStats()->level;
    for (const auto& [name, spell] : table->spells)
        if (spell.type == type && spell.level_required <= level)
            names.push_back(name);
    return names;
}

void CMagicManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "magic_table")
        readDefaultRadii(attributes);
    else if (name == "spells")
        readSpells(attributes);
    else if (name == "spell")
        readSpell(attributes);
}

void CMagicManager::endElement(const std::string& name)
{
    if (name == "spells")
        currentModel.clear();
}

void CMagicManager::readDefaultRadii(const CXMLAttributes& attributes)
{
    // Attributes left out take these fixed values, not those of an earlier magic_table.
    defaultRadii = readRadii(attributes, TMagicRadii{3.0f, 5.0f, 0.0f, 5.0f});
}

void CMagicManager::readSpells(const CXMLAttributes& attributes)
{
    currentModel = attributes.getString("model", "");
    const auto found = tables.find(currentModel);
    if (found != tables.end())
        logWarning("Redefinition of magic_table for model '%s'", currentModel.c_str());
    // Creates the table when the model is new. On a redefinition the radii and particles are
    // replaced, while the spells already read stay.
    TMagicTable& table = tables[currentModel];
    table.radii = readRadii(attributes, defaultRadii);
    table.invocation_particles = attributes.getString("invocation_particles", "");
}

// Stops at the first failed check, so a spell gets at most one report here. readSpell() asks
// before it touches the table, so a refused spell adds no entry and leaves an earlier one of the
// same name as it was.
bool CMagicManager::isUsableSpell(const CXMLAttributes& attributes) const
{
    const std::string spellName = attributes.getString("name", "");
    const char* model = currentModel.c_str();
    if (!isLuaName(spellName)) {
        logWarning("CMagicManager: the spell '%s' of model '%s' is not named as a Lua function; skipped",
                   spellName.c_str(), model);
        return false;
    }
    const std::string unknownKey = findUnknownKey(attributes.getString("keys", ""));
    if (!unknownKey.empty()) {
        logWarning("CMagicManager: the spell '%s' of model '%s' has the unknown key '%s'; skipped", spellName.c_str(),
                   model, unknownKey.c_str());
        return false;
    }
    const std::string* level = attributes.findText("level_required");
    // A missing level is accepted. The text is tested before the number, so "3x" is refused
    // whatever getInt() would make of it.
    if (level && (!isWholeNumber(*level) || attributes.getInt("level_required", 0) < 0)) {
        logWarning("CMagicManager: the spell '%s' of model '%s' has the bad level_required '%s'; skipped",
                   spellName.c_str(), model, level->c_str());
        return false;
    }
    const float cost = attributes.getFloat("mana_cost", 0.0f);
    // NaN compares false with zero, so the sign test alone would let it through.
    if (!std::isfinite(cost) || cost < 0.0f) {
        logWarning("CMagicManager: the spell '%s' of model '%s' has the bad mana_cost '%g'; skipped",
                   spellName.c_str(), model, double(cost));
        return false;
    }
    return true;
}

void CMagicManager::readSpell(const CXMLAttributes& attributes)
{
    if (!isUsableSpell(attributes))
        return;
    TMagicTable& table = tables[currentModel];
    const std::string spellName = attributes.getString("name", "");
    if (table.spells.count(spellName))
        logWarning("Redefinition of spell '%s'", spellName.c_str());
    CSpellDef& spell = table.spells[spellName];
    spell.read(attributes);
    // Must follow read(), as it replaces whatever radius that stored. With a table range of 1 to
    // 8, a spell that gives only min_radius 2 ends with 2 to 8.
    if (!attributes.hasAttribute("min_radius"))
        spell.min_radius = table.radii.min_radius;
    if (!attributes.hasAttribute("max_radius"))
        spell.max_radius = table.radii.max_radius;
    if (spell.animation_name.empty())
        logWarning("The spell '%s' hasn't animation", spellName.c_str());
}
