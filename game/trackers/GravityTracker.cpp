/*
 * Integrates a throw step by step, with the velocity as the state carried between steps. The
 * world's ground query overwrites the element's height, so the computed height is kept aside
 * first, compared with the ground and put back while the element is in the air.
 */
#include "game/trackers/GravityTracker.h"

#include <ostream>

#include "engine/math/SpatialElem.h"
#include "game/trackers/TrackerWorld.h"

namespace {

const TPoint kGravity(0.0f, -9.8f, 0.0f);
// The share of its speed a body keeps when it bounces.
constexpr float kBounceKeep = 0.6f;
// Below this horizontal speed (squared) a bounce ends the throw.
constexpr float kRestSpeedSquared = 0.01f;

void setElementHeight(CSpatialElem& element, float height)
{
    TPoint position = element.get_position();
    position.y = height;
    element.setClippedPosition(position);
}

} // namespace

CGravityTracker::CGravityTracker(const TPoint& velocity) : velocity(velocity) {}

CGravityTracker::CGravityTracker(const TPoint& velocity, const TPoint& startPosition)
    : velocity(velocity), startPosition(startPosition), startPending(true)
{
}

bool CGravityTracker::updateElement(CSpatialElem& element, float dt)
{
    if (startPending) {
        // Must come before the move, which starts from the element's own position.
        element.set_position(startPosition);
        startPending = false;
    }
    // Uses the velocity from before this step: at 5 up and a step of 0.1 the height gains 0.5 -
    // 0.049 = 0.451, and the velocity then drops to 4.02.
    const TPoint p = element.get_position() + velocity * dt + kGravity * (0.5f * dt * dt);
    velocity = velocity + kGravity * dt;
    airborneHeight = p.y;
    element.set_position(p);
    CTrackerWorld::current().updateElemPosition(element);
    if (element.get_position().y < airborneHeight) {
        // The ground lies below: still in the air.
        setElementHeight(element, airborneHeight);
        return false;
    }
    // Already rising, as just after a bounce: turning the velocity round again would drive the
    // element back into the ground.
    if (velocity.y >= 0.0f) {
        setElementHeight(element, airborneHeight);
        return false;
    }
    // A landing at (5, -10, 0) leaves at (3, 6, 0).
    velocity = velocity * kBounceKeep;
    velocity.y = -velocity.y;
    airborneHeight = element.get_position().y;
    // Height plays no part in this test, so a throw straight up ends at its first landing.
    return velocity.x * velocity.x + velocity.z * velocity.z < kRestSpeedSquared;
}

void CGravityTracker::writeLua(std::ostream& out) const
{
    out << "new_gravity_tracker( ";
    if (startPending)
        out << startPosition.to_net_code() << ", ";
    out << velocity.to_net_code() << " )";
}
