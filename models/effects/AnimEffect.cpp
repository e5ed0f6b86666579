/*
 * Common ground of the cue kinds: their `read` takes the shared attributes and failure reports
 * from here, their `fire` the gate and the running sequencer.
 */
#include "models/effects/AnimEffect.h"

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"

void CAnimEffect::readCommon(const CXMLAttributes& attributes, bool readsVehicle)
{
    name = attributes.getString("name", "");
    onlyPlayer = attributes.getBool("onlyplayer", false);
    // For a kind that passes false the flag keeps its default, false.
    if (readsVehicle)
        inVehicle = attributes.getBool("in_vehicle", false);
}

bool CAnimEffect::passesGate(const CUnitInstance& unit) const
{
    if (onlyPlayer) {
        const CGame* game = CGame::instance();
        if (!game || !game->isPlayerUnit(&unit))
            return false;
    }
    // An equality, so it refuses both ways: with the flag false a unit in a vehicle is turned
    // away, with it true a unit on foot.
    return (unit.get_vehicle() != nullptr) == inVehicle;
}

CSequencer* CAnimEffect::runningSequencer()
{
    const CGame* game = CGame::instance();
    return game ? game->getSequencer() : nullptr;
}

bool CAnimEffect::reportMissing(const char* kind, const char* attribute)
{
    logWarning("AnimEffectCore: '%s' effect without '%s' skipped", kind, attribute);
    return false;
}

bool CAnimEffect::reportBadNumber(const char* kind, const char* attribute, float value)
{
    logWarning("AnimEffectCore: '%s' effect with %s %f skipped", kind, attribute, value);
    return false;
}
