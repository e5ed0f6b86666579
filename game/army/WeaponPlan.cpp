/*
 * Decides what happens to a unit's hands when it takes a prop, and carries it out.
 * planWeaponChange only reads the statistics and answers a plan; canTakeProp uses that plan as a
 * yes or no test, and takeIntoHands applies it. A plan whose slot is still kNoSlot means the prop
 * is refused, so cases that do not fit simply leave the slot alone.
 */
#include "game/army/WeaponPlan.h"

#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/UnitStats.h"

namespace {

// Units of cores that hit without impact hold a big weapon with both hands.
// The hands of no core (a core's weapon-set check) read no level.
bool needsBothHands(const CCoreUnit* core)
{
    return core && core->impactLevel == 0;
}

// Without a core this is true while needsBothHands is false, so both checks favour keeping the
// shield.
bool hitsHard(const CCoreUnit* core)
{
    return !core || core->impactLevel > 0;
}

// Fills the plan for a shield. With bare hands or a small weapon the kind becomes small weapon and
// shield; twins also give up the left one. Hands with a spear or a bow fall to the default, which
// leaves no slot and so refuses the shield.
void planShield(TWeaponPlan& plan, int kind, const CCoreUnit* core)
{
    switch (kind) {
    case CUnitStats::NO_WEAPON:
    case CUnitStats::SMALL_WEAPON_IN_ONE_HAND:
    case CUnitStats::SMALL_WEAPON_AND_SHIELD:
    case CUnitStats::TWINS_ON_HANDS:
        plan.newKind = CUnitStats::SMALL_WEAPON_AND_SHIELD;
        plan.slot = CCoreUnit::SHIELD;
        if (kind == CUnitStats::TWINS_ON_HANDS)
            plan.empty[0] = CCoreUnit::LHAND;
        break;
    // The kind stays that of the big weapon; only the shield slot is filled.
    case CUnitStats::BIG_WEAPON_USING_TWO_HANDS:
        // Only heavy hitters carry a shield with a big weapon.
        if (hitsHard(core))
            plan.slot = CCoreUnit::SHIELD;
        break;
    default:
        break;
    }
}

} // namespace

TWeaponPlan planWeaponChange(const CProp* prop, const CUnitStats& stats, const CCoreUnit* core)
{
    const int kind = stats.weaponKind;
    TWeaponPlan plan;
    plan.newKind = kind;
    if (!prop)
        return plan;
    // Swapping one small weapon for another keeps the kind, with or without a shield, and then the
    // plan names no controller.
    const bool keepsOneHand = kind == CUnitStats::SMALL_WEAPON_IN_ONE_HAND || kind == CUnitStats::SMALL_WEAPON_AND_SHIELD;
    switch (prop->kind) {
    case CProp::ONE_HAND:
        plan = {keepsOneHand ? kind : int(CUnitStats::SMALL_WEAPON_IN_ONE_HAND), CCoreUnit::RHAND,
                {CCoreUnit::LHAND, TWeaponPlan::kNoSlot},
                keepsOneHand ? int(TWeaponPlan::NO_CONTROLLER) : int(TWeaponPlan::CLOSE_COMBAT)};
        break;
    case CProp::TWO_HANDS:
        plan = {CUnitStats::BIG_WEAPON_USING_TWO_HANDS, CCoreUnit::RHAND,
                {CCoreUnit::LHAND, needsBothHands(core) ? int(CCoreUnit::SHIELD) : TWeaponPlan::kNoSlot},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::SPEAR:
        plan = {CUnitStats::SPEAR_USING_TWO_HANDS, CCoreUnit::RHAND, {CCoreUnit::LHAND, CCoreUnit::SHIELD},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::SHIELD:
        planShield(plan, kind, core);
        break;
    case CProp::TWIN:
        plan = {CUnitStats::TWINS_ON_HANDS, CCoreUnit::RHAND, {CCoreUnit::LHAND, CCoreUnit::SHIELD},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::LONG_DISTANCE: {
        const CProp* right = stats.getHeldProp(CCoreUnit::RHAND);
        // A projectile already in the right hand stays there when a bow is taken; anything else in
        // that hand is cleared.
        const bool holdsShot = right && right->kind == CProp::PROJECTILE;
        plan = {CUnitStats::BOW_AND_PROJECTILES, CCoreUnit::LHAND,
                {holdsShot ? TWeaponPlan::kNoSlot : int(CCoreUnit::RHAND), CCoreUnit::SHIELD}, TWeaponPlan::RANGED};
        break;
    }
    // Ammunition changes neither the weapon kind nor the controller and empties no slot.
    case CProp::PROJECTILE:
        plan.slot = CCoreUnit::RHAND;
        break;
    default:
        break;
    }
    return plan;
}

bool canTakeProp(const CProp& prop, const CUnitStats& stats, const CCoreUnit* core, bool wizard, bool attacking)
{
    if (prop.kind == CProp::ENERGY) {
        if (!core)
            return false;
        const CUnitStats& full = core->getDefaultStats();
        // A prop that gives life is judged by life alone: a wizard at full life is refused it even
        // when mana is low.
        if (prop.bonus.life > 0.0f)
            return stats.life < full.life;
        return wizard && stats.mana < full.mana;
    }
    if (prop.kind == CProp::TRIGGER)
        return true;
    // Attacking blocks only props that go into the hands; energy and triggers were answered above.
    return !attacking && planWeaponChange(&prop, stats, core).takesProp();
}

// Needs a plan whose takesProp() is true, because the slot is used unchecked. The resulting kind
// is returned, not stored here, so the caller has to use the answer.
int takeIntoHands(const TWeaponPlan& plan, const CProp& prop, CUnitStats& stats, const CPropManager* props)
{
    // Emptying comes first: the twin placed further down may go into the left hand that the plan
    // has just cleared.
    for (int slot : plan.empty)
        if (slot != TWeaponPlan::kNoSlot)
            stats.equipInSlot(slot, "", props);
    stats.equipInSlot(plan.slot, prop.name, props);
    // A twin name that the prop manager cannot find is ignored, and the prop is held alone.
    const CProp* twin = prop.twin.empty() || !props ? nullptr : props->findProp(prop.twin);
    if (!twin)
        return plan.newKind;
    if (twin->kind != CProp::SHIELD) {
        stats.equipInSlot(CCoreUnit::LHAND, twin->name, props);
        return plan.newKind;
    }
    stats.equipInSlot(CCoreUnit::SHIELD, twin->name, props);
    return CUnitStats::SMALL_WEAPON_AND_SHIELD;
}

// Names are not trimmed: "axe,,bow" gives "axe", "" and "bow", and "axe," gives "axe" and "".
std::vector<std::string> splitPropNames(const std::string& list)
{
    std::vector<std::string> names;
    if (list.empty())
        return names;
    size_t start = 0;
    for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    names.push_back(list.substr(start));
    return names;
}
