#include "game/combat/ComboManager.h"

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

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

int buttonValue(const std::string& text)
{
    for (const TButtonName& button : kButtons)
        if (text == button.name)
            return button.value;
    return 0;
}

} // namespace

std::string CComboManager::modelTablePath(const std::string& model)
{
    return "data/geometry/characters/" + model + "/combo_table.xml";
}

void CComboManager::clear()
{
    tables.clear();
    building = TComboTable();
    currentKey.clear();
    currentAttack = nullptr;
}

const TComboTable* CComboManager::findTable(const std::string& key) const
{
    const auto found = tables.find(key);
    return found == tables.end() ? nullptr : &found->second;
}

void CComboManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    const std::string nameAttribute = attributes.getString("name", "");
    if (name == "model") {
        const std::string weaponConfig = attributes.getString("weapon_config", "");
        building = TComboTable();
        currentAttack = nullptr;
        currentKey = nameAttribute + "-" + weaponConfig;
        if (tables.count(currentKey))
            logWarning("Combo table for model '%s' and weapon config '%s' has already been defined. Overwritting.",
                       nameAttribute.c_str(), weaponConfig.c_str());
    } else if (currentKey.empty()) {
        // Steps and attacks outside a model have no table to go to.
    } else if (name == "idle") {
        if (building.hasIdle)
            logWarning("While loading combos for model '%s', attacks for idle already defined", currentKey.c_str());
        building.hasIdle = true;
        currentAttack = &building.idle;
    } else if (name == "attack") {
        TComboAttack attack;
        attack.animation = nameAttribute;
        attack.can_move_after = attributes.getFloat("can_move_after", -1.0f);
        attack.blend_time_action_to_move = attributes.getFloat("blend_time_action_to_move", 0.3f);
        if (building.attacks.count(nameAttribute))
            logWarning("While loading combos for model '%s', attacks for animation '%s' already defined",
                       currentKey.c_str(), nameAttribute.c_str());
        currentAttack = &(building.attacks[nameAttribute] = attack);
    } else if (name == "change_to_attack" && currentAttack) {
        readStep(attributes);
    }
}

void CComboManager::readStep(const CXMLAttributes& attributes)
{
    TChangeToAttack step;
    step.start = attributes.getFloat("start", 0.0f);
    step.end = attributes.getFloat("end", 100.0f);
    const std::string button = attributes.getString("button", "");
    step.button = buttonValue(button);
    if (step.button == 0)
        logWarning("Invalid button type '%s' on <%s>", button.c_str(), "change_to_attack");
    step.new_attack = attributes.getString("new_attack", "");
    step.new_attack_facing = attributes.getString("new_attack_facing", "");
    if (step.new_attack_facing.empty())
        step.new_attack_facing = step.new_attack;
    step.new_vehicle_attack = attributes.getString("new_vehicle_attack", "");
    currentAttack->steps.push_back(step);
}

void CComboManager::endElement(const std::string& name)
{
    if (name == "attack" || name == "idle") {
        currentAttack = nullptr;
    } else if (name == "model" && !currentKey.empty()) {
        tables[currentKey] = building;
        building = TComboTable();
        currentKey.clear();
        currentAttack = nullptr;
    }
}
