/*
 * Builds combo tables from XML events and binds players to them. A model element opens a table in
 * building, its idle and attack elements choose the entry that currentAttack points to, and
 * change_to_attack appends a step to that entry; the closing model tag copies the result into
 * tables. The elements must nest in that order, since a null currentModel or currentAttack makes
 * what lies inside be skipped. During play attachPlayer forms the same kind of key from the unit
 * and hands the player the table found, not a copy.
 */
#include "game/combat/ComboManager.h"

#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleManager.h"
#include "game/combat/ComboPlayer.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

struct TButtonName {
    const char* name;
    int value;
};

const TButtonName kButtons[] = {
    {"fire1", COMBO_FIRE1},         {"fire2", COMBO_FIRE2},         {"fire3", COMBO_FIRE3},
    {"left", COMBO_LEFT},           {"right", COMBO_RIGHT},         {"front", COMBO_FRONT},
    {"back", COMBO_BACK},           {"dbl-left", COMBO_DBL_LEFT},   {"dbl-right", COMBO_DBL_RIGHT},
    {"dbl-front", COMBO_DBL_FRONT}, {"dbl-back", COMBO_DBL_BACK},
};

const char kDefaultAttack[] = "default";

// A table may be read before any unit of its model was made.
const CCoreModel* engineModel(const std::string& name)
{
    const CEngine* engine = CEngine::instance();
    CModelManager* models = engine ? engine->getModels() : nullptr;
    return models ? models->loadCoreModel(name) : nullptr;
}

} // namespace

CComboManager::CComboManager() : CComboManager(engineModel) {}

CComboManager::CComboManager(TModelLookup lookup) : lookup(std::move(lookup)) {}

std::string CComboManager::modelTablePath(const std::string& model)
{
    return "data/geometry/characters/" + model + "/combo_table.xml";
}

int CComboManager::buttonValue(const std::string& name)
{
    // The match is exact and case-sensitive, and 0 can stand for an unknown name because no button
    // has that value.
    for (const TButtonName& button : kButtons)
        if (name == button.name)
            return button.value;
    return 0;
}

// Bound players keep pointers into tables, so a player bound before this call must be reset or
// bound again before its next step.
void CComboManager::clear()
{
    tables.clear();
    building = TComboTable();
    currentKey.clear();
    currentModel = nullptr;
    currentAttack = nullptr;
}

const TComboTable* CComboManager::findTable(const std::string& key) const
{
    const auto found = tables.find(key);
    return found == tables.end() ? nullptr : &found->second;
}

// Turns a player's const pointer into a writable one by comparing addresses; held is not
// dereferenced, so null simply finds nothing.
TComboTable* CComboManager::findHeldTable(const TComboTable* held)
{
    for (auto& [key, table] : tables)
        if (&table == held)
            return &table;
    return nullptr;
}

void CComboManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    const std::string nameAttribute = attributes.getString("name", "");
    if (name == "model")
        startModel(nameAttribute, attributes);
    else if (!currentModel)
        return; // outside a model, or inside one that is not loaded
    else if (name == "idle")
        startIdle();
    else if (name == "attack")
        startAttack(nameAttribute, attributes);
    else if (name == "change_to_attack" && currentAttack)
        readStep(attributes);
}

void CComboManager::startModel(const std::string& modelName, const CXMLAttributes& attributes)
{
    const std::string weaponConfig = attributes.getString("weapon_config", "");
    building = TComboTable();
    currentAttack = nullptr;
    currentKey.clear();
    // Calling an empty std::function would throw, so a manager built without a lookup treats the
    // model as undefined.
    currentModel = lookup ? lookup(modelName) : nullptr;
    if (!currentModel) {
        logWarning("Can't load combo table '%s' for undefined model '%s'. Skipping definition.", weaponConfig.c_str(),
                   modelName.c_str());
        return;
    }
    // Model "orc" with weapon_config "axe" gets the key "orc-axe". attachPlayer joins the same two
    // parts, so both places must change together.
    currentKey = modelName + "-" + weaponConfig;
    if (tables.count(currentKey))
        logWarning("Combo table for model '%s' and weapon config '%s' has already been defined. Overwritting.",
                   modelName.c_str(), weaponConfig.c_str());
}

void CComboManager::startIdle()
{
    if (building.hasIdle)
        logWarning("While loading combos for model '%s', attacks for idle already defined", currentKey.c_str());
    // A second idle element adds its steps behind the first one's, as building.idle is not emptied
    // here; a repeated attack, by contrast, starts again without steps.
    building.hasIdle = true;
    currentAttack = &building.idle;
}

void CComboManager::startAttack(const std::string& animationName, const CXMLAttributes& attributes)
{
    // Cleared first, so that the steps of an unknown animation are skipped by startElement instead
    // of landing in the previous attack.
    currentAttack = nullptr;
    const int id = currentModel->getAnimationId(animationName);
    if (id < 0) {
        // An attack no animation can start: its steps could never be reached.
        logWarning("While loading combos for model '%s', animation '%s' has not been defined for that model",
                   currentKey.c_str(), animationName.c_str());
        return;
    }
    TComboAttack attack;
    attack.animation = id;
    attack.can_move_after = attributes.getFloat("can_move_after", -1.0f);
    attack.blend_time_action_to_move = attributes.getFloat("blend_time_action_to_move", 0.3f);
    if (building.attacks.count(id))
        logWarning("While loading combos for model '%s', attacks for animation '%s' already defined",
                   currentKey.c_str(), animationName.c_str());
    // The pointer stays valid while further attacks are added, since a std::map does not move its
    // elements.
    currentAttack = &(building.attacks[id] = attack);
}

// Empty text succeeds without touching id, which leaves the caller's preset in place.
// COMBO_DEFAULT_ATTACK is negative like a failed lookup, so callers must go by the return value,
// not by id.
bool CComboManager::readStepAnimation(const std::string& text, int& id) const
{
    if (text.empty())
        return true;
    if (text == kDefaultAttack) {
        id = COMBO_DEFAULT_ATTACK;
        return true;
    }
    id = currentModel->getAnimationId(text);
    if (id >= 0)
        return true;
    logWarning("While loading combos for model '%s', changing to undefined new_attack '%s'", currentKey.c_str(),
               text.c_str());
    return false;
}

void CComboManager::readStep(const CXMLAttributes& attributes)
{
    TChangeToAttack step;
    step.start = attributes.getFloat("start", 0.0f);
    step.end = attributes.getFloat("end", 100.0f);
    const std::string button = attributes.getString("button", "");
    step.button = buttonValue(button);
    if (step.button == 0) {
        logWarning("Invalid button type '%s' on <%s>", button.c_str(), "change_to_attack");
        return;
    }
    if (!readStepAnimation(attributes.getString("new_attack", ""), step.new_attack))
        return;
    // Preset for the facing attack: a step with new_attack "cut" and no new_attack_facing plays
    // "cut" with or without an enemy.
    step.new_attack_facing = step.new_attack;
    if (!readStepAnimation(attributes.getString("new_attack_facing", ""), step.new_attack_facing))
        return;
    step.new_vehicle_attack = attributes.getString("new_vehicle_attack", "");
    currentAttack->steps.push_back(step);
}

void CComboManager::endElement(const std::string& name)
{
    if (name == "attack" || name == "idle") {
        currentAttack = nullptr;
    } else if (name == "model" && currentModel) {
        // The table becomes visible to findTable here, at the closing tag. Assigning to an
        // existing key keeps that table's address but replaces its attacks. The copy must precede
        // the clearing of building and currentKey.
        tables[currentKey] = building;
        building = TComboTable();
        currentKey.clear();
        currentModel = nullptr;
        currentAttack = nullptr;
    }
}

// A vehicle link takes precedence over the unit's stats, even without a definition: the
// configuration is then empty and the key ends in "-".
std::string CComboManager::weaponConfigOf(CUnitInstance& unit)
{
    if (const CVehicleLink* link = unit.getVehicleLink())
        return link->definition ? link->definition->comboTableWeaponConfig : std::string();
    return unit.getStats()->getWeaponKindName();
}

void CComboManager::attachPlayer(CComboPlayer& player, CUnitInstance& unit) const
{
    // Reset comes first, so that each early way out leaves the player without a table.
    player.reset();
    const CModelInstance* model = unit.getModel();
    if (!model)
        return;
    if (const TComboTable* table = findTable(model->getCoreModel().getName() + "-" + weaponConfigOf(unit)))
        player.bind(*table, unit);
}
