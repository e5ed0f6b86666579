/*
 * Thinking only refreshes the unit's state and destination; a hit passes through the base reaction
 * before the switch to PURSUIT.
 */
#include "game/behaviour/DeactivatedDirector.h"

#include "game/army/UnitInstance.h"

void CDeactivatedDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    unit.refreshDestination();
}

void CDeactivatedDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    CUnitDirector::onAttacked(unit, attacker);
    unit.set_director(PURSUIT);
}
