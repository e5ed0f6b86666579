// 3D sounds as scripts name them (CEffect3D, the named sounds).
#include "game/Game.h"
#include "media/SoundManager.h"
#include "models/effects/NamedEffects.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CNamedEffects* namedEffects()
{
    CGame* game = CGame::instance();
    return game ? game->getNamedEffects() : nullptr;
}

void registerSound(const std::string& name, TPlayedSound* sound)
{
    if (CNamedEffects* named = namedEffects())
        named->registerSound(name, sound);
}

TPlayedSound* getRegisteredSound(const std::string& name)
{
    CNamedEffects* named = namedEffects();
    return named ? named->getSound(name) : nullptr;
}

void unregisterSound(const std::string& name)
{
    if (CNamedEffects* named = namedEffects())
        named->unregisterSound(name);
}

} // namespace

void register_effect_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<TPlayedSound>("CEffect3D")];
    defineFunction(L, "register_sound", &registerSound);
    defineFunction(L, "get_registered_sound", &getRegisteredSound);
    defineFunction(L, "unregister_sound", &unregisterSound);
}
