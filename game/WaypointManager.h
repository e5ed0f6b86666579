#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/math/Point.h"

// A named, ordered path of points laid out by the level designer: what
// waypoint trackers and trajectory destinations follow. A closed path runs on
// from its last point back to its first.
class CWaypoint {
public:
    CWaypoint(std::string name, std::vector<TPoint> points, bool closed);

    const std::string& getName() const { return name; }
    const std::vector<TPoint>& getPoints() const { return points; }
    bool isClosed() const { return closed; }
    // The sum of the distances between consecutive points.
    float getLength() const;

private:
    std::string name;
    std::vector<TPoint> points;
    bool closed;
};

// The level's waypoints by name. The level logic fills it; the game owns it.
class CWaypointManager {
public:
    // A waypoint of the same name is replaced.
    void addWaypoint(const CWaypoint& waypoint);
    // Null when the level defines no waypoint of that name.
    const CWaypoint* getWaypoint(const std::string& name) const;
    void clear();

private:
    std::map<std::string, CWaypoint> waypoints;
};
