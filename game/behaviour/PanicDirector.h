#pragma once
#include "game/behaviour/UnitDirector.h"

// A panicking unit (PANIC): it runs to the destination it flees to and
// idles there. Hits in its first seconds of panic do not stop it; a later
// attacker is pursued.
class CPanicDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return PANIC; }
    const char* getName() const override { return "Panic"; }
};
