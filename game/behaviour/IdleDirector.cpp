#include "game/behaviour/IdleDirector.h"

#include <algorithm>

#include "game/army/UnitInstance.h"
#include "models/skinned/Behaviour.h"

void CIdleDirector::think(CUnitInstance& unit)
{
    // What the server's unit decides now, its clients are sent.
    unit.setStateChanged();
    if (!unit.getDestination().isEnabled())
        unit.refreshDestination();
    if (!unit.isWaitingOnDestination()) {
        unit.steerToDestination();
        return;
    }
    // Set before the behaviour change: an idle action it starts holds the
    // next thought until the action is over.
    unit.setRemainingTimeToThink(std::max(unit.getIdleTime(), kMinThinkInterval));
    unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
}
