#include "game/army/WeaponPlan.h"

#include "game/army/CoreUnit.h"
#include "game/army/Prop.h"
#include "game/army/UnitStats.h"

namespace {

void planShield(TWeaponPlan& plan, int kind, int impactLevel)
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
    case CUnitStats::BIG_WEAPON_USING_TWO_HANDS:
        // Only heavy hitters (or units without core) carry a shield with a big weapon.
        if (impactLevel != 0)
            plan.slot = CCoreUnit::SHIELD;
        break;
    default:
        break;
    }
}

} // namespace

TWeaponPlan planWeaponChange(const CProp* prop, const CUnitStats& stats, int impactLevel)
{
    const int kind = stats.weaponKind;
    TWeaponPlan plan;
    plan.newKind = kind;
    if (!prop)
        return plan;
    const bool keepsOneHand = kind == CUnitStats::SMALL_WEAPON_IN_ONE_HAND || kind == CUnitStats::SMALL_WEAPON_AND_SHIELD;
    switch (prop->kind) {
    case CProp::ONE_HAND:
        plan = {keepsOneHand ? kind : int(CUnitStats::SMALL_WEAPON_IN_ONE_HAND), CCoreUnit::RHAND,
                {CCoreUnit::LHAND, TWeaponPlan::kNoSlot},
                keepsOneHand ? int(TWeaponPlan::NO_CONTROLLER) : int(TWeaponPlan::CLOSE_COMBAT)};
        break;
    case CProp::TWO_HANDS:
        plan = {CUnitStats::BIG_WEAPON_USING_TWO_HANDS, CCoreUnit::RHAND,
                {CCoreUnit::LHAND, impactLevel == 0 ? int(CCoreUnit::SHIELD) : TWeaponPlan::kNoSlot},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::SPEAR:
        plan = {CUnitStats::SPEAR_USING_TWO_HANDS, CCoreUnit::RHAND, {CCoreUnit::LHAND, CCoreUnit::SHIELD},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::SHIELD:
        planShield(plan, kind, impactLevel);
        break;
    case CProp::TWIN:
        plan = {CUnitStats::TWINS_ON_HANDS, CCoreUnit::RHAND, {CCoreUnit::LHAND, CCoreUnit::SHIELD},
                TWeaponPlan::CLOSE_COMBAT};
        break;
    case CProp::LONG_DISTANCE: {
        const CProp* right = stats.getHeldProp(CCoreUnit::RHAND);
        const bool holdsShot = right && right->kind == CProp::PROJECTILE;
        plan = {CUnitStats::BOW_AND_PROJECTILES, CCoreUnit::LHAND,
                {holdsShot ? TWeaponPlan::kNoSlot : int(CCoreUnit::RHAND), CCoreUnit::SHIELD}, TWeaponPlan::RANGED};
        break;
    }
    case CProp::PROJECTILE:
        plan.slot = CCoreUnit::RHAND;
        break;
    default:
        break;
    }
    return plan;
}
