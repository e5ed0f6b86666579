// The destination trackers as scripts make them, and as saved games and
// network clients rebuild them from the text trackers write of themselves.
// A factory hands back a tracker that Lua owns until the script gives it to a
// squadron or a unit, which deletes it. Arguments a route cannot be made from
// are refused with a warning and give nil: a saved game may name a waypoint
// that is gone, or hold numbers no route can use.
#include <cmath>
#include <initializer_list>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/waypoints/WaypointManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Stops at the first NaN or infinity: {2, NaN, 5} gives false at the second value. An empty list
// gives true.
bool allFinite(std::initializer_list<float> values)
{
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

bool isFinitePoint(const TPoint& point)
{
    return allFinite({point.x, point.y, point.z});
}

// Returns null in the factories' own result type, so that a factory can log and leave in one
// return statement. The function argument is the name scripts call, not the C++ name, so that the
// warning can be found in a script.
std::unique_ptr<CUnitDestinationTracker> refuse(const char* function)
{
    logWarning("Destination: %s with numbers that are not finite gives no destination", function);
    return nullptr;
}

// The checks run from the route to the numbers: the waypoint must exist, then have points, then
// the radius must be finite. The first that fails decides the warning.
std::unique_ptr<CUnitDestinationTracker> newTrayectoryDestination(const std::string& name, float reachRadius,
                                                                  int firstIndex)
{
    CGame* game = CGame::instance();
    // A missing game or manager ends up as a null waypoint too, and so takes the same path as an
    // unknown name.
    CWaypointManager* waypoints = game ? game->getWaypointManager() : nullptr;
    const CWaypoint* waypoint = waypoints ? waypoints->getWaypoint(name) : nullptr;
    if (!waypoint) {
        logWarning("Destination: Trayectory %s is not defined", name.c_str());
        // The log has the message in every case. The game's own report needs a game, whose absence
        // may be the very reason that no waypoint was found.
        if (game)
            game->reportf("Trayectory %s is not defined", name.c_str());
        return nullptr;
    }
    if (waypoint->getPoints().empty()) {
        logWarning("Destination: trayectory %s has no points", name.c_str());
        return nullptr;
    }
    if (!allFinite({reachRadius}))
        return refuse("new_trayectory_destination");
    return std::make_unique<CTrayectoryDestination>(*waypoint, reachRadius, firstIndex);
}

std::unique_ptr<CUnitDestinationTracker> newPointDestination(const TPoint& point)
{
    if (!isFinitePoint(point))
        return refuse("new_point_destination");
    return std::make_unique<CPointDestination>(point);
}

std::unique_ptr<CUnitDestinationTracker> newPointYawStayDestination(const TPoint& point, float yaw, float timeToStay)
{
    // All the numbers are tested before anything is built, so a refusal leaves no half-made
    // tracker behind.
    if (!isFinitePoint(point) || !allFinite({yaw, timeToStay}))
        return refuse("new_point_yaw_destination");
    auto tracker = std::make_unique<CPointDestination>(point, yaw);
    // The stay is set separately because the constructor used here takes just the point and the
    // yaw.
    tracker->setTimeToStay(timeToStay);
    return tracker;
}

// A stay of 0 seconds stands for the argument left out. Going through the longer form keeps the
// checks in one place, and its warning fits here because both forms share one script name.
std::unique_ptr<CUnitDestinationTracker> newPointYawDestination(const TPoint& point, float yaw)
{
    return newPointYawStayDestination(point, yaw, 0.0f);
}

// A radius of 0 would leave every unit circling a ring it can never leave;
// such a wander is refused rather than made.
std::unique_ptr<CUnitDestinationTracker> newWanderDestination(const TPoint& centre, float radius, float stay,
                                                              float stayVariation)
{
    // This test must come before the one on the radius: NaN <= 0 is false, so a NaN radius would
    // pass the comparison below.
    if (!isFinitePoint(centre) || !allFinite({radius, stay, stayVariation}))
        return refuse("new_wander_destination");
    // Negative radii are refused along with 0: -2 and 0 give nil, 0.5 goes on.
    if (radius <= 0.0f) {
        logWarning("Destination: a wander destination needs a radius above 0, not %g", double(radius));
        return nullptr;
    }
    return std::make_unique<CWanderDestination>(centre, radius, stay, stayVariation);
}

// The element comes as a pointer so that nil from a script arrives as null and can be answered
// with a warning.
std::unique_ptr<CUnitDestinationTracker> newSpatialElemDestination(CSpatialElem* element, float formationYaw,
                                                                   float retargetDistance)
{
    if (!element) {
        logWarning("Destination: new_spatial_elem_destination needs an object to follow");
        return nullptr;
    }
    if (!allFinite({formationYaw, retargetDistance}))
        return refuse("new_spatial_elem_destination");
    return std::make_unique<CSpatialElemDestination>(element, formationYaw, retargetDistance);
}

// The same checks as the shorter form, with the final yaw added. Both warn under the same name
// because scripts call both by it.
std::unique_ptr<CUnitDestinationTracker> newSpatialElemFinalYawDestination(CSpatialElem* element, float formationYaw,
                                                                           float finalYaw, float retargetDistance)
{
    if (!element) {
        logWarning("Destination: new_spatial_elem_destination needs an object to follow");
        return nullptr;
    }
    if (!allFinite({formationYaw, finalYaw, retargetDistance}))
        return refuse("new_spatial_elem_destination");
    return std::make_unique<CSpatialElemDestination>(element, formationYaw, finalYaw, retargetDistance);
}

// A saved game may name a unit that is gone: get_unit_by_id gives nil.
std::unique_ptr<CUnitDestinationTracker> newUnitFinalYawDestination(CUnitInstance* unit, float formationYaw,
                                                                    float finalYaw, float retargetDistance)
{
    if (!unit) {
        logWarning("Destination: new_unit_destination needs a unit to follow");
        return nullptr;
    }
    if (!allFinite({formationYaw, finalYaw, retargetDistance}))
        return refuse("new_unit_destination");
    return std::make_unique<CUnitDestination>(unit, formationYaw, finalYaw, retargetDistance);
}

// The third argument changes meaning with the count: (unit, a, b) reads b as the retarget
// distance, while (unit, a, b, c) reads b as the final yaw and c as the distance. The spatial
// element forms do the same.
std::unique_ptr<CUnitDestinationTracker> newUnitDestination(CUnitInstance* unit, float formationYaw,
                                                           float retargetDistance)
{
    if (!unit) {
        logWarning("Destination: new_unit_destination needs a unit to follow");
        return nullptr;
    }
    if (!allFinite({formationYaw, retargetDistance}))
        return refuse("new_unit_destination");
    return std::make_unique<CUnitDestination>(unit, formationYaw, retargetDistance);
}

} // namespace

void register_destination_bindings(lua_State* L)
{
    using namespace luabind;
    // The class is registered without methods, so a script can hold a tracker and pass it on but
    // call nothing on it. The base class is enough because each factory returns its tracker as the
    // base type.
    module(L)[class_<CUnitDestinationTracker>("CUnitDestinationTracker")];
    defineFunction(L, "new_trayectory_destination", &newTrayectoryDestination);
    defineFunction(L, "new_point_destination", &newPointDestination);
    // The overloads under one name differ in their number of arguments, and luabind chooses by
    // that: a point, a yaw and a time reach the first, a point and a yaw the second.
    defineFunction(L, "new_point_yaw_destination", &newPointYawStayDestination);
    defineFunction(L, "new_point_yaw_destination", &newPointYawDestination);
    defineFunction(L, "new_wander_destination", &newWanderDestination);
    defineFunction(L, "new_spatial_elem_destination", &newSpatialElemFinalYawDestination);
    defineFunction(L, "new_spatial_elem_destination", &newSpatialElemDestination);
    defineFunction(L, "new_unit_destination", &newUnitFinalYawDestination);
    defineFunction(L, "new_unit_destination", &newUnitDestination);
}
