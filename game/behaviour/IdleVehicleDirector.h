#pragma once
#include "game/behaviour/UnitDirector.h"

// A vehicle at rest (IDLE_VEHICLE, what IDLE becomes on a vehicle): it goes
// to its destination and never looks for enemies or answers hits; whoever
// rides it decides the fighting. Its alert level is the squadron's, like
// the idle director's.
class CIdleVehicleDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void detach(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance&, CUnitInstance*) override {}
    CType getType() const override { return IDLE_VEHICLE; }
    const char* getName() const override { return "IdleVehicle"; }
    int32_t getAlertLevel() const override { return alertLevel; }
    void setAlertLevel(int32_t level) override { alertLevel = level; }

private:
    int32_t alertLevel = 1;
};
