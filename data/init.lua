-- Start-up script. The boot state runs it on every frame until a state is
-- pushed over it, so everything here must be safe to run again and again:
-- what should happen once is guarded by a global flag.

-- The demo valley as a local game of one player; the title screen's Play
-- starts it too.
function start_demo_level()
    net_start_server( "data/Levels/demo/", 1, "skirmish" )
end

-- The title screen's Campaign starts the campaign's first chapter as a local
-- game of one player: the level browser lists only levels outside campaigns.
CAMPAIGN = "Tarnwick Chronicles"

function start_campaign()
    -- The levels are known once scanned, which only the level browser does.
    scan_levels()
    local first = get_campaign_level( CAMPAIGN, 1 )
    if first.level_name ~= "" then
        net_start_server( first.level_name, 1, first.rules )
    end
end

-- The game opens the title screen of data/ui/ui.xml. Without one, or with
-- the global start_demo set before this script runs (tests and benchmarks),
-- it starts the demo level as a local game of one player. Either way it ends
-- once the boot state is on top again: the title screen left, or the level
-- left (its battle decided, its load cancelled).
if demo_started or title_shown then
    g_set( "must_exit", true )
end

if not startup_done then
    startup_done = true
    print( "Velmora: start-up script ran" )
    -- The statistics overlay is for tuning; the console switches it on.
    g_set( "r_display_stats", false )
    -- Units are drawn with the weapons and shields they carry.
    g_set( "r_joints", true )
    reload_core_lib()
    -- The title screens play their music, and their controls their sounds,
    -- from the game's sounds; each level loads them again with its own.
    load_sounds( "data/sounds/sounds.xml" )
    if not start_demo and is_screen_defined( "title" ) then
        title_shown = true
        push_screen( "title" )
    else
        demo_started = true
        start_demo_level()
    end
end
