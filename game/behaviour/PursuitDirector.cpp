#include "game/behaviour/PursuitDirector.h"

#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CPursuitDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    if (!keepEnemy(unit))
        return;
    const CSquadron* squadron = unit.getSquadron();
    if ((!squadron || squadron->canFight) && unit.canAttackEnemy()) {
        unit.set_director(FIGHT);
        return;
    }
    if ((!squadron || squadron->canPursue) && unit.stoodStillFor(kHeldUpTime))
        turnFromHeldUpPursuit(unit);
    if (CWeaponController* active = unit.getActiveWeaponController())
        active->think();
    unit.setPursuitDestination();
    if (squadron && !squadron->canPursue) {
        TDestination turn = unit.getDestination();
        turn.loc = unit.get_position();
        unit.setDestination(turn);
    }
    steerOrDrive(unit);
    watchChargingMount(unit);
}

bool CPursuitDirector::keepEnemy(CUnitInstance& unit)
{
    const CSquadron* squadron = unit.getSquadron();
    const bool persecutes = !squadron || squadron->isPersecutor;
    const bool lost = !unit.hasLivingEnemy() || (!persecutes && !unit.canPerceive(*unit.getEnemy()));
    if (!lost)
        return true;
    unit.setEnemy(findEnemy(unit, false));
    if (unit.getEnemy())
        return true;
    unit.stopAtCurrentPosition(kStandAfterLoss);
    giveUpFight(unit);
    return false;
}

// Held up on its way (by an obstacle, the edge of the ground, a crowd) the
// unit would keep its place on its enemy for good, and stand: it takes the
// nearest enemy it can attack instead, when that is another.
void CPursuitDirector::turnFromHeldUpPursuit(CUnitInstance& unit)
{
    CUnitInstance* other = findEnemy(unit, false);
    if (other && other != unit.getEnemy())
        unit.setEnemy(other);
}
