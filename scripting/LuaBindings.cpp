#include "scripting/LuaBindings.h"

#include <luabind/luabind.hpp>

#include "models/skinned/Behaviour.h"

void register_lua_bindings(lua_State* L)
{
    // 1: luabind's class registry and the `class` function of Lua classes.
    luabind::open(L);
    // 2: the value types and CSpatialElem, then the global functions and dump.
    register_base_type_bindings(L);
    register_global_function_bindings(L);
    // 3: CProjectile, add_projectile and launch_projectile, then
    // set_black_bands, save_config and the input profiles.
    register_projectile_bindings(L);
    register_settings_bindings(L);
    // 4: the camera and its controllers.
    register_camera_bindings(L);
    // 5: saved games and level objects.
    register_saved_game_bindings(L);
    register_level_object_bindings(L);
    // 6: missions.
    register_mission_bindings(L);
    // 7: particle instances, killing particles, shock waves and killing
    // particle systems.
    register_particle_bindings(L);
    // 8: 3D effects and sound, and the characters' animation effects.
    register_effect_bindings(L);
    // 9: trackers.
    register_tracker_bindings(L);
    // 10: destinations.
    register_destination_bindings(L);
    // 11: timed actions.
    register_timed_action_bindings(L);
    // 12: the sides, then this machine's player, his side and domination
    // point.
    register_side_bindings(L);
    register_player_bindings(L);
    // 13: formators.
    register_formator_bindings(L);
    // 14: squadrons (the operations of their units and formations come with them).
    register_squadron_bindings(L);
    // 15: unit orders, then units and vehicles, and finding and placing
    // them.
    register_unit_orders_bindings(L);
    register_unit_bindings(L);
    register_army_bindings(L);
    // 16: IP aliases, then level descriptions and network functions, the
    // session's functions and playback.
    register_network_bindings(L);
    register_session_bindings(L);
    register_playback_bindings(L);
    // 17: user-interface classes and functions; controls before the kinds
    // derived from them.
    register_ui_bindings(L);
    register_ui_listbox_bindings(L);
    register_ui_slider_bindings(L);
    // 18: texts and locale, cinematics, then glare, display and profiling
    // (with the fog).
    register_text_bindings(L);
    register_cinematic_bindings(L);
    register_display_bindings(L);
    // 19: mesh instances, then animated meshes.
    register_mesh_bindings(L);
    register_animated_mesh_bindings(L);
    // 20: items and domination points.
    register_item_bindings(L);
    // 21: the behaviour constants, then the player models.
    CBehaviour::registerLuaConstants(L);
    register_player_model_bindings(L);
    register_ui_viewport_bindings(L);
    // 22: the compass.
    register_compass_bindings(L);
    // Last, once every class is known: how the hooks hand game objects to Lua.
    register_hook_arguments(L);
}
