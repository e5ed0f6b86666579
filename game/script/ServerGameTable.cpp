/*
 * Notes in the Lua registry the server's `game` and the value it replaced. take() leaves the
 * global itself alone: the caller must assign it before the next isCurrent(), which forgets both
 * notes on a mismatch.
 */
#include "game/script/ServerGameTable.h"

#include <lua.hpp>

namespace {

// Their addresses key the two tables in the state's registry.
const char kServerGameKey = 0;
const char kOwnGameKey = 0;

void forget(lua_State* L)
{
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kServerGameKey);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOwnGameKey);
}

} // namespace

// Raw: looking must run no script code.
void CServerGameTable::pushGame(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "game");
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

bool CServerGameTable::isCurrent(lua_State* L)
{
    if (!lua_checkstack(L, 3))
        return false;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kServerGameKey);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    pushGame(L);
    // Compares identity, running no `__eq`: an equal copy does not count.
    const bool current = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!current)
        forget(L);
    return current;
}

void CServerGameTable::pushShape(lua_State* L)
{
    luaL_checkstack(L, 3, "no room to check the game table");
    if (isCurrent(L))
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kOwnGameKey);
    else
        pushGame(L);
}

void CServerGameTable::take(lua_State* L, int index)
{
    // The pushes below would shift a relative index such as -1.
    index = lua_absindex(L, index);
    luaL_checkstack(L, 3, "no room to take the game table");
    // Asked before the server's key is overwritten: a second status in a row keeps the level's
    // table from the first.
    if (!isCurrent(L)) {
        pushGame(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kOwnGameKey);
    }
    lua_pushvalue(L, index);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kServerGameKey);
}
