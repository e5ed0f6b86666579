// The level's objects as level scripts reach them: the trigger volumes by
// name and index, the waypoints they read, lay out and take away at run time,
// the terrain's height, and leaving the level.
#include <cmath>

#include "engine/math/WorldBounds.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/orders/VolumeManager.h"
#include "game/states/GameStateStack.h"
#include "game/states/PlayingState.h"
#include "game/waypoints/WaypointManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

const char kRunTimeCategory[] = "RunTime Waypoint";
// Every bit set: the debug drawing's white.
constexpr uint32_t kRunTimeColour = 0xFFFFFFFFu;
// The kind only user-interface screens report.
constexpr int kScreenKind = 1;

CVolumeManager* volumes()
{
    CGame* game = CGame::instance();
    return game ? game->getVolumeManager() : nullptr;
}

CWaypointManager* waypoints()
{
    CGame* game = CGame::instance();
    return game ? game->getWaypointManager() : nullptr;
}

// The volume instance, or null after the caller's message (`who` prefixes it
// unless empty).
CVolumeInstance* findVolume(const char* who, const std::string& name, int index)
{
    CVolumeManager* manager = volumes();
    CVolumeInstance* volume = manager ? manager->getVolume(name, index) : nullptr;
    if (!volume)
        logWarning("%s%sVolume '%s' is not defined in this level!", who, *who ? ": " : "", name.c_str());
    return volume;
}

TPoint getVolumePosition(const std::string& name, int index)
{
    const CVolumeInstance* volume = findVolume("get_volume_position", name, index);
    return volume ? volume->getPosition() : TPoint();
}

// Half the box's diagonal in the horizontal plane.
float getVolumeRadius(const std::string& name, int index)
{
    const CVolumeInstance* volume = findVolume("get_volume_radius", name, index);
    if (!volume)
        return 0.0f;
    const CVolAABBox& box = volume->getWorldBox();
    return 0.5f * std::sqrt(box.getSizeX() * box.getSizeX() + box.getSizeZ() * box.getSizeZ());
}

CSpatialElem* getVolume(const std::string& name, int index)
{
    return findVolume("", name, index);
}

int getVolumesCount(const std::string& name)
{
    const CVolumeManager* manager = volumes();
    return manager ? int(manager->instancesOfCore(name).size()) : 0;
}

// Height ignored.
bool isInsideVolume(const TPoint& point, const std::string& name, int index)
{
    const CVolumeInstance* volume = findVolume("is_inside_volume", name, index);
    return volume && volume->getWorldBox().containsXZ(point);
}

// The point of the flag, raised by its height offset.
TPoint getWaypointPosition(const std::string& name, int index)
{
    CWaypointManager* manager = waypoints();
    if (!manager || !manager->existsWaypoint(name)) {
        logWarning("Waypoint '%s' is not defined", name.c_str());
        return TPoint();
    }
    const std::vector<TWaypointPoint> points = manager->collectPoints(name);
    if (points.empty()) {
        logWarning("Waypoint '%s' has no points defined", name.c_str());
        return TPoint();
    }
    if (index < 0 || size_t(index) >= points.size()) {
        logWarning("Waypoint '%s' doesn't define point index '%d'", name.c_str(), index);
        return TPoint();
    }
    const TWaypointPoint& point = points[size_t(index)];
    return TPoint(point.x, point.y, point.z);
}

void createWaypoint(const std::string& name, bool closed, bool isWall, bool damages)
{
    CWaypointManager* manager = waypoints();
    if (!manager)
        return;
    if (manager->existsWaypoint(name)) {
        logWarning("Waypoint '%s' is already defined", name.c_str());
        return;
    }
    manager->createWaypoint(name, kRunTimeCategory, kRunTimeColour, closed, isWall, damages, false);
}

// A new name makes a plain waypoint first. A place outside the world, or a
// waypoint full already, adds nothing.
void addWaypoint(const std::string& name, const TPoint& point, float yaw)
{
    CWaypointManager* manager = waypoints();
    if (!manager)
        return;
    if (!isWorldPosition(point) || !std::isfinite(yaw)) {
        logWarning("add_waypoint: refusing a flag of '%s' at %s, yaw %g", name.c_str(), point.to_net_code().c_str(),
                   double(yaw));
        return;
    }
    if (manager->getFlagsOf(name).size() >= CWaypointManager::MAX_FLAGS_PER_WAYPOINT) {
        logWarning("add_waypoint: waypoint '%s' holds %zu flags already", name.c_str(),
                   CWaypointManager::MAX_FLAGS_PER_WAYPOINT);
        return;
    }
    if (!manager->existsWaypoint(name))
        manager->createWaypoint(name, kRunTimeCategory, kRunTimeColour, false, false, false, false);
    manager->addFlag(point, yaw, name);
}

void deleteWaypoint(const std::string& name)
{
    if (CWaypointManager* manager = waypoints())
        manager->deleteWaypoint(name);
}

bool existsWaypoint(const std::string& name)
{
    const CWaypointManager* manager = waypoints();
    return manager && manager->existsWaypoint(name);
}

float meshEval(const TPoint& point)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : 0.0f;
}

// The playing state leaves the level at its next update; a screen on top
// means a script of the interface thought a level was playing.
void exitLevel()
{
    CGame* game = CGame::instance();
    CGameState* top = game ? game->getStateStack().top() : nullptr;
    if (!top)
        return;
    if (auto* playing = dynamic_cast<CPlayingState*>(top))
        playing->requestExit();
    else if (top->getKind() == kScreenKind)
        logWarning("on the ui while playing game?");
}

} // namespace

void register_level_object_bindings(lua_State* L)
{
    defineFunction(L, "get_volume_position", &getVolumePosition);
    defineFunction(L, "get_volume_radius", &getVolumeRadius);
    defineFunction(L, "get_volume", &getVolume);
    defineFunction(L, "get_volumes_count", &getVolumesCount);
    defineFunction(L, "get_waypoint_position", &getWaypointPosition);
    defineFunction(L, "create_waypoint", &createWaypoint);
    defineFunction(L, "add_waypoint", &addWaypoint);
    defineFunction(L, "delete_waypoint", &deleteWaypoint);
    defineFunction(L, "exists_waypoint", &existsWaypoint);
    defineFunction(L, "is_inside_volume", &isInsideVolume);
    defineFunction(L, "mesh_eval", &meshEval);
    defineFunction(L, "exit_level", &exitLevel);
}
