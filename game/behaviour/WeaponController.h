#pragma once
#include <memory>
#include <string>

#include "engine/math/Point.h"

class CSpatialElem;
class CUnitInstance;
class CXMLAttributes;
struct TDestination;
struct TRenderContext;

// What decides how a unit uses the weapon it holds now. A unit owns a chain
// of controllers: the head acts, and each controller owns the one it stands
// on (its parent), so that a unit can take up another weapon for a while and
// come back to the one below. A controller whose replace-me flag is set
// (every new one) is deleted by the next controller the unit pushes instead
// of staying under it as its parent.
//
// The unit calls the operations below; their defaults do nothing, or the
// least a controller must (store what it is given). The unit-behaviour
// subsystem derives its fighting kinds from this class and overrides them.
class CWeaponController {
public:
    CWeaponController() = default;
    CWeaponController(const CWeaponController&) = delete;
    CWeaponController& operator=(const CWeaponController&) = delete;
    virtual ~CWeaponController() = default;

    // The kind's name ("unarmed" for the basic controller) and the weapon set
    // it fights with (CCoreUnit::TWeaponSet).
    virtual const char* getTypeName() const = 0;
    virtual int getWeaponSet() const = 0;

    // The chain below this controller.
    CWeaponController* getParent() const { return parent.get(); }
    // The old parent (and what stood under it) is deleted.
    void setParent(std::unique_ptr<CWeaponController> controller) { parent = std::move(controller); }
    std::unique_ptr<CWeaponController> takeParent() { return std::move(parent); }
    bool getReplaceMe() const { return replaceMe; }
    void setReplaceMe(bool value) { replaceMe = value; }

    // The unit made the controller the head of its chain.
    virtual void activate() {}
    virtual void setUnit(CUnitInstance* owner) { unit = owner; }
    virtual void setEnemy(CUnitInstance* target) { enemy = target; }
    CUnitInstance* getUnit() const { return unit; }
    CUnitInstance* getEnemy() const { return enemy; }
    // Whether a rider may be the target; otherwise the unit targets the
    // vehicle it rides.
    virtual bool acceptsRiders() const { return false; }
    // The unit's per-update decision.
    virtual void think() {}
    // Whether the weapon reaches the enemy now.
    virtual bool canAttack() const { return false; }
    // Every frame of an attack, and when its action ended or was broken off.
    virtual void updateAttack(float dt) { (void)dt; }
    virtual void attackEnded() {}
    virtual void attackStopped() {}
    // The enemy can no longer be targeted (it hid from its enemies).
    virtual void targetGone() {}
    // The unit was linked to a vehicle or gave up its fight: whatever comes
    // next takes this controller's place.
    virtual void vehicleLinked() { replaceMe = true; }
    // While set, a ranged weapon does not shoot.
    virtual bool isHoldingFire() const { return false; }
    // What the unit's status keeps of the controller: "type", "enemy" (the
    // enemy's id, with an enemy) and "parent" (the parent's type, with a
    // parent). Kinds add their own after these.
    virtual void save(CXMLAttributes& attributes) const;
    // A "weapon_controller" element of the unit's status, handed to the head
    // of the chain, the deepest parent's first. The kinds that keep more than
    // the unit restores itself (its enemy, its weapon set) read it here.
    virtual void load(const CXMLAttributes& attributes) { (void)attributes; }

    // The next decision is due this many seconds of game time from now.
    void setThinkDelay(float seconds);
    float getNextThinkTime() const { return nextThinkTime; }
    bool isThinkTime() const;

    virtual void setActionFlag(bool flag) { actionFlag = flag; }
    bool getActionFlag() const { return actionFlag; }
    // Aims at the target unit, or at the point when there is none.
    virtual void aimAt(CUnitInstance* target, const TPoint& point);
    const TPoint& getTargetPoint() const { return targetPoint; }
    CSpatialElem* getTargetObject() const { return targetObject; }
    // Only the spell-casting kind takes spells.
    virtual void castSpell(const std::string& spellName) { (void)spellName; }
    // What the controller shows of its fighting (the unit's weapon-effects
    // pass, under additive blending); nothing by default.
    virtual void renderEffects(TRenderContext&) {}
    // The controller's own debug view, drawn with the unit's collision
    // circles; nothing by default.
    virtual void renderDebug(TRenderContext&) {}

    // What the unit's movement asks of the controller that fights for it:
    // where to go (the base leaves the destination as it is), closing in on
    // the enemy (the base does not move), and its say on the point the unit
    // walks to now (the base leaves it).
    virtual void fillDestination(TDestination&) {}
    virtual void approachEnemy() {}
    virtual void fillCurrentDestination(TDestination&) {}

private:
    std::unique_ptr<CWeaponController> parent;
    bool replaceMe = true;
    float nextThinkTime = 0.0f;
    CUnitInstance* unit = nullptr;
    CUnitInstance* enemy = nullptr;
    TPoint targetPoint;
    CSpatialElem* targetObject = nullptr;
    bool actionFlag = false;
};
