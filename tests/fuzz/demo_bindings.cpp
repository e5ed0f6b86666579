// Calls the unit and squadron functions of the Lua bindings on the demo
// level's own units and squadrons: every method of the unit and squadron
// classes and every global function that names units or squadrons, with
// argument lists drawn from the values scripts get wrong (NaN, infinities,
// +-1e308, the int limits, nil, values of another type) and the level's units
// and squadrons themselves. Whatever the arguments, a call answers or raises
// a Lua error: it never crashes or reads past what the game holds, and no
// conversion of a number is undefined.
//
// The real application runs (offscreen video, null sound) and plays the demo
// level, started once and started again only after many inputs or once half
// its units died, so that the calls keep finding living units; no frame is
// run between inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <lua.hpp>
#include <luabind/detail/class_rep.hpp>

#include "FuzzGame.h"
#include "FuzzLuaClasses.h"
#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/states/GameStateStack.h"
#include "net/NetManager.h"

namespace {

using luabind::detail::class_rep;

// Global functions left out, and why: each call adds units or squadrons that
// stay until the level starts again, or hands the player's control around.
const std::set<std::string> kDemoLeftOut = {
    "create_unit", "create_client_unit", "create_squadron", "change_player_to_unit", "change_player_to_next_unit",
};

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 4;
constexpr int kMadeSize = 4;
constexpr int kInputsPerLevel = 2000;
// Loop turns a level start may take before the target gives up.
constexpr int kMaxStartTurns = 2000;

std::string topStateName()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

// Starts the demo level as the start-up script would, serving on loopback
// only, and runs the loop until it plays.
void startDemoLevel()
{
    CNetManager& manager = *CGame::instance()->getNetManager();
    manager.setPort(0);
    manager.serverBindAddress = "127.0.0.1";
    CGame::instance()->getScripter()->execute("net_start_server('data/Levels/demo/', 1, 'skirmish')", "fuzz");
    CGameApplication& application = *CGameApplication::instance();
    for (int turn = 0; turn < kMaxStartTurns && topStateName() != "playing"; ++turn)
        application.RunOnce();
    if (topStateName() != "playing") {
        std::fprintf(stderr, "the demo level did not start: %s\n", topStateName().c_str());
        std::abort();
    }
    application.RunOnce();
}

// A class the bindings registered, with its methods by name.
struct TDemoClass {
    const class_rep* crep = nullptr;
    std::vector<std::string> methods;
};

TDemoClass registeredClass(lua_State* L, const char* name)
{
    TDemoClass found;
    lua_getglobal(L, name);
    found.crep = static_cast<const class_rep*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!found.crep) {
        std::fprintf(stderr, "no class %s\n", name);
        std::abort();
    }
    std::set<std::string> names;
    addClassMethods(L, found.crep, names);
    found.methods.assign(names.begin(), names.end());
    return found;
}

// The level's units and squadrons, as Lua sees them, in a table of the
// registry: units at 1..units, squadrons after them.
struct TDemoLevel {
    lua_State* L = nullptr;
    int table = LUA_NOREF;
    int units = 0;
    int squadrons = 0;
    int inputs = 0;
    TDemoClass unitClass;
    TDemoClass squadronClass;
    std::vector<std::string> functions;
};

// Calls the global function with one argument pushed by `push`; leaves its
// result on the stack.
template <class Push>
void callGlobal(lua_State* L, const char* name, Push push)
{
    lua_getglobal(L, name);
    push();
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

void collectLevel(TDemoLevel& level)
{
    lua_State* L = level.L;
    luaL_unref(L, LUA_REGISTRYINDEX, level.table);
    lua_newtable(L);
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    level.units = 0;
    for (int id = 0; id < army.getUnitCount(); ++id) {
        callGlobal(L, "get_unit_by_id", [&] { lua_pushinteger(L, id); });
        if (lua_isuserdata(L, -1)) {
            lua_rawseti(L, -2, ++level.units);
        } else {
            lua_pop(L, 1);
        }
    }
    level.squadrons = 0;
    for (const auto& squadron : army.getSquadrons()) {
        callGlobal(L, "get_squadron", [&] { lua_pushstring(L, squadron.first.c_str()); });
        if (lua_isuserdata(L, -1)) {
            lua_rawseti(L, -2, level.units + ++level.squadrons);
        } else {
            lua_pop(L, 1);
        }
    }
    level.table = luaL_ref(L, LUA_REGISTRYINDEX);
    if (level.units == 0 || level.squadrons == 0) {
        std::fprintf(stderr, "the demo level has no units or no squadrons\n");
        std::abort();
    }
}

// The global C functions whose names speak of units or squadrons.
std::vector<std::string> unitFunctions(lua_State* L)
{
    std::vector<std::string> names;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            const std::string name = lua_tostring(L, -2);
            if ((name.find("unit") != std::string::npos || name.find("squadron") != std::string::npos) &&
                !kDemoLeftOut.count(name))
                names.push_back(name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Lua walks its table in an order of its own: sorted, an input calls
    // the same functions in every process.
    std::sort(names.begin(), names.end());
    return names;
}

TDemoLevel& demoLevel()
{
    static TDemoLevel* instance = [] {
        startFuzzGame();
        CGame& game = *CGame::instance();
        game.getScripter()->runString("startup_done = true", "fuzz");
        game.getScripter()->execute("reload_core_lib()", "fuzz");
        CGameApplication::instance()->RunOnce();
        startDemoLevel();
        auto* level = new TDemoLevel();
        level->L = game.getScripter()->getState();
        collectLevel(*level);
        level->functions = unitFunctions(level->L);
        level->unitClass = registeredClass(level->L, "CUnitInstance");
        level->squadronClass = registeredClass(level->L, "CSquadron");
        return level;
    }();
    return *instance;
}

bool halfTheUnitsDied()
{
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    int dead = 0;
    for (int id = 0; id < army.getUnitCount(); ++id)
        if (const CUnitInstance* unit = army.getUnit(id); unit && unit->has_died())
            ++dead;
    return dead * 2 > army.getUnitCount();
}

// The level starts again once it served its inputs; what Lua held of the
// old one is dropped first.
void renewLevel(TDemoLevel& level)
{
    if (++level.inputs < kInputsPerLevel && !halfTheUnitsDied())
        return;
    level.inputs = 0;
    luaL_unref(level.L, LUA_REGISTRYINDEX, level.table);
    level.table = LUA_NOREF;
    lua_gc(level.L, LUA_GCCOLLECT, 0);
    startDemoLevel();
    collectLevel(level);
}

template <typename T>
const T& pick(FuzzedDataProvider& input, const std::vector<T>& items)
{
    return items[input.ConsumeIntegralInRange<size_t>(0, items.size() - 1)];
}

void pushUnit(const TDemoLevel& level, FuzzedDataProvider& input)
{
    lua_rawgeti(level.L, LUA_REGISTRYINDEX, level.table);
    lua_rawgeti(level.L, -1, input.ConsumeIntegralInRange(1, level.units));
    lua_remove(level.L, -2);
}

void pushSquadron(const TDemoLevel& level, FuzzedDataProvider& input)
{
    lua_rawgeti(level.L, LUA_REGISTRYINDEX, level.table);
    lua_rawgeti(level.L, -1, level.units + input.ConsumeIntegralInRange(1, level.squadrons));
    lua_remove(level.L, -2);
}

void pushArgument(const TDemoLevel& level, FuzzedDataProvider& input, int made)
{
    lua_State* L = level.L;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static const std::vector<double> numbers = {0.0,     -1.0,    1.0,          0.5,           100.0,        kNaN,
                                                -kNaN,   1e308,   -1e308,       kInfinity,     -kInfinity,   1e30,
                                                -1e30,   1e10,    2147483647.0, -2147483648.0, 4294967296.0, 1e-310};
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, input.ConsumeBool());
        break;
    case 2:
        lua_pushstring(L, "x");
        break;
    case 3:
        pushUnit(level, input);
        break;
    case 4:
        pushSquadron(level, input);
        break;
    case 5:
        lua_rawgeti(L, made, input.ConsumeIntegralInRange(1, kMadeSize));
        break;
    default:
        lua_pushnumber(L, pick(input, numbers));
        break;
    }
}

void trace(const std::string& name)
{
    static const bool wanted = std::getenv("VELMORA_FUZZ_TRACE") != nullptr;
    if (wanted)
        std::fprintf(stderr, "call %s\n", name.c_str());
}

// Pushes a method of a unit or squadron with its `self`, or a global
// function; answers the number of values pushed.
int pushCallee(const TDemoLevel& level, FuzzedDataProvider& input)
{
    lua_State* L = level.L;
    const int kind = input.ConsumeIntegralInRange(0, 2);
    if (kind == 2) {
        const std::string& name = pick(input, level.functions);
        trace(name);
        lua_getglobal(L, name.c_str());
        return 1;
    }
    const TDemoClass& type = kind == 0 ? level.unitClass : level.squadronClass;
    const std::string& name = pick(input, type.methods);
    trace(std::string(type.crep->name()) + ":" + name);
    type.crep->get_table(L);
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
    if (kind == 0)
        pushUnit(level, input);
    else
        pushSquadron(level, input);
    return 2;
}

// Whatever the calls left, every unit still reads its life and mana as
// scripts read them: a value the calls spoiled shows at once, not at some
// later input's call.
void readEveryUnit(const TDemoLevel& level)
{
    lua_State* L = level.L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, level.table);
    for (int index = 1; index <= level.units; ++index) {
        for (const char* method : {"get_life", "get_mana"}) {
            level.unitClass.crep->get_table(L);
            lua_getfield(L, -1, method);
            lua_remove(L, -2);
            lua_rawgeti(L, -2, index);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK)
                lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

} // namespace

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

// A number converted to a type that cannot hold it is a finding, not a note.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" DEMO_BINDINGS_UBSAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDemoLevel& level = demoLevel();
    renewLevel(level);
    FuzzedDataProvider input(data, size);
    lua_State* L = level.L;
    const int base = lua_gettop(L);
    lua_createtable(L, kMadeSize, 0);
    const int made = lua_gettop(L);
    int kept = 0;
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        const int pushed = pushCallee(level, input);
        const int arguments = input.ConsumeIntegralInRange(0, kMaxArguments);
        for (int i = 0; i < arguments; ++i)
            pushArgument(level, input, made);
        callKeepingObject(L, pushed - 1 + arguments, made, kMadeSize, kept);
    }
    lua_settop(L, base);
    readEveryUnit(level);
    lua_gc(L, LUA_GCCOLLECT, 0);
    dropSessionTraffic();
    return 0;
}
