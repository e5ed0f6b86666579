#pragma once
#include "game/behaviour/UnitDirector.h"

// A unit closing in on its enemy (PURSUIT): it walks where its weapon wants
// it (only turning toward the enemy while its squadron may not pursue) and
// fights (FIGHT) once its weapon reaches the enemy and its squadron may
// fight. A lost enemy (dead, or out of sight of a squadron that does not
// persecute) is replaced by the nearest one; with none left the unit stops
// and idles. A unit held up on its way turns to the nearest other enemy it
// can attack. A pilot steers its vehicle the same way.
class CPursuitDirector : public CUnitDirector {
public:
    // How long a unit that lost its enemy stands where it is.
    static constexpr float kStandAfterLoss = 3.0f;
    // A unit that stands this long out of reach of its enemy is held up.
    static constexpr float kHeldUpTime = 10.0f;

    void think(CUnitInstance& unit) override;
    CType getType() const override { return PURSUIT; }
    const char* getName() const override { return "Pursuit"; }

private:
    // False when no enemy is left and the unit went idle.
    static bool keepEnemy(CUnitInstance& unit);
    static void turnFromHeldUpPursuit(CUnitInstance& unit);
};
