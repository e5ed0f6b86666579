-- Ford of Ashes: the hooks the game calls while the chapter runs. The
-- garrison holds the west bank and the raiders gather beyond the ford; the
-- player looks over them at dusk.

ford = ford or { seconds = 0, started = false }

function on_player_joins_game()
end

function initialize_level_ui()
end

-- The view from the west bank, down over the ford where the smoke drifts.
function on_level_start()
    ford.seconds = 0
    ford.started = true
    get_camera():look_at( TPoint( 10, 50, -110 ), TPoint( 100, 14, -40 ), 0 )
end

function on_second_elapsed()
    ford.seconds = ford.seconds + 1
end

function update_hint_message()
end
