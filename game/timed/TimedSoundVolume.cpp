/*
 * Moves the sound manager's volume in a straight line from the value read in the constructor to
 * the target, which onEnd then sets exactly.
 */
#include "game/timed/TimedSoundVolume.h"

#include <ostream>

#include "engine/math/FloatText.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "media/SoundManager.h"

CTimedSoundVolume::CTimedSoundVolume(float targetVolume)
    : CTimedAction(SPACE_WORLD), targetVolume(targetVolume), startVolume(targetVolume)
{
    // Without a sound manager the start equals the target, so the blend is constant.
    if (CSoundManager* sounds = gameSounds())
        startVolume = sounds->getVolume();
}

bool CTimedSoundVolume::update(float)
{
    // From 1.0 to 0.5, progress 0.5 gives 0.75.
    if (CSoundManager* sounds = gameSounds())
        sounds->setVolume(startVolume + (targetVolume - startVolume) * getProgress());
    return false;
}

void CTimedSoundVolume::onEnd()
{
    if (CSoundManager* sounds = gameSounds())
        sounds->setVolume(targetVolume);
}

bool CTimedSoundVolume::writeLua(std::ostream& out) const
{
    // A number: the factory takes one, a quoted volume would not match it.
    out << "new_timed_sound_volume(" << floatToText(targetVolume) << ")";
    return true;
}
