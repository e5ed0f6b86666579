// The allow-lists of code from the network, and the environments made of them.
#include "game/script/NetworkSandbox.h"

#include "engine/Engine/Engine.h"
#include "engine/support/VariableDictionary.h"
#include "game/Game.h"
#include "game/combat/MagicManager.h"

#include <lua.hpp>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

enum class EReach {
    READ,      // the global's value
    WRITE,     // read, and assigned (never a function) in the game's globals
    LIBRARY,   // a read-only view of a base library table
    KEPT_ONLY, // for the variables the game status keeps: the first argument
};

struct TAllowedName {
    const char* name;
    EReach reach;
};

// What every chunk from the network may use: the harmless base functions and
// libraries the statements and the level's hooks they call need.
const TAllowedName kBase[] = {
    {"assert", EReach::READ}, // create_side's announcement checks the side's id
    {"type", EReach::READ},
    {"tostring", EReach::READ},
    {"string", EReach::LIBRARY},
    {"math", EReach::LIBRARY},
    {"table", EReach::LIBRARY},
};

// The server's run-Lua messages: what the server announces to its clients.
const TAllowedName kFromServer[] = {
    {"create_squadron", EReach::READ},    // a squadron made on the server
    {"create_side", EReach::READ},        // "local side = create_side(...)"
    {"create_client_unit", EReach::READ}, // a unit made on the server
    {"del_item", EReach::READ},           // an item deleted on the server
    {"get_unit_by_id", EReach::READ},     // names units: spell casts, launches, trackers
    {"get_squadron", EReach::READ},       // names squadrons: set_owner_tag_id
    {"TPoint", EReach::READ},             // points of launches and trackers
    // A projectile launch: its mesh, placed, then the flight and its path.
    {"projectile_mesh", EReach::WRITE},
    {"new_mesh_instance", EReach::READ},
    {"add_projectile", EReach::READ},
    {"new_projectile_tracker", EReach::READ},
    // A projectile that sticks: the sequencer's action for it.
    {"new_timed_attached_projectile", EReach::READ},
    // A unit's new tracker (set_tracker), written by the tracker itself.
    {"new_fixed_loc_tracker", EReach::READ},
    {"new_unit_tracker", EReach::READ},
    {"new_unit_bone_tracker", EReach::READ},
    {"new_unit_edge_tracker", EReach::READ},
    {"new_gravity_tracker", EReach::READ},
    {"new_mesh_named_point_tracker", EReach::READ},
    {"new_camera_tracker", EReach::READ},
    {"new_waypoint_tracker", EReach::READ},
    {"new_waypoint_tracker_xz", EReach::READ},
    // The level's hook the unit's own machine runs (request_update_local_ui).
    {"on_update_local_ui", EReach::READ},
};

// A client's run-Lua messages: what the game's own run_on_server callers write.
const TAllowedName kFromClient[] = {
    // A click on the domination map (ui/DominationMap.cpp): the level's hook.
    {"on_click_ui_domination_point", EReach::READ},
    {"get_domination_point_by_id", EReach::READ},
};

// The "lua_code" sections of a server's game status: what the game's status
// writers emit, besides the world names of the server's messages.
const TAllowedName kStatus[] = {
    // The level's own table, rebuilt and given its proxies back.
    {"game", EReach::WRITE},
    {"recreate_proxies", EReach::READ},
    // The kept engine variables, and only those.
    {"g_set", EReach::KEPT_ONLY},
    // The game screen's own status starts with the level's hook that shows
    // the screen (ui/Screen.cpp).
    {"initialize_level_ui", EReach::READ},
    // The game screen's next step, which it schedules for itself with
    // insert_callback (data/ui/ui.xml): the sequencer's status carries it.
    {"game_hud_follow", EReach::READ},
    // Objects named by the sections.
    {"get_item_by_id", EReach::READ},
    {"get_kps_by_id", EReach::READ},
    {"get_animated_mesh_by_id", EReach::READ},
    {"get_camera", EReach::READ},
    {"get_ui_game", EReach::READ},
    {"TColor", EReach::READ},
    // Units, squadrons and the player's orders.
    {"net_install_director", EReach::READ},
    {"set_current_squadron", EReach::READ},
    {"set_current_squadron_in_slot", EReach::READ},
    {"set_current_commander", EReach::READ},
    {"new_unit_destination", EReach::READ},
    {"new_point_yaw_destination", EReach::READ},
    {"new_spatial_elem_destination", EReach::READ},
    {"new_trayectory_destination", EReach::READ},
    {"new_wander_destination", EReach::READ},
    {"new_box_formator", EReach::READ},
    {"new_circle_formator", EReach::READ},
    {"new_triangle_formator", EReach::READ},
    {"new_freeze_formator", EReach::READ},
    // Items, effects, sounds, animated meshes and the compass.
    {"set_item", EReach::READ},
    {"register_particles", EReach::READ},
    {"play_sound", EReach::READ},
    {"stop_battle_ambient", EReach::READ},
    {"set_animated_mesh_status", EReach::READ},
    {"compass_clear", EReach::READ},
    {"compass_register", EReach::READ},
    // The camera's controllers.
    {"push_camera_controller", EReach::READ},
    {"new_camera_controller_fixed", EReach::READ},
    {"new_camera_controller_fixed_lookat_element", EReach::READ},
    {"new_camera_controller_follow_player", EReach::READ},
    {"new_camera_controller_free", EReach::READ},
    {"new_camera_controller_tracked", EReach::READ},
    {"new_camera_follow_actor", EReach::READ},
    {"new_camera_align_points", EReach::READ},
    // The sequencer's timed actions. A timed Lua statement made here runs in
    // this sandbox when its time comes (the way back of a frozen unit names
    // the unit class's states); a timed engine variable, as g_set, only for
    // a variable the status keeps.
    {"new_timed_lua", EReach::READ},
    {"new_timed_variable", EReach::KEPT_ONLY},
    {"CUnitInstance", EReach::READ},
    {"new_timed_3d_message", EReach::READ},
    {"new_timed_camera_balance", EReach::READ},
    {"new_timed_camera_vibrate", EReach::READ},
    {"new_timed_change_director", EReach::READ},
    {"new_timed_fade", EReach::READ},
    {"new_timed_magic", EReach::READ},
    {"new_timed_mesh", EReach::READ},
    {"new_timed_mesh_transition", EReach::READ},
    {"new_timed_model", EReach::READ},
    {"new_timed_particles", EReach::READ},
    {"new_timed_set_in_valhalla", EReach::READ},
    {"new_timed_sound_volume", EReach::READ},
    {"new_timed_squadron_clear_enemy", EReach::READ},
    {"new_timed_squadron_modifier", EReach::READ},
};

template <size_t N>
const TAllowedName* findIn(const TAllowedName (&list)[N], const char* name)
{
    for (const TAllowedName& entry : list)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

const TAllowedName* findAllowed(ECodeOrigin origin, const char* name)
{
    if (const TAllowedName* entry = findIn(kBase, name))
        return entry;
    switch (origin) {
    case ECodeOrigin::CLIENT_MESSAGE:
        return findIn(kFromClient, name);
    case ECodeOrigin::SERVER_MESSAGE:
        return findIn(kFromServer, name);
    case ECodeOrigin::SERVER_STATUS: {
        const TAllowedName* entry = findIn(kFromServer, name);
        return entry ? entry : findIn(kStatus, name);
    }
    default:
        return nullptr;
    }
}

// The server casts a spell on its clients as a call of the level's function
// of the spell's name: any spell of the level's magic tables.
bool isSpellName(const char* name)
{
    const CGame* game = CGame::instance();
    const CMagicManager* magic = game ? game->getMagicManager() : nullptr;
    if (!magic)
        return false;
    for (const auto& table : magic->getTables())
        if (table.second.spells.count(name))
            return true;
    return false;
}

void pushGameGlobal(lua_State* L, int key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

int refuseLibraryChange(lua_State* L)
{
    return luaL_error(L, "code from the network may not change the library '%s'",
                      lua_tostring(L, lua_upvalueindex(1)));
}

// A table that reads through to the library and refuses every assignment.
void pushLibraryView(lua_State* L, int key)
{
    lua_newtable(L);
    lua_createtable(L, 0, 3);
    pushGameGlobal(L, key);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, key);
    lua_pushcclosure(L, refuseLibraryChange, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
}

// g_set(name, ...) or new_timed_variable(name, ...) for a variable the game
// status keeps; any other is refused. The upvalue names the function.
int callForKeptVariable(lua_State* L)
{
    const char* function = lua_tostring(L, lua_upvalueindex(1));
    const char* name = luaL_checkstring(L, 1);
    const CEngine* engine = CEngine::instance();
    const CVariableDictionary* variables = engine ? engine->getVariables() : nullptr;
    if (!variables || !variables->isKept(name))
        return luaL_error(L, "%s refused: '%s' is not a variable the game status keeps", function, name);
    lua_getglobal(L, function);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

ECodeOrigin originOf(lua_State* L)
{
    return ECodeOrigin(lua_tointeger(L, lua_upvalueindex(1)));
}

// __index(environment, name)
int readGlobal(lua_State* L)
{
    const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const TAllowedName* entry = name ? findAllowed(originOf(L), name) : nullptr;
    if (entry) {
        switch (entry->reach) {
        case EReach::LIBRARY:
            pushLibraryView(L, 2);
            break;
        case EReach::KEPT_ONLY:
            lua_pushvalue(L, 2);
            lua_pushcclosure(L, callForKeptVariable, 1);
            break;
        default:
            pushGameGlobal(L, 2);
            break;
        }
        return 1;
    }
    if (name && originOf(L) == ECodeOrigin::SERVER_MESSAGE && isSpellName(name)) {
        // Only the level's own function of that name, never a bound one.
        pushGameGlobal(L, 2);
        if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return luaL_error(L, "'%s' is out of reach of code from the network", name ? name : luaL_typename(L, 2));
}

// __newindex(environment, name, value)
int writeGlobal(lua_State* L)
{
    const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const TAllowedName* entry = name ? findAllowed(originOf(L), name) : nullptr;
    if (entry && entry->reach == EReach::WRITE && !lua_isfunction(L, 3)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, -3);
        return 0;
    }
    pushGameGlobal(L, 2);
    const bool taken = !lua_isnil(L, -1) || entry;
    lua_pop(L, 1);
    if (taken)
        return luaL_error(L, "code from the network may not replace the global '%s'",
                          name ? name : luaL_typename(L, 2));
    // A name of its own stays with this run.
    lua_rawset(L, 1);
    return 0;
}

// The registry keys of the environments' metatables, one per origin.
const char kEnvironmentMetaKeys[4] = {};

// The metatable of the environments of one origin, kept in the registry.
void pushEnvironmentMeta(lua_State* L, ECodeOrigin origin)
{
    const void* key = &kEnvironmentMetaKeys[int(origin)];
    lua_rawgetp(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, int(origin));
    lua_pushcclosure(L, readGlobal, 1);
    lua_setfield(L, -2, "__index");
    lua_pushinteger(L, int(origin));
    lua_pushcclosure(L, writeGlobal, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// The origin whose environment the value at that index is; GAME for any
// other value.
ECodeOrigin originOfEnvironment(lua_State* L, int index)
{
    ECodeOrigin origin = ECodeOrigin::GAME;
    if (!lua_istable(L, index) || !lua_getmetatable(L, index))
        return origin;
    for (ECodeOrigin candidate :
         {ECodeOrigin::SERVER_MESSAGE, ECodeOrigin::CLIENT_MESSAGE, ECodeOrigin::SERVER_STATUS}) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentMetaKeys[int(candidate)]);
        const bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
        if (same) {
            origin = candidate;
            break;
        }
    }
    lua_pop(L, 1);
    return origin;
}

// Pops the function on top. True, with its origin, when it is a Lua
// function that reads globals; C functions and Lua functions without globals
// say nothing about whose code is running.
bool popFunctionOrigin(lua_State* L, ECodeOrigin& origin)
{
    bool found = false;
    if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) {
        for (int n = 1; const char* name = lua_getupvalue(L, -1, n); ++n) {
            found = std::strcmp(name, "_ENV") == 0;
            if (found)
                origin = originOfEnvironment(L, -1);
            lua_pop(L, 1);
            if (found)
                break;
        }
    }
    lua_pop(L, 1);
    return found;
}

} // namespace

ECodeOrigin CNetworkSandbox::callerOrigin(lua_State* L)
{
    // Level 0 is the bound function itself. A library function in between
    // (table.sort calling a method as its comparer) and a closure that reads
    // no global are passed over, up to the code that set them going.
    lua_Debug frame;
    for (int level = 1; lua_getstack(L, level, &frame); ++level) {
        ECodeOrigin origin = ECodeOrigin::GAME;
        if (lua_getinfo(L, "f", &frame) && popFunctionOrigin(L, origin))
            return origin;
    }
    return ECodeOrigin::GAME;
}

void CNetworkSandbox::refuseNetworkCaller(lua_State* L, const char* function)
{
    if (callerOrigin(L) != ECodeOrigin::GAME)
        throw std::runtime_error(std::string(function) + " is out of reach of code from the network");
}

void CNetworkSandbox::pushEnvironment(lua_State* L, ECodeOrigin origin)
{
    lua_newtable(L);
    pushEnvironmentMeta(L, origin);
    lua_setmetatable(L, -2);
}
