#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

class CProp;

// Ranged combat with the bow in the unit's left hand: the bowman keeps its
// distance, draws, leads a moving target and shoots the bow's projectile;
// when the enemy comes close it takes up its short weapon set, and the melee
// controller that brings stands over this one until the enemy is far again.
class CBowController : public CWeaponController {
public:
    // What the controller is doing with the bow.
    enum TState { READY = 0, AIMING = 1, SHOT_FIRED = 2, CLOSE_ATTACK = 4 };
    // Attack modes: a shot, or a blow with whatever the hands hold.
    enum TAttackMode { SHOT = 0, SWING = 1 };
    // Closer than this the enemy is near: a bowman takes up its short weapons.
    static constexpr float kNearDistance = 5.0f;
    // The part of the draw after which the arrow shows in the right hand.
    static constexpr float kArrowShowsAt = 0.15f;

    const char* getTypeName() const override { return "bow"; }
    int getWeaponSet() const override { return CCoreUnit::LONG_WEAPON_SET; }

    // Reach, aim tolerance and reload time come from the left hand's bow.
    void setUnit(CUnitInstance* owner) override;

    // While aiming: shows the arrow, then releases it once the draw ends.
    virtual void updateShot();

    // The long-distance prop in the unit's left hand; null without one.
    const CProp* getBow() const;
    int getState() const { return state; }
    void setState(int value) { state = value; }
    float getMinimumReach() const { return minimumReach; }
    float getMaximumReach() const { return maximumReach; }
    float getAimTolerance() const { return aimTolerance; }
    float getReloadTime() const { return reloadTime; }
    float getLastShotTime() const { return lastShotTime; }

protected:
    int state = READY;
    // Degrees either side of the unit's facing.
    float aimTolerance = 0.0f;
    float reloadTime = 0.0f;
    // Game time.
    float lastShotTime = 0.0f;
    float minimumReach = 0.0f;
    float maximumReach = 0.0f;
};
