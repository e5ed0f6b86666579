#pragma once
#include "game/army/UnitInstance.h"
#include "models/skinned/BehaviourTable.h"

// Whether the unit plays the behaviour: its current entry is the one its
// table holds for that behaviour (at either alert level). A behaviour the
// table leaves undefined plays the entry of its fallback, so the entry, not
// its behaviour id, tells what the unit was asked to do.
inline bool isPlayingBehaviour(const CUnitInstance& unit, int behaviour)
{
    const TBehaviourEntry* current = unit.getCurrentBehaviour();
    const CBehavioursTable* table = unit.getBehavioursTable();
    if (!current || !table || behaviour <= CBehaviour::NONE || behaviour >= CBehaviour::COUNT)
        return false;
    for (int alert = 0; alert < CBehavioursTable::ALERT_LEVELS; ++alert)
        if (current == &table->getEntry(behaviour, alert))
            return true;
    return false;
}
