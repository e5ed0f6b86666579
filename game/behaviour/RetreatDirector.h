#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit falling back (RETREAT): it keeps whatever destination it was given
// and neither decides nor answers hits.
class CRetreatDirector : public CUnitDirector {
public:
    void think(CUnitInstance&) override {}
    void onAttacked(CUnitInstance&, CUnitInstance*) override {}
    CType getType() const override { return RETREAT; }
    const char* getName() const override { return "Retreat"; }
};
