-- The demo level's script: the hooks the game calls while the level runs.
-- The two armies stand in their ranks beside the windmill; a volley strikes
-- the raiders' spearmen, then both lines advance, meet and fight.

-- What the level counts lives in the game table, which saved games keep:
-- `demo` reads and writes it there, so a loaded game goes on counting from
-- the save (its seconds, its scenes) rather than from the load. Every field
-- is there from the start, so that a server's status giving one of another
-- type is refused as a whole.
game = game or {}
game.demo = game.demo or {
    seconds = 0, joined = 0, started = false, village_entries = 0,
    -- The scene of the lines: shown, running, cut short, and its last second.
    scene_shown = false, scene_running = false, scene_cut = false, scene_ends = 0,
    reserve_sent = false, banner_hinted = false,
    battle_music = false, battle_decided = false,
    -- Whether the relief reached the crossing, once the crossing is decided.
    relieved = false,
}
demo = setmetatable( {}, {
    __index = function( _, key ) return game.demo[ key ] end,
    __newindex = function( _, key, value ) game.demo[ key ] = value end,
} )

-- The relief column reaches the ford this many seconds after the start,
-- before the crossing's time runs out.
RELIEF_ARRIVES = 840

load_impact_reactions( "data/base/impacts.xml" )

-- A special blow (a charge, an overhead cut) strikes twice as hard as a plain
-- one here; the game's default of sixteen times lets one spear thrust fell
-- the captain.
g_set( "l_damage_points_per_extra_damage_level", 1.0 )

-- The player of this machine: the script loads in nobody's name, so the
-- session answers with this machine's own user.
LOCAL_PLAYER = get_player_id()

-- The garrison's captain is this machine's player's (give_player_the_captain);
-- a player who joins from another machine leads a raider, the first living
-- one no player leads yet, taken from these squadrons in turn.
RAIDERS_FOR_PLAYERS = { "raider_spears", "raider_riders", "raider_bows", "raider_mages" }

function free_raider()
    for _, name in ipairs( RAIDERS_FOR_PLAYERS ) do
        for _, unit in ipairs( units_of_squadron( name ) ) do
            if not unit:has_died() and get_player_id_by_unit( unit ) == -1 then
                return unit
            end
        end
    end
    return nil
end

-- Runs in the joining player's name: the unit goes to him.
function on_player_joins_game()
    demo.joined = demo.joined + 1
    if get_player_id() == LOCAL_PLAYER then
        return
    end
    local raider = free_raider()
    if raider then
        change_player_to_unit( raider:get_net_id() )
    end
end

-- Runs in the fallen player's name: a joined player whose unit falls leads
-- the next living raider no player leads, or looks on through the free
-- camera when none is left.
function on_player_dead()
    if get_player_id() == LOCAL_PLAYER then
        return
    end
    local raider = free_raider()
    change_player_to_unit( raider and raider:get_net_id() or -1 )
end

-- The game screen, over which Escape shows the in-game options.
function initialize_level_ui()
    show_game_screen( "game_hud" )
end

-- The player starts on the hillside west of the village, looking down the
-- lane between the houses.
function on_level_start()
    -- A player who joins during the scene counts his seconds anew from here:
    -- his scene ends when the host's does.
    if demo.scene_running then
        demo.scene_ends = demo.scene_ends - demo.seconds
    end
    demo.seconds = 0
    demo.started = true
    get_mission( "hold_the_crossing" ):set_active( true )
    get_camera():look_at( TPoint( -95, 62, 70 ), TPoint( -10, 34, 0 ), 0 )
    demo_opening()
    light_village_fires()
    announce_armies()
    point_the_compass()
    start_level_sounds()
end

-- Over the garrison's swordsmen, beside the windmill, their name for the
-- first seconds; the message log tells who stands where.
GUARD_BANNER = TPoint( -76, 39, 34 )

function announce_armies()
    new_timed_3d_message( "Tarnwick Guard", GUARD_BANNER, TColor( 1, 1, 1, 1 ) ):attach( 8.0, 2.0 )
    info_user( "Tarnwick's garrison holds the field by the windmill." )
    info_user( "Raiders from the east bank stand before it." )
end

-- Smoke from the chimneys of the lived-in houses (the chimney point of each
-- house's ridge) and two camp fires in the lane; the western fire is named,
-- so the mission can find it again to put it out. A player who joins from
-- another machine has them from the host's game, the named fire under its
-- name: they are lit once, whoever loaded the level.
VILLAGE_CHIMNEYS = {
    TPoint( -61.5, 39.1, 9 ), TPoint( -50.5, 39.1, -9 ), TPoint( -45.5, 39.1, 9 ), TPoint( -34.5, 39.1, -9 ),
    TPoint( -21.5, 39.1, 9 ), TPoint( -10.5, 39.1, -9 ), TPoint( 2.5, 39.1, 9 ), TPoint( 13.5, 39.1, -9 ),
    TPoint( 26.5, 39.1, 9 ), TPoint( 37.5, 39.1, -9 )
}

function light_village_fires()
    if get_registered_particles( "village_fire" ) then
        return
    end
    for _, chimney in ipairs( VILLAGE_CHIMNEYS ) do
        launch_fixed_particles( "chimney_smoke", chimney )
    end
    local fire = new_timed_particles( "camp_fire", new_fixed_loc_tracker( TPoint( -40, 33.8, 0.5 ) ) )
    fire:attach( 0 )
    register_particles( "village_fire", fire )
    launch_fixed_particles( "camp_fire", TPoint( 16, 33.8, -0.5 ) )
end

-- The boulder falls for a second once the loading picture is gone, from
-- BOULDER_DROP metres over the lane (the falling_boulder particles' weight
-- makes that fall last their second), solid, and lands with a jolt of the
-- camera. Landed, a rock of the lane's crumbles away (a timed mesh fades
-- out) before the captain is the player's.
BOULDER_DROP = 12
BOULDER_FALL_SECONDS = 1
BOULDER_CRUMBLE_SECONDS = 1.5

function boulder_spot()
    return TPoint( -56, 33.8, 0 )
end

-- Where the boulder lands, the second after it falls: a ring of dust on the
-- ground. Soon after a flash of magic over the lane bends the air behind it.
BOULDER_LANDS = 5

function boulder_lands()
    local spot = CSpatialElem()
    spot:set_position( boulder_spot() )
    launch_simple_particles( "dust_burst", spot )
end

-- The opening, a few seconds long: the valley comes out of black, then a
-- boulder crashes into the lane between the houses with a jolt of the camera
-- and crumbles away. The free camera is the player's throughout.
-- The game dissolves the loading picture over the level's first seconds: the
-- screen stays black over most of that and comes out of black as the picture
-- goes, so the picture does not show through the fade, and the boulder falls
-- once it is gone.
LOADING_PICTURE_SECONDS = 4
FADE_FROM_BLACK_SECONDS = 1.5

function demo_opening()
    local black = LOADING_PICTURE_SECONDS - FADE_FROM_BLACK_SECONDS
    new_timed_fade( TColor( 0, 0, 0, 1 ), CTimedAction.FADE_CONSTANT, "" ):attach( black )
    new_timed_fade( TColor( 0, 0, 0, 1 ), CTimedAction.FADE_IN, "" ):attach( FADE_FROM_BLACK_SECONDS, black )
    drop_boulder( LOADING_PICTURE_SECONDS )
end

function drop_boulder( delay )
    local spot = boulder_spot()
    local landing = delay + BOULDER_FALL_SECONDS
    local above = TPoint( spot.x, spot.y + BOULDER_DROP, spot.z )
    new_timed_particles( "falling_boulder", new_fixed_loc_tracker( above ) ):attach( BOULDER_FALL_SECONDS, delay )
    new_timed_mesh( "rock", spot, 0.6, 0, 0, 6 ):attach( BOULDER_CRUMBLE_SECONDS, landing )
    new_timed_camera_vibrate( 0.6, 40, true ):attach( 0.8, landing )
end

-- ==== battle: the two sides meet on the field (battle) ====
-- Some seconds after the start both lines advance across the field by the
-- windmill in their ranks and meet in the middle: the foot squadrons stop
-- just short of the middle facing each other, the bows follow to within
-- range behind them and shoot over their heads. Once a unit sees an enemy,
-- its director takes over and it fights; the raiders' riders charge on
-- their horses whatever comes into their sight.
BATTLE_START = 12

-- Each squadron, the enemy squadron it advances on, how far short of the
-- middle it stops and the columns of its box.
ADVANCES = {
    { squadron = "tarnwick_guard", enemy = "raider_spears", short = 1.5, columns = 6 },
    { squadron = "tarnwick_bows", enemy = "raider_bows", short = 16, columns = 6 },
    { squadron = "raider_spears", enemy = "tarnwick_guard", short = 1.5, columns = 6 },
    { squadron = "raider_bows", enemy = "tarnwick_bows", short = 16, columns = 6 },
}

-- The mean position of the squadron's living units; nil when none lives.
function squadron_centre( name )
    local x, y, z, count = 0, 0, 0, 0
    for _, unit in ipairs( units_of_squadron( name ) ) do
        if not unit:has_died() then
            local p = unit:get_position()
            x, y, z, count = x + p.x, y + p.y, z + p.z, count + 1
        end
    end
    if count == 0 then
        return nil
    end
    return TPoint( x / count, y / count, z / count )
end

-- Every squadron of ADVANCES heads for its place short of the middle
-- between the two foot squadrons, facing the enemy.
function advance_armies()
    local guard, spears = squadron_centre( "tarnwick_guard" ), squadron_centre( "raider_spears" )
    if not guard or not spears then
        return
    end
    local middle = TPoint( ( guard.x + spears.x ) / 2, 0, ( guard.z + spears.z ) / 2 )
    for _, advance in ipairs( ADVANCES ) do
        local from = squadron_centre( advance.squadron )
        if from then
            local dx, dz = middle.x - from.x, middle.z - from.z
            local length = math.sqrt( dx * dx + dz * dz )
            local squadron = get_squadron( advance.squadron )
            squadron:set_enemy_squadron( get_squadron( advance.enemy ) )
            squadron:set_formator( new_box_formator( advance.columns, 1.0 ) )
            local point = TPoint( middle.x - dx / length * advance.short, 0, middle.z - dz / length * advance.short )
            squadron:set_destination_tracker( new_point_yaw_destination( point, math.atan2( dx, dz ) ) )
        end
    end
end
-- ==== end of battle ====

-- ==== the mission's goals and the autosave (goals) ====
-- Once the captain is the player's, the goals of the day of the side the
-- player leads, in the player's language (the level's messages files): a
-- player who joined from another machine leads a raider. As the lines set
-- out the game is saved in the autosave slot (AUTOSAVE_SLOT of the core
-- library), which the load menus load with a button of its own, so a lost
-- battle can be fought again from its start.
GOALS_SECOND = 9
GARRISON_GOALS = { "ID_GOAL_HOLD_THE_CROSSING", "ID_GOAL_BREAK_THE_SPEARS", "ID_GOAL_TAKE_THE_BANNER" }
RAIDER_GOALS = { "ID_GOAL_TAKE_THE_CROSSING", "ID_GOAL_BREAK_THE_GUARD", "ID_GOAL_TAKE_THE_BANNER" }

-- A player who leads no unit looks on and is told no goal.
function tell_goals()
    local player = get_player()
    if player == nil then
        return
    end
    local goals = RAIDER_GOALS
    if side_of_unit( player ) == get_squadron( "tarnwick_guard" ):get_side() then
        goals = GARRISON_GOALS
    end
    for _, id in ipairs( goals ) do
        info_user( gt( id ) )
    end
end

-- Only a battle both lines still stand for is worth the slot.
function autosave_battle()
    if not squadron_centre( "tarnwick_guard" ) or not squadron_centre( "raider_spears" ) then
        return
    end
    if save_game_slot_id( AUTOSAVE_SLOT ) then
        info_user( gt( "ID_AUTOSAVED" ) )
    end
end

-- What the mission looks after every second.
function follow_the_mission()
    if demo.seconds == GOALS_SECOND then
        tell_goals()
    elseif demo.seconds == BATTLE_START then
        autosave_battle()
    end
    watch_the_banner()
end
-- ==== end of the goals and the autosave ====

-- ==== the banner of the field: the reserve and the scene of the lines (scene) ====
-- The banner of the field stands between the two armies, where their lines
-- meet. The script watches it every second with an area query: once enough
-- raiders press round it the garrison's wizards leave the reserve to fight
-- them, and once men of both foot squadrons stand by it a short scene shows
-- the lines meeting. The command key (Q) skips the scene; the player keeps
-- his captain meanwhile. Both count the units within BANNER_RADIUS of the
-- banner; at the start the lines stand farther off. The player's unit
-- coming within BANNER_HINT_RADIUS of it is told how to take it.
BANNER_RADIUS = 8
BANNER_HINT_RADIUS = 6
RESERVE = "tarnwick_wizards"
RESERVE_CALL = 4
-- The wizards stop short of the banner, within their bolts' reach of it.
RESERVE_SHORT = 10
SCENE_SECONDS = 8
-- The black bands cover a quarter of the screen's height, top and bottom;
-- they and the camera come and go in a second.
SCENE_BANDS = 0.25
SCENE_GLIDE = 1
-- The scene's camera sweeps over the field along this path (made when the
-- scene starts), looking at the banner: each point lies beside the banner
-- and a height above the ground there.
SCENE_PATH = "lines_meet_sweep"
SCENE_SWEEP = { { x = -30, z = 26, up = 14 }, { x = -4, z = 34, up = 17 }, { x = 24, z = 28, up = 14 } }

-- The display's compass points at the banner (green) and at the raiders'
-- spearmen (red), who come for it.
COMPASS_BANNER_TAG = 2
COMPASS_RAIDERS_TAG = 1

function point_the_compass()
    local banner = banner_position()
    if banner then
        compass_register( banner, COMPASS_BANNER_TAG )
    end
    compass_register( get_squadron( "raider_spears" ), COMPASS_RAIDERS_TAG )
end

function banner_position()
    local banner = get_domination_point_by_name( "field_banner" )
    return banner and banner:get_position()
end

-- The living units within the radius of the point that pass the test.
function count_near( point, radius, passes )
    local count = 0
    for _, unit in ipairs( VUnits( point, radius ).units ) do
        if not unit:has_died() and passes( unit ) then
            count = count + 1
        end
    end
    return count
end

function of_squadron( name )
    return function( unit ) return unit:get_squadron():get_name() == name end
end

-- Every second: the reserve, then the scene's start or its end. A scene a
-- loaded game left running (its end is not in the saved game table) ends
-- at the next second.
function watch_the_banner()
    local banner = banner_position()
    if banner == nil then
        return
    end
    call_the_reserve( banner )
    hint_at_the_banner( banner )
    if not demo.scene_shown and count_near( banner, BANNER_RADIUS, of_squadron( "tarnwick_guard" ) ) > 0
        and count_near( banner, BANNER_RADIUS, of_squadron( "raider_spears" ) ) > 0 then
        demo.scene_shown = true
        demo.scene_ends = demo.seconds + SCENE_SECONDS
        begin_cinematic()
    elseif is_inside_cinematic() and demo.seconds >= ( demo.scene_ends or 0 ) then
        end_cinematic()
    end
end

-- The reserve marches to its place short of the banner, facing it, and
-- fights the raiders' spearmen.
function call_the_reserve( banner )
    local reserve = get_squadron( RESERVE )
    if demo.reserve_sent or reserve == nil or reserve:get_alive_units_count() == 0 then
        return
    end
    local side = reserve:get_side()
    local raiders = count_near( banner, BANNER_RADIUS, function( unit ) return side_of_unit( unit ) ~= side end )
    if raiders < RESERVE_CALL then
        return
    end
    demo.reserve_sent = true
    local from = squadron_centre( RESERVE )
    local dx, dz = banner.x - from.x, banner.z - from.z
    local length = math.sqrt( dx * dx + dz * dz )
    local short = math.min( RESERVE_SHORT, length ) / length
    local point = TPoint( banner.x - dx * short, 0, banner.z - dz * short )
    reserve:set_enemy_squadron( get_squadron( "raider_spears" ) )
    reserve:set_destination_tracker( new_point_yaw_destination( point, math.atan2( dx, dz ) ) )
    info_user( gt( "ID_RESERVE_MARCHES", tostring( raiders ) ) )
end

-- The first time the player's unit comes near the banner, the player
-- learns how to take it.
function hint_at_the_banner( banner )
    local player = get_player()
    if demo.banner_hinted or player == nil then
        return
    end
    local id = player:get_net_id()
    if count_near( banner, BANNER_HINT_RADIUS, function( unit ) return unit:get_net_id() == id end ) > 0 then
        demo.banner_hinted = true
        info_user( gt( "ID_HINT_BANNER" ) )
    end
end

-- The sweep's path, laid out anew round the banner where it stands now.
function lay_out_sweep( banner )
    if exists_waypoint( SCENE_PATH ) then
        delete_waypoint( SCENE_PATH )
    end
    for _, at in ipairs( SCENE_SWEEP ) do
        local ground = TPoint( banner.x + at.x, 0, banner.z + at.z )
        add_waypoint( SCENE_PATH, TPoint( ground.x, mesh_eval( ground ) + at.up, ground.z ), 0 )
    end
end

-- Black bands close in and the camera glides to the sweep; its path lasts a
-- second longer than the scene, so the scene's end always finds it running.
-- demo.scene_running says, in the saved game table, that the scene's camera
-- is on the camera's stack.
function on_begin_cinematic()
    if demo.scene_running then
        resume_scene()
        return
    end
    demo.scene_running = true
    local banner = banner_position()
    set_black_bands( 0, SCENE_BANDS, SCENE_GLIDE )
    push_scene_camera( banner, SCENE_SECONDS, SCENE_GLIDE )
    local caption = new_timed_3d_message( gt( "ID_SCENE_LINES_MEET" ), TPoint( banner.x, banner.y + 5, banner.z ),
        TColor( 1, 0.9, 0.6, 1 ) )
    caption:attach( SCENE_SECONDS - 1, 1 )
    info_user( gt( "ID_SCENE_SKIP" ) )
end

function push_scene_camera( banner, seconds, glide )
    lay_out_sweep( banner )
    local eye = new_waypoint_tracker( SCENE_PATH, seconds + 1, false )
    local view = new_camera_controller_tracked( eye, 0, new_fixed_loc_tracker( banner ), 1.5, SCENE_GLIDE )
    push_camera_controller( view, glide )
end

-- A saved game keeps the scene's flags of the game table, its caption and
-- its camera, but neither the game's inside-cinematic flag, the bands nor
-- how far the camera had swept: a game loaded during the scene begins it
-- again with the bands closed, and the sweep starts anew in place of the
-- loaded camera for the seconds the scene had left. A game loaded outside the scene ends one
-- running before the load, its camera and bands being the loaded game's.
function on_game_restored()
    if demo.scene_running and not is_inside_cinematic() then
        begin_cinematic()
    elseif not demo.scene_running and is_inside_cinematic() then
        end_cinematic()
    end
end

function resume_scene()
    set_black_bands( SCENE_BANDS, SCENE_BANDS, 0 )
    pop_camera_controller( 0 )
    push_scene_camera( banner_position(), math.max( demo.scene_ends - demo.seconds, 0 ), 0 )
end

-- Played to its end the scene glides back to the captain; skipped, it cuts
-- straight back to him.
function on_begin_skip_cinematic()
    end_cinematic()
end

function on_end_skip_cinematic()
    demo.scene_cut = true
end

function on_end_cinematic()
    if not demo.scene_running then
        return
    end
    demo.scene_running = false
    local glide = SCENE_GLIDE
    if demo.scene_cut then
        glide = 0
    end
    pop_camera_controller( glide )
    set_black_bands( SCENE_BANDS, 0, glide )
end
-- ==== end of the banner of the field ====

-- A volley from the garrison's bowmen strikes the raiders' spearmen: every
-- sixth man falls where he stands, the others stagger and turn to the blow.
-- The fallen lie in the field until their time is up and they vanish into
-- Valhalla. A volley that felled more would decide the battle before the
-- lines meet.
STRIKE_SECOND = 8
STRIKE_WOUND = 20
STRIKE_FELLS_EVERY = 6

-- Every unit of the squadron, in the order of their ids.
function units_of_squadron( name )
    local found = {}
    local id = 0
    local unit = get_unit_by_id( id )
    while unit do
        if unit:get_squadron():get_name() == name then
            table.insert( found, unit )
        end
        id = id + 1
        unit = get_unit_by_id( id )
    end
    return found
end

function strike_raider_spears()
    local archers = units_of_squadron( "tarnwick_bows" )
    for i, spearman in ipairs( units_of_squadron( "raider_spears" ) ) do
        local archer = archers[ ( i - 1 ) % #archers + 1 ]
        local from, to = archer:get_position(), spearman:get_position()
        local yaw = math.atan2( to.x - from.x, to.z - from.z )
        local damage = STRIKE_WOUND
        if i % STRIKE_FELLS_EVERY == 1 then
            damage = spearman:get_life() * 2
        end
        spearman:receive_hit_by( damage, yaw, archer )
    end
end

function on_second_elapsed()
    demo.seconds = demo.seconds + 1
    if demo.seconds == BOULDER_LANDS then
        boulder_lands()
    elseif demo.seconds == 6 then
        launch_fixed_particles( "magic_burst", TPoint( -48, 34.5, 0 ) )
    elseif demo.seconds == HERO_SECOND then
        give_player_the_captain()
    elseif demo.seconds == BATTLE_START then
        advance_armies()
    elseif demo.seconds == STRIKE_SECOND then
        strike_raider_spears()
    end
    update_level_sounds()
    local crossing = get_mission( "hold_the_crossing" )
    if demo.seconds >= RELIEF_ARRIVES and crossing:is_active() then
        crossing:set_success_state( true )
    end
    follow_the_mission()
end

-- The skirmish rules end the battle once a side has lost every man: the
-- crossing is held when the garrison wins, and lost with it. The crossing
-- decided first (the relief arrives, or its time runs out) ends the battle
-- through the rules in turn, with their message.
function decide_the_crossing( held )
    local crossing = get_mission( "hold_the_crossing" )
    if crossing:is_active() then
        crossing:set_success_state( held )
    end
end

function on_battle_won( winner )
    decide_the_crossing( true )
    end_battle_music( true )
end

function on_battle_lost( winner )
    decide_the_crossing( false )
    end_battle_music( false )
end

function on_mission_complete_hold_the_crossing()
    demo.relieved = true
    call_if_defined( "skirmish_decide", true )
end

function on_mission_fail_hold_the_crossing()
    demo.relieved = false
    call_if_defined( "skirmish_decide", false )
end

function update_hint_message()
end

-- The level's volumes: a unit walking into the village or across its market
-- shows where it is; leaving the village says so too. The count of entries
-- lets a later scene wait for the first arrival.

function on_collision_enter_village( unit )
    demo.village_entries = demo.village_entries + 1
    g_set( "l_hint_message", "You enter the village." )
end

function on_collision_exit_village( unit )
    g_set( "l_hint_message", "You leave the village." )
end

function on_collision_enter_market( unit )
    g_set( "l_hint_message", "The market square: the road runs on east to the ford." )
end

-- ==== the player's unit: the garrison's captain (player) ====
-- Once the opening is over the captain of the guard is the player's: the
-- camera follows him and he answers the player's keys and mouse buttons.
HERO_SECOND = 7

function give_player_the_captain()
    -- The captain and the garrison's keys are the host's: a joined player
    -- keeps his raider.
    if is_client() then
        return
    end
    local captain = units_of_squadron( "tarnwick_hero" )[1]
    if captain and not captain:has_died() then
        change_player_to_unit( captain:get_net_id() )
        info_user( "You lead the garrison's captain: walk with the movement keys, strike with the mouse buttons." )
        assign_squad_keys()
    end
end
-- ==== end of the player's unit ====

-- ==== commanding squadrons: squad keys and the command button (orders) ====
-- Once the captain is the player's (his unit became the orders' commander,
-- which empties the keys), the garrison's squadrons sit under the squad
-- keys: 1 the swordsmen, 2 the archers, 3 the wizards. A tap of a key selects
-- its squadron; holding a key for a second stores the selected one under it.
-- Holding the command button (command1) shows the selected squadron's
-- formation where the player points and the look turns it; letting go
-- sends the squadron there, facing that way.
-- The left mouse button (the button "attack2") pressed meanwhile calls the
-- order off.
SQUAD_KEYS = { "tarnwick_guard", "tarnwick_bows", "tarnwick_wizards" }

function assign_squad_keys()
    for slot, name in ipairs( SQUAD_KEYS ) do
        local squadron = get_squadron( name )
        if squadron then
            set_current_squadron( squadron )
            set_current_squadron_in_slot( slot - 1 )
        end
    end
    set_current_squadron( get_squadron( SQUAD_KEYS[ 1 ] ) )
    info_user( "Keys 1 to 3 select your squadrons; hold Q, point and let go to send the selected one." )
end

-- Orders need a living captain and a squadron selected.
function can_give_orders()
    local captain = get_player()
    return captain ~= nil and not captain:has_died() and get_current_squadron() ~= nil
end

function on_button_down_command1( point, target )
    -- During a scene the key skips it and gives no order.
    if is_inside_cinematic() then
        skip_cinematic()
        return
    end
    if not can_give_orders() then
        return
    end
    command_point = point
    start_scan_units( CUnitOrders.NOBODY, false, "default", "" )
    enable_get_link_point_from_squadron( false )
    set_link_point( point )
    enable_formations_preview( true )
    enable_change_yaw_formation( true )
end

function on_button_up_command1()
    local point = command_point
    command_point = nil
    enable_change_yaw_formation( false )
    enable_formations_preview( false )
    local squadron = get_current_squadron()
    if point == nil or squadron == nil or not can_give_orders() then
        return
    end
    squadron:set_destination_tracker( new_point_yaw_destination( point, get_current_yaw_formation() ) )
end

function on_button_down_command1_attack2( point, target )
    command_point = nil
    enable_formations_preview( false )
end
-- ==== end of commanding squadrons ====

-- ==== magic: the wizards' spells and what a computer wizard casts (magic) ====
-- The spells of the base magic table's "wizard" model. The game calls each
-- with its caster at the start of the frame after the cast, once the caster
-- has paid the mana. A computer wizard's hook chooses its next spell every
-- ten seconds while it idles, pursues or fights.

FIRE_BOLT_DAMAGE = 35
MENDING_LIGHT_LIFE = 30

-- A bolt of fire bursts on the caster's target.
function fire_bolt( caster )
    local target = caster:get_target_unit()
    if target == nil or target:has_died() then
        return
    end
    launch_fixed_particles( "magic_burst", target:get_position() )
    target:receive_hit_by( FIRE_BOLT_DAMAGE, caster:get_yaw(), caster )
end

-- A sphere around the caster keeps blades away for eight seconds.
function arcane_ward( caster )
    caster:set_magic_shield( 1, 8, "magic_burst" )
end

function mending_light( caster )
    launch_fixed_particles( "spell_glow", caster:get_position() )
    caster:receive_life( MENDING_LIGHT_LIFE )
end

-- A caster walks to the middle of a spell's range before it casts at an
-- enemy. One whose enemy comes after it from nearer than the spell's least
-- range would walk off with the enemy at its heels for good, so it takes up
-- its staff instead; an enemy that near but busy elsewhere lets it step back
-- and cast. The least ranges are the spells' min_radius in
-- data/base/magic.xml.
FIRE_BOLT_LEAST_RANGE = 6
EMBER_RAIN_LEAST_RANGE = 2

function can_cast_at( caster, enemy, least_range )
    local hunted = enemy:get_enemy()
    local hounded = hunted ~= nil and hunted:get_net_id() == caster:get_net_id()
    return not hounded or caster:get_position():distancexz( enemy:get_position() ) >= least_range
end

-- Against an enemy: a ward first, a healing when badly hurt, bolts while
-- the mana lasts and the enemy is not at hand, else the staff.
function on_wizard_wizard_thinks( wizard )
    local enemy = wizard:get_enemy()
    if enemy == nil then
        return
    end
    if not wizard:has_magic_shield() and wizard:get_mana() >= 60 then
        wizard:launch_spell( "arcane_ward", wizard )
    elseif wizard:get_life() < wizard:get_max_life() / 2 and wizard:get_mana() >= 30 then
        wizard:launch_spell( "mending_light", wizard )
    elseif wizard:get_mana() >= 25 and can_cast_at( wizard, enemy, FIRE_BOLT_LEAST_RANGE ) then
        wizard:launch_spell( "fire_bolt", enemy )
    else
        wizard:close_combat()
    end
end

-- The druids' and hedge witches' spells: embers and a hex on the caster's
-- target, a wind that mends the druid.
EMBER_RAIN_DAMAGE = 25
HEX_DAMAGE = 15
MENDING_WIND_LIFE = 20

function strike_spell_target( caster, damage )
    local target = caster:get_target_unit()
    if target ~= nil and not target:has_died() then
        target:receive_hit_by( damage, caster:get_yaw(), caster )
    end
end

function ember_rain( caster )
    strike_spell_target( caster, EMBER_RAIN_DAMAGE )
end

function hex( caster )
    strike_spell_target( caster, HEX_DAMAGE )
end

function mending_wind( caster )
    caster:receive_life( MENDING_WIND_LIFE )
end

-- Against an enemy: the attack spell while the mana lasts and the enemy is
-- not at hand, else the staff.
function cast_at_enemy_or_fight( caster, spell, mana_cost, least_range )
    local enemy = caster:get_enemy()
    if enemy == nil then
        return
    end
    if caster:get_mana() >= mana_cost and can_cast_at( caster, enemy, least_range ) then
        caster:launch_spell( spell, enemy )
    else
        caster:close_combat()
    end
end

function on_wizard_druid_thinks( druid )
    if druid:get_life() < druid:get_max_life() / 2 and druid:get_mana() >= 20 and druid:get_enemy() ~= nil then
        druid:launch_spell( "mending_wind", druid )
    else
        cast_at_enemy_or_fight( druid, "ember_rain", 30, EMBER_RAIN_LEAST_RANGE )
    end
end

function on_wizard_hedge_witch_thinks( witch )
    cast_at_enemy_or_fight( witch, "hex", 15, 0 )
end
-- ==== end of magic ====

-- ==== items: the healing herbs and the banner of the field (items) ====
-- A wounded unit that walks into a healing herb eats it and is healed; the
-- herb grows again a minute later. A unit that stands for a few seconds in
-- the ring of stones round the banner between the armies takes the banner
-- for its side. The game asks can_start_to_pick_item before a unit starts
-- to take an item and calls on_pick_item once it has taken it.
HERB_HEALS = 30

function is_healing_herb( item )
    return item:get_prop_name() == "healing_herb"
end

function is_domination_point( item )
    for index = 0, get_domination_points_count() - 1 do
        if get_domination_point_by_id( index ) == item then
            return true
        end
    end
    return false
end

function side_of_unit( unit )
    return unit:get_squadron():get_side()
end

-- Only living units on foot take items: a herb only when hurt, the banner
-- only from another side.
function can_start_to_pick_item( unit, item )
    if unit == nil or unit:has_died() or unit:as_vehicle() ~= nil then
        return false
    end
    if is_healing_herb( item ) then
        return unit:get_life() < unit:get_max_life()
    end
    if is_domination_point( item ) then
        return item:get_side() ~= side_of_unit( unit )
    end
    return true
end

function on_pick_item( unit, item )
    if unit == nil then
        return
    end
    if is_healing_herb( item ) then
        unit:receive_life( HERB_HEALS )
        launch_fixed_particles( "spell_glow", unit:get_position() )
        if is_player( unit ) then
            info_user( "You eat a healing herb: your wounds close." )
        end
    elseif is_domination_point( item ) then
        item:set_side( side_of_unit( unit ) )
        if is_player( unit ) then
            info_user( "You take the banner of the field for your side." )
        else
            info_user( "The banner of the field changes hands." )
        end
    end
end
-- ==== end of items ====

-- ==== sound: the valley's music, the village and the battle (sound) ====
-- The sounds are named in data/sounds/sounds.xml. Calm music plays over the
-- valley and a voice tells what is at stake; the camp fires crackle and the
-- windmill turns where they stand. Once the two foot lines close on each
-- other the war drums take over from the calm music, and when the battle is
-- decided the calm music comes back with a word on how it went. Sounds only
-- listen to the battle: nothing here changes how it goes.
load_sounds( "data/sounds/sounds.xml" )

VALLEY_MUSIC = "valley_air"
BATTLE_MUSIC = "battle_drums"
-- The drums start when the centres of the two foot squadrons come this
-- close (they stand some 28 apart at the start): the lines are about to
-- meet, and the drums take six seconds to swell. Should the lines break up
-- on the way, the drums start this many seconds after the advance anyway.
LINES_MEET_DISTANCE = 12
LINES_MEET_AT_LATEST = 20
-- The camp fires of the lane (see light_village_fires).
VILLAGE_FIRES = { TPoint( -40, 33.8, 0.5 ), TPoint( 16, 33.8, -0.5 ) }

-- The places the fires' sounds follow: held here, so they last as long as
-- the level. Not saved: loading a game stops the village's sounds and runs
-- this script again, and the next second starts them again.
village_sound_places = nil

function start_village_sounds()
    if village_sound_places then
        return
    end
    village_sound_places = {}
    for _, at in ipairs( VILLAGE_FIRES ) do
        local place = CSpatialElem()
        place:set_position( at )
        table.insert( village_sound_places, place )
        play_3d_sound( "fire_crackle", 0, place )
    end
    local mill = get_animated_mesh( "windmill" )
    if mill then
        play_3d_sound( "mill_turning", 0, mill )
    end
end

function start_level_sounds()
    play_sound( VALLEY_MUSIC, 0 )
    play_voice( "@INTRO", true )
    start_village_sounds()
end

function lines_have_met()
    local guard, spears = squadron_centre( "tarnwick_guard" ), squadron_centre( "raider_spears" )
    if not guard or not spears then
        return false
    end
    local dx, dz = guard.x - spears.x, guard.z - spears.z
    return dx * dx + dz * dz < LINES_MEET_DISTANCE * LINES_MEET_DISTANCE
end

-- Once a second. The flags live in the game table, so a loaded game goes on
-- with the music its save was playing.
function update_level_sounds()
    start_village_sounds()
    if demo.battle_music or demo.battle_decided or demo.seconds <= BATTLE_START then
        return
    end
    if not lines_have_met() and demo.seconds < BATTLE_START + LINES_MEET_AT_LATEST then
        return
    end
    demo.battle_music = true
    stop_ambient( true )
    play_sound( BATTLE_MUSIC, 0 )
    play_voice( "@BATTLE", true )
end

function end_battle_music( held )
    demo.battle_decided = true
    stop_battle_ambient()
    play_sound( VALLEY_MUSIC, 0 )
    if held then
        play_voice( "@VICTORY", true )
    else
        play_voice( "@DEFEAT", true )
    end
end
-- ==== end of sound ====
