// What a script may reach: the libraries, the loaders and the random sequence.
#include "game/script/Scripter.h"

#include "engine/math/Random.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>

namespace {

constexpr const char kDataFolder[] = "data";
// Larger script files are taken as damaged rather than read whole.
constexpr size_t kMaxScriptBytes = size_t(64) << 20;

// load(chunk [, name [, mode [, env]]]) with the mode forced to text. The
// library's own load is the upvalue; the argument count is kept because load
// tells a missing environment from a nil one.
int loadTextOnly(lua_State* L)
{
    const int count = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (count >= 2)
        lua_pushvalue(L, 2);
    else
        lua_pushnil(L);
    lua_pushliteral(L, "t");
    int arguments = 3;
    if (count >= 4) {
        lua_pushvalue(L, 4);
        ++arguments;
    }
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L) - count;
}

// Loads a script file as text, leaving the function (0) or an error message
// (the Lua error status) on the stack.
int loadScriptFile(lua_State* L, const char* who, const std::string& name)
{
    std::string refusal;
    const std::string path = CScripter::resolveScriptFile(name, &refusal);
    if (path.empty()) {
        lua_pushfstring(L, "%s: %s", who, refusal.c_str());
        return LUA_ERRFILE;
    }
    std::string text;
    if (!CScripter::readScriptFile(path, text, &refusal)) {
        lua_pushfstring(L, "%s: %s", who, refusal.c_str());
        return LUA_ERRFILE;
    }
    return luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
}

int dofileInData(lua_State* L);

// The calls of dofile active on L's stack below the running function. An
// error may leave any of them without notice, so they are counted where
// they are rather than by a counter.
int dofilesOnStack(lua_State* L)
{
    int count = 0;
    lua_Debug level;
    for (int n = 1; lua_getstack(L, n, &level); ++n) {
        if (!lua_getinfo(L, "f", &level))
            continue;
        if (lua_tocfunction(L, -1) == dofileInData)
            ++count;
        lua_pop(L, 1);
    }
    return count;
}

// dofile(name): runs a script of the data folder, passing its results on.
int dofileInData(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (!CScripter::mayNestAnotherFile(L))
        return luaL_error(L, "dofile: refusing '%s': script files nested deeper than %d", name,
                          CScripter::kMaxFileNesting);
    // No C++ object may be alive when lua_error jumps out.
    if (loadScriptFile(L, "dofile", name) != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// loadfile(name [, mode [, env]]): the function, or nil and the message. The
// mode is always text.
int loadfileInData(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const bool hasEnvironment = !lua_isnone(L, 3);
    if (loadScriptFile(L, "loadfile", name) != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (hasEnvironment) {
        lua_pushvalue(L, 3);
        lua_setupvalue(L, -2, 1);
    }
    return 1;
}

// math.random over the game's sequence, with Lua's own argument forms: no
// argument a fraction in [0, 1), (m) an integer in [1, m], (m, n) in [m, n].
int randomInGameSequence(lua_State* L)
{
    const lua_Number fraction = lua_Number(randomNumber() % RANDOM_MAX) / lua_Number(RANDOM_MAX);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, fraction);
        break;
    case 1: {
        const lua_Number upper = luaL_checknumber(L, 1);
        luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
        lua_pushnumber(L, std::floor(fraction * upper) + 1);
        break;
    }
    case 2: {
        const lua_Number lower = luaL_checknumber(L, 1);
        const lua_Number upper = luaL_checknumber(L, 2);
        luaL_argcheck(L, lower <= upper, 2, "interval is empty");
        lua_pushnumber(L, std::floor(fraction * (upper - lower + 1)) + lower);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

// math.randomseed(x): the same sequence as seedRandom(x) on the C++ side.
int seedGameSequence(lua_State* L)
{
    seedRandom(luaL_checkunsigned(L, 1));
    return 0;
}

// Where capturePrints keeps the text that print appends to (a light user
// datum), in the registry.
const char kPrintCaptureKey[] = "velmora.print_capture";

// Lua's print: to standard output, and to the capture when one is set.
int printLine(lua_State* L)
{
    std::string line;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1)
            line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    lua_getfield(L, LUA_REGISTRYINDEX, kPrintCaptureKey);
    auto* capture = static_cast<std::string*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (capture) {
        if (!capture->empty())
            *capture += '\n';
        *capture += line;
    }
    return 0;
}

void replaceLoad(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, loadTextOnly, 1);
    lua_setglobal(L, name);
}

} // namespace

std::string CScripter::resolveScriptFile(const std::string& name, std::string* refusal)
{
    if (!isSafeRelativePath(name) || !isPathInsideFolder(name, kDataFolder)) {
        if (refusal)
            *refusal = "refusing '" + name + "': outside the data folder";
        return std::string();
    }
    return resolvePath(name);
}

bool CScripter::mayNestAnotherFile(lua_State* L)
{
    const CScripter* self = fromState(L);
    return (self ? self->filesRunning : 0) + dofilesOnStack(L) < kMaxFileNesting;
}

bool CScripter::readScriptFile(const std::string& path, std::string& text, std::string* failure)
{
    std::string reason;
    if (readRegularFile(path, text, kMaxScriptBytes, &reason))
        return true;
    if (failure)
        *failure = fileExists(path) ? "Error while reading the file script " + path + ": " + reason
                                    : "Can't open the file " + path;
    return false;
}

void CScripter::capturePrints(std::string* into)
{
    if (into)
        lua_pushlightuserdata(state, into);
    else
        lua_pushnil(state);
    lua_setfield(state, LUA_REGISTRYINDEX, kPrintCaptureKey);
}

void CScripter::openSandbox()
{
    static const luaL_Reg libraries[] = {
        {"_G", luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_TABLIBNAME, luaopen_table},
    };
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
    replaceLoad(state, "load");
    replaceLoad(state, "loadstring");
    replacePatternFunctions();
    lua_register(state, "print", printLine);
    lua_register(state, "dofile", dofileInData);
    lua_register(state, "loadfile", loadfileInData);
    lua_getglobal(state, LUA_MATHLIBNAME);
    lua_pushcfunction(state, randomInGameSequence);
    lua_setfield(state, -2, "random");
    lua_pushcfunction(state, seedGameSequence);
    lua_setfield(state, -2, "randomseed");
    lua_pop(state, 1);
}
