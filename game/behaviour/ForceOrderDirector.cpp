/*
 * Walks the unit to its destination and pursues an attacker only once kOrderDeafness has passed
 * under this director.
 */
#include "game/behaviour/ForceOrderDirector.h"

#include "game/army/UnitInstance.h"

void CForceOrderDirector::think(CUnitInstance& unit)
{
    walkToDestination(unit);
}

void CForceOrderDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    if (unit.getTimeUnderDirector() >= kOrderDeafness)
        pursueAttacker(unit, attacker);
}
