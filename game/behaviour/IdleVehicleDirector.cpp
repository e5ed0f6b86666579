/*
 * Leaves walking and the end of idling to helpers shared with other directors.
 */
#include "game/behaviour/IdleVehicleDirector.h"

void CIdleVehicleDirector::think(CUnitInstance& unit)
{
    walkToDestination(unit);
}

void CIdleVehicleDirector::detach(CUnitInstance& unit)
{
    endIdle(unit);
}
