-- The demo level's script: the hooks the game calls while the level runs.
-- Nothing fights here yet; the player looks around with the free camera.

demo = demo or { seconds = 0, joined = 0, started = false }

function on_player_joins_game()
    demo.joined = demo.joined + 1
end

function initialize_level_ui()
end

-- The player starts on the hillside west of the village, looking down the
-- lane between the houses.
function on_level_start()
    demo.seconds = 0
    demo.started = true
    get_camera():look_at( TPoint( -95, 62, 70 ), TPoint( -10, 34, 0 ), 0 )
end

function on_second_elapsed()
    demo.seconds = demo.seconds + 1
end

function update_hint_message()
end
