#pragma once
#include "game/behaviour/UnitDirector.h"

// A stunned unit striking about it (BLIND_FIGHT): its weapon attacks
// blindly for a few seconds, then the unit stands blind again (BLIND).
class CBlindFightDirector : public CUnitDirector {
public:
    // Seconds of blind fighting before the unit stands blind again.
    static constexpr float kFightTime = 5.0f;

    void think(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance&, CUnitInstance*) override {}
    CType getType() const override { return BLIND_FIGHT; }
    const char* getName() const override { return "BlindFight"; }
};
