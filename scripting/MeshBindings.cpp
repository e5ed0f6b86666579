// The static mesh instances as level scripts reach them: found by name, made
// stand-alone for an owner such as a projectile, switched on and off, asked
// for their named points and light maps. Animated meshes join them with the
// animated models.
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "game/Game.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

StaticMeshManager* staticMeshes()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

// Every placed instance of the level's static meshes, in the manager's order.
std::vector<CMeshInstance*> placedInstances()
{
    std::vector<CMeshInstance*> found;
    if (StaticMeshManager* meshes = staticMeshes())
        for (CSpatialElem* element : meshes->getInstances())
            if (auto* instance = dynamic_cast<CMeshInstance*>(element))
                found.push_back(instance);
    return found;
}

// Lua owns what this returns until a script hands it to its owner (a
// projectile).
std::unique_ptr<CMeshInstance> newMeshInstance(const std::string& coreName)
{
    StaticMeshManager* meshes = staticMeshes();
    return std::unique_ptr<CMeshInstance>(meshes ? meshes->createMeshInstance(coreName) : nullptr);
}

// The game's own obstacles of that name follow the meshes.
void enableMeshes(const std::string& name, bool on)
{
    if (CGame* game = CGame::instance())
        game->enableMeshes(name, on);
}

CMeshInstance* getMeshInstance(const std::string& name)
{
    for (CMeshInstance* instance : placedInstances())
        if (instance->getName() == name)
            return instance;
    return nullptr;
}

// Lua passes the two points to fill; luabind hands them back changed.
bool getNamedPoint(const CMeshInstance& instance, const std::string& name, TPoint& position, TPoint& direction)
{
    return instance.get_named_point(name, position, direction);
}


} // namespace

void register_mesh_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CMeshInstance, CSpatialElem>("CMeshInstance")
            .def("get_named_point", &getNamedPoint)
            .def("set_lightmap_index", &CMeshInstance::set_lightmap_index)
    ];
    defineFunction(L, "enable_meshes", &enableMeshes);
    defineFunction(L, "new_mesh_instance", &newMeshInstance);
    defineFunction(L, "get_mesh_instance", &getMeshInstance);
}
