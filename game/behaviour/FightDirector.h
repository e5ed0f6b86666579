#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit fighting its enemy within reach (FIGHT): its weapon strikes while
// it reaches the enemy (or always, while the squadron may not pursue); an
// enemy out of reach is pursued again, a dead one leaves the unit idle.
class CFightDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    CType getType() const override { return FIGHT; }
    const char* getName() const override { return "Fight"; }
};
