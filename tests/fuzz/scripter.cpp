// Feeds arbitrary bytes to the scripter as a chunk: whatever a script does,
// the scripter reports and goes on (endless loops end at a short time limit).
// The same bytes as a Lua string go through dump and back: what dump writes
// must read back as the same string.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "FuzzScripter.h"
#include "game/script/Scripter.h"

namespace {

CScripter& scripter()
{
    static CScripter* instance = [] {
        CScripter* made = makeFuzzScripter();
        lua_register(made->getState(), "dump", CScripter::dumpValue);
        return made;
    }();
    return *instance;
}

void checkStringRoundTrip(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    const std::string source = "return " + CScripter::dumpText(L, -1);
    if (luaL_loadbufferx(L, source.data(), source.size(), "dump", "t") != LUA_OK ||
        lua_pcall(L, 0, 1, 0) != LUA_OK || !lua_rawequal(L, -1, -2))
        std::abort();
    lua_settop(L, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CScripter& lua = scripter();
    lua.runString(text, "fuzz");
    lua.queueScript(text);
    lua.runQueuedScripts();
    lua_settop(lua.getState(), 0);
    checkStringRoundTrip(lua.getState(), text);
    return 0;
}
