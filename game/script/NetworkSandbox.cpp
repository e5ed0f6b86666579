// The allow-lists of the text from the network: each name and method with
// the writer of the game that puts it there.
#include "game/script/NetworkSandbox.h"

#include "game/Game.h"
#include "game/combat/MagicManager.h"
#include "game/script/Scripter.h"

#include <lua.hpp>

#include <stdexcept>
#include <string>

namespace {

using EReach = CNetworkSandbox::EReach;

struct TAllowedName {
    const char* name;
    EReach reach;
};

struct TAllowedMethod {
    const char* className;
    const char* method;
};

// The server's run-Lua messages: what the server announces to its clients.
const TAllowedName kFromServer[] = {
    {"create_squadron", EReach::CALL},    // a squadron made on the server
    {"exit_level", EReach::CALL},         // the server's battle is over: so is its players'
    {"create_side", EReach::CALL},        // "local side = create_side(...)"
    {"create_client_unit", EReach::CALL}, // a unit made on the server
    {"del_item", EReach::CALL},           // an item deleted on the server
    {"get_unit_by_id", EReach::CALL},     // names units: spell casts, launches, trackers
    {"get_squadron", EReach::CALL},       // names squadrons: set_owner_tag_id
    {"TPoint", EReach::CALL},             // points of launches and trackers
    // A projectile launch: its mesh, placed, then the flight and its path.
    {"projectile_mesh", EReach::VARIABLE},
    {"new_mesh_instance", EReach::CALL},
    {"add_projectile", EReach::CALL},
    {"new_projectile_tracker", EReach::CALL},
    // A projectile that sticks: the sequencer's action for it.
    {"new_timed_attached_projectile", EReach::CALL},
    // A unit's new tracker (set_tracker), written by the tracker itself.
    {"new_fixed_loc_tracker", EReach::CALL},
    {"new_unit_tracker", EReach::CALL},
    {"new_unit_bone_tracker", EReach::CALL},
    {"new_unit_edge_tracker", EReach::CALL},
    {"new_gravity_tracker", EReach::CALL},
    {"new_mesh_named_point_tracker", EReach::CALL},
    {"new_camera_tracker", EReach::CALL},
    {"new_waypoint_tracker", EReach::CALL},
    {"new_waypoint_tracker_xz", EReach::CALL},
    // The level's hook the unit's own machine runs (request_update_local_ui).
    {"on_update_local_ui", EReach::CALL},
};

// A client's run-Lua messages: what the game's own run_on_server callers write.
const TAllowedName kFromClient[] = {
    // A click on the domination map (ui/DominationMap.cpp): the level's hook.
    {"on_click_ui_domination_point", EReach::CALL},
    {"get_domination_point_by_id", EReach::CALL},
};

// The "lua_code" sections of a server's game status: what the game's status
// writers emit, besides the world names of the server's messages.
const TAllowedName kStatus[] = {
    // The level's own table, rebuilt and given its proxies back.
    {"game", EReach::VARIABLE},
    {"recreate_proxies", EReach::REBUILD_GAME},
    // The kept engine variables (and the black bands), and only those.
    {"g_set", EReach::KEPT_ONLY},
    // The game screen's own status starts with the level's hook that shows
    // the screen (ui/Screen.cpp).
    {"initialize_level_ui", EReach::CALL},
    // The game screen's next step, which it schedules for itself with
    // insert_callback (data/ui/ui.xml): the sequencer's status carries it.
    {"game_hud_follow", EReach::CALL},
    // Objects named by the sections.
    {"get_item_by_id", EReach::CALL},
    {"get_kps_by_id", EReach::CALL},
    {"get_animated_mesh_by_id", EReach::CALL},
    {"get_camera", EReach::CALL},
    {"get_ui_game", EReach::CALL},
    {"TColor", EReach::CALL},
    // Units, squadrons and the player's orders.
    {"net_install_director", EReach::CALL},
    {"set_current_squadron", EReach::CALL},
    {"set_current_squadron_in_slot", EReach::CALL},
    {"set_current_commander", EReach::CALL},
    {"new_unit_destination", EReach::CALL},
    {"new_point_yaw_destination", EReach::CALL},
    {"new_spatial_elem_destination", EReach::CALL},
    {"new_trayectory_destination", EReach::CALL},
    {"new_wander_destination", EReach::CALL},
    {"new_box_formator", EReach::CALL},
    {"new_circle_formator", EReach::CALL},
    {"new_triangle_formator", EReach::CALL},
    {"new_freeze_formator", EReach::CALL},
    // Items, effects, sounds, animated meshes and the compass.
    {"set_item", EReach::CALL},
    {"register_particles", EReach::CALL},
    {"play_sound", EReach::CALL},
    {"stop_battle_ambient", EReach::CALL},
    {"set_animated_mesh_status", EReach::CALL},
    {"compass_clear", EReach::CALL},
    {"compass_register", EReach::CALL},
    // The camera's controllers.
    {"push_camera_controller", EReach::CALL},
    {"new_camera_controller_fixed", EReach::CALL},
    {"new_camera_controller_fixed_lookat_element", EReach::CALL},
    {"new_camera_controller_follow_player", EReach::CALL},
    {"new_camera_controller_free", EReach::CALL},
    {"new_camera_controller_tracked", EReach::CALL},
    {"new_camera_follow_actor", EReach::CALL},
    {"new_camera_align_points", EReach::CALL},
    // The sequencer's timed actions. A timed Lua statement made here is read
    // as this text when its time comes (the way back of a frozen unit names
    // the unit class's states); a timed engine variable, as g_set, only for
    // a variable the status keeps or the cinematics' black bands.
    {"new_timed_lua", EReach::CALL},
    {"new_timed_variable", EReach::KEPT_ONLY},
    {"CUnitInstance", EReach::CONSTANTS},
    {"new_timed_3d_message", EReach::CALL},
    {"new_timed_camera_balance", EReach::CALL},
    {"new_timed_camera_vibrate", EReach::CALL},
    {"new_timed_change_director", EReach::CALL},
    {"new_timed_fade", EReach::CALL},
    {"new_timed_magic", EReach::CALL},
    {"new_timed_mesh", EReach::CALL},
    {"new_timed_mesh_transition", EReach::CALL},
    {"new_timed_model", EReach::CALL},
    {"new_timed_particles", EReach::CALL},
    {"new_timed_set_in_valhalla", EReach::CALL},
    {"new_timed_sound_volume", EReach::CALL},
    {"new_timed_squadron_clear_enemy", EReach::CALL},
    {"new_timed_squadron_modifier", EReach::CALL},
};


// The methods the server's announcements call.
const TAllowedMethod kServerMethods[] = {
    {"CUnitInstance", "set_tracker"},     // a unit's new tracker
    {"CSquadron", "set_owner_tag_id"},    // a squadron given to a player
    {"CMeshInstance", "set_position"},    // a projectile launch's mesh
    {"CMeshInstance", "set_rotation"},
    // The sequencer's action of a projectile that sticks: its mesh placed,
    // its matrix row by row, the action started.
    {"CTimedAttachedProjectile", "mtx"},
    {"CTimedAction", "attach"},
};

// The methods the status writers call, besides the announcements'.
const TAllowedMethod kStatusMethods[] = {
    // A unit's status: its behaviour, orders and weapons; the way back of a
    // frozen unit, a timed statement of the sequencer.
    {"CUnitInstance", "change_to_behaviour"},
    {"CUnitInstance", "set_destination_tracker"},
    {"CUnitInstance", "equip_weapon_set"},
    {"CUnitInstance", "set_frozen"},
    {"CSquadron", "set_formator"}, // a squadron's formation
    {"CItemInstance", "set_side"}, // an item's side
    {"CCamera", "look_at"},        // the camera's place
    // The game screen's mission timer.
    {"CScreen", "get_control"},
    {"CControl", "set_values"},
    // The sequencer's particles: the instance placed, turned and scaled.
    {"CTimedParticles", "get_particle_instance"},
    {"CParticleInstance", "set_position"},
    {"CParticleInstance", "set_direction"},
    {"CParticleInstance", "set_scale"},
    // The sequencer's spells: the killing particles' state.
    {"CTimedMagic", "get_kps"},
    {"CTimedMagic", "set_internal_state"},
    {"CKillingParticleSystem", "set_generate_particles"},
    {"CKillingParticleSystem", "set_speed_change"},
    {"CKillingParticleSystem", "disable_collisions"},
    {"CTimedAction", "attach"}, // every sequencer action
};


template <class T, size_t N>
const T* findName(const T (&list)[N], const std::string& name)
{
    for (const T& entry : list)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

const TAllowedName* findAllowed(ECodeOrigin origin, const std::string& name)
{
    switch (origin) {
    case ECodeOrigin::CLIENT_MESSAGE:
        return findName(kFromClient, name);
    case ECodeOrigin::SERVER_MESSAGE:
        return findName(kFromServer, name);
    case ECodeOrigin::SERVER_STATUS: {
        const TAllowedName* entry = findName(kFromServer, name);
        return entry ? entry : findName(kStatus, name);
    }
    default:
        return nullptr;
    }
}

// The server casts a spell on its clients as a call of the level's function
// of the spell's name: any spell of the level's magic tables.
bool isSpellName(const std::string& name)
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

template <size_t N>
bool listsMethod(const TAllowedMethod (&list)[N], lua_State* L, int index, std::string_view method)
{
    const CScripter* scripter = CScripter::fromState(L);
    for (const TAllowedMethod& entry : list)
        if (method == entry.method && scripter && scripter->isInstanceOf(L, index, entry.className))
            return true;
    return false;
}

} // namespace

bool CNetworkSandbox::findName(ECodeOrigin origin, const std::string& name, EReach& reach)
{
    if (const TAllowedName* entry = findAllowed(origin, name)) {
        reach = entry->reach;
        return true;
    }
    if (origin == ECodeOrigin::SERVER_MESSAGE && isSpellName(name)) {
        reach = EReach::SPELL;
        return true;
    }
    return false;
}

bool CNetworkSandbox::mayCallMethod(lua_State* L, ECodeOrigin origin, int index, std::string_view method)
{
    switch (origin) {
    case ECodeOrigin::SERVER_MESSAGE:
        return listsMethod(kServerMethods, L, index, method);
    case ECodeOrigin::SERVER_STATUS:
        return listsMethod(kServerMethods, L, index, method) || listsMethod(kStatusMethods, L, index, method);
    default:
        return false;
    }
}

ECodeOrigin CNetworkSandbox::callerOrigin(lua_State* L)
{
    // Level 0 is the bound function itself; a Lua function above it is the
    // game's or the level's code, never the text, which is no Lua code.
    const CScripter* scripter = CScripter::fromState(L);
    lua_Debug frame;
    if (!scripter || (lua_getstack(L, 1, &frame) && lua_getinfo(L, "S", &frame) && frame.what[0] != 'C'))
        return ECodeOrigin::GAME;
    return scripter->getStatementCaller();
}

void CNetworkSandbox::refuseNetworkCaller(lua_State* L, const char* function)
{
    if (callerOrigin(L) != ECodeOrigin::GAME)
        throw std::runtime_error(std::string(function) + " is out of reach of code from the network");
}
