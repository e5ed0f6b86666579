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
}
