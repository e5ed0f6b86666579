-- Start-up script. The boot state runs it on every frame until a state is
-- pushed over it, so everything here must be safe to run again and again:
-- what should happen once is guarded by a global flag.

if not startup_done then
    startup_done = true
    -- The title screen is pushed here once the user interface exists; until
    -- then the game stays in its boot state.
    print( "Velmora: start-up script ran" )
end
