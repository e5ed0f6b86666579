/*
 * Compiles a chunk on the scripter's own Lua stack and hands back the loader's error text.
 */
#include "game/script/ChunkSyntax.h"

#include <lua.hpp>

#include "game/script/Scripter.h"

std::string findChunkSyntaxError(CScripter& scripter, const std::string& code, const std::string& chunkName)
{
    lua_State* L = scripter.getState();
    const int base = lua_gettop(L);
    std::string message;
    if (luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), "t") != LUA_OK) {
        const char* text = lua_tostring(L, -1);
        message = text ? text : "the chunk does not compile";
    }
    // Drops the compiled function or the error, whose text is already copied.
    lua_settop(L, base);
    return message;
}
