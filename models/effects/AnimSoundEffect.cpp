/*
 * Plays the cue's sound through the game once the gate lets the unit pass, at the unit or flat as
 * the file chose.
 */
#include "models/effects/AnimSoundEffect.h"

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"

void CAnimSoundEffect::fire(CUnitInstance& unit, const THitRecord* /*hit*/)
{
    CGame* game = CGame::instance();
    if (!game || !passesGate(unit))
        return;
    if (positional)
        game->play3DSound(name, unit, variant);
    else
        game->playSound(name, variant);
}

bool CAnimSoundEffect::read(const CXMLAttributes& attributes, const CCoreModel& /*character*/)
{
    readCommon(attributes, true);
    variant = attributes.getInt("index", 0);
    positional = attributes.getBool("positional", false);
    if (name.empty())
        return reportMissing("sound", "name");
    // -1 is a valid request, so -2 is the first index refused; the cast merely suits the shared
    // report.
    if (variant < -1)
        return reportBadNumber("sound", "index", float(variant));
    return true;
}
