#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit obeying a forced order (FORCE_ORDER): it walks to the ordered
// destination and idles there. Hits in its first seconds under the order do
// not break it; a later attacker is pursued.
class CForceOrderDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return FORCE_ORDER; }
    const char* getName() const override { return "ForceOrder"; }
};
