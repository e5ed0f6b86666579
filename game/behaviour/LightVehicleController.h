#pragma once
#include "engine/math/Point.h"
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// A light vehicle (a mount, a light chariot) with a pilot does not stop to
// fight: it charges. It gallops past its enemy at a side distance while the
// pilot strikes in passing, runs on, turns about and comes back. A light
// vehicle's basic controller gives way to this one when a unit links to it;
// the pursuit and fight directors drive it through the ordinary operations.
//
// The charge: approach (toward a pass point beside the enemy's anticipated
// position) -> strike pass (the pilot swings; the vehicle keeps its course)
// or, when it cannot strike, run through -> run through (on along its facing
// until the enemy is well behind) -> turn-about -> approach on a new side.
// A new enemy starts the charge afresh at approach. A vehicle held up on its
// way (stopped short of its course, or standing) turns about.
class CLightVehicleController : public CWeaponController {
public:
    enum TChargeState { NO_CHARGE = 0, APPROACH = 2, STRIKE_PASS = 3, RUN_THROUGH = 4, TURN_ABOUT = 5 };
    // Which side of the enemy the vehicle passes: the pilot strikes to its
    // left (0) or right (1); 2 rides straight at the enemy without a strike.
    enum TPassSide { PASS_LEFT = 0, PASS_RIGHT = 1, PASS_STRAIGHT = 2 };

    static constexpr const char* kTypeName = "light_vehicle";
    // How far beyond the pass point the vehicle aims, so that it never slows
    // down at it.
    static constexpr float kOvershoot = 50.0f;
    // Closer than this to the pass point, the pilot may strike.
    static constexpr float kStrikeDistance = 13.0f;
    // The pass point lies this many times both radii beside the enemy.
    static constexpr float kSideDistanceFactor = 1.4f;

    void setUnit(CUnitInstance* owner) override;
    void setEnemy(CUnitInstance* target) override;
    // Only during a strike pass, with the enemy still ahead.
    bool canAttack() const override;
    TDestination getPursuitDestination() override;
    void attack() override;
    void updateAttack(float dt) override;
    void startAttack(int mode) override;
    void blindAttack() override {}
    // The vehicle's own weapons leave their trail while it swings.
    void render(TRenderContext& context) override { renderTrails(context); }
    void save(CXMLAttributes& attributes) const override;
    void load(const CXMLAttributes& attributes) override;
    const char* getTypeName() const override { return kTypeName; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }

    int getState() const { return state; }
    int getSide() const { return side; }
    const TPoint& getAimPoint() const { return aimPoint; }
    float getSideDistance() const { return sideDistance; }

private:
    TDestination approach();
    TDestination strikePass();
    TDestination runThrough();
    TDestination turnAbout();
    // The enemy's anticipated position: 0.2 seconds ahead while it moves
    // freely, where it stands while it plays an action.
    TPoint anticipateEnemy() const;
    // The pass point for the side, the aim point moved sideways.
    TPoint passPoint(const TPoint& direction) const;
    // The pilot's swing to the side of the pass.
    int strikeBehaviour() const;
    // Whether the pilot's blow, swung now, falls as the vehicle passes its
    // enemy.
    bool blowFallsOnPassing(const CUnitInstance& pilot) const;
    // The pilot strikes to the side of the pass.
    void strikeInPassing(CUnitInstance& pilot);
    // How far the enemy lies ahead along the vehicle's facing (negative:
    // behind).
    float enemyAhead() const;
    // Whether the vehicle stands at the end of its course, or has none.
    bool stoppedShort() const;
    // Stopped short, or standing for a while.
    bool heldUp();
    // Nearly half a turn, on the spot or at the gallop, to come back.
    TDestination turnAboutCourse();
    void chooseRandomSide();

    int state = NO_CHARGE;
    int side = PASS_LEFT;
    TPoint aimPoint;
    CUnitInstance* vehicle = nullptr;
    float sideDistance = 0.0f;
};
