/*
 * Keeps an action's space within range and computes its progress, which has no upper limit.
 */
#include "game/timed/TimedAction.h"

CTimedAction::CTimedAction(int space)
    : space(space >= SPACE_WORLD && space < SPACE_COUNT ? space : SPACE_WORLD)
{
}

float CTimedAction::getProgress() const
{
    return duration > 0.0f ? elapsed / duration : 0.0f;
}
