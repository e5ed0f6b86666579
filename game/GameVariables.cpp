/*
 * Binds the game's settings to named engine variables. Plain values are registered by the address
 * of the field that holds them, while those that need code on reading or writing go through
 * accessors calling CGame's methods. Nothing is registered without an engine and its variable
 * dictionary. The scripter must already exist, since one variable is a field of it.
 */
#include "game/Game.h"

#include <memory>

#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "engine/support/VariableDictionary.h"
#include "game/script/Scripter.h"

namespace {

using CGameFloat = CMemberAccessor<CGame, float>;
// The largest screenshot width in the range set below; with 1 as the lowest, zero and negative
// widths lie outside it.
constexpr int kMaxSavedGameScreenshotWidth = 4096;
using CGameBool = CMemberAccessor<CGame, bool>;
using CGameString = CMemberAccessor<CGame, std::string>;

// Strings go straight into the dictionary, so the name is made a console word here, and only when
// addString accepts it. The accessor is handed over either way.
void registerString(CEngine& engine, const std::string& name, std::unique_ptr<CStringAccessor> accessor)
{
    if (engine.getVariables()->addString(name, std::move(accessor)))
        engine.registerConsoleWord(name);
}

} // namespace

// The option variables, in their fixed order. The scan offsets start from the
// configuration; the application writes them back when it saves it.
void CGame::registerVariables()
{
    CEngine* engine = CEngine::instance();
    if (!engine || !engine->getVariables())
        return;
    // A reference, not a copy: the addresses registered below must be those of the game's own
    // camera settings.
    TCameraSettings& camera = getSettings();
    // Copied before the variables are registered, so they show the configured offsets from the
    // start; without a configuration the offsets keep the values they had.
    if (const GameConfig* config = engine->getConfig()) {
        camera.scanHeightOffsets[SCAN_ORDER] = config->order_scan_height_offset;
        camera.scanHeightOffsets[SCAN_BOW] = config->bow_scan_height_offset;
        camera.scanHeightOffsets[SCAN_MAGIC] = config->magic_scan_height_offset;
    }

    // Some switches are members of the game itself and others sit in options; either way the
    // engine gets the field's address, so the field must stay in place while the variable is in
    // use.
    engine->registerBool("l_freeze_units", &freezeUnits);
    engine->registerBool("l_can_push_units", &canPushUnits);
    engine->registerBool("l_collisions_units", &collisionsUnits);
    engine->registerBool("l_net_helpers", &netHelpers);
    engine->registerBool("l_god_mode", &godMode);
    engine->registerBool("l_stop_game_on_ui_options", &stopGameOnUiOptions);
    engine->registerBool("l_compress_saved_games", &options.compressSavedGames);
    engine->registerColor("r_color_scanning_friendly_units", &options.scanningFriendlyUnits);
    engine->registerColor("r_color_selected_friendly_units", &options.selectedFriendlyUnits);
    engine->registerColor("r_color_scanning_enemy_units", &options.scanningEnemyUnits);
    engine->registerColor("r_color_selected_enemy_unit", &options.selectedEnemyUnit);
    engine->registerBool("l_animate_skeletons", &options.animateSkeletons);
    engine->registerBool("l_update_data_from_servers", &updateDataFromServers);
    engine->registerBool("l_can_command_troops", &canCommandTroops);
    engine->registerFloat("l_collision_aperture", &collisionAperture);
    engine->registerFloat("l_camera_height_ratio", &camera.heightRatio);
    engine->registerFloat("l_camera_zoom_sensibility", &camera.zoomSensibility);
    engine->registerFloat("l_camera_zoom_keyboard_sensibility", &camera.zoomKeyboardSensibility);
    engine->registerFloat("l_scan_camera_inertia", &camera.scanInertia);
    // These use the same array slots that were filled from the configuration above, so each name
    // must keep its own index.
    engine->registerFloat("l_scan_camera_height_offset_order", &camera.scanHeightOffsets[SCAN_ORDER]);
    engine->registerFloat("l_scan_camera_height_offset_bow", &camera.scanHeightOffsets[SCAN_BOW]);
    engine->registerFloat("l_scan_camera_height_offset_magic", &camera.scanHeightOffsets[SCAN_MAGIC]);
    engine->registerInt("l_drop_items_percentage", &dropItemsPercentage);
    engine->registerFloat("l_distance_to_search_riders", &options.distanceToSearchRiders);
    // The flag lives in the scripter, so the address holds only as long as this scripter object
    // does.
    engine->registerBool("l_trace_lua_calls", &scripter->traceLuaCalls);
    engine->registerInt("l_compress_threshold_data", &options.compressThresholdData);
    engine->registerFloat("l_front_yaw_offset", &options.frontYawOffset);
    engine->registerFloat("l_players_max_autoface_distance", &options.playersMaxAutofaceDistance);
    engine->registerFloat("l_players_rotation_threshold", &options.playersRotationThreshold);
    engine->registerFloat("l_projectile_check_enemies_radius", &options.projectileCheckEnemiesRadius);
    engine->registerInt("r_saved_game_screenshot_width", &options.savedGameScreenshotWidth);
    // The width sizes the picture kept with every save.
    engine->getVariables()->setRange("r_saved_game_screenshot_width", 1, kMaxSavedGameScreenshotWidth);
    engine->registerFloat("r_player_lod_bias", &options.playerLodBias);
    engine->registerFloat("l_damage_points_per_extra_damage_level", &options.damagePointsPerExtraDamageLevel);
    engine->registerBool("l_show_hit_details", &options.showHitDetails);
    engine->registerFloat("l_formation_scale_upper_limit", &options.formationScaleUpperLimit);
    // Goes through setNetRate and getNetRate, so a change runs the game's code instead of merely
    // storing a number.
    engine->registerFloat("l_net_rate", std::make_unique<CGameFloat>(this, &CGame::setNetRate, &CGame::getNetRate));
    engine->registerFloat("l_net_timeout_integrity", &options.netTimeoutIntegrity);
    registerString(*engine, "l_name", std::make_unique<CGameString>(this, &CGame::setUserName, &CGame::getUserName));
    registerString(*engine, "l_hint_message",
                   std::make_unique<CGameString>(this, &CGame::setHintMessage, &CGame::getHintMessage));
    engine->registerFloat("l_stop_time_when_hit_unit", &options.stopTimeWhenHitUnit);
    engine->registerFloat("l_life_time_of_hit_friction", &options.lifeTimeOfHitFriction);
    engine->registerBool("l_can_control_player",
                         std::make_unique<CGameBool>(this, &CGame::setCanControlPlayer, &CGame::getCanControlPlayer));
    // Has a getter but a null setter: the accessor is given no method with which to change the
    // player's life.
    engine->registerFloat("l_player_life", std::make_unique<CGameFloat>(this, nullptr, &CGame::getPlayerLife));
}
