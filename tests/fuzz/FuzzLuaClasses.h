#pragma once
#include <set>
#include <string>

#include <lua.hpp>
#include <luabind/detail/class_rep.hpp>

#include "game/Game.h"
#include "net/NetSession.h"

// The method names of a bound class and of its bases, for fuzz targets that
// call them. luabind's own entries ("__init" and the operators) are left out:
// "__init" on a made object would build it a second time over the first.
inline void addClassMethods(lua_State* L, const luabind::detail::class_rep* crep, std::set<std::string>& names)
{
    crep->get_table(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION &&
            std::string(lua_tostring(L, -2)).rfind("__", 0) != 0)
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    for (const luabind::detail::class_rep* base : crep->bases())
        addClassMethods(L, base, names);
}

// Calls the function below its `count` arguments for one result. An object
// it returns goes into the ring table at `ring` (`size` slots), where later
// calls take their object arguments from; `kept` counts the objects kept.
inline void callKeepingObject(lua_State* L, int count, int ring, int size, int& kept)
{
    if (lua_pcall(L, count, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TUSERDATA) {
        lua_rawseti(L, ring, kept % size + 1);
        ++kept;
    } else {
        lua_pop(L, 1);
    }
}

// No frame sends or reads what the calls wrote to the session.
inline void dropSessionTraffic()
{
    if (CNetSession* session = CGame::instance()->getSession()) {
        session->flush();
        session->getIncoming().clear();
    }
}
