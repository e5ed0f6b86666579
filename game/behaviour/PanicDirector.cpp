/*
 * Lets a hit redirect the fleeing unit to its attacker only once it has spent kOrderDeafness under
 * this director.
 */
#include "game/behaviour/PanicDirector.h"

#include "game/army/UnitInstance.h"

void CPanicDirector::think(CUnitInstance& unit)
{
    walkToDestination(unit);
}

void CPanicDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    if (unit.getTimeUnderDirector() >= kOrderDeafness)
        pursueAttacker(unit, attacker);
}
