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

// What a generic-for iterator runs each turn: the next entry of its table.
int nextListElement(lua_State* L);

// A generic-for iterator over a copy of the list (a table, upvalue 1) and the
// last position given (upvalue 2), so changing the list while a loop runs
// reads nothing freed and loops over lists of one source may nest.
template <typename List>
luabind::object makeListIterator(const List& list, lua_State* L)
{
    lua_createtable(L, int(list.size()), 0);
    int position = 0;
    for (const auto& element : list) {
        luabind::object(L, element).push(L);
        lua_rawseti(L, -2, ++position);
    }
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, nextListElement, 2);
    luabind::object iterator(luabind::from_stack(L, -1));
    lua_pop(L, 1);
    return iterator;
}
