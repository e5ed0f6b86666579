// The level's volumes, waypoints, terrain height and exit as the demo level's
// scripts reach them.
#include <memory>

#include "engine/Engine/Engine.h"
#include "engine/support/Console.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "scripting/DemoLevelSuite.h"

namespace {

// A state that reports the kind of the interface's screens.
class CScreenLikeState : public CGameState {
public:
    // Both stay empty because the state is pushed and popped within one test, with no frame run in
    // between.
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 1; }
    const char* getName() const override { return "test screen"; }
};

} // namespace

// The tests share one running level, so volumes and waypoints made here are removed again by the
// test that made them.
class LevelObjectBindings : public DemoLevelSuite {
};

// The demo's market is a box 20 wide in x and 12 deep in z around (0, 34, 0).
TEST_F(LevelObjectBindings, VolumesByNameAndIndex)
{
    // Index -1 gives the same volume as 0. The radius is half the diagonal of the ground plan, 0.5
    // * sqrt(400 + 144), about 11.66, compared with a tolerance because it is a float. The inside
    // test ignores height: a point at y 500 counts, since 9.5 is within 10 and 5.5 within 6, while
    // x 10.5 falls outside. An unknown name or an index past the last volume warns and gives a
    // zero point, 0, false or nil, even for the largest 32-bit index.
    expectCalls({
        {"get_volume_position('market', 0):to_net_code()", "TPoint(0,33.9995,0)", ""},
        {"get_volume_position('market', -1):to_net_code()", "TPoint(0,33.9995,0)", ""},
        {"math.abs(get_volume_radius('market', 0) - 0.5 * math.sqrt(20 * 20 + 12 * 12)) < 1e-4", "true", ""},
        {"get_volume('ford', 0):get_position():to_net_code()", "TPoint(120,19.4846,10)", ""},
        {"get_volumes_count('village')", "1", ""},
        {"get_volumes_count('nowhere')", "0", ""},
        {"is_inside_volume(TPoint(9.5, 500, -5.5), 'market', 0)", "true", ""},
        {"is_inside_volume(TPoint(10.5, 34, 0), 'market', 0)", "false", ""},
        {"get_volume_position('nowhere', 0):to_net_code()", "TPoint(0,0,0)",
         "get_volume_position: Volume 'nowhere' is not defined in this level!"},
        {"get_volume_position('market', 1):to_net_code()", "TPoint(0,0,0)",
         "get_volume_position: Volume 'market' is not defined in this level!"},
        {"get_volume_radius('nowhere', 0)", "0", "get_volume_radius: Volume 'nowhere' is not defined in this level!"},
        {"tostring(get_volume('nowhere', 0))", "nil", "Volume 'nowhere' is not defined in this level!"},
        {"is_inside_volume(TPoint(0, 0, 0), 'nowhere', 2^31 - 1)", "false",
         "is_inside_volume: Volume 'nowhere' is not defined in this level!"},
    });
}

// A volume the game deletes while a script holds it reads as gone.
TEST_F(LevelObjectBindings, AVolumeHeldPastItsDeletion)
{
    CVolumeManager& volumes = *CGame::instance()->getVolumeManager();
    // The definition has to exist first, because the instance is built from it. The corners reach
    // 3 in x and 4 in z from the centre, so the expected radius is sqrt(9 + 16) = 5, and the
    // height of 2 plays no part.
    volumes.addDefinition("crate_zone", "zones", TVolumeDef::kDefaultColor);
    auto* crate = new CVolumeInstance(volumes.findDefinition("crate_zone"), TPoint(5, 30, 5), TPoint(-3, 0, -4),
                                      TPoint(3, 2, 4));
    ASSERT_TRUE(volumes.addInstance(crate));
    EXPECT_EQ(eval("get_volume_radius('crate_zone', 0)"), "5");
    run("held = get_volume('crate_zone', 0)");
    EXPECT_EQ(eval("held:get_position():to_net_code()"), "TPoint(5,30,5)");
    // Taking the instance out of the manager doesn't free it, so the test deletes it afterwards.
    // The definition goes last, once no instance refers to it.
    volumes.removeInstances({crate});
    delete crate;
    volumes.removeCore("crate_zone");
    // The held Lua value outlives its object, so the call has to end in a script error and not
    // read freed memory.
    EXPECT_FALSE(CGame::instance()->getScripter()->execute("held:get_position()", "test"));
    EXPECT_TRUE(warnings.any("object no longer exists"));
    // Drops the last reference and collects it now, so the handle is finalized inside this test,
    // after its volume is gone.
    run("held = nil collectgarbage()");
}

TEST_F(LevelObjectBindings, WaypointsMadeReadAndDeletedAtRunTime)
{
    // The first add_waypoint creates the path and the second appends to it, so point 1 exists only
    // after the second. Unlike with volumes, index -1 is not read as 0: it warns and gives the
    // zero point. create_waypoint refuses a name in use and otherwise makes a waypoint without
    // points. In Lua 0/0 is not a number, and such a position is refused.
    expectCalls({
        {"exists_waypoint('village_road')", "true", ""},
        {"exists_waypoint('script_path')", "false", ""},
        {"(add_waypoint('script_path', TPoint(1, 40, 3), 0.5))", "", ""},
        {"exists_waypoint('script_path')", "true", ""},
        {"get_waypoint_position('script_path', 0):to_net_code()", "TPoint(1,40,3)", ""},
        {"get_waypoint_position('script_path', 1):to_net_code()", "TPoint(0,0,0)",
         "Waypoint 'script_path' doesn't define point index '1'"},
        {"(add_waypoint('script_path', TPoint(4, 41, 3), 0))", "", ""},
        {"get_waypoint_position('script_path', 1):to_net_code()", "TPoint(4,41,3)", ""},
        {"get_waypoint_position('script_path', -1):to_net_code()", "TPoint(0,0,0)",
         "Waypoint 'script_path' doesn't define point index '-1'"},
        {"(create_waypoint('script_path', true, true, false))", "", "Waypoint 'script_path' is already defined"},
        {"(create_waypoint('script_wall', true, true, false))", "", ""},
        {"get_waypoint_position('script_wall', 0):to_net_code()", "TPoint(0,0,0)",
         "Waypoint 'script_wall' has no points defined"},
        {"(add_waypoint('script_wall', TPoint(0/0, 0, 0), 0))", "",
         "add_waypoint: refusing a flag of 'script_wall' at TPoint(-nan,0,0), yaw 0"},
        {"(delete_waypoint('script_path'))", "", ""},
        {"exists_waypoint('script_path')", "false", ""},
        {"get_waypoint_position('script_path', 0):to_net_code()", "TPoint(0,0,0)",
         "Waypoint 'script_path' is not defined"},
    });
    // Read from the manager directly, because the category, the colour and the bot limit were not
    // among the arguments: they show what a waypoint made by a script starts with.
    const CWaypoint* wall = CGame::instance()->getWaypointManager()->findWaypoint("script_wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->category, "RunTime Waypoint");
    EXPECT_EQ(wall->color, 0xFFFFFFFFu);
    EXPECT_TRUE(wall->closed && wall->is_wall && !wall->damages && !wall->bot_limiter);
    // The rows above already deleted 'script_path', so only the wall is left to remove.
    run("delete_waypoint('script_wall')");
}

// A script that lays flags in a loop stops at the waypoint's bound.
TEST_F(LevelObjectBindings, AWaypointHoldsABoundedNumberOfFlags)
{
    const size_t bound = CWaypointManager::MAX_FLAGS_PER_WAYPOINT;
    // A Lua loop includes its upper end, so it makes bound + 1 calls: the first ones fill the
    // waypoint and the last is refused, which gives exactly one warning. The remainder keeps x
    // within 0 to 99.
    EXPECT_TRUE(CGame::instance()->getScripter()->execute(
        "for i = 0, " + std::to_string(bound) + " do add_waypoint('long_path', TPoint(i % 100, 40, 0), 0) end",
        "test"));
    EXPECT_EQ(CGame::instance()->getWaypointManager()->getFlagsOf("long_path").size(), bound);
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "add_waypoint: waypoint 'long_path' holds " + std::to_string(bound) +
                                     " flags already");
    run("delete_waypoint('long_path')");
}

TEST_F(LevelObjectBindings, MeshEvalGivesTheTerrainHeight)
{
    // The script asks at y 500 and this call at y 0, so equal answers show that the given height
    // doesn't matter. Requiring more than 1 keeps the comparison from passing with zero on both
    // sides.
    const float height = CEngine::instance()->getTerrainHeight(TPoint(-60, 0, 10));
    EXPECT_GT(height, 1.0f) << "the demo's village stands on a hill";
    EXPECT_FLOAT_EQ(std::stof(eval("mesh_eval(TPoint(-60, 500, 10))")), height);
    // Coordinates that are not a number or infinite give 0 and don't reach the result.
    EXPECT_EQ(eval("mesh_eval(TPoint(0/0, 0, 1/0))"), "0");
}

// The console completes the level functions, not the saved games' methods.
TEST_F(LevelObjectBindings, LevelFunctionsAreConsoleWordsSavedGameMethodsAreNot)
{
    CConsole& console = *CEngine::instance()->getConsole();
    // Cuts the last letter and asks for the first completion: "mesh_eva" has to come back as
    // "mesh_eval". A longer word that completes to something else first would count as no word.
    const auto isWord = [&console](const std::string& word) {
        return console.complete(word.substr(0, word.size() - 1), 0) == word;
    };
    for (const char* word : {"get_volume_radius", "exists_waypoint", "mesh_eval", "exit_level"})
        EXPECT_TRUE(isWord(word)) << word;
    for (const char* word : {"load_vars", "get_user_title", "get_snapshot", "is_in_battle"})
        EXPECT_FALSE(isWord(word)) << word;
}

// Leaving the level takes effect at the playing state's next update; on a
// screen it only reports the mistake. Last, since it ends the level.
TEST_F(LevelObjectBindings, ExitLevelLeavesAtTheNextUpdate)
{
    ASSERT_EQ(topName(), "playing");
    // The assignment after exit_level shows that the call only notes the wish: the script runs on
    // to its end, with the playing state still on top.
    run("exit_level() still_playing = true");
    EXPECT_EQ(eval("still_playing"), "true");
    EXPECT_EQ(topName(), "playing") << "not inside the script";
    harness->runFrames(1);
    EXPECT_EQ(topName(), "boot");
    run("exit_level()");

    CGameStateStack& stack = CGame::instance()->getStateStack();
    // Puts a state of kind 1 on top, for which exit_level warns. It is popped at the end, so the
    // stack is left as it was.
    stack.push(new CScreenLikeState());
    warnings.clear();
    EXPECT_EQ(eval("exit_level()"), "");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"on the ui while playing game?"});
    stack.pop();
}
