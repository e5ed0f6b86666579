#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/math/Matrix.h"

class CCoreModel;
class CProp;
class CPropManager;
class CXMLAttributes;
struct TRenderContext;

// Where a held prop is drawn: the model joint of its hand slot (-1 none) and
// the prop's world matrix (its holder brings it up to date when it is read,
// CUnitInstance::getHandMatrix).
struct THandSlotRecord {
    int jointIndex = -1;
    TMatrix matrix = TMatrix::identity();
};

// A unit's fighting values, life and mana, the ratios its directors mix
// behaviours by, its weapon sets and the props in its three hand slots with
// the bonuses they give. A plain record, copied by value: a core unit keeps
// the default block its units copy.
class CUnitStats {
public:
    enum EWeaponKind {
        NO_WEAPON = 0,
        SMALL_WEAPON_IN_ONE_HAND = 1,
        BIG_WEAPON_USING_TWO_HANDS = 2,
        SPEAR_USING_TWO_HANDS = 3,
        SMALL_WEAPON_AND_SHIELD = 4,
        BOW_AND_PROJECTILES = 5,
        TWINS_ON_HANDS = 6,
    };
    static constexpr int kSlots = 3;
    static constexpr int kMaxExtraDamageLevel = 2;

    // Puts the named prop (from the props) into the slot, moving the
    // bonuses; an empty name or one no prop has empties it. Then the string
    // of the current weapon set lists the slots again.
    void equipInSlot(int slot, const std::string& propName, const CPropManager* props);
    // Empties every slot; the weapon kind goes back to none.
    void unequipAll(const CPropManager* props);
    void capLifeAndMana(const CUnitStats& maximum);
    // Each occupied slot hangs on the model's joint of that hand slot.
    void bindJoints(const CCoreModel& model);
    bool hasMagicShield() const { return magicShieldRadius > 0.0f; }
    // Kept within 0 .. kMaxExtraDamageLevel.
    void setExtraDamageLevel(int level);
    const char* getWeaponKindName() const;
    static const char* getWeaponKindName(int kind);

    // The stats_status element of the unit's status.
    void writeStatus(std::ostream& stream) const;
    void readStatus(const CXMLAttributes& attributes);

    const CProp* getHeldProp(int slot) const { return heldProps[slot]; }
    // Each held prop whose slot hangs on a joint, at the slot's matrix, in
    // the holder's colour (ARGB; its alpha fades the props with the holder).
    void renderHeldProps(TRenderContext& context, uint32_t colour);
    std::string& getWeaponSet(int which) { return which == 0 ? shortWeaponSet : longWeaponSet; }
    const std::string& getWeaponSet(int which) const { return which == 0 ? shortWeaponSet : longWeaponSet; }

    float attack = 0.0f;
    float longDistanceAttack = 0.0f;
    float defense = 0.0f;
    int attackRatio = 10;
    int strafeRatio = 10;
    int idleRatio = 10;
    int defenseRatio = 10;
    int orbitRatio = 50;
    float life = 0.0f;
    float mana = 0.0f;
    THandSlotRecord handSlots[kSlots];
    int weaponKind = NO_WEAPON;
    std::string shortWeaponSet;
    std::string longWeaponSet;
    // 0 short, 1 long, 3 none (CCoreUnit::TWeaponSet).
    int currentWeaponSet = 3;
    bool weaponTrailOn = false;
    int maxAttackerSlots = 0;
    int level = 0;
    int extraDamageLevel = 0;
    float magicShieldRadius = 0.0f;

private:
    // Adds (sign 1) or takes away (sign -1) what the prop gives.
    void applyBonuses(const CProp& prop, const CPropManager* props, float sign);
    void listCurrentSet();

    CProp* heldProps[kSlots] = {nullptr, nullptr, nullptr};
};
