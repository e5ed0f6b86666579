#pragma once
#include <luabind/luabind.hpp>

#include "engine/Engine/Engine.h"
#include "scripting/ScriptHolder.h"

// Registration helpers shared by the binding steps. Every binding source
// includes this header, and with it the ownership rule of ScriptHolder.h.
// Every module function and every method of a class whose methods count as
// console words passes its name through `consoleWord` just before it is
// defined, so that the console completes it.

inline const char* consoleWord(const char* name)
{
    if (CEngine* engine = CEngine::instance())
        engine->registerConsoleWord(name);
    return name;
}

// One module function in the global scope; a name defined already gains an
// overload.
template <typename Function, typename... Policies>
void defineFunction(lua_State* L, const char* name, Function function, Policies... policies)
{
    luabind::module(L)[luabind::def(consoleWord(name), function, policies...)];
}
