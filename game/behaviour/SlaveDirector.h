#pragma once
#include "game/behaviour/UnitDirector.h"

// The director of a unit that another one commands (type SLAVE): a unit
// walking to the vehicle seat reserved for it, whose destination the vehicle
// sets, or a vehicle whose pilot gives it the destination. It decides nothing
// of its own: it steers to the destination it was given and looks again at
// long intervals; whoever commands the unit wakes it by setting its
// remaining time to think.
class CSlaveDirector : public CUnitDirector {
public:
    static constexpr float kThinkInterval = 1.0f;

    void think(CUnitInstance& unit) override;
    CType getType() const override { return SLAVE; }
    const char* getName() const override { return "Slave"; }
};
