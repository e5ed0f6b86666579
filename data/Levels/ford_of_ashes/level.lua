-- The Ford of Ashes: the garrison must reach the east bank before the
-- bridge upstream burns down and the river rises.

ford = ford or { seconds = 0, crossed = false }

load_impact_reactions( "data/base/impacts.xml" )

function on_level_start()
    ford.seconds = 0
    get_mission( "cross_before_the_bridge_burns" ):set_active( true )
    get_camera():look_at( TPoint( 60, 45, -20 ), TPoint( 120, 20, 10 ), 0 )
end

function on_second_elapsed()
    ford.seconds = ford.seconds + 1
end

function on_mission_complete_cross_before_the_bridge_burns()
    ford.crossed = true
end

function on_mission_fail_cross_before_the_bridge_burns()
    ford.crossed = false
end
