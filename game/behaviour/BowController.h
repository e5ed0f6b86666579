#pragma once
#include "engine/math/Point.h"
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

class CProp;

// Ranged combat with the bow in the unit's left hand: the bowman keeps its
// enemy between the bow's minimum and maximum reach, draws when the enemy
// lies within the aim tolerance around its facing, leads a moving target and
// shoots the projectile the bow names; a computer bowman misses sideways by
// the bow's accuracy error. When the enemy comes within kNearDistance it
// takes up its short weapon set, and the melee controller that brings stands
// over this one until the enemy is far again.
class CBowController : public CWeaponController {
public:
    // What the controller is doing with the bow.
    enum TState { READY = 0, AIMING = 1, SHOT_FIRED = 2, CLOSE_ATTACK = 4 };
    // Attack modes: a shot, or a blow with whatever the hands hold.
    enum TAttackMode { SHOT = 0, SWING = kSwingMode };
    // Closer than this the enemy is near: a bowman takes up its short weapons.
    static constexpr float kNearDistance = 5.0f;
    // The part of the draw after which the arrow shows in the right hand.
    static constexpr float kArrowShowsAt = 0.15f;

    // Reach, aim tolerance and reload time come from the left hand's bow.
    void setUnit(CUnitInstance* owner) override;
    bool canHitRiders() const override { return true; }
    bool canAttack() const override;
    bool isEnemyFar() const override;
    void think() override;
    TDestination getPursuitDestination() override;
    void attack() override;
    void startAttack(int mode) override;
    void updateAttack(float dt) override;
    void onAttackEnded() override;
    void onAttackStopped() override;
    // A target object is led: the stored point is where it will be.
    void setTargetPoint(const TPoint& point, CSpatialElem* object) override;
    void blindAttack() override;
    // Only a swing leaves a trail: a ribbon left from an earlier swing is
    // not shown while the bowman draws and shoots.
    void render(TRenderContext& context) override;
    void save(CXMLAttributes& attributes) const override;
    void load(const CXMLAttributes& attributes) override;
    float getAimRange() const override { return getMaximumReach(); }
    const char* getTypeName() const override { return "bow"; }
    int getWeaponSet() const override { return CCoreUnit::LONG_WEAPON_SET; }

    // While aiming: shows the arrow in the right hand once the draw is under
    // way, then releases it when the draw has ended and the aim is not held.
    virtual void updateShot();
    // Where to aim to meet the target: its contact centre moved along its
    // (or its vehicle's) facing for the projectile's flight time, raised to
    // its model's aim bone.
    TPoint leadAim(const CUnitInstance& target) const;

    // The long-distance prop in the unit's left hand; null without one.
    const CProp* getBow() const;
    int getState() const { return state; }
    float getAimTolerance() const { return aimTolerance; }
    float getReloadTime() const { return reloadTime; }
    float getLastShotTime() const { return lastShotTime; }

protected:
    // Whether the enemy lies within the reach band and the aim tolerance,
    // and a rider's seat lets it shoot that way.
    bool isShotPossible() const;
    // The distance from the unit to the enemy's contact centre; NaN without
    // an enemy.
    float enemyDistance() const;
    void setState(int value) { state = value; }

private:
    // The bow's projectile goes into the empty right hand.
    void showArrow();
    void releaseArrow();
    // The point the shot flies at, and the unit it is meant for (null for a
    // shot straight ahead).
    TPoint chooseAimPoint(CUnitInstance*& target) const;
    // A computer bowman's sideways miss.
    TPoint spread(const TPoint& aim, const CUnitInstance& target) const;

    int state = READY;
    // Degrees either side of the unit's facing.
    float aimTolerance = 0.0f;
    float reloadTime = 0.0f;
    // Game time.
    float lastShotTime = 0.0f;
};
