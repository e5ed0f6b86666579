/*
 * Checks a game table that is to replace the present one, and raises a Lua error at the first
 * mismatch; returning means it passed. The given table is first searched for functions at any
 * depth, then compared with the own table field by field. Fields that only the given table has are
 * accepted. Raw reads keep metamethods from running during the checks.
 */
#include "game/script/GameTableShape.h"

#include <lua.hpp>

void CGameTableShape::check(lua_State* L, int given, int own)
{
    // Made absolute because the pushes below would shift what a negative index points at.
    given = lua_absindex(L, given);
    own = lua_absindex(L, own);
    luaL_checkstack(L, 8, "the game table is nested too deeply");
    if (!lua_istable(L, given))
        luaL_error(L, "the game table may not become a %s", luaL_typename(L, given));
    lua_newtable(L);
    checkNoFunction(L, given, lua_gettop(L), 0);
    lua_pop(L, 1);
    if (lua_istable(L, own))
        checkFields(L, given, own, 0);
}

// Every field of the own table is in the given one with its type.
void CGameTableShape::checkFields(lua_State* L, int given, int own, int depth)
{
    if (depth > kMaxDepth)
        luaL_error(L, "the game table is nested too deeply");
    luaL_checkstack(L, 8, "the game table is nested too deeply");
    lua_pushnil(L);
    while (lua_next(L, own)) {
        const int ownValue = lua_gettop(L);
        const int type = lua_type(L, ownValue);
        // The own table's functions are skipped, since the given table can't hold any.
        if (type != LUA_TFUNCTION) {
            lua_pushvalue(L, ownValue - 1);
            lua_rawget(L, given);
            const int givenValue = lua_gettop(L);
            // A value the world added at the top since the status was written
            // (a recording played over a changed world) is left out of it.
            const bool leftOut = depth == 0 && type != LUA_TTABLE && lua_isnil(L, givenValue);
            // A number missing at the top passes as left out, but a missing table, or a number
            // missing one level down, is an error.
            if (lua_type(L, givenValue) != type && !leftOut) {
                lua_pushvalue(L, ownValue - 1);
                const char* key = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                                      ? lua_tostring(L, -1)
                                      : luaL_typename(L, -1);
                luaL_error(L, "the game table's field '%s' may not become a %s, it is a %s here", key,
                           luaL_typename(L, givenValue), lua_typename(L, type));
            }
            if (type == LUA_TTABLE)
                checkFields(L, givenValue, ownValue, depth + 1);
        }
        // Leaves just the key on the stack, which lua_next needs to find the following field.
        lua_settop(L, ownValue - 1);
    }
}

// The value holds no function, at any depth (each table seen once).
void CGameTableShape::checkNoFunction(lua_State* L, int value, int visited, int depth)
{
    if (lua_isfunction(L, value))
        luaL_error(L, "the game table may not hold a function");
    if (!lua_istable(L, value))
        return;
    if (depth > kMaxDepth)
        luaL_error(L, "the game table is nested too deeply");
    lua_pushvalue(L, value);
    lua_rawget(L, visited);
    const bool seen = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (seen)
        return;
    // Marked before its fields are walked, so a table that contains itself is found as seen and
    // the recursion ends.
    lua_pushvalue(L, value);
    lua_pushboolean(L, 1);
    lua_rawset(L, visited);
    luaL_checkstack(L, 8, "the game table is nested too deeply");
    lua_pushnil(L);
    while (lua_next(L, value)) {
        const int field = lua_gettop(L);
        // Keys are checked too, as Lua allows a function or a table holding one to be a key.
        checkNoFunction(L, field - 1, visited, depth + 1);
        checkNoFunction(L, field, visited, depth + 1);
        lua_pop(L, 1);
    }
}
