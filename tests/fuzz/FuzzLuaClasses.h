#pragma once
#include <set>
#include <string>

#include <lua.hpp>
#include <luabind/detail/class_rep.hpp>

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
