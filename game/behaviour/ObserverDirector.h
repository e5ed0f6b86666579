#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit waiting beside a busy enemy (OBSERVER): it circles on a ring
// around its enemy until an attacker place frees up or another enemy it may
// attack comes near (PURSUIT), or its enemy dies (IDLE).
class CObserverDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    // The unit no longer counts among its enemy's observers.
    void detach(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return OBSERVER; }
    const char* getName() const override { return "Observer"; }
};
