-- The level editor's start-up script: helpers for the console's command line.
-- Only the camera, base type, squadron and unit functions exist in the editor.

-- Aims the editor's camera from one point at another:
--   look( TPoint( 0, 200, 0 ), TPoint( 100, 30, 100 ) )
function look( eye, target )
    get_camera():look_at( eye, target )
end

-- The camera's view as the line that restores it.
function camera_view()
    local camera = get_camera()
    return "look( " .. camera:get_position():to_net_code() .. ", " .. camera:get_target():to_net_code() .. " )"
end
