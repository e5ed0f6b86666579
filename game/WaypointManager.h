#pragma once
#include <ostream>

#include "engine/support/XMLParser.h"

// The level's waypoints as the game flow reaches them: the reader of the
// "waypoints" section of logic files and game-status documents and its
// writer. The waypoint definitions and their placed flags come with the
// level-objects subsystem; until then there are none to read or keep.
class CWaypointManager : public CXMLParser {
public:
    void clear() {}
    // Reading a game status drops the placed waypoints and their flag objects
    // before the section brings them back.
    void dropPlacedWaypoints() {}
    void write(std::ostream& stream) const { stream << "<waypoints>\n</waypoints>\n"; }
};
