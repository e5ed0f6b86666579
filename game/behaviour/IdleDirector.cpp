#include "game/behaviour/IdleDirector.h"

#include <algorithm>

#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDestinationTracker.h"
#include "models/skinned/Behaviour.h"

void CIdleDirector::think(CUnitInstance& unit)
{
    if (!unit.getDestination().isEnabled()) {
        if (CUnitDestinationTracker* tracker = unit.getDestinationTracker()) {
            tracker->update(unit);
            unit.setDestination(tracker->getDestination());
        } else {
            unit.stopAtCurrentPosition(0.0f);
        }
    }
    // Set before the behaviour change: an idle action it starts holds the
    // next thought until the action is over.
    unit.setRemainingTimeToThink(std::max(unit.getIdleTime(), kMinThinkInterval));
    unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
}
