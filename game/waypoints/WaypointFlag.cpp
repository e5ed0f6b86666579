#include "game/waypoints/WaypointFlag.h"

#include <algorithm>

#include "engine/render/DebugDraw.h"
#include "game/waypoints/WaypointManager.h"

namespace {

const TPoint kBoxMin(-10.0f, 0.0f, -10.0f);
const TPoint kBoxMax(10.0f, 20.0f, 10.0f);
// Flags nearer or farther than these are drawn as at these distances.
constexpr float kNearestScaled = 50.0f;
constexpr float kFarthestScaled = 400.0f;
constexpr float kScalePerUnit = 0.0025f;

const std::string kUnnamedFlag;

} // namespace

WaypointFlag::WaypointFlag() : box(kBoxMin, kBoxMax) {}

void WaypointFlag::setWaypoint(CWaypoint* owner)
{
    waypoint = owner;
    id = owner ? owner->nextFlagId() : 0;
}

void WaypointFlag::setOffset(float value)
{
    offset = value;
    box.position = TPoint(position.x, position.y + offset, position.z);
}

bool WaypointFlag::isWall() const
{
    return waypoint && waypoint->is_wall;
}

TWaypointPoint WaypointFlag::getPoint() const
{
    return {position.x, position.y + offset, position.z, yaw};
}

void WaypointFlag::set_position(const TPoint& p)
{
    // Standing the flag on the ground (as the level's load does) keeps the
    // yaws its path was stored with; only a move across the ground re-aims.
    const bool moved = p.x != position.x || p.z != position.z;
    CSpatialElem::set_position(p);
    box.position = TPoint(p.x, p.y + offset, p.z);
    if (manager && moved)
        manager->aimNeighbours(*this);
}

bool WaypointFlag::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return box.intersectSegment(start, delta, nullptr, nullptr);
}

const std::string& WaypointFlag::get_core_name() const
{
    return waypoint ? waypoint->name : kUnnamedFlag;
}

float WaypointFlag::scaleToCamera(const TPoint& camera)
{
    const float distance = std::clamp(camera.distance(position), kNearestScaled, kFarthestScaled);
    const float scale = distance * kScalePerUnit;
    box.min = kBoxMin * scale;
    box.max = kBoxMax * scale;
    return scale;
}

void WaypointFlag::renderBox(D3DCOLOR colour) const
{
    drawSolidBox(box.worldMin(), box.worldMax(), colour);
}
