/*
 * Changes a unit's look step by step, with `type` choosing which property is driven. onStart sets
 * the first value for types 8 and 9, update recomputes the look from the action's progress, and
 * onEnd settles the final values. Each of them first checks the live reference, as the unit may be
 * destroyed in between. Giving up rewrites `type`, which is how update tells onEnd to leave the
 * unit alone.
 */
#include "game/timed/TimedMeshTransition.h"

#include <algorithm>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/math/WholeNumber.h"
#include "game/army/UnitInstance.h"

namespace {

bool isOneOf(int state, std::initializer_list<int> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

float unit01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

CTimedMeshTransition::CTimedMeshTransition(CUnitInstance* unit, int type, float value)
    : CTimedAction(SPACE_WORLD), type(type), watched(unit), value(value)
{
}

// kDone falls to the default case in onEnd, so no final state is put on a unit whose change was
// cut short. The result is true so that the updates can return it directly.
bool CTimedMeshTransition::giveUp()
{
    type = kDone;
    return true;
}

void CTimedMeshTransition::onStart()
{
    if (!unit())
        return;
    if (type == 8)
        unit()->setFrozenTime(value);
    else if (type == 9)
        unit()->setSelectionIndicator(truncateToInt(value));
}

bool CTimedMeshTransition::update(float dt)
{
    if (!unit())
        return giveUp();
    const float progress = getProgress();
    // The alpha byte is cleared so that the fades can put in their own. Halfway through, types 0
    // and 1 both give 127.
    const D3DCOLOR colour = unit()->getModelColour() & 0x00FFFFFFu;
    switch (type) {
    case 0:
        unit()->setModelColour(colour | static_cast<uint32_t>(progress * 255.0f) << 24);
        return false;
    case 1:
        unit()->setModelColour(colour | static_cast<uint32_t>((1.0f - progress) * 255.0f) << 24);
        return false;
    case 2:
        // The offset is a share of the unit's height: height 2, value 1.5 and progress 0.5 give
        // -1.5 here and 1.5 for type 3.
        unit()->setHeightOffset(-(unit()->get_height() * value * progress));
        return false;
    case 3:
        unit()->setHeightOffset(unit()->get_height() * value * progress);
        return false;
    case 6:
        return updateFreezing();
    case 7:
        return updateThawing(dt);
    case 8:
        // Starting from value 0.2, progress 0.5 gives 0.2 + 0.5 x 0.8 = 0.6.
        unit()->setFrozenTime(unit01(value + progress * (1.0f - value)));
        return false;
    case 9:
        return false;
    default:
        return giveUp();
    }
}

// Into the state: the frozen time runs from `value` down to 0.
bool CTimedMeshTransition::updateFreezing()
{
    const int state = unit()->getVisualState();
    if (!isOneOf(state, {2, 4, 7, 9}))
        return giveUp();
    const float frozen = unit01((1.0f - getProgress()) * value);
    unit()->setFrozenTime(frozen);
    if (state == CUnitInstance::CARBONIZING)
        unit()->setGroundOffsetFactor(frozen);
    return false;
}

// Back out: the frozen time climbs to 1 at `value` per duration.
bool CTimedMeshTransition::updateThawing(float dt)
{
    const int state = unit()->getVisualState();
    if (!isOneOf(state, {1, 5, 8, 11}))
        return giveUp();
    const float duration = getDuration();
    // Adds to the unit's present frozen time instead of deriving it from progress, so a thaw goes
    // on from wherever the freezing stood. With duration 2, value 1 and dt 0.5 an update adds
    // 0.25; a duration of zero or less goes straight to 1.
    const float frozen = duration > 0.0f ? unit01(unit()->getFrozenTime() + dt / duration * value) : 1.0f;
    unit()->setFrozenTime(frozen);
    if (state == CUnitInstance::DECARBONIZING)
        unit()->setGroundOffsetFactor(frozen);
    return false;
}

void CTimedMeshTransition::onEnd()
{
    if (!unit())
        return;
    const int state = unit()->getVisualState();
    switch (type) {
    case 6:
        if (state == 2)
            unit()->setVisualState(CUnitInstance::FROZEN);
        else if (state == 4)
            unit()->setVisualState(CUnitInstance::PETRIFIED);
        else if (state == 11)
            unit()->setVisualState(CUnitInstance::ILLUMINATED);
        break;
    case 7:
        // Only a unit still in one of the thawing states goes back to normal; another state set
        // meanwhile is kept. The ground offset factor returns to 1 in both cases.
        if (isOneOf(state, {1, 5, 8, 11}))
            unit()->setVisualState(CUnitInstance::NORMAL);
        unit()->setGroundOffsetFactor(1.0f);
        break;
    case 8:
        unit()->setFrozenTime(1.0f);
        break;
    case 9:
        unit()->setSelectionIndicator(0);
        break;
    default:
        break;
    }
}

bool CTimedMeshTransition::matches(int code, int id)
{
    return code == REMOVE_UNIT_LEFT_GAME && unit() && unit()->get_net_id() == id;
}

bool CTimedMeshTransition::writeLua(std::ostream& out) const
{
    if (!unit())
        return false;
    out << "new_timed_mesh_transition( get_unit_by_id( " << unit()->get_net_id() << " ), " << type << ", "
        << floatToText(value) << " )";
    return true;
}
