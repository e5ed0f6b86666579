#pragma once

class CProp;
class CUnitStats;

// What taking a prop does to a unit's hands: the weapon kind it ends with,
// the slot the prop goes into, the slots emptied first and the kind of
// weapon controller the unit then fights with. The unit and the core units'
// weapon sets both follow it.
struct TWeaponPlan {
    static constexpr int kNoSlot = 4;
    enum EController { CLOSE_COMBAT = 0, RANGED = 1, SPELL_CASTING = 2, NO_CONTROLLER = 3 };

    int newKind = 0;
    int slot = kNoSlot;
    int empty[2] = {kNoSlot, kNoSlot};
    int controller = NO_CONTROLLER;

    bool takesProp() const { return slot != kNoSlot; }
};

// The plan for a prop in hands as the statistics hold them; `impactLevel` is
// the core unit's (-1 for a unit without core). No prop: nothing is taken.
TWeaponPlan planWeaponChange(const CProp* prop, const CUnitStats& stats, int impactLevel);
