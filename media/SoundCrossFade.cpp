/*
 * Drives both streams along mirrored straight lines from the action's progress, so their volumes
 * add up to the target throughout; the ended flag tells the destructor whether onEnd has already
 * run.
 */
#include "media/SoundCrossFade.h"

#include "media/SoundStream.h"

CSoundCrossFade::CSoundCrossFade(std::shared_ptr<CSoundStream> fadeIn, std::shared_ptr<CSoundStream> fadeOut,
                                 float targetVolume)
    : CTimedAction(SPACE_WORLD), fadeIn(std::move(fadeIn)), fadeOut(std::move(fadeOut)), targetVolume(targetVolume)
{
}

CSoundCrossFade::~CSoundCrossFade()
{
    if (ended)
        return;
    if (fadeIn)
        fadeIn->setVolume(targetVolume);
    onEnd();
}

void CSoundCrossFade::onStart()
{
    if (fadeIn)
        fadeIn->setVolume(0.0f);
    if (fadeOut)
        fadeOut->setVolume(targetVolume);
}

bool CSoundCrossFade::update(float)
{
    const float progress = getProgress();
    if (fadeIn)
        fadeIn->setVolume(progress * targetVolume);
    if (fadeOut)
        fadeOut->setVolume((1.0f - progress) * targetVolume);
    return false;
}

void CSoundCrossFade::onEnd()
{
    ended = true;
    if (!fadeOut)
        return;
    // Stopped first, so that the restored volume is not heard as a burst at the end.
    fadeOut->stop();
    fadeOut->setVolume(targetVolume);
}
