/*
 * Marks the unit's state changed, then steers it, deciding nothing itself.
 */
#include "game/behaviour/SlaveDirector.h"

#include "game/army/UnitInstance.h"

void CSlaveDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    unit.steerToDestination();
}
