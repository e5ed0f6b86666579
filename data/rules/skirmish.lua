-- Skirmish rules: every side fights until only one is left standing. Level
-- loading runs the rules script named by the level after its own script.
--
-- Every second the rules count the men each side still has standing (mounts
-- without a rider are no men). Once one side or none is left the battle is
-- decided: the player's side has won or lost, the level hears it through its
-- hooks on_battle_won or on_battle_lost, and the level ends defeat_delay
-- seconds later. A level whose mission decides the battle first (held to the
-- end of its time, or lost) ends it the same way with skirmish_decide. A
-- field where no blow lands for seek_after seconds sends the survivors of
-- every side towards their nearest enemy: a man out of every enemy's sight,
-- or riders that lost their foe, would leave the battle undecided for ever.
-- What the rules count is kept in game.skirmish, so a saved game goes on
-- where it was.

skirmish_rules = {
    name = "skirmish",
    -- Seconds a beaten side is shown before the level ends.
    defeat_delay = 5,
    -- Whether units of a beaten side stay on the field.
    keep_beaten_units = false,
    -- Seconds without a blow before the survivors seek each other.
    seek_after = 30,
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

-- Every man of the level still standing, in the order of their ids.
function skirmish_standing_men()
    local men = {}
    local id = 0
    local unit = get_unit_by_id( id )
    while unit do
        if skirmish_is_standing( unit ) then
            table.insert( men, unit )
        end
        id = id + 1
        unit = get_unit_by_id( id )
    end
    return men
end

-- Every side of the level with the count of its men standing, in side order.
function skirmish_count_sides( men )
    local names = get_all_sides_names()
    local sides = {}
    for index = 0, names:size() - 1 do
        sides[ index + 1 ] = { name = names:get_string( index ), alive = 0 }
    end
    for _, man in ipairs( men or skirmish_standing_men() ) do
        local side = sides[ man:get_squadron():get_side() + 1 ]
        if side then
            side.alive = side.alive + 1
        end
    end
    return sides
end

-- The standing man of another side nearest the point; nil when none is left.
function skirmish_nearest_enemy( men, side, point )
    local nearest, best = nil, nil
    for _, man in ipairs( men ) do
        if man:get_squadron():get_side() ~= side then
            local distance = man:get_position():distancexz( point )
            if best == nil or distance < best then
                nearest, best = man, distance
            end
        end
    end
    return nearest
end

-- Every squadron the computer leads marches on the enemy man nearest its
-- first standing man and takes his squadron for its enemy; once in sight
-- its men fight him. A squadron with a player's unit follows its player.
-- Orders are the server's: its clients hear them from it.
function skirmish_seek_enemies( men )
    if is_client() then
        return
    end
    local sent = {}
    for _, man in ipairs( men ) do
        local squadron = man:get_squadron()
        if not sent[ squadron:get_name() ] and get_player_id_by_unit( man ) == -1 then
            sent[ squadron:get_name() ] = true
            local from = man:get_position()
            local enemy = skirmish_nearest_enemy( men, squadron:get_side(), from )
            if enemy then
                local to = enemy:get_position()
                squadron:set_enemy_squadron( enemy:get_squadron() )
                squadron:set_destination_tracker(
                    new_point_yaw_destination( to, math.atan2( to.x - from.x, to.z - from.z ) ) )
            end
        end
    end
end

-- A blow has landed when the men standing have less life between them than
-- a second ago (or fewer men). Once none has landed for seek_after seconds
-- the survivors seek each other, and again every seek_after seconds while
-- the field stays quiet.
function skirmish_keep_fighting( state, men )
    local life = 0
    for _, man in ipairs( men ) do
        life = life + man:get_life()
    end
    if state.life == nil or life < state.life then
        state.quiet_since = state.seconds
    end
    state.life = life
    if state.seconds - state.quiet_since >= skirmish_rules.seek_after then
        state.quiet_since = state.seconds
        skirmish_seek_enemies( men )
    end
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

-- What the rules count, kept in the game table: the seconds of the battle
-- and the second since which no blow landed. The rules add as they play
-- the men's life a second ago (life), the second the battle was decided
-- (decided_at), its winner and the player's side.
function skirmish_state()
    game.skirmish = game.skirmish or { seconds = 0, quiet_since = 0 }
    return game.skirmish
end

-- The table is there from the level's start, so that a server's status
-- whose table is not one, or whose counts are no numbers, is refused as a
-- whole.
game = game or {}
skirmish_state()

-- Ends the battle once: the message, the level's hook, and the level's end
-- defeat_delay seconds later.
function skirmish_end_battle( state, winner )
    if state.decided_at then
        return
    end
    state.decided_at = state.seconds
    state.winner = winner
    skirmish_announce( winner, skirmish_player_side( state ) )
end

-- For a level whose mission decides the battle before a side is wiped out:
-- the player's side has won or lost. Nothing once the battle is decided.
function skirmish_decide( player_won )
    local state = skirmish_state()
    local player_side = skirmish_player_side( state )
    if player_won then
        skirmish_end_battle( state, player_side )
        return
    end
    local winner = nil
    for _, side in ipairs( skirmish_sides_standing( skirmish_count_sides() ) ) do
        if side ~= player_side then
            winner = winner or side
        end
    end
    skirmish_end_battle( state, winner )
end

-- The level ends. A server's battle ends for its players with it, whatever
-- their own count of the seconds says: they leave it for the title as he
-- does, never for the Join screen as when a host walks out of a battle.
function skirmish_leave_the_field()
    if is_client() then
        exit_level()
    else
        run_on_all_clients( "exit_level()" )
    end
end

-- The rules' part of every second of the battle.
function skirmish_second_elapsed()
    local state = skirmish_state()
    state.seconds = state.seconds + 1
    skirmish_player_side( state )
    if state.decided_at then
        if state.seconds - state.decided_at >= skirmish_rules.defeat_delay then
            skirmish_leave_the_field()
        end
        return
    end
    local men = skirmish_standing_men()
    local sides = skirmish_count_sides( men )
    if #sides < 2 then
        return
    end
    if skirmish_is_decided( sides ) then
        skirmish_end_battle( state, skirmish_sides_standing( sides )[ 1 ] )
    else
        skirmish_keep_fighting( state, men )
    end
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
