/*
 * Turns the model's progress into key lookups: `update` picks the id and ratio, `advance` compares
 * them with the last frame's, and events bypass both.
 */
#include "models/effects/AnimEffectPlayer.h"

#include "models/effects/AnimEffectCore.h"
#include "models/skinned/ModelInstance.h"

void CAnimEffectPlayer::update(const CModelInstance& model, int behaviourId)
{
    if (model.isActionPlaying())
        advance(model.getCurrentActionId() | TAnimEffectKey::kAnimationBit, model.getActionProgress());
    else
        advance(behaviourId, model.getCycleProgress());
}

void CAnimEffectPlayer::raiseEvent(int eventId, const THitRecord* hit)
{
    if (!unit)
        return;
    if (const CAnimEffectGroup* group = table->getEventGroup(eventId))
        group->fire(*unit, hit);
}

void CAnimEffectPlayer::advance(int id, float ratio)
{
    if (!unit)
        return;
    const CAnimEffectCore::TKeys& keys = table->getKeys();
    // From 0.4 to 0.6 a key at 0.5 fires; one at exactly 0.6 waits for the next frame, whose
    // search starts at 0.6 inclusive. On a wrap from 0.9 to 0.1 a key at 0.95 is found but is not
    // below 0.1.
    const auto next = keys.lower_bound(TAnimEffectKey{id, lastRatio});
    if (next != keys.end() && next->first.id == id && next->first.ratio < ratio)
        next->second->fire(*unit, nullptr);
    lastRatio = ratio;
}
