#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "game/behaviour/WeaponTrail.h"
#include "game/orders/Destination.h"

class CSpatialElem;
class CUnitInstance;
class CXMLAttributes;
struct THitRecord;
struct TRenderContext;

// What decides how a unit uses the weapon it holds now. A unit owns a chain
// of controllers: the head acts, and each controller owns the one it stands
// on (its parent), so that a unit can take up another weapon for a while and
// come back to the one below. A controller whose reset flag is set (every
// new one) is deleted by the next controller the unit pushes instead of
// staying under it as its parent.
//
// The director decides whom to fight and when; it asks the head whether the
// enemy is in reach (canAttack), where to go (getPursuitDestination) and
// tells it to attack. While the unit plays an attack, the unit's update
// calls updateAttack every frame and onAttackEnded when the action ends.
class CWeaponController {
public:
    CWeaponController() = default;
    CWeaponController(const CWeaponController&) = delete;
    CWeaponController& operator=(const CWeaponController&) = delete;
    virtual ~CWeaponController();

    virtual void setUnit(CUnitInstance* owner) { unit = owner; }
    virtual void setEnemy(CUnitInstance* target) { enemy = target; }
    // Whether a rider may be the target; otherwise the unit targets the
    // vehicle it rides.
    virtual bool canHitRiders() const { return false; }
    // Whether the weapon reaches the enemy now.
    virtual bool canAttack() const = 0;
    // The decision of the pursuing and fighting directors' think.
    virtual void think() {}
    // Whether the idle director lets the controller think too.
    virtual bool thinksWhenIdle() const { return false; }
    // Where the unit goes to fight its enemy.
    virtual TDestination getPursuitDestination() = 0;
    // The fighting director's order to strike now.
    virtual void attack() = 0;
    // Every frame of an attack, with the elapsed seconds.
    virtual void updateAttack(float dt) = 0;
    // The attack's action ended, or the attack was broken off.
    virtual void onAttackEnded() {}
    virtual void onAttackStopped() {}
    virtual void renderDebug(TRenderContext&) {}
    // What the controller shows of its fighting (the unit's weapon-effects
    // pass, under additive blending).
    virtual void render(TRenderContext&) {}
    // Mode 0 strikes or shoots as the kind does; mode 1 swings a melee weapon.
    virtual void startAttack(int mode) = 0;
    // What the unit's status keeps of the controller: "type", "enemy" (the
    // enemy's id, with an enemy) and "parent" (the parent's type, with a
    // parent). Kinds add their own after these.
    virtual void save(CXMLAttributes& attributes) const;
    // A "weapon_controller" element of the unit's status, handed to the head
    // of the chain, the deepest parent's first: the last one read names the
    // enemy. An id that names no unit is no enemy.
    virtual void load(const CXMLAttributes& attributes);
    // Whether the enemy is too far for the weapon the unit took up for a while.
    virtual bool isEnemyFar() const { return false; }
    // The player's director reads the aim from the default button unless the
    // kind casts spells.
    virtual bool usesDefaultAimButton() const { return true; }
    virtual void setTargetPoint(const TPoint& point, CSpatialElem* object);
    // Only the spell-casting kind takes spells.
    virtual void selectSpell(const std::string& spellName) { (void)spellName; }
    // The point the unit fights from now: its own place, facing the enemy.
    virtual void fillCurrentDestination(TDestination& destination);
    // The enemy hid from its enemies: an observer goes back to idling and
    // the unit lets it go.
    virtual void onEnemyLost();
    // A blinded unit's blow at whatever is before it.
    virtual void blindAttack() = 0;
    // The unit left its idle director.
    virtual void onIdleEnded() {}
    // The next controller pushed takes this one's place.
    virtual void reset() { resetFlag = true; }
    // The unit's debug line shows whether a ranged weapon holds its fire.
    virtual bool isHoldingFire() const { return false; }
    // How far the player may aim; 0 for weapons that do not shoot.
    virtual float getAimRange() const { return 0.0f; }
    // Whether the enemy is a mount whose rider charges at the unit: the unit
    // awaits it where it stands.
    bool awaitsCharge() const;
    // The kind's name ("unarmed", "sword", ...) and the weapon set it fights
    // with (CCoreUnit::TWeaponSet).
    virtual const char* getTypeName() const = 0;
    virtual int getWeaponSet() const = 0;

    // The chain. A push keeps the head under the new controller as its parent
    // unless the head's reset flag is set; then the head is deleted.
    CWeaponController* getParent() const { return parent.get(); }
    // The old parent (and what stood under it) is deleted.
    void setParent(std::unique_ptr<CWeaponController> controller) { parent = std::move(controller); }
    std::unique_ptr<CWeaponController> takeParent() { return std::move(parent); }
    bool getResetFlag() const { return resetFlag; }
    void setResetFlag(bool value) { resetFlag = value; }
    // Hands the unit to the other controller: with `dropChain` this one and
    // what stood under it go, otherwise this one stays as its parent. The
    // unit takes up the other's weapon set first. This controller may be
    // deleted on return.
    void replaceBy(std::unique_ptr<CWeaponController> other, bool dropChain);
    // The unit takes up the weapon set; the weapon change pushes the
    // controller of the new kind, over this one unless `dropChain`. This
    // controller may be deleted on return.
    void switchWeaponSet(int set, bool dropChain);
    // The parent comes back as the head and this controller is deleted;
    // without a parent it only asks to be replaced.
    void popToParent();

    // The next decision is due this many seconds of game time from now.
    void setThinkDelay(float seconds);
    float getNextThinkTime() const { return nextThinkTime; }
    bool isThinkTime() const;

    // The unit is busy with an action; a server tells the player who
    // controls the unit, on another machine, with message 50.
    void setActionFlag(bool flag);
    bool getActionFlag() const { return actionFlag; }

    CUnitInstance* getUnit() const { return unit; }
    CUnitInstance* getEnemy() const { return enemy; }
    // The attack under way swings a blade (startAttack's mode 1), which the
    // unit sweeps through its hit window.
    bool isSwinging() const { return attackMode == kSwingMode; }
    bool hasTargetPoint() const { return targetPointSet; }
    // The player's director sets it while his aim button is down.
    void setHasTargetPoint(bool value) { targetPointSet = value; }
    const TPoint& getTargetPoint() const { return targetPoint; }
    CSpatialElem* getTargetObject() const { return targetObject; }
    float getMinimumReach() const { return minimumReach; }
    float getMaximumReach() const { return maximumReach; }
    int getOrbitSteps() const { return orbitSteps; }
    const std::vector<CUnitInstance*>& getCandidates() const { return candidates; }
    const TPoint& getGatherCentre() const { return gatherCentre; }
    float getRegatherDistanceSquared() const { return regatherDistanceSquared; }

    // The message kind that carries the action flag to a client.
    static constexpr int kActionFlagMessage = 50;
    // The attack mode of a melee swing.
    static constexpr int kSwingMode = 1;

protected:
    // The enemy stands within the weapon's reach band, counted from where
    // the two bodies touch, or gallops by within reach before a blow swung
    // now falls; and the unit perceives it.
    bool isEnemyInReach() const;
    bool passesWithinReach(float farEdge) const;
    // The enemy, fighting this unit, has come nearer than the band's near
    // edge, and the unit perceives it.
    bool isPressedByEnemy() const;
    // A point in the middle of the reach band on the way to the enemy.
    TDestination getApproachDestination() const;
    // A step around the enemy at sword reach, or back into the band.
    TDestination getOrbitDestination();
    void setReach(float minimum, float maximum);
    void setOrbitSteps(int steps) { orbitSteps = steps; }
    // A melee swing: plays `fight`, warns the enemy and gathers the units
    // the blade may meet.
    void startSwing();
    // Every frame of a swing: inside the hit window, the blades leave their
    // trails and their sweep hits each candidate at most once.
    void updateSwing(float dt);
    // The hands' trails, while the unit's trail flag is on.
    void renderTrails(TRenderContext& context);
    // Debug views: the reach band as two circles around the unit (the enemy's
    // size counted), and the swing's candidates with the gathering's edge.
    void drawReachBand(unsigned colour) const;
    void drawSwingCandidates(unsigned colour) const;
    // Where the blade in the hand (0 right, 1 left) is now, in the world;
    // false for an empty hand. A prop's blade runs along its trail points, or
    // along the longest side of its mesh's box.
    virtual bool getBlade(int hand, TPoint& base, TPoint& tip) const;

private:
    // Where a hand's blade was at one frame of the swing: two consecutive
    // samples sweep a quad.
    struct TBladeSample {
        TPoint base, tip;
    };

    void gatherCandidates();
    // Adds where each hand's blade is now; an empty hand has no sweep.
    void recordBladeSamples();
    // Keeps only where each hand's blade is now.
    void followBlades();
    // Whether a sweep of either hand's blade meets a part of the candidate's
    // body other than the one it last reported.
    bool sweepHits(CUnitInstance& candidate, THitRecord& hit);
    // The candidate takes the blow; the attacker's time stops for a moment.
    void strike(CUnitInstance& candidate, THitRecord& hit);
    void sendActionFlag() const;

    std::unique_ptr<CWeaponController> parent;
    float nextThinkTime = 0.0f;
    bool resetFlag = true;
    int attackMode = 0;
    TPoint gatherCentre;
    float regatherDistanceSquared = 0.0f;
    CUnitInstance* unit = nullptr;
    CUnitInstance* enemy = nullptr;
    std::vector<CUnitInstance*> candidates;
    bool targetPointSet = false;
    TPoint targetPoint;
    CSpatialElem* targetObject = nullptr;
    bool actionFlag = false;
    float minimumReach = 0.0f;
    float maximumReach = 0.0f;
    int orbitSteps = 0;
    std::map<CUnitInstance*, int> hitParts;
    // Per hand (right, left), since the swing's hit window opened.
    std::vector<TBladeSample> bladeSamples[2];
    CWeaponTrail trails[2];

protected:
    int getAttackMode() const { return attackMode; }
    void setAttackMode(int mode) { attackMode = mode; }
};
