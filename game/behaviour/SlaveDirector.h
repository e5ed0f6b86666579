#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit that another one commands (SLAVE): a unit walking to the vehicle
// seat reserved for it, or a vehicle whose pilot gives it the destination.
// It decides nothing of its own and ignores hits: it steers to the
// destination it was given; its commander wakes it by setting its remaining
// time to think.
class CSlaveDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance&, CUnitInstance*) override {}
    CType getType() const override { return SLAVE; }
    const char* getName() const override { return "Slave"; }
};
