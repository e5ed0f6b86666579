-- Ford of Ashes: the hooks the game calls while the chapter runs. The
-- garrison holds the west bank and the raiders gather beyond the ford; the
-- player looks over them at dusk.

ford = ford or { seconds = 0, started = false }

-- The game's named sounds (data/sounds/sounds.xml): the units' footsteps and
-- blows, the valley's music and the mill by the ford.
load_sounds( "data/sounds/sounds.xml" )

function on_player_joins_game()
end

-- The game screen, over which Escape shows the in-game options.
function initialize_level_ui()
    show_game_screen( "game_hud" )
end

-- The view from the west bank, down over the ford where the smoke drifts.
function on_level_start()
    ford.seconds = 0
    ford.started = true
    get_camera():look_at( TPoint( 10, 50, -110 ), TPoint( 100, 14, -40 ), 0 )
    play_sound( "valley_air", 0 )
    -- Once: a player joining late starts the level again for himself.
    local mill = get_animated_mesh( "ford_mill" )
    if mill and not ford_mill_heard then
        ford_mill_heard = true
        play_3d_sound( "mill_turning", 0, mill )
    end
end

function on_second_elapsed()
    ford.seconds = ford.seconds + 1
end

function update_hint_message()
end
