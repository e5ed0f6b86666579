// The trackers as scripts make them. A factory hands back a tracker that Lua
// does not own: the object the script gives it to (a unit, a timed action,
// the tracked camera) takes it over and deletes it.
#include "engine/support/Log.h"
#include "game/army/UnitInstance.h"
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

CTracker* newFixedLocTracker(const TPoint& point)
{
    return new CFixedLocTracker(point);
}

CTracker* newGravityTracker(const TPoint& velocity)
{
    return new CGravityTracker(velocity);
}

// The form saved trackers are written in: the start still to be put down,
// then the velocity.
CTracker* newGravityTrackerFrom(const TPoint& start, const TPoint& velocity)
{
    return new CGravityTracker(velocity, start);
}

CTracker* newGravityPosTracker(const TPoint& velocity, const TPoint& start)
{
    return new CGravityTracker(velocity, start);
}

CTracker* newCameraTracker(float distance)
{
    return new CCameraTracker(distance);
}

CTracker* newUnitTracker(const CUnitInstance* unit)
{
    return new CUnitTracker(unit);
}

CTracker* newWaypointTracker(const std::string& name, float time, bool loop)
{
    return new CWaypointTracker(name, time, loop);
}

CTracker* newWaypointTrackerXZ(const std::string& name, float time, float height, bool loop)
{
    return new CWaypointTrackerXZ(name, time, height, loop);
}

CTracker* newWaypointTrackerFrom(const std::string& name, float time, bool loop, int pointIndex)
{
    return new CWaypointTracker(name, time, loop, pointIndex);
}

CTracker* newWaypointTrackerXZFrom(const std::string& name, float time, float height, bool loop, int pointIndex)
{
    return new CWaypointTrackerXZ(name, time, height, loop, pointIndex);
}

CTracker* newMeshNamedPointTracker(const std::string& meshName, const std::string& pointName, bool orient)
{
    return new CMeshNamedPointTracker(meshName, pointName, orient);
}

CProjectileTracker* newProjectileTracker(const TPoint& start, const TPoint& end, float arc, float speed)
{
    return new CProjectileTracker(start, end, arc, speed);
}

CProjectileTracker* newProjectileTrackerAlong(const TPoint& start, const TPoint& end, float arc, float speed,
                                              float elapsed)
{
    return new CProjectileTracker(start, end, arc, speed, elapsed);
}

CTracker* newSpatialElemTracker(const CSpatialElem* element)
{
    logWarning("Function new_spatial_elem_tracker deprecated!!");
    return new CSpatialElemTracker(element);
}

CTracker* newUnitBoneTrackerByName(const CUnitInstance* unit, const std::string& boneName, float offset)
{
    return new CUnitBoneTracker(unit, boneName, offset);
}

CTracker* newUnitBoneTrackerById(const CUnitInstance* unit, int boneId, float offset)
{
    return new CUnitBoneTracker(unit, boneId, offset);
}

CTracker* newUnitEdgeTracker(const CUnitInstance* unit, int jointType, float blend, bool orient)
{
    return new CUnitEdgeTracker(unit, jointType, blend, orient);
}

} // namespace

void register_tracker_bindings(lua_State* L)
{
    using namespace luabind;
    // set_on_finish_script is no console word.
    module(L)[
        class_<CTracker>("CTracker")
            .def("set_on_finish_script", &CTracker::set_on_finish_script),
        class_<CProjectileTracker, CTracker>("CProjectileTracker")
    ];
    defineFunction(L, "new_fixed_loc_tracker", &newFixedLocTracker);
    defineFunction(L, "new_gravity_tracker", &newGravityTracker);
    defineFunction(L, "new_gravity_tracker", &newGravityTrackerFrom);
    defineFunction(L, "new_gravity_pos_tracker", &newGravityPosTracker);
    defineFunction(L, "new_camera_tracker", &newCameraTracker);
    defineFunction(L, "new_unit_tracker", &newUnitTracker);
    defineFunction(L, "new_waypoint_tracker", &newWaypointTracker);
    defineFunction(L, "new_waypoint_tracker_xz", &newWaypointTrackerXZ);
    defineFunction(L, "new_waypoint_tracker", &newWaypointTrackerFrom);
    defineFunction(L, "new_waypoint_tracker_xz", &newWaypointTrackerXZFrom);
    defineFunction(L, "new_mesh_named_point_tracker", &newMeshNamedPointTracker);
    defineFunction(L, "new_projectile_tracker", &newProjectileTracker);
    defineFunction(L, "new_projectile_tracker", &newProjectileTrackerAlong);
    defineFunction(L, "new_spatial_elem_tracker", &newSpatialElemTracker);
    defineFunction(L, "new_unit_bone_tracker", &newUnitBoneTrackerByName);
    defineFunction(L, "new_unit_bone_tracker", &newUnitBoneTrackerById);
    defineFunction(L, "new_unit_edge_tracker", &newUnitEdgeTracker);
}
