#pragma once

struct lua_State;

// Registers every class, constant and function that scripts and the console
// reach, on the scripter's Lua state. Runs once, from the application's
// device initialisation, after the game object and its scripter exist and
// before the first game state is pushed. The steps run in a fixed order,
// later steps using the types of earlier ones in their signatures.
void register_lua_bindings(lua_State* L);

// The steps this folder holds, in the order the driver calls them.
void register_base_type_bindings(lua_State* L);
void register_global_function_bindings(lua_State* L);
void register_projectile_bindings(lua_State* L);
void register_settings_bindings(lua_State* L);
void register_camera_bindings(lua_State* L);
void register_saved_game_bindings(lua_State* L);
void register_level_object_bindings(lua_State* L);
void register_mission_bindings(lua_State* L);
void register_particle_bindings(lua_State* L);
void register_effect_bindings(lua_State* L);
void register_tracker_bindings(lua_State* L);
void register_destination_bindings(lua_State* L);
void register_timed_action_bindings(lua_State* L);
void register_network_bindings(lua_State* L);
void register_session_bindings(lua_State* L);
void register_playback_bindings(lua_State* L);
void register_ui_listbox_bindings(lua_State* L);
void register_ui_slider_bindings(lua_State* L);
void register_text_bindings(lua_State* L);
void register_cinematic_bindings(lua_State* L);
void register_display_bindings(lua_State* L);
void register_ui_bindings(lua_State* L);
void register_mesh_bindings(lua_State* L);
void register_animated_mesh_bindings(lua_State* L);
void register_item_bindings(lua_State* L);
void register_ui_viewport_bindings(lua_State* L);
void register_player_model_bindings(lua_State* L);
void register_side_bindings(lua_State* L);
void register_player_bindings(lua_State* L);
void register_formator_bindings(lua_State* L);
void register_squadron_bindings(lua_State* L);
void register_unit_orders_bindings(lua_State* L);
void register_unit_bindings(lua_State* L);
void register_army_bindings(lua_State* L);
void register_compass_bindings(lua_State* L);
void register_hook_arguments(lua_State* L);
