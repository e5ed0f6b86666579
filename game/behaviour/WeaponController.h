#pragma once
#include <string>

struct TPoint;
class CUnitInstance;

// What drives a unit's fighting, as the game flow reaches it: the action flag
// of its behaviour (the player holds the attack action), aiming and spells.
// The unit-behaviour subsystem derives its weapon controllers from it.
class CWeaponController {
public:
    virtual ~CWeaponController() = default;

    virtual void setActionFlag(bool flag) { actionFlag = flag; }
    bool getActionFlag() const { return actionFlag; }
    // Aims at the target unit, or at the point when there is none.
    virtual void aimAt(CUnitInstance* target, const TPoint& point) = 0;
    virtual void castSpell(const std::string& spellName) = 0;

private:
    bool actionFlag = false;
};
