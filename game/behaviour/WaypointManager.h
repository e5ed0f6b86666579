#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

class CPolygonShape;
class CWaypoint;

// One point of a waypoint's path, with the yaw of the flag that gives it.
struct TWaypointPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
};

// A flag placed on the ground for one point of one waypoint; its point stands
// `offset` above its position.
struct TWaypointFlag {
    CWaypoint* waypoint = nullptr;
    int id = 0;
    TPoint position;
    float yaw = 0.0f;
    float offset = 0.0f;

    TWaypointPoint getPoint() const { return {position.x, position.y + offset, position.z, yaw}; }
};

// A named path laid out with flags: the way trackers and destinations follow,
// and, flagged as a wall or a bot limiter, an obstacle built at level load.
class CWaypoint {
public:
    virtual ~CWaypoint() = default;

    std::string name;
    std::string category;
    uint32_t color = 0xFFFFFFFFu;
    bool closed = false;
    bool is_wall = false;
    bool damages = false;
    bool bot_limiter = false;

    int nextFlagId() { return ++lastFlagId; }
    float getLength() const { return length; }
    const std::vector<TWaypointPoint>& getPoints() const { return points; }

private:
    friend class CWaypointManager;
    int lastFlagId = 0;
    std::vector<TWaypointPoint> points;
    float length = 0.0f;
};

// The waypoints of the level and their flags, read from and written to the
// "waypoints" section of logic.xml and of the game status. Flags are kept in
// the order of their waypoint's name (letters compared without case), then
// of their id.
class CWaypointManager : public CXMLParser {
public:
    ~CWaypointManager() override;

    void clear();
    void deleteAllFlags();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void write(std::ostream& stream) const;

    CWaypoint* createWaypoint(const std::string& name, const std::string& category, uint32_t color, bool closed,
                              bool isWall, bool damages, bool botLimiter);
    // The first waypoint of that name, or null.
    CWaypoint* findWaypoint(const std::string& name) const;
    // The waypoint with its path gathered from its flags (see refreshPoints).
    CWaypoint* getWaypoint(const std::string& name);
    // A flag of the named waypoint at the position; null, after a warning,
    // when there is no such waypoint.
    TWaypointFlag* createFlag(const TPoint& position, const std::string& name);
    // The points of the flags of exactly that name, in list order.
    std::vector<TWaypointPoint> collectPoints(const std::string& name) const;
    // The closed obstacle outline of the waypoint's points (at least 3),
    // named after it; the polygon is emptied first.
    void fillPolygon(const std::string& name, CPolygonShape& polygon) const;

    const std::vector<std::unique_ptr<CWaypoint>>& getWaypoints() const { return waypoints; }
    const std::vector<std::unique_ptr<TWaypointFlag>>& getFlags() const { return flags; }

private:
    // A path that once had a length stays as it is.
    void refreshPoints(CWaypoint& waypoint) const;
    void sortFlags();

    std::vector<std::unique_ptr<CWaypoint>> waypoints;
    std::vector<std::unique_ptr<TWaypointFlag>> flags;
};
