#include "game/army/CoreUnit.h"

#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/army/NumberAttributes.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/WeaponPlan.h"

namespace {

// The hands core units check their weapon sets with belong to no core and
// never attack.
bool canTake(const CProp* prop, const CUnitStats& hands)
{
    return prop && canTakeProp(*prop, hands, nullptr, false, false);
}

// What the hands do with the prop: its set becomes current, the plan's slots
// empty and the prop (and its twin) go in.
void take(const CProp& prop, CUnitStats& hands, const CPropManager* props)
{
    const TWeaponPlan plan = planWeaponChange(&prop, hands, nullptr);
    if (!plan.takesProp())
        return;
    const bool ranged = prop.kind == CProp::LONG_DISTANCE || prop.kind == CProp::PROJECTILE;
    hands.currentWeaponSet = ranged ? CCoreUnit::LONG_WEAPON_SET : CCoreUnit::SHORT_WEAPON_SET;
    hands.weaponKind = takeIntoHands(plan, prop, hands, props);
}

void writeAttribute(std::ostream& stream, const char* name, const std::string& value)
{
    stream << name << "=\"" << escapeXMLText(value) << "\" ";
}

template <class T>
void writeNumber(std::ostream& stream, const char* name, T value)
{
    stream << name << "=\"" << value << "\" ";
}

void writeUnitFloat(std::ostream& stream, const char* name, float value)
{
    stream << name << "=\"" << floatToText(value) << "\" ";
}

void writeUnitBool(std::ostream& stream, const char* name, bool value)
{
    stream << name << "=\"" << (value ? "true" : "false") << "\" ";
}

} // namespace

bool CCoreUnit::hasValidRatios(const CUnitStats& stats)
{
    const bool anyActive = stats.attackRatio != 0 || stats.idleRatio != 0 || stats.strafeRatio != 0;
    return anyActive && stats.defenseRatio >= 0 && stats.defenseRatio <= 100 && stats.orbitRatio >= 0 &&
           stats.orbitRatio <= 100;
}

bool CCoreUnit::readDefinition(const CXMLAttributes& attributes, const CPropManager* props)
{
    const std::string elementName = attributes.getString("name", "");
    const char* bad = findBadFloat(attributes, {"attack", "long_distance_attack", "life", "mana", "defense",
                                                "mana_recovery_rate", "time_to_set_in_valhalla", "mass"});
    if (!bad)
        bad = findBadInt(attributes, {"max_attacker_slots", "level", "max_observer_slots", "initial_weapon_set",
                                      "attack_ratio", "defense_ratio", "idle_ratio", "strafe_ratio", "orbit_ratio",
                                      "morale_points", "impact_level"});
    if (bad) {
        logWarning("CCoreUnit: unit_def '%s' has a bad number in '%s'; the definition is skipped",
                   elementName.c_str(), bad);
        return false;
    }
    name = elementName;
    category = attributes.getString("category", "");
    meshName = attributes.getString("meshName", "");
    CUnitStats stats;
    stats.attack = attributes.getFloat("attack", 10.0f);
    stats.longDistanceAttack = attributes.getFloat("long_distance_attack", stats.attack);
    stats.life = attributes.getFloat("life", 100.0f);
    stats.mana = attributes.getFloat("mana", 100.0f);
    stats.defense = attributes.getFloat("defense", 0.0f);
    stats.maxAttackerSlots = attributes.getInt("max_attacker_slots", 10);
    stats.level = attributes.getInt("level", 0);
    maxObserverSlots = attributes.getInt("max_observer_slots", 10);
    stats.shortWeaponSet = attributes.getString("short_weapon_set_name", "");
    stats.longWeaponSet = attributes.getString("long_weapon_set_name", "");
    stats.currentWeaponSet = attributes.getInt("initial_weapon_set", 0);
    stats.attackRatio = attributes.getInt("attack_ratio", 10);
    stats.defenseRatio = attributes.getInt("defense_ratio", 50);
    stats.idleRatio = attributes.getInt("idle_ratio", 10);
    stats.strafeRatio = attributes.getInt("strafe_ratio", 10);
    stats.orbitRatio = attributes.getInt("orbit_ratio", 50);
    // A core naming one set starts with it, whatever the file says.
    if (!stats.shortWeaponSet.empty() && stats.longWeaponSet.empty())
        stats.currentWeaponSet = SHORT_WEAPON_SET;
    else if (stats.shortWeaponSet.empty() && !stats.longWeaponSet.empty())
        stats.currentWeaponSet = LONG_WEAPON_SET;
    if (!hasValidRatios(stats))
        logWarning("CoreUnit '%s' has all ratios to zero!!", elementName.c_str());
    moralePoints = attributes.getInt("morale_points", 0);
    vehicleDefName = attributes.getString("vehicle_def_name", "");
    answerToFriendlyFire = attributes.getBool("answer_to_friendly_fire", false);
    throwEvents = attributes.getBool("throw_events", false);
    manaRecoveryRate = attributes.getFloat("mana_recovery_rate", 0.0f);
    timeToSetInValhalla = attributes.getFloat("time_to_set_in_valhalla", 90.0f);
    readOnly = attributes.getBool("read_only", false);
    mass = attributes.getFloat("mass", 1.0f);
    impactLevel = attributes.getInt("impact_level", 0);
    setStats(stats, props);
    return true;
}

void CCoreUnit::setStats(const CUnitStats& stats, const CPropManager* props)
{
    defaultStats = stats;
    equipWeaponSet(SHORT_WEAPON_SET, props);
    equipWeaponSet(LONG_WEAPON_SET, props);
}

void CCoreUnit::equipWeaponSet(int which, const CPropManager* props)
{
    const CUnitStats fresh;
    std::vector<const CProp*> taken;
    for (const std::string& propName : getWeaponSetNames(which)) {
        const CProp* prop = props ? props->findProp(propName) : nullptr;
        if (canTake(prop, fresh))
            taken.push_back(prop);
        else
            logWarning("Can't equip prop '%s'", propName.c_str());
    }
    defaultStats.unequipAll(props);
    CUnitStats hands;
    for (const CProp* prop : taken)
        take(*prop, hands, props);
    defaultStats.getWeaponSet(which) = hands.getWeaponSet(which);
}

std::vector<std::string> CCoreUnit::getWeaponSetNames(int which) const
{
    return splitPropNames(defaultStats.getWeaponSet(which));
}

CUnitStats CCoreUnit::makeUnitStats() const
{
    CUnitStats stats = defaultStats;
    stats.maxAttackerSlots = 0;
    stats.currentWeaponSet = NO_WEAPON_SET;
    return stats;
}

void CCoreUnit::write(std::ostream& stream) const
{
    if (readOnly)
        return;
    const CUnitStats& stats = defaultStats;
    stream << "\t<unit_def ";
    writeAttribute(stream, "name", name);
    writeAttribute(stream, "category", category);
    writeAttribute(stream, "meshName", meshName);
    writeNumber(stream, "level", stats.level);
    writeUnitFloat(stream, "life", stats.life);
    writeUnitFloat(stream, "attack", stats.attack);
    writeUnitFloat(stream, "long_distance_attack", stats.longDistanceAttack);
    writeUnitFloat(stream, "defense", stats.defense);
    writeNumber(stream, "morale_points", moralePoints);
    writeUnitFloat(stream, "mana_recovery_rate", manaRecoveryRate);
    writeUnitFloat(stream, "mana", stats.mana);
    writeUnitFloat(stream, "mass", mass);
    writeNumber(stream, "max_attacker_slots", stats.maxAttackerSlots);
    writeNumber(stream, "max_observer_slots", maxObserverSlots);
    writeAttribute(stream, "short_weapon_set_name", stats.shortWeaponSet);
    writeAttribute(stream, "long_weapon_set_name", stats.longWeaponSet);
    writeNumber(stream, "initial_weapon_set", stats.currentWeaponSet);
    writeNumber(stream, "attack_ratio", stats.attackRatio);
    writeNumber(stream, "defense_ratio", stats.defenseRatio);
    writeNumber(stream, "idle_ratio", stats.idleRatio);
    writeNumber(stream, "strafe_ratio", stats.strafeRatio);
    writeNumber(stream, "orbit_ratio", stats.orbitRatio);
    writeAttribute(stream, "vehicle_def_name", vehicleDefName);
    writeUnitBool(stream, "answer_to_friendly_fire", answerToFriendlyFire);
    writeUnitBool(stream, "throw_events", throwEvents);
    writeUnitFloat(stream, "time_to_set_in_valhalla", timeToSetInValhalla);
    writeNumber(stream, "impact_level", impactLevel);
    stream << "/>\n";
}
