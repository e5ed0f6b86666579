// The animated meshes as level scripts and saved games reach them: found by
// name or by their index in the manager's list, moved from state to state,
// restored from a status line, and their files read again.
#include <cmath>

#include "engine/StaticMeshes/MeshInstance.h"
#include "game/Game.h"
#include "models/animated/AnimatedMeshManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CAnimatedMeshManager* animatedMeshes()
{
    CGame* game = CGame::instance();
    return game ? game->getAnimatedMeshManager() : nullptr;
}

// Scripts pass any number: one that names no whole index finds nothing.
int indexOf(double value)
{
    return std::isfinite(value) && value >= 0.0 && value < 1e9 ? int(value) : -1;
}

CAnimatedMeshInstance* getAnimatedMesh(const std::string& name)
{
    CAnimatedMeshManager* manager = animatedMeshes();
    return manager ? manager->findInstanceByName(name) : nullptr;
}

CAnimatedMeshInstance* getAnimatedMeshById(double index)
{
    CAnimatedMeshManager* manager = animatedMeshes();
    return manager ? manager->getInstance(indexOf(index)) : nullptr;
}

void setAnimatedMeshStatus(double index, double state, double time, double speed)
{
    if (!std::isfinite(time) || !std::isfinite(speed))
        return;
    if (CAnimatedMeshManager* manager = animatedMeshes())
        manager->setInstanceStatus(indexOf(index), indexOf(state), float(time), float(speed));
}

bool reloadAnimatedMesh(const std::string& path)
{
    CAnimatedMeshManager* manager = animatedMeshes();
    return manager && manager->loadFile(path);
}

std::string getName(const CAnimatedMeshInstance& instance)
{
    return instance.getName();
}

CMeshInstance* getAnimatedMeshInstance(const CAnimatedMeshInstance& instance, double part)
{
    return instance.getMeshInstance(indexOf(part));
}

} // namespace

void register_animated_mesh_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CAnimatedMeshInstance, CSpatialElem>("CAnimatedMeshInstance")
            .def(consoleWord("get_name"), &getName)
            .def(consoleWord("set_state_now"), &CAnimatedMeshInstance::setStateNow)
            .def(consoleWord("advance_state"), &CAnimatedMeshInstance::advanceState)
            .def(consoleWord("get_mesh_instance"), &getAnimatedMeshInstance)
    ];
    defineFunction(L, "get_animated_mesh", &getAnimatedMesh);
    defineFunction(L, "get_animated_mesh_by_id", &getAnimatedMeshById);
    defineFunction(L, "set_animated_mesh_status", &setAnimatedMeshStatus);
    defineFunction(L, "reload_animated_mesh", &reloadAnimatedMesh);
}
