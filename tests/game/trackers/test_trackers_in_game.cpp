/*
 * Runs trackers inside the real game, started headless by the harness, instead of against a fake
 * world. The first group of tests builds cameras from trackers and units through Lua, then
 * compares the camera's position or the text it is saved as. The second group loads the demo level
 * and flies projectiles, thrown stones and waypoint walkers over its terrain and through the
 * game's own waypoint manager. Both fixtures start the harness before anything else, since the
 * engine and game singletons are used straight afterwards.
 */
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/support/Console.h"
#include "game/CameraTarget.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/WaypointManager.h"
#include "game/script/Scripter.h"
#include "game/trackers/GravityTracker.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/WaypointTracker.h"
#include "harness/AppHarness.h"

namespace {

// A unit as the armies will make it: a game unit that cameras can follow.
class CFollowedUnit : public CUnitInstance, public CCameraTarget {
public:
    void setDied(bool) override {}
    explicit CFollowedUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void installDirector(int) override {}
    // The unit is its own placement, so a camera following it reads the position set on the unit
    // by the fixture.
    const CSpatialElem& getPlacement() const override { return *this; }
    float getModelHeight() const override { return 2.0f; }
    const CModelInstance* getModelInstance() const override { return nullptr; }
    TCameraTargetParams getCameraParams() const override { return {}; }
    CCameraTarget* getVehicle() const override { return nullptr; }
    bool drivesVehicle() const override { return false; }
    int getDestinationYawType() const override { return 0; }
    const CCameraTarget* getEnemy() const override { return nullptr; }
    bool isAiming() const override { return false; }
};

// A unit that no camera can follow.
class CPlainUnit : public CUnitInstance {
public:
    void setDied(bool) override {}
    explicit CPlainUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void installDirector(int) override {}
};

// The real game, headless, with two units the scripts can name.
class TrackerCameraBindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        harness.runFrames(1);
        followed.set_position(TPoint(5, 0, 5));
        CArmyManager::current()->setUnit(4, &followed);
        CArmyManager::current()->setUnit(6, &plain);
    }
    // The manager is given plain pointers to members of this fixture. Members are destroyed in
    // reverse order, so both units go before the harness that runs the game; the slots are emptied
    // here so that the game does not shut down holding pointers to dead units.
    void TearDown() override
    {
        CArmyManager::current()->setUnit(4, nullptr);
        CArmyManager::current()->setUnit(6, nullptr);
    }

    CScripter& scripter() { return *CGame::instance()->getScripter(); }
    CCamera& camera() { return *CEngine::instance()->getRenderContext()->camera; }
    // The fatal check leaves only this helper, not the calling test, which goes on after a script
    // error. Keeping it in a void function also lets currentText(), which returns a value, use it.
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    // Goes through a Lua global: the script stores the controller's saved text there, and the
    // scripter then reads it back as a string.
    std::string currentText()
    {
        run("camera_text = get_current_camera_controller():to_lua_code()");
        return scripter().getVariableAsText("camera_text");
    }

    CAppHarness harness;
    CFollowedUnit followed{4};
    CPlainUnit plain{6};
};

TEST_F(TrackerCameraBindings, ATrackedCameraMadeFromScriptTrackersMovesTheViewAndIsSavedAsTheCallThatRebuildsIt)
{
    struct TCase {
        const char* call;
        const char* saved;
    };
    // The two calls describe the same camera. A plain number as offset means that much height, so
    // 1 becomes TPoint(0,1,0) and 0.5 becomes TPoint(0,0.5,0); the saved text uses the point form
    // in both cases.
    const TCase cases[] = {
        {"new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(1,2,3) ), 1, "
         "new_fixed_loc_tracker( TPoint(1,2,13) ), 0.5, 2 )",
         "new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(1,2,3) ), TPoint(0,1,0), "
         "new_fixed_loc_tracker( TPoint(1,2,13) ), TPoint(0,0.5,0), 2 )"},
        {"new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(1,2,3) ), TPoint(0,1,0), "
         "new_fixed_loc_tracker( TPoint(1,2,13) ), TPoint(0,0.5,0), 2 )",
         "new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(1,2,3) ), TPoint(0,1,0), "
         "new_fixed_loc_tracker( TPoint(1,2,13) ), TPoint(0,0.5,0), 2 )"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("push_camera_controller( ") + c.call + ", 0 )");
        // One update is enough to place the view: the eye at 2 + 1 = 3 and the target at 2 + 0.5 =
        // 2.5 in height, with z straight from the two trackers.
        camera().update(0.1f);
        EXPECT_FLOAT_EQ(camera().getPosition().y, 3.0f);
        EXPECT_FLOAT_EQ(camera().getPosition().z, 3.0f);
        EXPECT_FLOAT_EQ(camera().getTarget().y, 2.5f);
        EXPECT_FLOAT_EQ(camera().getTarget().z, 13.0f);
        EXPECT_EQ(currentText(), c.saved);
        // Running the saved text and saving again must give the same text, otherwise a camera
        // would drift from one saved game to the next.
        run(std::string("set_camera_controller( ") + c.saved + ", 0 )");
        EXPECT_EQ(currentText(), c.saved);
    }
}

TEST_F(TrackerCameraBindings, UnitCamerasTakeAUnitTheCameraCanFollowAndRefuseAnyOther)
{
    CWarningRecorder warnings;
    run("follow = new_camera_follow_actor( get_unit_by_id( 4 ) )");
    run("push_camera_controller( follow, 0 )");
    EXPECT_EQ(currentText(), "new_camera_follow_actor( get_unit_by_id( 4 ) )");
    run("align = new_camera_align_points( get_unit_by_id( 4 ), TPoint(1,2,3), 90 )");
    run("set_camera_controller( align, 0 )");
    EXPECT_EQ(currentText(), "new_camera_align_points( get_unit_by_id( 4 ), TPoint(1,2,3), 90 )");
    // Has to come before the refused calls below, which add warnings to the same recorder.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();

    // Unit 6 exists but is no camera target, and the other call passes no unit at all. Both
    // factories answer nil with a warning under their own name, so a script can test the result.
    run("assert( new_camera_follow_actor( get_unit_by_id( 6 ) ) == nil )");
    run("assert( new_camera_align_points( nil, TPoint(1,2,3), 90 ) == nil )");
    EXPECT_TRUE(warnings.any("new_camera_follow_actor: the argument is no unit a camera can follow"));
    EXPECT_TRUE(warnings.any("new_camera_align_points: the argument is no unit a camera can follow"));
}

TEST_F(TrackerCameraBindings, OneTrackerCannotCarryBothTheEyeAndTheTarget)
{
    CWarningRecorder warnings;
    // The eye gets the tracker and the target is left with none, which is why the saved text has
    // nil in the target's place. The camera itself is still made and becomes the current one.
    run("shared = new_fixed_loc_tracker( TPoint(1,2,3) )\n"
        "push_camera_controller( new_camera_controller_tracked( shared, 0, shared, 0, 0 ), 0 )");
    EXPECT_TRUE(warnings.any("the same tracker cannot carry both the eye and the target"));
    EXPECT_EQ(currentText(), "new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(1,2,3) ), TPoint(0,0,0), "
                             "nil, TPoint(0,0,0), 0 )");
}

} // namespace

namespace {

// Trackers in the real game with the demo level's terrain, reading the
// game's own world.
class TrackerInGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        CEngine::instance()->loadLevelEnvironment("data/Levels/demo/");
        // Fetched after the level is loaded, and checked at once because the tests read through
        // this pointer without a check of their own.
        terrain = CEngine::instance()->getTerrain();
        ASSERT_TRUE(terrain && terrain->isValid());
    }

    CAppHarness harness;
    const CTerrain* terrain = nullptr;
};

TEST_F(TrackerInGame, AnArrowComesDownOnTheTerrainAndOneOffItsEdgeEndsAtOnce)
{
    const TPoint centre = (terrain->getMin() + terrain->getMax()) * 0.5f;
    const float ground = CEngine::instance()->getTerrainHeight(centre);
    // The straight line runs from 30 above the centre's ground to 30 below it over 20 units, so it
    // passes that height half way. At 20 units a second the whole flight would take 1 s, or 20
    // steps of 0.05, and the arrow must meet the terrain before that.
    const TPoint from(centre.x - 10, ground + 30, centre.z), to(centre.x + 10, ground - 30, centre.z);
    CProjectileTracker arrow(from, to, 1.0f, 20.0f);
    CSpatialElem mesh;
    mesh.set_position(from);
    int steps = 0;
    while (steps < 100 && !arrow.track(mesh, 0.05f))
        ++steps;
    EXPECT_LT(steps, 20);
    EXPECT_EQ(arrow.getResult(), -3);
    // Compared with the ground under the arrow's final position, not under the centre, since the
    // terrain need not be flat.
    EXPECT_NEAR(mesh.get_position().y, CEngine::instance()->getTerrainHeight(mesh.get_position()), 1e-3f);

    // Five units beyond the far corner in x and z. The flight ends on its first step with the same
    // result, -3, as a landing, so a caller cannot tell the two apart by the result.
    const TPoint outside = terrain->getMax() + TPoint(5, 0, 5);
    CProjectileTracker stray(outside, outside + TPoint(20, 0, 0), 1.0f, 20.0f);
    EXPECT_TRUE(stray.track(mesh, 0.05f));
    EXPECT_EQ(stray.getResult(), -3);
}

TEST_F(TrackerInGame, AThrownStoneComesToRestOnTheTerrain)
{
    const TPoint centre = (terrain->getMin() + terrain->getMax()) * 0.5f;
    // Thrown from 2 units above the ground, with sideways speed in both x and z, so it comes to
    // rest away from the centre and its height is checked where it lies.
    CGravityTracker stone(TPoint(1, 4, 0.5f), TPoint(centre.x, CEngine::instance()->getTerrainHeight(centre) + 2, centre.z));
    CSpatialElem element;
    int steps = 0;
    // 2000 steps of 0.02 are 40 s; reaching that limit means the stone never came to rest, and the
    // check below fails.
    while (steps < 2000 && !stone.track(element, 0.02f))
        ++steps;
    EXPECT_LT(steps, 2000);
    EXPECT_NEAR(element.get_position().y, CEngine::instance()->getTerrainHeight(element.get_position()), 1e-3f);
}

TEST_F(TrackerInGame, TheFactoriesAreConsoleWordsButNotTheOnFinishMethod)
{
    const auto isWord = [](const std::string& word) {
        // A word counts as known if the console completes it from all but its last letter:
        // "new_waypoint_tracker_x" must give "new_waypoint_tracker_xz".
        return CEngine::instance()->getConsole()->complete(word.substr(0, word.size() - 1), 0) == word;
    };
    for (const char* word : {"new_fixed_loc_tracker", "new_gravity_pos_tracker", "new_waypoint_tracker_xz",
                             "new_unit_edge_tracker", "new_camera_controller_tracked", "new_camera_align_points"})
        EXPECT_TRUE(isWord(word)) << word;
    // This one is called on a tracker and is no global function, so completing its beginning must
    // not produce it.
    EXPECT_FALSE(isWord("set_on_finish_script"));
}

TEST_F(TrackerInGame, WaypointTrackersFindTheGamesWaypoints)
{
    // The path and its flags are made before the tracker, which looks its path up by name and
    // needs it to be there.
    CWaypointManager& waypoints = *CGame::instance()->getWaypointManager();
    waypoints.createWaypoint("vereda", "", 0xFFFFFFFFu, false, false, false, false);
    for (const TPoint& flag : {TPoint(0, 0, 0), TPoint(0, 0, 10)})
        waypoints.createFlag(flag, "vereda");
    CWaypointTracker tracker("vereda", 5.0f, false);
    CSpatialElem walker;
    EXPECT_FALSE(tracker.track(walker, 0.5f));
    EXPECT_FALSE(tracker.track(walker, 0.5f));
    // The path is 10 units long and is given 5 s, so 2 units a second. The first step stands on
    // the start and the second moves on by 2 * 0.5 = 1.
    EXPECT_NEAR(walker.get_position().z, 1.0f, 1e-4f);
}

} // namespace
