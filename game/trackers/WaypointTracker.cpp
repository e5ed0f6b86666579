/*
 * Moves an element along a path of points that is looked up by name when the tracker is built. One
 * update aims from where the element stands, advances it, then tests whether it reached the target
 * and, if so, snaps it there and steps the index. The pass test relies on the direction stored
 * before the move, so aiming must come first. The XZ tracker runs the same update through
 * overrides that drop y.
 */
#include "game/trackers/WaypointTracker.h"

#include <ostream>

#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/waypoints/WaypointManager.h"
#include "game/trackers/TrackerWorld.h"

namespace {

TPoint pathPoint(const TWaypointPoint& point)
{
    return TPoint(point.x, point.y, point.z);
}

// Scaled to unit length; a zero vector stays zero.
TPoint unit(const TPoint& v)
{
    const float length = v.length();
    return length > 0.0f ? v / length : v;
}

TPoint flat(TPoint v)
{
    v.y = 0.0f;
    return v;
}

} // namespace

CWaypointTracker::CWaypointTracker(const std::string& waypointName, float time, bool loop, int pointIndex)
    : waypointName(waypointName), pointIndex(pointIndex), remainingTime(time), loop(loop)
{
    waypoint = CTrackerWorld::current().getWaypoint(waypointName);
    if (!waypoint) {
        if (CGame* game = CGame::instance())
            game->reportf("Trayectory %s is not defined", waypointName.c_str());
        logWarning("Trayectory %s is not defined", waypointName.c_str());
        return;
    }
    started = pointIndex != 0;
    // No time leaves no way to cover the path: the element waits on it.
    speed = time > 0.0f ? waypoint->getLength() / time : 0.0f;
}

bool CWaypointTracker::updateElement(CSpatialElem& element, float dt)
{
    if (!waypoint || waypoint->getPoints().empty())
        return true;
    const std::vector<TWaypointPoint>& points = waypoint->getPoints();
    const int n = int(points.size());
    if (!started) {
        started = true;
        element.set_position(pathPoint(points[0]));
    }
    // The index is brought into range here, not where it is stepped, so between updates it may
    // equal the number of points. With four points, index 4 becomes 0 on a closed path and 3 on an
    // open one.
    if (pointIndex >= n || pointIndex < 0)
        pointIndex = waypoint->closed ? 0 : n - 1;
    const TPoint target = pathPoint(points[size_t(pointIndex)]);
    aimAt(element.get_position(), target);
    advance(element, dt, target);
    // With the target 10 ahead and a step of 12, the target ends up 2 behind and counts as passed;
    // the extra 2 is dropped, not carried into the next leg.
    if (hasPassed(element, target)) {
        // Straight onto the point, keeping the step's start as the last move.
        element.setClippedPosition(target);
        ++pointIndex;
    }
    if (loop)
        return false;
    remainingTime -= dt;
    return remainingTime <= 0.0f;
}

void CWaypointTracker::advance(CSpatialElem& element, float dt, const TPoint& /*target*/)
{
    const TPoint position = element.get_position() + direction * (dt * speed);
    float yaw = element.get_yaw();
    const float turn = angle_difference(yaw, vector2angle(direction));
    if (turn < 0.0f)
        yaw = wrap_angle(yaw - dt);
    else if (turn > 0.0f)
        yaw = wrap_angle(yaw + dt);
    element.set_yaw(yaw);
    element.set_position(position);
}

// The dot product is zero or less once the target lies level with or behind the element. Standing
// exactly on it gives a zero vector, which also counts as passed.
bool CWaypointTracker::hasPassed(const CSpatialElem& element, const TPoint& target) const
{
    return unit(target - element.get_position()) * direction <= 0.0f;
}

void CWaypointTracker::aimAt(const TPoint& from, const TPoint& target)
{
    direction = unit(target - from);
}

void CWaypointTracker::writeArguments(std::ostream& out, const char* factory, const std::string& extra) const
{
    out << factory << "(" << luaStringLiteral(waypointName) << ", " << floatToText(remainingTime) << ", " << extra
        << (loop ? "true" : "false") << ", " << pointIndex << " )";
}

void CWaypointTracker::writeLua(std::ostream& out) const
{
    writeArguments(out, "new_waypoint_tracker", "");
}

CWaypointTrackerXZ::CWaypointTrackerXZ(const std::string& waypointName, float time, float height, bool loop,
                                       int pointIndex)
    : CWaypointTracker(waypointName, time, loop, pointIndex), height(height)
{
}

bool CWaypointTrackerXZ::updateElement(CSpatialElem& element, float dt)
{
    const bool finished = CWaypointTracker::updateElement(element, dt);
    TPoint position = element.get_position();
    // The base update may have snapped the element to the point's own y, so the height is put back
    // afterwards, even when there is no path.
    position.y = height;
    element.setClippedPosition(position);
    return finished;
}

bool CWaypointTrackerXZ::hasPassed(const CSpatialElem& element, const TPoint& target) const
{
    return unit(flat(target - element.get_position())) * direction <= 0.0f;
}

void CWaypointTrackerXZ::aimAt(const TPoint& from, const TPoint& target)
{
    // Dropping y before scaling puts the whole speed into x and z, whatever the height gap.
    direction = unit(flat(target - from));
}

void CWaypointTrackerXZ::writeLua(std::ostream& out) const
{
    writeArguments(out, "new_waypoint_tracker_xz", floatToText(height) + ", ");
}
