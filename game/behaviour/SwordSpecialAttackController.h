#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// One special blow of a swordsman ("sword_fa"): a charge or a desperate
// attack with an animation of its own, struck from a distance the animation
// gives. The sword pushes it and it pops itself once it has struck, or once
// the think delay of its push has passed without the blow.
class CSwordSpecialAttackController : public CWeaponController {
public:
    // Seconds of the enemy's motion the distance test looks ahead.
    static constexpr float kAnticipation = 0.375f;

    CSwordSpecialAttackController(int animationId, float distance)
        : attackAnimationId(animationId), distanceToStartAttack(distance)
    {
    }

    void setUnit(CUnitInstance* owner) override;
    bool canAttack() const override;
    void think() override;
    TDestination getPursuitDestination() override;
    void attack() override;
    void updateAttack(float dt) override { updateSwing(dt); }
    // The anticipated point and the reach, with the line "DE:%1.2f E:%1.2f
    // AD:%1.2f" (the distances to the anticipated point, to the enemy and to
    // start the attack) in red while the attack can start.
    void renderDebug(TRenderContext& context) override;
    void render(TRenderContext& context) override { renderTrails(context); }
    void startAttack(int) override { startSwing(); }
    void save(CXMLAttributes& attributes) const override;
    void load(const CXMLAttributes& attributes) override;
    void blindAttack() override { startAttack(0); }
    const char* getTypeName() const override { return "sword_fa"; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }

    int getAttackAnimationId() const { return attackAnimationId; }
    float getDistanceToStartAttack() const { return distanceToStartAttack; }
    bool isAttackCompleted() const { return attackCompleted; }

private:
    // Where the enemy will be a moment from now, on its way.
    TPoint anticipatedEnemyPosition() const;

    int state = 0;
    int attackAnimationId = -1;
    float distanceToStartAttack = -1.0f;
    bool attackCompleted = false;
};
