/*
 * The constructor turns the flight into a line on the ground plus a height parabola, both driven
 * by the fraction of the flight time that has passed. Each step places the element from that
 * fraction, pitches it along its last move and asks the world what the move hit.
 */
#include "game/trackers/ProjectileTracker.h"

#include <cmath>
#include <ostream>

#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/SpatialElem.h"
#include "game/trackers/TrackerWorld.h"

namespace {

// Shorter flights end at once.
constexpr float kMinFlightTime = 0.001f;

} // namespace

CProjectileTracker::CProjectileTracker(const TPoint& start, const TPoint& end, float arc, float speed, float elapsed)
    : elapsed(elapsed), arc(arc), speed(speed), start(start), offset(end - start), end(end)
{
    flightTime = std::sqrt(offset.x * offset.x + offset.z * offset.z) / speed;
    // With start and end at height 0 and an arc of 2, c2 is -8 and c1 is 8, so half way the height
    // is 0.5 * (8 - 4) = 2, and at t = 1 it is 0 again.
    c2 = arc * -4.0f;
    c1 = end.y - start.y - c2;
    c0 = start.y;
    yaw = vector2angle(offset);
}

bool CProjectileTracker::updateElement(CSpatialElem& element, float dt)
{
    // A negated comparison is also true for NaN, which start and end at the same place with a
    // speed of 0 would give.
    elapsed += dt;
    // Also catches a speed of 0 or less (an endless or backward flight).
    if (!(flightTime >= kMinFlightTime) || !std::isfinite(flightTime)) {
        result = kGroundOrEdge;
        return true;
    }
    // Not capped at 1: past the end the same formulas carry the flight on and down.
    const float t = elapsed / flightTime;
    TPoint p = start + offset * t;
    if (!CTrackerWorld::current().isInsideTerrain(p)) {
        result = kGroundOrEdge;
        return true;
    }
    p.y = c0 + t * (c1 + t * c2);
    element.set_position(p);
    const TPoint d = element.get_position() - element.getPreviousPosition();
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    // Without horizontal travel there is no heading to pitch along, and this step tests no
    // collision.
    if (h <= 0.0f)
        return false;
    element.set_rotation(TPoint(std::atan2(-d.y, h), yaw, 0.0f));
    result = CTrackerWorld::current().testMoveCollision(element);
    return result != kNothingHit;
}

void CProjectileTracker::writeLua(std::ostream& out) const
{
    out << "new_projectile_tracker( " << start.to_net_code() << ", " << end.to_net_code() << ", "
        << floatToText(arc) << ", " << floatToText(speed) << ", " << floatToText(elapsed) << " )";
}
