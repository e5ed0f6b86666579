/*
 * Owns the level's waypoints and the flags that mark out their paths, and turns "waypoints" XML
 * into both and back. A flag holds a plain pointer to its waypoint, so a definition has to exist
 * before its flags are made and must outlive them. Making a flag re-sorts the whole list, and that
 * order is the order of points in a path. getWaypoint gathers a path from the flags on demand and
 * keeps it in the waypoint, while fillPolygon reads the flags afresh.
 */
#include "game/behaviour/WaypointManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"
#include "game/behaviour/PolygonShape.h"
#include "game/level/LevelObjectText.h"

namespace {

constexpr uint32_t kDefaultDefinitionColor = 0xFFFF0000u;

bool nameLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char can
        // hold for non-ASCII letters.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Flags stand on the terrain, when there is one.
float groundHeight(const TPoint& point)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : point.y;
}

} // namespace

CWaypointManager::~CWaypointManager()
{
    clear();
}

void CWaypointManager::clear()
{
    // Flags go first, since each points into a waypoint that the next line destroys.
    deleteAllFlags();
    waypoints.clear();
}

void CWaypointManager::deleteAllFlags()
{
    // Waypoints keep their id counters: after flags 1 to 3 are deleted, the next one made gets 4.
    flags.clear();
}

// Names are not checked for duplicates; a second waypoint of the same name is stored and written,
// but look-ups by name stop at the first.
CWaypoint* CWaypointManager::createWaypoint(const std::string& name, const std::string& category, uint32_t color,
                                            bool closed, bool isWall, bool damages, bool botLimiter)
{
    auto waypoint = std::make_unique<CWaypoint>();
    waypoint->name = name;
    waypoint->category = category;
    waypoint->color = color;
    waypoint->closed = closed;
    waypoint->is_wall = isWall;
    waypoint->damages = damages;
    waypoint->bot_limiter = botLimiter;
    waypoints.push_back(std::move(waypoint));
    return waypoints.back().get();
}

CWaypoint* CWaypointManager::findWaypoint(const std::string& name) const
{
    for (const auto& waypoint : waypoints)
        if (waypoint->name == name)
            return waypoint.get();
    return nullptr;
}

CWaypoint* CWaypointManager::getWaypoint(const std::string& name)
{
    CWaypoint* waypoint = findWaypoint(name);
    if (waypoint)
        refreshPoints(*waypoint);
    return waypoint;
}

void CWaypointManager::refreshPoints(CWaypoint& waypoint) const
{
    // Length doubles as the "already gathered" mark. A path with a single flag, or with all its
    // points on one spot, keeps length 0 and is gathered again at each call.
    if (waypoint.length > 0.0f)
        return;
    waypoint.points = collectPoints(waypoint.name);
    if (waypoint.points.empty()) {
        logWarning("There is not instance of the waypoint '%s'", waypoint.name.c_str());
        return;
    }
    // Sums the gaps between neighbouring points: (0,0,0), (3,0,0), (3,0,4) gives 3 + 4 = 7. The
    // edge of 5 back to the start is not counted, even when the waypoint is closed.
    waypoint.length = 0.0f;
    for (size_t i = 1; i < waypoint.points.size(); ++i) {
        const TWaypointPoint& a = waypoint.points[i - 1];
        const TWaypointPoint& b = waypoint.points[i];
        waypoint.length += TPoint(a.x, a.y, a.z).distance(TPoint(b.x, b.y, b.z));
    }
}

TWaypointFlag* CWaypointManager::createFlag(const TPoint& position, const std::string& name)
{
    CWaypoint* waypoint = findWaypoint(name);
    if (!waypoint) {
        // A flag cannot be numbered without its waypoint: it is not made.
        logWarning("Waypoint named '%s' not found!", name.c_str());
        return nullptr;
    }
    auto flag = std::make_unique<TWaypointFlag>();
    flag->waypoint = waypoint;
    flag->id = waypoint->nextFlagId();
    flag->position = position;
    flags.push_back(std::move(flag));
    // Taken before sorting, after which the last entry may be another flag. Sorting moves the
    // owning pointers, not the flags, so this address stays valid.
    TWaypointFlag* created = flags.back().get();
    sortFlags();
    return created;
}

void CWaypointManager::sortFlags()
{
    // "Road" and "road" tie on name, so their flags interleave by id; equal ids keep their earlier
    // order.
    std::stable_sort(flags.begin(), flags.end(), [](const auto& a, const auto& b) {
        if (nameLess(a->waypoint->name, b->waypoint->name))
            return true;
        if (nameLess(b->waypoint->name, a->waypoint->name))
            return false;
        return a->id < b->id;
    });
}

std::vector<TWaypointPoint> CWaypointManager::collectPoints(const std::string& name) const
{
    std::vector<TWaypointPoint> points;
    // The match here is exact, which separates waypoints whose names differ only in case.
    for (const auto& flag : flags)
        if (flag->waypoint->name == name)
            points.push_back(flag->getPoint());
    return points;
}

void CWaypointManager::fillPolygon(const std::string& name, CPolygonShape& polygon) const
{
    // Emptied before the count is checked, so fewer than three points leave no old outline behind.
    polygon.clearOutline();
    const std::vector<TWaypointPoint> points = collectPoints(name);
    if (points.size() < 3)
        return;
    for (const TWaypointPoint& point : points)
        polygon.addVertex(TPoint(point.x, point.y, point.z));
    polygon.setName(name);
    polygon.close(true, true);
}

void CWaypointManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "waypoint_def") {
        createWaypoint(attributes.getString("name", ""), attributes.getString("category", ""),
                       readColourAttribute(attributes, "color", kDefaultDefinitionColor),
                       attributes.getBool("closed", false), attributes.getBool("is_wall", false),
                       attributes.getBool("damages", false), attributes.getBool("bot_limiter", false));
    } else if (name == "waypoint") {
        TPoint position = attributes.getPoint("position");
        // The stored height gives way to the terrain's; offset stays separate, so ground at 10
        // with offset 2 puts the path point at 12.
        position.y = groundHeight(position);
        TWaypointFlag* flag = createFlag(position, attributes.getString("name", ""));
        if (!flag)
            return;
        flag->yaw = attributes.getFloat("yaw", 0.0f);
        flag->offset = attributes.getFloat("offset", 0.0f);
    }
}

void CWaypointManager::write(std::ostream& stream) const
{
    stream << "<waypoints>\n";
    // Definitions precede flags because createFlag, on reading, refuses a flag whose waypoint is
    // not yet known.
    for (const auto& waypoint : waypoints) {
        stream << "\t<waypoint_def";
        writeLevelObjectAttribute(stream, "name", waypoint->name);
        writeLevelObjectAttribute(stream, "category", waypoint->category);
        writeLevelObjectAttribute(stream, "color", waypoint->color);
        writeLevelObjectAttribute(stream, "closed", int(waypoint->closed));
        writeLevelObjectAttribute(stream, "is_wall", int(waypoint->is_wall));
        writeLevelObjectAttribute(stream, "damages", int(waypoint->damages));
        writeLevelObjectAttribute(stream, "bot_limiter", int(waypoint->bot_limiter));
        stream << " />\n";
    }
    for (const auto& flag : flags) {
        stream << "\t<waypoint";
        writeLevelObjectAttribute(stream, "name", flag->waypoint->name);
        writeLevelObjectAttribute(stream, "position", flag->position);
        // Wrapped whole turns at a time, so that a yaw far out of range does
        // not move by one more turn at every save.
        writeLevelObjectAttribute(stream, "yaw", std::remainder(flag->yaw, 2.0f * float(M_PI)));
        // Not read back: loading numbers flags anew in file order, so ids 4 and 5 return as 1 and
        // 2, in the same sequence.
        writeLevelObjectAttribute(stream, "id", flag->id);
        writeLevelObjectAttribute(stream, "offset", flag->offset);
        stream << " />\n";
    }
    stream << "</waypoints>\n";
}
