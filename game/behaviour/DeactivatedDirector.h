#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit switched off (DEACTIVATED): it keeps to its destination and plays
// the calm row of its behaviours until an attacker wakes it.
class CDeactivatedDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    // The attacker becomes the enemy, and the unit pursues it.
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return DEACTIVATED; }
    const char* getName() const override { return "Deactivated"; }
    int32_t getAlertLevel() const override { return 0; }
};
