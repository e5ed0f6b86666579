/*
 * Keeps a unit's fighting values in step with the props in its hands. Every change of a slot goes
 * through one method, which takes off the old prop's bonuses, adds the new one's and rewrites the
 * string of the current weapon set. That string is also what the status saves and loads. The
 * caller must pass the same prop definitions when a prop goes as when it came, or the bonuses
 * would not cancel out.
 */
#include "game/army/UnitStats.h"

#include <algorithm>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "models/skinned/CoreModel.h"

namespace {

// Indexed by EWeaponKind, so the order must match it; getWeaponKindName takes TWINS_ON_HANDS as
// the last entry.
const char* const kWeaponKindNames[] = {"no_weapon",
                                        "small_weapon_in_one_hand",
                                        "big_weapon_using_two_hands",
                                        "spear_using_two_hands",
                                        "small_weapon_and_shield",
                                        "bow_and_projectiles",
                                        "twins_on_hands"};

} // namespace

const char* CUnitStats::getWeaponKindName(int kind)
{
    return kind >= 0 && kind <= TWINS_ON_HANDS ? kWeaponKindNames[kind] : kWeaponKindNames[NO_WEAPON];
}

const char* CUnitStats::getWeaponKindName() const
{
    return getWeaponKindName(weaponKind);
}

void CUnitStats::applyBonuses(const CProp& prop, const CPropManager* props, float sign)
{
    if (prop.kind == CProp::SHIELD)
        return;
    const CProp* giver = &prop;
    // A bow fights with what it shoots.
    if (prop.kind == CProp::LONG_DISTANCE)
        giver = props ? props->findProp(prop.longDistance.projectile) : nullptr;
    // A bow whose projectile is unknown gives nothing. If the projectile has an attack of 12,
    // longDistanceAttack gains 12 when the bow is taken and loses 12 when it goes; props other
    // than bows and projectiles change attack instead.
    if (!giver)
        return;
    (giver->kind == CProp::PROJECTILE ? longDistanceAttack : attack) += sign * giver->attack;
    defense += sign * giver->defense;
    maxAttackerSlots += int(sign) * giver->required_slots;
    if (giver->kind == CProp::ENERGY) {
        life += sign * giver->bonus.life;
        mana += sign * giver->bonus.mana;
    }
}

void CUnitStats::equipInSlot(int slot, const std::string& propName, const CPropManager* props)
{
    if (slot < 0 || slot >= kSlots)
        return;
    CProp* prop = propName.empty() || !props ? nullptr : props->findProp(propName);
    // The old prop's bonuses must go while the slot still points to it.
    if (heldProps[slot])
        applyBonuses(*heldProps[slot], props, -1.0f);
    const bool wasEmpty = heldProps[slot] == nullptr;
    heldProps[slot] = prop;
    // Only a slot that was empty starts from the identity; when one prop replaces another, the
    // matrix of the hand is kept.
    if (wasEmpty && prop)
        handSlots[slot].matrix = TMatrix::identity();
    if (prop)
        applyBonuses(*prop, props, 1.0f);
    listCurrentSet();
}

void CUnitStats::renderHeldProps(TRenderContext& context, uint32_t colour)
{
    // The top byte of the ARGB colour: 0x80FFFFFF gives 128.
    const int alpha = int(colour >> 24);
    for (int slot = 0; slot < kSlots; ++slot)
        if (heldProps[slot] && handSlots[slot].jointIndex != -1)
            heldProps[slot]->addInstance(context, alpha, handSlots[slot].matrix, colour);
}

void CUnitStats::listCurrentSet()
{
    // Any number but 0 lists into the long set, 3 for none included, the same rule as in
    // getWeaponSet.
    std::string& set = currentWeaponSet != 0 ? longWeaponSet : shortWeaponSet;
    set.clear();
    // A twin in slot 0 is listed alone, whatever the other slots hold. Otherwise the names follow
    // slot order: "sword" in slot 0 and "shield" in slot 2 give "sword,shield".
    if (heldProps[0] && heldProps[0]->kind == CProp::TWIN) {
        set = heldProps[0]->name;
        return;
    }
    for (const CProp* prop : heldProps) {
        if (!prop)
            continue;
        if (!set.empty())
            set += ',';
        set += prop->name;
    }
}

// Emptying the last occupied slot also leaves the current set's string empty; the other set's
// string is kept.
void CUnitStats::unequipAll(const CPropManager* props)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (heldProps[slot])
            equipInSlot(slot, "", props);
    weaponKind = NO_WEAPON;
}

void CUnitStats::capLifeAndMana(const CUnitStats& maximum)
{
    life = std::min(life, maximum.life);
    mana = std::min(mana, maximum.mana);
}

void CUnitStats::setExtraDamageLevel(int value)
{
    extraDamageLevel = std::clamp(value, 0, kMaxExtraDamageLevel);
}

void CUnitStats::writeStatus(std::ostream& stream) const
{
    stream << "<stats_status life=\"" << floatToText(life) << "\" mana=\"" << floatToText(mana)
           << "\" short_weapon_set_name=\"" << escapeXMLText(shortWeaponSet) << "\" long_weapon_set_name=\""
           << escapeXMLText(longWeaponSet) << "\" level=\"" << level << "\" magic_shield_radius=\""
           << floatToText(magicShieldRadius) << "\" />\n";
}

// A missing attribute sets zero or an empty name and does not keep the old value. Only the names
// of the sets are restored: the slots and their bonuses stay as they are until the props are
// equipped.
void CUnitStats::readStatus(const CXMLAttributes& attributes)
{
    life = attributes.getFloat("life", 0.0f);
    mana = attributes.getFloat("mana", 0.0f);
    longWeaponSet = attributes.getString("long_weapon_set_name", "");
    shortWeaponSet = attributes.getString("short_weapon_set_name", "");
    level = attributes.getInt("level", 0);
    magicShieldRadius = attributes.getFloat("magic_shield_radius", 0.0f);
}

void CUnitStats::bindJoints(const CCoreModel& model)
{
    // The slot number doubles as the joint number asked of the model. An empty slot keeps its last
    // joint, which does no harm in drawing because renderHeldProps skips it.
    for (int slot = 0; slot < kSlots; ++slot)
        if (heldProps[slot])
            handSlots[slot].jointIndex = model.getJointBone(slot);
}
