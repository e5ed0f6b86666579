#pragma once
#include <string>

struct TPoint;
struct TRenderContext;
class CUnitInstance;

// What drives a unit's fighting, as the game flow reaches it: the action flag
// of its behaviour (the player holds the attack action), aiming and spells.
// The unit-behaviour subsystem derives its weapon controllers from it.
class CWeaponController {
public:
    virtual ~CWeaponController() = default;

    // The unit's enemy changed (null: it has none).
    virtual void setEnemy(CUnitInstance* enemy) { (void)enemy; }
    // Whether a rider may be the target; when not, its vehicle is.
    virtual bool acceptsRiders() const { return false; }
    // The unit's attack was cut short (a blow, its death).
    virtual void attackStopped() {}
    // The target hid from its enemies.
    virtual void targetGone() {}
    virtual void setActionFlag(bool flag) { actionFlag = flag; }
    bool getActionFlag() const { return actionFlag; }
    // Aims at the target unit, or at the point when there is none.
    virtual void aimAt(CUnitInstance* target, const TPoint& point) = 0;
    virtual void castSpell(const std::string& spellName) = 0;
    // What the controller shows of its fighting (the unit's weapon-effects
    // pass, under additive blending); nothing by default.
    virtual void renderEffects(TRenderContext&) {}
    // The controller's own debug view, drawn with the unit's collision
    // circles; nothing by default.
    virtual void renderDebug(TRenderContext&) {}

private:
    bool actionFlag = false;
};
