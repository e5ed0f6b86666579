/*
 * Keeps waypoints by name and measures their paths; adding a name again replaces the stored
 * waypoint.
 */
#include "game/WaypointManager.h"

#include <utility>

CWaypoint::CWaypoint(std::string name, std::vector<TPoint> points, bool closed)
    : name(std::move(name)), points(std::move(points)), closed(closed)
{
}

float CWaypoint::getLength() const
{
    float length = 0.0f;
    // Points at 0, 3 and 7 along one axis give 3 + 4 = 7; fewer than two points give 0.
    for (size_t i = 1; i < points.size(); ++i)
        length += (points[i] - points[i - 1]).length();
    return length;
}

void CWaypointManager::addWaypoint(const CWaypoint& waypoint)
{
    waypoints.insert_or_assign(waypoint.getName(), waypoint);
}

const CWaypoint* CWaypointManager::getWaypoint(const std::string& name) const
{
    const auto it = waypoints.find(name);
    return it == waypoints.end() ? nullptr : &it->second;
}

void CWaypointManager::clear()
{
    waypoints.clear();
}
