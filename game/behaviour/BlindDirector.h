#pragma once
#include "game/behaviour/UnitDirector.h"

// A stunned unit (BLIND): it stays where the stun left it until it is hit,
// then fights blindly (BLIND_FIGHT) toward the blow. The timed change that
// stunned it gives it its former director back.
class CBlindDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return BLIND; }
    const char* getName() const override { return "Blind"; }
};
