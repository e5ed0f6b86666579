#pragma once
#include "game/behaviour/UnitDirector.h"

// The director of a unit at rest (type IDLE, or IDLE_VEHICLE for vehicles):
// the unit walks to its destination (its destination tracker's, its place in
// the squadron's formation, or where it stands when it has none), steering
// again at every point on the way, then stands there in its idle pose and,
// each time its idle time runs out, plays one of its idle actions.
class CIdleDirector : public CUnitDirector {
public:
    // The shortest wait between two thoughts, for an idle time already run
    // out.
    static constexpr float kMinThinkInterval = 0.25f;

    // IDLE or IDLE_VEHICLE.
    explicit CIdleDirector(CType type) : type(type) {}

    void think(CUnitInstance& unit) override;
    CType getType() const override { return type; }
    const char* getName() const override { return type == IDLE_VEHICLE ? "IdleVehicle" : "Idle"; }
    int32_t getAlertLevel() const override { return alertLevel; }
    void setAlertLevel(int32_t level) override { alertLevel = level; }

private:
    CType type;
    int alertLevel = 0;
};
