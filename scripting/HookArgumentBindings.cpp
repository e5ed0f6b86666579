// How the hooks the game calls at once put their game objects on the stack:
// each as a reference of its own bound class, which Lua only observes.
#include "scripting/LuaBindings.h"

#include "engine/StaticMeshes/MeshInstance.h"
#include "game/army/UnitInstance.h"
#include "game/combat/Projectile.h"
#include "game/items/ItemInstance.h"
#include "game/script/Scripter.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/particles/KillingParticleSystem.h"
#include "scripting/BindingWords.h"

#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

#include <cstring>

namespace {

template <class T>
void pushObject(lua_State* L, void* object)
{
    luabind::default_converter<T*>().apply(L, static_cast<T*>(object));
}

template <class T>
void addPusher(CScripter& scripter)
{
    scripter.setObjectPusher<T>(&pushObject<T>);
}

bool derivesFrom(const luabind::detail::class_rep* rep, const char* className)
{
    if (!rep)
        return false;
    if (std::strcmp(rep->name(), className) == 0)
        return true;
    for (const luabind::detail::class_rep* base : rep->bases())
        if (derivesFrom(base, className))
            return true;
    return false;
}

// The method allow-lists of network text name the classes of the objects.
bool isInstanceOf(lua_State* L, int index, const char* className)
{
    const luabind::detail::object_rep* object = luabind::detail::get_instance(L, index);
    return object && derivesFrom(object->crep(), className);
}

} // namespace

void register_hook_arguments(lua_State* L)
{
    CScripter* scripter = CScripter::fromState(L);
    if (!scripter)
        return;
    addPusher<CUnitInstance>(*scripter);
    addPusher<CKillingParticleSystem>(*scripter);
    addPusher<CMeshInstance>(*scripter);
    addPusher<CAnimatedMeshInstance>(*scripter);
    addPusher<CProjectile>(*scripter);
    addPusher<CItemInstance>(*scripter);
    scripter->setClassTest(&isInstanceOf);
}
