// Calls every global function and class method the Lua bindings register,
// with argument lists drawn from the values scripts get wrong: nil, values of
// another type, zero, -1, NaN, +-1e308, the largest int, long strings and
// names that lead out of the game folder. Objects that constructors and
// functions answer are kept for later calls of the same input, so methods run
// on fresh objects; an item definition lets the calls make items. Whatever
// the arguments, a call answers or raises a Lua error: it never crashes,
// hangs or allocates without bound.
//
// The bindings reach the engine, so the real application runs (offscreen
// video, null sound), started once; no frame is run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <lua.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

#include "FuzzGame.h"
#include "FuzzLuaClasses.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"
#include "game/script/Scripter.h"
#include "scripting/ScriptHolder.h"

namespace {

using luabind::detail::class_rep;

// Calls that are left out, and why.
const std::set<std::string> kLeftOut = {
    // Push game states that start a server and load a level on the next
    // frames; without frames they would only pile up.
    "net_start_server",
    // Write a whole saved game with a picture of the frame: the game's own
    // slots fill up and every call spends real time.
    "save_game",
    "save_game_slot_id",
    // Run the whole core library, or reload every texture or shader: real
    // time on every call.
    "reload_core_lib",
    "reload_all_textures",
    "reload_all_shaders",
};

// Names of files outside the game folder (the working folder the application
// chose); "data/../../velmora_fuzz.txt" names the first one too. None may
// ever be made.
const char* const kOutsideFiles[] = {"../velmora_fuzz.txt", "/tmp/velmora_fuzz.txt"};

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 6;
constexpr int kPoolSize = 8;
constexpr size_t kLongStringSize = size_t(1) << 16;

struct TBindings {
    std::vector<std::string> functions;
    std::vector<std::string> classes;
    // Each class's methods, those of its bases included, by name order.
    std::map<const class_rep*, std::vector<std::string>> methods;
};

std::set<std::string> globalNames(lua_State* L)
{
    std::set<std::string> names;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

// Whether the value is a class the bindings registered: its metatable is the
// one luabind gives C++ classes.
bool isClass(lua_State* L, int index)
{
    if (!lua_isuserdata(L, index) || !lua_getmetatable(L, index))
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, luabind::detail::class_registry::get_registry(L)->cpp_class());
    const bool isClassTable = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return isClassTable;
}

// What the bindings add to the globals of a bare scripter.
TBindings findBindings(lua_State* L)
{
    const std::set<std::string> bare = globalNames(CScripter().getState());
    TBindings found;
    for (const std::string& name : globalNames(L)) {
        if (bare.count(name) || kLeftOut.count(name))
            continue;
        lua_getglobal(L, name.c_str());
        if (lua_iscfunction(L, -1)) {
            found.functions.push_back(name);
        } else if (isClass(L, -1)) {
            const class_rep* crep = static_cast<class_rep*>(lua_touserdata(L, -1));
            found.classes.push_back(name);
            std::set<std::string> names;
            addClassMethods(L, crep, names);
            found.methods[crep] = std::vector<std::string>(names.begin(), names.end());
        }
        lua_pop(L, 1);
    }
    return found;
}

// An item definition and a prop both named "x", one of the strings the
// calls pass: items can then be added, restored, taken and deleted, and their
// methods called. Every input starts without items.
const char kItemProp[] = "<props><one_hand name=\"x\"/></props>";
const char kItemDefinition[] = "<items><item_def name=\"x\" prop_name=\"x\" time_to_take=\"1\" "
                               "is_domination_point=\"1\" automatic_pick=\"1\" type=\"2\"/></items>";

void defineItem()
{
    CGame& game = *CGame::instance();
    std::istringstream prop(kItemProp), definition(kItemDefinition);
    game.getPropManager()->parse(prop, "fuzz");
    game.getItemManager()->parse(definition, "fuzz");
}

lua_State* startGame()
{
    startFuzzGame();
    defineItem();
    for (const char* name : kOutsideFiles)
        std::remove(name);
    CScripter& scripter = *CGame::instance()->getScripter();
    // As the test harness does: the start-up script does not start a level.
    scripter.runString("startup_done = true", "fuzz");
    return scripter.getState();
}

struct TGame {
    lua_State* L = startGame();
    TBindings bindings = findBindings(L);
};

TGame& game()
{
    static TGame* instance = new TGame();
    return *instance;
}

template <typename T>
const T& pick(FuzzedDataProvider& input, const std::vector<T>& items)
{
    return items[input.ConsumeIntegralInRange<size_t>(0, items.size() - 1)];
}

int noOperation(lua_State*)
{
    return 0;
}

// One value of the hostile set, or an object of the pool (at `pool`).
void pushArgument(lua_State* L, FuzzedDataProvider& input, int pool)
{
    static const std::string longString(kLongStringSize, 'a');
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static const std::vector<double> numbers = {0.0, -1.0, 1.0, 0.5, kNaN, 1e308, -1e308, kInfinity, -kInfinity,
                                                2147483647.0, -2147483648.0, 4294967296.0};
    static const std::vector<std::string> strings = {"", "x", longString, kOutsideFiles[0], kOutsideFiles[1],
                                                     "data/../../velmora_fuzz.txt", "data/Levels/", "%s%n%d"};
    switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, input.ConsumeBool());
        break;
    case 2:
        lua_pushnumber(L, pick(input, numbers));
        break;
    case 3: {
        const std::string& text = pick(input, strings);
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case 4:
        lua_newtable(L);
        break;
    case 5:
        lua_pushcfunction(L, noOperation);
        break;
    default:
        lua_rawgeti(L, pool, input.ConsumeIntegralInRange(1, kPoolSize));
        break;
    }
}

// With VELMORA_FUZZ_TRACE set, every call is named on stderr, to find the
// call of a reproduced input that went wrong.
void trace(const std::string& name)
{
    static const bool wanted = std::getenv("VELMORA_FUZZ_TRACE") != nullptr;
    if (wanted)
        std::fprintf(stderr, "call %s\n", name.c_str());
}

// Pushes what the call calls and its `self`, if any; answers the number of
// values pushed, 0 when there is nothing to call.
int pushCallee(lua_State* L, FuzzedDataProvider& input, int pool)
{
    const TBindings& bindings = game().bindings;
    const int kind = input.ConsumeIntegralInRange(0, 2);
    if (kind < 2) {
        const std::string& name = pick(input, kind == 0 ? bindings.functions : bindings.classes);
        trace(name);
        lua_getglobal(L, name.c_str());
        return 1;
    }
    lua_rawgeti(L, pool, input.ConsumeIntegralInRange(1, kPoolSize));
    const luabind::detail::object_rep* object =
        lua_isuserdata(L, -1) ? luabind::detail::get_instance(L, -1) : nullptr;
    const auto methods = object ? bindings.methods.find(object->crep()) : bindings.methods.end();
    if (methods == bindings.methods.end() || methods->second.empty()) {
        lua_pop(L, 1);
        return 0;
    }
    const std::string& name = pick(input, methods->second);
    trace(std::string(methods->first->name()) + ":" + name);
    methods->first->get_table(L);
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
    lua_insert(L, -2);
    return 2;
}

} // namespace

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

// An input that starts with this prefix is a chunk from the network instead:
// one byte picks its origin (a server's message, a client's message, a
// server's status), the rest is the code. Whatever it does, it writes no
// file, not even inside the game folder.
const char kNetworkChunkPrefix[] = "net:";
const char kNetworkChunkFile[] = "net_fuzz_written.txt";

bool isNetworkChunk(const uint8_t* data, size_t size)
{
    const size_t prefix = sizeof kNetworkChunkPrefix - 1;
    return size > prefix && std::memcmp(data, kNetworkChunkPrefix, prefix) == 0;
}

void runNetworkChunk(const uint8_t* data, size_t size)
{
    static const ECodeOrigin origins[] = {ECodeOrigin::SERVER_MESSAGE, ECodeOrigin::CLIENT_MESSAGE,
                                          ECodeOrigin::SERVER_STATUS};
    const size_t prefix = sizeof kNetworkChunkPrefix - 1;
    const ECodeOrigin origin = origins[data[prefix] % 3];
    const std::string code(reinterpret_cast<const char*>(data) + prefix + 1, size - prefix - 1);
    game();
    CScripter& scripter = *CGame::instance()->getScripter();
    // A budget of its own for each input: the game clock stands still here,
    // and a sender's spent budget would refuse every later input unread.
    CNetCodeBudget budget(CScripter::kServerSender, "the fuzzer", CNetCodeBudget::kPerSecond);
    CScripter::CForeignCode foreign(scripter, origin, &budget);
    scripter.execute(code, std::string());
    scripter.clearQueue();
    if (access(kNetworkChunkFile, F_OK) == 0) {
        std::fprintf(stderr, "network code wrote %s\n", kNetworkChunkFile);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (isNetworkChunk(data, size)) {
        runNetworkChunk(data, size);
        return 0;
    }
    FuzzedDataProvider input(data, size);
    lua_State* L = game().L;
    const int base = lua_gettop(L);
    lua_createtable(L, kPoolSize, 0);
    const int pool = lua_gettop(L);
    int kept = 0;
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        const int pushed = pushCallee(L, input, pool);
        if (pushed == 0)
            continue;
        const int arguments = input.ConsumeIntegralInRange(0, kMaxArguments);
        for (int i = 0; i < arguments; ++i)
            pushArgument(L, input, pool);
        callKeepingObject(L, pushed - 1 + arguments, pool, kPoolSize, kept);
    }
    lua_settop(L, base);
    // What the calls made for Lua goes now, not at some later input.
    lua_gc(L, LUA_GCCOLLECT, 0);
    CGame::instance()->getItemManager()->deleteAllItems();
    dropSessionTraffic();
    for (const char* name : kOutsideFiles) {
        if (access(name, F_OK) == 0) {
            std::fprintf(stderr, "written outside the game folder: %s\n", name);
            std::abort();
        }
    }
    return 0;
}
