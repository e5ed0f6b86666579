-- Start-up script. The boot state runs it on every frame until a state is
-- pushed over it, so everything here must be safe to run again and again:
-- what should happen once is guarded by a global flag.

-- Until the title screen exists the game starts the demo level as a local
-- game of one player, and ends once the level is left (its battle decided,
-- its load cancelled): the boot state is on top again.
if demo_started then
    g_set( "must_exit", true )
end

if not startup_done then
    startup_done = true
    demo_started = true
    print( "Velmora: start-up script ran" )
    -- The statistics overlay is for tuning; the console switches it on.
    g_set( "r_display_stats", false )
    -- Units are drawn with the weapons and shields they carry.
    g_set( "r_joints", true )
    reload_core_lib()
    net_start_server( "data/Levels/demo/", 1, "skirmish" )
end
