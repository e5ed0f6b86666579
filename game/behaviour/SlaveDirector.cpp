#include "game/behaviour/SlaveDirector.h"

#include "game/army/UnitInstance.h"

// The commander set the destination (the seat to walk up to, the pilot's
// way): the unit only steers to it.
void CSlaveDirector::think(CUnitInstance& unit)
{
    unit.setRemainingTimeToThink(kThinkInterval);
    if (unit.getDestination().isEnabled())
        unit.steerToDestination();
}
