-- Skirmish rules: every side fights until only one is left standing. Level
-- loading runs the rules script named by the level after its own script.
--
-- Every second the rules count the men each side still has standing (mounts
-- without a rider are no men). Once one side or none is left the battle is
-- decided: the player's side has won or lost, the level hears it through its
-- hooks on_battle_won or on_battle_lost, and the level ends defeat_delay
-- seconds later. What the rules count is kept in game.skirmish, so a saved
-- game goes on where it was.

skirmish_rules = {
    name = "skirmish",
    -- Seconds a beaten side is shown before the level ends.
    defeat_delay = 5,
    -- Whether units of a beaten side stay on the field.
    keep_beaten_units = false,
}

SKIRMISH_VICTORY = "Victory! The field is yours."
SKIRMISH_DEFEAT = "Defeat! Your side has lost the field."
SKIRMISH_DECIDED = "%s hold the field."
-- Seconds over which the field goes dark before the level ends.
SKIRMISH_FADE = 1.5

-- The sides still fighting, from a list of { name = ..., alive = ... }.
function skirmish_sides_standing( sides )
    local standing = {}
    for _, side in ipairs( sides ) do
        if side.alive > 0 then
            table.insert( standing, side.name )
        end
    end
    return standing
end

-- True when the fight is decided: one side or none is left.
function skirmish_is_decided( sides )
    return #skirmish_sides_standing( sides ) <= 1
end

-- A man who still fights: alive, not a mount, of a squadron that takes part.
function skirmish_is_standing( unit )
    return not unit:has_died() and not unit:is_in_valhalla() and unit:as_vehicle() == nil and
        not unit:get_squadron():is_neutral()
end

-- Every side of the level with the count of its men standing, in side order.
function skirmish_count_sides()
    local names = get_all_sides_names()
    local sides = {}
    for index = 0, names:size() - 1 do
        sides[ index + 1 ] = { name = names:get_string( index ), alive = 0 }
    end
    local id = 0
    local unit = get_unit_by_id( id )
    while unit do
        local side = sides[ unit:get_squadron():get_side() + 1 ]
        if side and skirmish_is_standing( unit ) then
            side.alive = side.alive + 1
        end
        id = id + 1
        unit = get_unit_by_id( id )
    end
    return sides
end

-- The name of the player's side, kept from the moment he has a unit: he may
-- fall before his side does.
function skirmish_player_side( state )
    local player = get_player()
    if player then
        local index = player:get_squadron():get_side()
        state.player_side = get_all_sides_names():get_string( index )
    end
    return state.player_side
end

-- Tells the player how the battle ended and lets the level hear it.
function skirmish_announce( winner, player_side )
    local text
    if player_side == nil then
        text = string.format( SKIRMISH_DECIDED, winner or "Nobody" )
    elseif winner == player_side then
        text = SKIRMISH_VICTORY
    else
        text = SKIRMISH_DEFEAT
    end
    info_user( text )
    new_timed_3d_message( text, get_camera():get_target(), TColor( 1, 1, 1, 1 ) ):attach( skirmish_rules.defeat_delay, 0 )
    -- The last seconds go dark, and stay dark until the level is left.
    local delay = skirmish_rules.defeat_delay
    new_timed_fade( TColor( 0, 0, 0, 1 ), CTimedAction.FADE_OUT, "" ):attach( SKIRMISH_FADE, delay - SKIRMISH_FADE )
    new_timed_fade( TColor( 0, 0, 0, 1 ), CTimedAction.FADE_CONSTANT, "" ):attach( delay, delay )
    if player_side ~= nil then
        if winner == player_side then
            call_if_defined( "on_battle_won", winner )
        else
            call_if_defined( "on_battle_lost", winner )
        end
    end
end

-- The rules' part of every second of the battle.
function skirmish_second_elapsed()
    game.skirmish = game.skirmish or { seconds = 0 }
    local state = game.skirmish
    state.seconds = state.seconds + 1
    local player_side = skirmish_player_side( state )
    if state.decided_at then
        if state.seconds - state.decided_at >= skirmish_rules.defeat_delay then
            exit_level()
        end
        return
    end
    local sides = skirmish_count_sides()
    if #sides < 2 or not skirmish_is_decided( sides ) then
        return
    end
    state.decided_at = state.seconds
    state.winner = skirmish_sides_standing( sides )[ 1 ]
    skirmish_announce( state.winner, player_side )
end

-- The level's own per-second hook runs first, then the rules'. Running the
-- rules again in the same level does not wrap the hook twice.
if on_second_elapsed ~= skirmish_on_second_elapsed then
    skirmish_level_second_elapsed = on_second_elapsed
end

function skirmish_on_second_elapsed()
    if skirmish_level_second_elapsed then
        skirmish_level_second_elapsed()
    end
    skirmish_second_elapsed()
end

on_second_elapsed = skirmish_on_second_elapsed
