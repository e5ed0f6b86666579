/*
 * Adds a close strike to the bow. An enemy whose contact centre lies nearer than kNearDistance in
 * the horizontal plane sets the state to CLOSE_ATTACK, in think() or getPursuitDestination(), and
 * attack() reads that state to choose the strike over the shot. onAttackEnded() then returns the
 * state to READY.
 */
#include "game/behaviour/BowVehicleController.h"

#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

bool CBowVehicleController::isEnemyClose() const
{
    const CUnitInstance* unit = getUnit();
    const CUnitInstance* enemy = getEnemy();
    return unit && enemy &&
           unit->getContactCentre().squaredDistanceXZ(enemy->getContactCentre()) < kNearDistance * kNearDistance;
}

bool CBowVehicleController::canAttack() const
{
    return isShotPossible() || isEnemyClose();
}

void CBowVehicleController::think()
{
    if (isEnemyClose())
        setState(CLOSE_ATTACK);
}

TDestination CBowVehicleController::getPursuitDestination()
{
    if (!isEnemyClose())
        return CBowController::getPursuitDestination();
    setState(CLOSE_ATTACK);
    const CUnitInstance& unit = *getUnit();
    TDestination destination;
    destination.enabled = true;
    // The destination is the vehicle's own position, so the pursuit ends where it stands.
    destination.loc = unit.get_position();
    destination.yaw = unit.get_yaw();
    destination.yaw_type = TDestination::NO_CHANGE_YAW;
    return destination;
}

void CBowVehicleController::attack()
{
    CUnitInstance* unit = getUnit();
    if (!unit || getState() != CLOSE_ATTACK) {
        CBowController::attack();
        return;
    }
    if (const CModelInstance* model = unit->getModel()) {
        const int animation = model->getCoreModel().getAnimationId(kCloseAttackAnimation);
        // A negative id means the model lacks the animation; the swing below then starts without a
        // preferred action.
        if (animation >= 0)
            unit->setPreferredActionId(animation);
    }
    startAttack(SWING);
}

void CBowVehicleController::onAttackEnded()
{
    CBowController::onAttackEnded();
    if (getState() == CLOSE_ATTACK || getState() == AIMING)
        setState(READY);
}
