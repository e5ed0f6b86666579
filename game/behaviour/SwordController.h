#pragma once
#include <memory>

#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// Close combat: swords, axes, spears, twins, with or without a shield. Each
// think draws a tactic from the unit's attack, strafe and idle ratios
// (orbiting the enemy instead of strafing with the orbit ratio's chance), and
// now and then pushes a charge or a desperate blow; a sword a bowman took up
// for a close enemy hands back to the bow once the enemy is far again.
class CSwordController : public CWeaponController {
public:
    enum EState {
        NONE = 0,
        IDLE = 1,
        ATTACK = 2,
        STRAFE_LEFT = 3,
        STRAFE_RIGHT = 4,
        ORBITING = 5,
    };

    void setUnit(CUnitInstance* owner) override;
    bool canAttack() const override;
    void think() override;
    TDestination getPursuitDestination() override;
    void attack() override;
    void updateAttack(float dt) override { updateSwing(dt); }
    void renderDebug(TRenderContext& context) override;
    void render(TRenderContext& context) override { renderTrails(context); }
    void startAttack(int) override { startSwing(); }
    void save(CXMLAttributes& attributes) const override;
    void load(const CXMLAttributes& attributes) override;
    void blindAttack() override { startAttack(0); }
    const char* getTypeName() const override { return "sword"; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }

    int getState() const { return state; }

private:
    void chooseTactic();
    // A charge at a far enemy, else a desperate blow at a near one; none
    // when the model has no such attack, nor at a mount: the lunge throws
    // the unit under it.
    std::unique_ptr<CWeaponController> makeSpecialAttack() const;
    std::unique_ptr<CWeaponController> makeCharge() const;
    std::unique_ptr<CWeaponController> makeDesperateAttack() const;

    int state = NONE;
};
