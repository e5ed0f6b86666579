#pragma once
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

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
// It is also the reader of the "waypoints" section of logic files and
// game-status documents and its writer; the placed waypoint flags come with
// the level-objects subsystem.
class CWaypointManager : public CXMLParser {
public:
    // A waypoint of the same name is replaced.
    void addWaypoint(const CWaypoint& waypoint);
    // Null when the level defines no waypoint of that name.
    const CWaypoint* getWaypoint(const std::string& name) const;
    void clear();
    // Reading a game status drops the placed waypoints and their flag objects
    // before the section brings them back.
    void dropPlacedWaypoints() {}
    void write(std::ostream& stream) const { stream << "<waypoints>\n</waypoints>\n"; }

private:
    std::map<std::string, CWaypoint> waypoints;
};
