// The trackers as scripts make them. A factory hands back a tracker that Lua
// owns until the script gives it to its one owner (a unit, a timed action,
// the tracked camera), which deletes it; one never given is collected.
#include "engine/support/Log.h"
#include "game/army/UnitInstance.h"
#include "game/script/NetworkSandbox.h"
#include "game/trackers/CameraTracker.h"
#include "game/trackers/FixedLocTracker.h"
#include "game/trackers/GravityTracker.h"
#include "game/trackers/MeshNamedPointTracker.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/SpatialElemTracker.h"
#include "game/trackers/UnitTracker.h"
#include "game/trackers/WaypointTracker.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Turns script arguments into trackers: each factory builds one concrete tracker and returns it in
// a unique_ptr, so ownership leaves C++ with the return value and nothing is kept here. The
// factories return the base class, except the projectile ones, which return their own.
// register_tracker_bindings first registers the two classes, base before derived as luabind needs,
// and then puts the factories under their Lua names. Some names carry two factories, told apart by
// the arguments of the call.
std::unique_ptr<CTracker> newFixedLocTracker(const TPoint& point)
{
    return std::make_unique<CFixedLocTracker>(point);
}

std::unique_ptr<CTracker> newGravityTracker(const TPoint& velocity)
{
    return std::make_unique<CGravityTracker>(velocity);
}

// The form saved trackers are written in: the start still to be put down,
// then the velocity.
std::unique_ptr<CTracker> newGravityTrackerFrom(const TPoint& start, const TPoint& velocity)
{
    // The script gives start then velocity, the constructor takes velocity then start. Both are
    // TPoint, so the compiler would not notice if the two were exchanged here.
    return std::make_unique<CGravityTracker>(velocity, start);
}

// Same tracker as the two-point new_gravity_tracker with the arguments the other way round:
// new_gravity_pos_tracker(v, s) builds what new_gravity_tracker(s, v) builds.
std::unique_ptr<CTracker> newGravityPosTracker(const TPoint& velocity, const TPoint& start)
{
    return std::make_unique<CGravityTracker>(velocity, start);
}

std::unique_ptr<CTracker> newCameraTracker(float distance)
{
    return std::make_unique<CCameraTracker>(distance);
}

std::unique_ptr<CTracker> newUnitTracker(const CUnitInstance* unit)
{
    return std::make_unique<CUnitTracker>(unit);
}

std::unique_ptr<CTracker> newWaypointTracker(const std::string& name, float time, bool loop)
{
    return std::make_unique<CWaypointTracker>(name, time, loop);
}

// The height stands between time and loop, so a call written for new_waypoint_tracker does not fit
// this one.
std::unique_ptr<CTracker> newWaypointTrackerXZ(const std::string& name, float time, float height, bool loop)
{
    return std::make_unique<CWaypointTrackerXZ>(name, time, height, loop);
}

// The index comes last, after loop, so the shorter call is a prefix of this one: (name, time,
// loop) and (name, time, loop, pointIndex).
std::unique_ptr<CTracker> newWaypointTrackerFrom(const std::string& name, float time, bool loop, int pointIndex)
{
    return std::make_unique<CWaypointTracker>(name, time, loop, pointIndex);
}

std::unique_ptr<CTracker> newWaypointTrackerXZFrom(const std::string& name, float time, float height, bool loop,
                                                   int pointIndex)
{
    return std::make_unique<CWaypointTrackerXZ>(name, time, height, loop, pointIndex);
}

std::unique_ptr<CTracker> newMeshNamedPointTracker(const std::string& meshName, const std::string& pointName,
                                                   bool orient)
{
    return std::make_unique<CMeshNamedPointTracker>(meshName, pointName, orient);
}

// Returns the derived type, so that Lua holds a CProjectileTracker; the base named at its
// registration lets it pass where a CTracker is wanted.
std::unique_ptr<CProjectileTracker> newProjectileTracker(const TPoint& start, const TPoint& end, float arc, float speed)
{
    return std::make_unique<CProjectileTracker>(start, end, arc, speed);
}

// The five-argument form: elapsed goes to the constructor after the same four values the shorter
// form takes.
std::unique_ptr<CProjectileTracker> newProjectileTrackerAlong(const TPoint& start, const TPoint& end, float arc,
                                                              float speed, float elapsed)
{
    return std::make_unique<CProjectileTracker>(start, end, arc, speed, elapsed);
}

std::unique_ptr<CTracker> newSpatialElemTracker(const CSpatialElem* element)
{
    // Logged on each call, but the tracker is still built, so scripts that use the old word keep
    // working.
    logWarning("Function new_spatial_elem_tracker deprecated!!");
    return std::make_unique<CSpatialElemTracker>(element);
}

std::unique_ptr<CTracker> newUnitBoneTrackerByName(const CUnitInstance* unit, const std::string& boneName, float offset)
{
    return std::make_unique<CUnitBoneTracker>(unit, boneName, offset);
}

// Differs from the form by name only in the second argument, a bone id in place of the bone's
// name.
std::unique_ptr<CTracker> newUnitBoneTrackerById(const CUnitInstance* unit, int boneId, float offset)
{
    return std::make_unique<CUnitBoneTracker>(unit, boneId, offset);
}

std::unique_ptr<CTracker> newUnitEdgeTracker(const CUnitInstance* unit, int jointType, float blend, bool orient)
{
    return std::make_unique<CUnitEdgeTracker>(unit, jointType, blend, orient);
}

// The statement runs later as the level's own code.
void setOnFinishScript(CTracker& tracker, const std::string& code, lua_State* L)
{
    // The caller is checked before the code is stored; in the other order a refused caller would
    // already have left its statement on the tracker.
    CNetworkSandbox::refuseNetworkCaller(L, "set_on_finish_script");
    tracker.set_on_finish_script(code);
}

} // namespace

void register_tracker_bindings(lua_State* L)
{
    using namespace luabind;
    // set_on_finish_script is no console word.
    module(L)[
        class_<CTracker>("CTracker")
            .def("set_on_finish_script", &setOnFinishScript),
        class_<CProjectileTracker, CTracker>("CProjectileTracker")
    ];
    defineFunction(L, "new_fixed_loc_tracker", &newFixedLocTracker);
    defineFunction(L, "new_gravity_tracker", &newGravityTracker);
    // Second factory under this name: one point is a velocity alone, two points are start and
    // velocity.
    defineFunction(L, "new_gravity_tracker", &newGravityTrackerFrom);
    defineFunction(L, "new_gravity_pos_tracker", &newGravityPosTracker);
    defineFunction(L, "new_camera_tracker", &newCameraTracker);
    defineFunction(L, "new_unit_tracker", &newUnitTracker);
    defineFunction(L, "new_waypoint_tracker", &newWaypointTracker);
    defineFunction(L, "new_waypoint_tracker_xz", &newWaypointTrackerXZ);
    // Adds the form with a starting index to the name defined above; the number of arguments
    // decides, three or four here and four or five for the xz word.
    defineFunction(L, "new_waypoint_tracker", &newWaypointTrackerFrom);
    defineFunction(L, "new_waypoint_tracker_xz", &newWaypointTrackerXZFrom);
    defineFunction(L, "new_mesh_named_point_tracker", &newMeshNamedPointTracker);
    defineFunction(L, "new_projectile_tracker", &newProjectileTracker);
    defineFunction(L, "new_projectile_tracker", &newProjectileTrackerAlong);
    defineFunction(L, "new_spatial_elem_tracker", &newSpatialElemTracker);
    // Both bone forms share one word; a string or a number as second argument picks between them.
    defineFunction(L, "new_unit_bone_tracker", &newUnitBoneTrackerByName);
    defineFunction(L, "new_unit_bone_tracker", &newUnitBoneTrackerById);
    defineFunction(L, "new_unit_edge_tracker", &newUnitEdgeTracker);
}
