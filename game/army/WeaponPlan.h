#pragma once
#include <string>
#include <vector>

class CCoreUnit;
class CProp;
class CPropManager;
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

// The plan for a prop in hands as the statistics hold them. No prop: nothing
// is taken. The rows that read the core unit's impact level treat hands
// without a core (those core units check their weapon sets with) as a heavy
// hitter's: a big weapon keeps the shield, and a shield joins a big weapon.
TWeaponPlan planWeaponChange(const CProp* prop, const CUnitStats& stats, const CCoreUnit* core);

// Whether the hands take the prop now: an energy prop when it gives back
// life the unit lacks (a wizard: mana, for a prop without life), a trigger
// always, anything else when the plan finds it a slot and the unit is not
// attacking. Without a core nothing is lacking.
bool canTakeProp(const CProp& prop, const CUnitStats& stats, const CCoreUnit* core, bool wizard, bool attacking);

// Empties the plan's slots and puts the prop into its slot, then its twin: a
// shield twin into the shield slot (the hands then hold a small weapon and a
// shield), any other into the left hand. Answers the weapon kind the hands
// end with.
int takeIntoHands(const TWeaponPlan& plan, const CProp& prop, CUnitStats& stats, const CPropManager* props);

// The names of a comma-separated list (a weapon set), as they stand: every
// comma ends a name, empty ones included; an empty list has none.
std::vector<std::string> splitPropNames(const std::string& list);
