/*
 * Chooses where a unit walks next: a fixed point, a random spot, a followed object or unit, or the
 * points of a path. An update fills the tracker's own destination record; where formations apply,
 * it sets the common point first and then lets place shift it to the unit's spot. Values that must
 * hold whatever the formator wrote are set after that call. writeLuaCode gives the call that makes
 * the tracker again, or nothing when the followed object cannot be named.
 */
#include "game/orders/UnitDestinationTracker.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <utility>

#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/Random.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Formator.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// A fraction of the random sequence's range, 0 to 1.
float randomFraction()
{
    return float(randomNumber()) / float(RANDOM_MAX);
}

} // namespace

// The first caller gets this very object and later ones a clone, so two owners never delete the
// same tracker. The object must have been made with new and have no other owner.
std::unique_ptr<CUnitDestinationTracker> CUnitDestinationTracker::adopt()
{
    if (owned)
        return clone();
    owned = true;
    return std::unique_ptr<CUnitDestinationTracker>(this);
}

std::string CUnitDestinationTracker::getLuaCode() const
{
    std::ostringstream stream;
    writeLuaCode(stream);
    return stream.str();
}

void CUnitDestinationTracker::place(const CUnitInstance& unit, float yaw)
{
    // The formator gets destination.loc both as the centre and as the field it writes, so it must
    // not read the centre after writing loc. Without a squadron or formator the record stays as
    // update set it.
    const CSquadron* squadron = unit.getSquadron();
    CFormator* formator = squadron ? squadron->getFormator() : nullptr;
    if (formator)
        formator->place(destination.loc, yaw, destination, unit.getPlaceIndex());
}

void CPointDestination::update(CUnitInstance& unit)
{
    // Each call starts from the stored point because place overwrites loc; reusing the old loc
    // would add the formation offset again and again.
    destination.loc = point;
    destination.yaw = yaw;
    destination.time_to_stay = time_to_stay;
    destination.enabled = true;
    place(unit, destination.yaw);
}

void CPointDestination::writeLuaCode(std::ostream& stream) const
{
    stream << "new_point_yaw_destination( " << point.to_net_code() << ", " << floatToText(yaw) << " )";
}

std::unique_ptr<CUnitDestinationTracker> CPointDestination::clone() const
{
    return std::make_unique<CPointDestination>(point, yaw);
}

void CWanderDestination::update(CUnitInstance&)
{
    // The stay lies within stayVariation either side of stay: with 5 and 2, a fraction of 0.75
    // gives 6. The yaw is the direction from the centre to the spot, so it faces outwards. No
    // formator is asked.
    destination.time_to_stay = (randomFraction() - 0.5f) * 2.0f * stayVariation + stay;
    const float angle = (randomFraction() - 0.5f) * TWO_PI_F;
    const float distance = randomFraction() * radius + kMinimumDistance;
    destination.yaw = angle;
    destination.loc = centre + angle2vector(angle) * distance;
    destination.reach_radius = 1.0f;
    destination.enabled = true;
}

void CWanderDestination::writeLuaCode(std::ostream& stream) const
{
    stream << "new_wander_destination( " << centre.to_net_code() << ", " << floatToText(radius) << ", "
           << floatToText(stay) << ", " << floatToText(stayVariation) << " )";
}

std::unique_ptr<CUnitDestinationTracker> CWanderDestination::clone() const
{
    return std::make_unique<CWanderDestination>(centre, radius, stay, stayVariation);
}

CSpatialElemDestination::CSpatialElemDestination(CSpatialElem* target, float formationYaw, float retargetDistance)
    : formationYaw(formationYaw), retargetDistance(retargetDistance), hasFinalYaw(false), finalYaw(0.0f),
      target(target)
{
}

CSpatialElemDestination::CSpatialElemDestination(CSpatialElem* target, float formationYaw, float finalYaw,
                                                 float retargetDistance)
    : formationYaw(formationYaw), retargetDistance(retargetDistance), hasFinalYaw(true), finalYaw(finalYaw),
      target(target)
{
}

TPoint CSpatialElemDestination::getPosition() const
{
    const CSpatialElem* followed = target.get();
    return followed ? followed->get_position() : lastPoint;
}

void CSpatialElemDestination::update(CUnitInstance& unit)
{
    destination.enabled = true;
    destination.reach_radius = 1.0f;
    // The expiry makes the unit drop the record and ask again even before it arrives, which is how
    // a moving target gets noticed.
    destination.expiryTime = engineGameTime() + kRefreshSeconds;
    const CSpatialElem* followed = target.get();
    // The distance is measured from the last point handed out, not from the previous call, so slow
    // drift adds up: with a retarget distance of 3, moves of 1 in a straight line give a new point
    // at the third.
    if (followed && (!hasLastPoint || lastPoint.distance(followed->get_position()) >= retargetDistance)) {
        lastPoint = followed->get_position();
        destination.time_to_stay = 0.0f;
    } else {
        // The target was gone before a point was known, so the unit's own position serves.
        if (!hasLastPoint)
            lastPoint = unit.get_position();
        destination.time_to_stay = kHoldSeconds;
    }
    hasLastPoint = true;
    destination.loc = lastPoint;
    place(unit, formationYaw);
    // Set after place, since a formator writes its own yaw into the record.
    destination.yaw = hasFinalYaw ? finalYaw : formationYaw;
    destination.yaw_type = TDestination::FACE_DEST_LOC;
}

void CSpatialElemDestination::writeParameters(std::ostream& stream) const
{
    // The count of numbers tells the two constructors apart: two without a final yaw, three with
    // it. The leading comma follows the object's name, which the caller writes first.
    stream << ", " << floatToText(formationYaw);
    if (hasFinalYaw)
        stream << ", " << floatToText(finalYaw);
    stream << ", " << floatToText(retargetDistance);
}

void CSpatialElemDestination::writeLuaCode(std::ostream& stream) const
{
    const CSpatialElem* followed = target.get();
    const std::string name = followed ? followed->to_net_code() : std::string();
    if (name.empty()) {
        logWarning("Destination: a unit follows an object that cannot be named; the order is not saved");
        return;
    }
    stream << "new_spatial_elem_destination( " << name;
    writeParameters(stream);
    stream << " )";
}

std::unique_ptr<CUnitDestinationTracker> CSpatialElemDestination::clone() const
{
    if (hasFinalYaw)
        return std::make_unique<CSpatialElemDestination>(target.get(), formationYaw, finalYaw, retargetDistance);
    return std::make_unique<CSpatialElemDestination>(target.get(), formationYaw, retargetDistance);
}

// The unit is held twice: by the base as the object to follow, and here under its own type, which
// the displacement and the net id need.
CUnitDestination::CUnitDestination(CUnitInstance* unit, float formationYaw, float retargetDistance)
    : CSpatialElemDestination(unit, formationYaw, retargetDistance), unit(unit)
{
}

CUnitDestination::CUnitDestination(CUnitInstance* unit, float formationYaw, float finalYaw, float retargetDistance)
    : CSpatialElemDestination(unit, formationYaw, finalYaw, retargetDistance), unit(unit)
{
}

void CUnitDestination::update(CUnitInstance& follower)
{
    CSpatialElemDestination::update(follower);
    const CUnitInstance* followed = unit.get();
    // The limit is the way covered in one step at kMovingSpeed, so it scales with the step length.
    // A followed unit at or under it counts as standing, and the yaw chosen by the base stays.
    if (!followed || followed->getDisplacement().length() <= kMovingSpeed * engineGameStep())
        return;
    destination.yaw = followed->get_yaw();
    destination.yaw_type = TDestination::FACE_DEST_LOC;
    // A stay of 0 marks a newly taken point and remains 0; only a hold is changed.
    if (destination.time_to_stay > 0.0f)
        destination.time_to_stay = kMovingStay;
}

void CUnitDestination::writeLuaCode(std::ostream& stream) const
{
    const CUnitInstance* followed = unit.get();
    if (!followed) {
        logWarning("Destination: the unit a unit follows is gone; the order is not saved");
        return;
    }
    stream << "new_unit_destination( get_unit_by_id( " << followed->get_net_id() << " )";
    writeParameters(stream);
    stream << ")";
}

std::unique_ptr<CUnitDestinationTracker> CUnitDestination::clone() const
{
    if (hasFinalYaw)
        return std::make_unique<CUnitDestination>(unit.get(), formationYaw, finalYaw, retargetDistance);
    return std::make_unique<CUnitDestination>(unit.get(), formationYaw, retargetDistance);
}

// A negative index would become a huge one in update's size_t cast; one past the end is handled
// there.
CTrayectoryDestination::CTrayectoryDestination(const CWaypoint& waypoint, float reachRadius, int firstIndex)
    : waypointName(waypoint.name), next(std::max(firstIndex, 0)), reach_radius(reachRadius)
{
    copyPoints(waypoint);
}

CTrayectoryDestination::CTrayectoryDestination(std::string waypointName, bool closed,
                                               std::vector<TTrayectoryPoint> points, float reachRadius, int next)
    : waypointName(std::move(waypointName)), closed(closed), points(std::move(points)), next(next),
      reach_radius(reachRadius)
{
}

// The points are copied, so update needs no access to the waypoint itself.
void CTrayectoryDestination::copyPoints(const CWaypoint& waypoint)
{
    closed = waypoint.closed;
    points.clear();
    for (const TWaypointPoint& point : waypoint.getPoints())
        points.push_back({TPoint(point.x, point.y, point.z), point.yaw});
}

void CTrayectoryDestination::setYaw(float value)
{
    if (!points.empty())
        points.back().yaw = value;
}

float CTrayectoryDestination::getYaw() const
{
    return points.empty() ? 0.0f : points.back().yaw;
}

TPoint CTrayectoryDestination::getPosition() const
{
    return points.empty() ? TPoint() : points.back().position;
}

void CTrayectoryDestination::holdStill(const CUnitInstance& unit)
{
    // An empty path comes here on each update, so the flag keeps the log to one warning.
    if (!warnedEmpty)
        logWarning("Destination: trayectory %s has no points; the unit holds its place", waypointName.c_str());
    warnedEmpty = true;
    destination.loc = unit.get_position();
    destination.yaw = unit.get_yaw();
    destination.yaw_type = TDestination::FACE_DEST_LOC;
    destination.passThrough = false;
    destination.reach_radius = reach_radius;
    destination.enabled = true;
}

void CTrayectoryDestination::update(CUnitInstance& unit)
{
    const int count = int(points.size());
    if (count == 0) {
        holdStill(unit);
        return;
    }
    // next equals the count once the last point has been handed out. With 3 points, an open path
    // gives 0, 1, 2, 2 and a closed one 0, 1, 2, 0.
    if (next >= count) {
        destination.passThrough = false;
        next = closed ? 0 : count - 1;
    }
    // On a closed path the last point leaves the flag as the earlier points set it, so the unit
    // walks on through it to the first; an open path clears it and the unit stops there.
    if (next < count - 1)
        destination.passThrough = true;
    else if (!closed)
        destination.passThrough = false;
    destination.loc = points[size_t(next)].position;
    destination.yaw = points[size_t(next)].yaw;
    destination.yaw_type = TDestination::FACE_DEST_LOC;
    place(unit, destination.yaw);
    destination.enabled = true;
    destination.reach_radius = reach_radius;
    ++next;
}

void CTrayectoryDestination::writeLuaCode(std::ostream& stream) const
{
    // next is already past the point handed out last: while the unit walks to point 1, the text
    // says 2.
    stream << "new_trayectory_destination( " << luaStringLiteral(waypointName) << ", " << floatToText(reach_radius)
           << ", " << next << " )";
}

std::unique_ptr<CUnitDestinationTracker> CTrayectoryDestination::clone() const
{
    // The named waypoint is copied afresh if it can be found; otherwise this tracker's own points
    // are. Both ways carry on at next.
    CGame* game = CGame::instance();
    CWaypointManager* waypoints = game ? game->getWaypointManager() : nullptr;
    const CWaypoint* waypoint = waypoints ? waypoints->getWaypoint(waypointName) : nullptr;
    if (waypoint)
        return std::make_unique<CTrayectoryDestination>(*waypoint, reach_radius, next);
    return std::unique_ptr<CUnitDestinationTracker>(
        new CTrayectoryDestination(waypointName, closed, points, reach_radius, next));
}
