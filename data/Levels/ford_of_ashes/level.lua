-- Ford of Ashes: the hooks the game calls while the chapter runs. The
-- garrison holds the west bank and the raiders gather beyond the ford; the
-- player looks over them at dusk, then leads the garrison's sergeant until
-- the raiders' spearmen are broken or the bridge has burnt.

-- What the chapter counts lives in the game table, which saved games keep:
-- a loaded game goes on counting from the save rather than from the load.
game = game or {}
-- Every field is there from the start, so that a server's status giving one
-- of another type is refused as a whole.
game.ford = game.ford or { seconds = 0, started = false, garrison_fell = false }
ford = setmetatable( {}, {
    __index = function( _, key ) return game.ford[ key ] end,
    __newindex = function( _, key, value ) game.ford[ key ] = value end,
} )

-- The chapter's goal (logic.xml): the raiders' spearmen broken before its
-- time runs out and the bridge burns.
FORD_MISSION = "break_the_raiders"

-- A special blow (a charge, an overhead cut) strikes twice as hard as a plain
-- one here; the game's default of sixteen times lets one blow fell any man.
g_set( "l_damage_points_per_extra_damage_level", 1.0 )

-- The game's named sounds (data/sounds/sounds.xml): the units' footsteps and
-- blows, the valley's music and the mill by the ford.
load_sounds( "data/sounds/sounds.xml" )

-- The player of this machine: the script loads in nobody's name, so the
-- session answers with this machine's own user. A player who joins from
-- another machine leads a raider: the first living one no player leads yet,
-- of the spearmen and then of the bowmen.
FORD_LOCAL_PLAYER = get_player_id()
FORD_RAIDERS_FOR_PLAYERS = { "ford_raiders", "ford_raider_bows" }

function free_ford_raider()
    for _, name in ipairs( FORD_RAIDERS_FOR_PLAYERS ) do
        local id = 0
        local unit = get_unit_by_id( id )
        while unit do
            if unit:get_squadron():get_name() == name and not unit:has_died() and
                get_player_id_by_unit( unit ) == -1 then
                return unit
            end
            id = id + 1
            unit = get_unit_by_id( id )
        end
    end
    return nil
end

-- Runs in the joining player's name: the unit goes to him.
function on_player_joins_game()
    if get_player_id() == FORD_LOCAL_PLAYER then
        return
    end
    local raider = free_ford_raider()
    if raider then
        change_player_to_unit( raider:get_net_id() )
    end
end

-- Runs in the fallen player's name: a joined player whose unit falls leads
-- the next living raider no player leads, or looks on through the free
-- camera when none is left.
function on_player_dead()
    if get_player_id() == FORD_LOCAL_PLAYER then
        return
    end
    local raider = free_ford_raider()
    change_player_to_unit( raider and raider:get_net_id() or -1 )
end

-- The game screen, over which Escape shows the in-game options; its clock
-- counts down the chapter's goal.
function initialize_level_ui()
    show_game_screen( "game_hud" )
    get_ui_game():get_control( "mission_timer" ):set_values( FORD_MISSION )
end

-- The view from the west bank, down over the ford where the smoke drifts,
-- until the sergeant is the player's.
function on_level_start()
    ford.seconds = 0
    ford.started = true
    ford.garrison_fell = false
    hold_the_banks()
    get_mission( FORD_MISSION ):set_active( true )
    get_camera():look_at( TPoint( 10, 50, -110 ), TPoint( 100, 14, -40 ), 0 )
    play_sound( "valley_air", 0 )
    -- Once: a player joining late starts the level again for himself.
    local mill = get_animated_mesh( "ford_mill" )
    if mill and not ford_mill_heard then
        ford_mill_heard = true
        play_3d_sound( "mill_turning", 0, mill )
    end
    info_user( "Tarnwick's garrison holds the west bank of the ford." )
    info_user( "Raiders gather on the road beyond it, and the bridge burns." )
end

-- Each side holds its bank of the ford until the sergeant leads the fight
-- across: the rules send the armies for each other only once the field has
-- stayed quiet for the chapter's whole time, so the clock decides a battle
-- nobody starts. The rules' script is read again with a saved game.
FORD_SECONDS = 600

function hold_the_banks()
    skirmish_rules.seek_after = FORD_SECONDS
end

function on_game_restored()
    hold_the_banks()
end

-- ==== the player's unit: the guard's sergeant ====
-- Once the loading picture is gone (the game dissolves it over the level's
-- first four seconds) the first man of the guard is the player's: the camera
-- follows him and he answers the player's keys and mouse buttons. Then the
-- log tells the chapter's goal.
SERGEANT_SECOND = 4
SERGEANT_SQUADRON = "ford_guard"

-- The first living unit of the squadron, in the order of their ids.
function first_living_unit_of( name )
    local id = 0
    local unit = get_unit_by_id( id )
    while unit do
        if unit:get_squadron():get_name() == name and not unit:has_died() then
            return unit
        end
        id = id + 1
        unit = get_unit_by_id( id )
    end
    return nil
end

function give_player_the_sergeant()
    -- The garrison is the host's: a joined player picks his unit himself.
    if is_client() then
        return
    end
    local sergeant = first_living_unit_of( SERGEANT_SQUADRON )
    if sergeant then
        change_player_to_unit( sergeant:get_net_id() )
        info_user( "You lead the guard's sergeant: walk with the movement keys, strike with the mouse buttons." )
    end
end

-- The goal of the side the player leads: the chapter's goals are the
-- garrison's; the raiders hold the road until the bridge has burnt. A player
-- who leads no unit looks on and is told no goal.
FORD_RAIDERS_GOAL = "keep the raiders' spearmen standing for ten minutes, until the bridge has burnt"

function tell_the_goal()
    local player = get_player()
    if player == nil then
        return
    end
    if player:get_squadron():get_side() ~= get_squadron( SERGEANT_SQUADRON ):get_side() then
        info_user( "Goal: " .. FORD_RAIDERS_GOAL .. "." )
        return
    end
    local briefings = get_goal_mission_briefings( 1 )
    for index = 0, briefings:size() - 1 do
        info_user( "Goal: " .. briefings:get_string( index ) .. "." )
    end
end
-- ==== end of the player's unit ====

function on_second_elapsed()
    ford.seconds = ford.seconds + 1
    if ford.seconds == SERGEANT_SECOND then
        give_player_the_sergeant()
        tell_the_goal()
    end
end

-- ==== the end: the goal decides the battle, and the battle the goal ====
-- The skirmish rules end the battle once a side has lost every man, with
-- Victory or Defeat: the goal is reached when the garrison wins, and lost
-- with it. The goal decided first (the spearmen broken, or the time run out)
-- ends the battle through the rules in turn, with their message.
function decide_the_goal( reached )
    local goal = get_mission( FORD_MISSION )
    if goal:is_active() then
        goal:set_success_state( reached )
    end
end

-- Each end says what happened: the spearmen broken, the garrison fallen to
-- its last man, or the clock run out with the bridge burnt.
FORD_BROKEN = "The raiders' spearmen are broken: the ford is Tarnwick's."
FORD_FALLEN = "The garrison has fallen to its last man: the raiders hold the ford."
FORD_BURNT = "The bridge has burnt and the raiders still hold the road."

function on_battle_won( winner )
    decide_the_goal( true )
end

function on_battle_lost( winner )
    ford.garrison_fell = true
    decide_the_goal( false )
end

function on_mission_complete_break_the_raiders()
    info_user( FORD_BROKEN )
    call_if_defined( "skirmish_decide", true )
end

function on_mission_fail_break_the_raiders()
    if ford.garrison_fell then
        info_user( FORD_FALLEN )
    else
        info_user( FORD_BURNT )
    end
    call_if_defined( "skirmish_decide", false )
end
-- ==== end of the end ====

function update_hint_message()
end
