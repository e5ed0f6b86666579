-- The demo level's script: the hooks the game calls while the level runs.
-- Nothing fights here yet; the player looks around with the free camera.

demo = demo or { seconds = 0, joined = 0, started = false }

-- The relief column reaches the ford this many seconds after the start,
-- before the crossing's time runs out.
RELIEF_ARRIVES = 840

load_impact_reactions( "data/base/impacts.xml" )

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
    get_mission( "hold_the_crossing" ):set_active( true )
    get_camera():look_at( TPoint( -95, 62, 70 ), TPoint( -10, 34, 0 ), 0 )
end

function on_second_elapsed()
    demo.seconds = demo.seconds + 1
    local crossing = get_mission( "hold_the_crossing" )
    if demo.seconds >= RELIEF_ARRIVES and crossing:is_active() then
        crossing:set_success_state( true )
    end
end

function on_mission_complete_hold_the_crossing()
    demo.relieved = true
end

function on_mission_fail_hold_the_crossing()
    demo.relieved = false
end

function update_hint_message()
end
