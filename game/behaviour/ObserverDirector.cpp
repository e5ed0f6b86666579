#include "game/behaviour/ObserverDirector.h"

#include "game/army/UnitInstance.h"

void CObserverDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    if (CUnitInstance* other = findEnemy(unit, false)) {
        unit.set_director(PURSUIT);
        unit.setEnemy(other);
        return;
    }
    if (!unit.hasLivingEnemy()) {
        giveUpFight(unit);
        return;
    }
    // The unit's weight counts among its enemy's observers, not its
    // attackers: the answer is whether an attacker place is free for it.
    if (unit.canEngage(*unit.getEnemy()) == CUnitInstance::MAY_ATTACK) {
        unit.set_director(PURSUIT);
        return;
    }
    // A pilot circles on his horse: his own steering would leave it standing.
    unit.setOrbitDestination();
    steerOrDrive(unit);
}

void CObserverDirector::detach(CUnitInstance& unit)
{
    if (unit.isObserver())
        unit.setObserver(false);
}

void CObserverDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    pursueAttacker(unit, attacker);
}
