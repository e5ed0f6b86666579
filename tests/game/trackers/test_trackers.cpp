/*
 * Steps trackers by hand against the fake world of the fixture and checks where they leave an
 * element. A test builds a tracker, either directly or through a Lua factory, and calls track()
 * with a fixed time step. It then reads the element's position or yaw, the returned flag (true
 * once the tracker has ended) and, in some tests, the Lua text the tracker is saved as. Ground
 * height, wall, named points and paths are set on the fixture's world, so expected numbers can be
 * worked out by hand. Reported problems are read back from the fixture's warning recorder.
 */
#include <cmath>

#include "engine/StaticMeshes/MeshInstance.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/timed/TimedAttachedProjectile.h"
#include "game/trackers/FixedLocTracker.h"
#include "game/trackers/GravityTracker.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/SpatialElemTracker.h"
#include "game/trackers/UnitTracker.h"
#include "game/trackers/WaypointTracker.h"
#include "game/trackers/test_tracker_support.h"

namespace {

// Ends after a given number of steps, moving the element one unit in x a step.
class CCountdownTracker : public CTracker {
public:
    explicit CCountdownTracker(int steps) : steps(steps) {}

protected:
    bool updateElement(CSpatialElem& element, float) override
    {
        element.set_position(element.get_position() + TPoint(1, 0, 0));
        // Started with 2, the calls answer false, true, true and so on: the counter goes on below
        // zero, so a finished tracker stays finished however often it is stepped.
        return --steps <= 0;
    }

private:
    int steps;
};

using TrackerBaseTest = TrackerFixture;

// The queue is run after each step, so a script queued a second time would raise the Lua counter
// to 2. The counter has to exist before the first run, because Lua cannot add 1 to nil.
TEST_F(TrackerBaseTest, TheOnFinishScriptIsQueuedOnceAtTheFirstFinishedStepAndAnEmptyOneNever)
{
    run("finished = 0");
    CCountdownTracker tracker(2);
    tracker.set_on_finish_script("finished = finished + 1;");
    CSpatialElem element;
    EXPECT_FALSE(tracker.track(element, 0.1f));
    game->getScripter()->runQueuedScripts();
    run("assert( finished == 0 )");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tracker.track(element, 0.1f));
        game->getScripter()->runQueuedScripts();
    }
    run("assert( finished == 1 )");

    // No script is set here, and the queue is inspected without running it, so even an empty entry
    // would be noticed.
    CCountdownTracker silent(1);
    EXPECT_TRUE(silent.track(element, 0.1f));
    EXPECT_TRUE(game->getScripter()->getQueue().empty());
}

// The unit itself stays alive as a member of the fixture; the trackers learn of its end only
// through the registry's notification. A tracker that still followed it would pull the element
// back to x = 10 or thereabouts, away from the -1 set after the notification. Stepping twice shows
// that the ended state lasts.
TEST_F(TrackerBaseTest, AFollowedUnitThatGoesAwayEndsTheTrackerWithoutTouchingTheElementAgain)
{
    CUnitTracker onUnit(&unit);
    CUnitBoneTracker onBone(&unit, 1, 0.5f);
    CSpatialElemTracker onElement(&unit);
    CTracker* trackers[] = {&onUnit, &onBone, &onElement};
    CSpatialElem element;
    for (CTracker* tracker : trackers)
        EXPECT_FALSE(tracker->track(element, 0.1f));
    game->getObjectWatchRegistry()->notifyDestroyed(&unit);
    element.set_position(TPoint(-1, -2, -3));
    for (CTracker* tracker : trackers) {
        EXPECT_TRUE(tracker->track(element, 0.1f));
        EXPECT_TRUE(tracker->track(element, 0.1f));
    }
    EXPECT_FLOAT_EQ(element.get_position().x, -1.0f);
}

// A level reset destroys its units without a death to watch: a tracker a
// script kept reads its unit through a live reference, and ends.
TEST_F(TrackerBaseTest, AUnitTrackerAScriptKeepsPastItsUnitEndsWithoutReadingIt)
{
    const struct {
        const char* factory;
        // Text that follows the unit in the factory call, with its own leading comma, so that an
        // empty string still gives a valid call.
        const char* arguments;
    } cases[] = {
        {"new_unit_tracker", ""},
        {"new_unit_bone_tracker", ", 1, 0.5"},
        {"new_unit_edge_tracker", ", 0, 0.5, true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factory);
        auto kept = std::make_unique<CTrackedUnit>(4);
        kept->set_position(TPoint(1, 2, 3));
        CArmyManager::current()->setUnit(4, kept.get());
        run(std::string("kept = ") + c.factory + "( get_unit_by_id( 4 )" + c.arguments + " )");
        // The army manager holds a plain pointer, so the slot is emptied before the unit is freed.
        // No destruction notice is sent by the test: the tracker has to find out by itself on its
        // next step.
        CArmyManager::current()->setUnit(4, nullptr);
        kept.reset();
        // Ownership passes from Lua to the test here, after the unit has gone, so both the step
        // and the saving below work on a tracker whose unit no longer exists.
        std::unique_ptr<CTracker> tracker = make("kept");
        run("kept = nil");
        CSpatialElem element;
        element.set_position(TPoint(-1, -2, -3));
        EXPECT_TRUE(tracker->track(element, 0.1f));
        EXPECT_FLOAT_EQ(element.get_position().x, -1.0f);
        const std::string saved = tracker->getLuaCode();
        // The saved text must not name the lost unit, since loading it could then pick up
        // whichever unit has number 4 by that time. Both spacings of the call are searched for.
        EXPECT_EQ(saved.find("get_unit_by_id( 4 )"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("get_unit_by_id(4)"), std::string::npos) << saved;
    }
}

// Cal3D reads its bone table without a check: numbers from scripts and saved
// games are checked against the skeleton's four bones first.
TEST_F(TrackerBaseTest, BoneNumbersBeyondTheSkeletonAreReportedAndReadAsNoBone)
{
    // With four bones, 3 is the last valid number and 4 the first one beyond. -1 is the accepted
    // way to say "no bone" and raises no warning, while -2 is reported like numbers that are too
    // large.
    const struct {
        int bone;
        bool known;
    } cases[] = {{3, true}, {-1, true}, {4, false}, {21, false}, {-2, false}, {1 << 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bone);
        warnings.clear();
        std::unique_ptr<CTracker> tracker =
            make("new_unit_bone_tracker( get_unit_by_id( 3 ), " + std::to_string(c.bone) + ", 1 )");
        CSpatialElem element;
        element.set_position(TPoint(7, 7, 7));
        EXPECT_FALSE(tracker->track(element, 0.1f));
        // A refused number is saved as -1, so the bad value does not travel on into the next saved
        // game.
        const std::string bone = c.known ? std::to_string(c.bone) : "-1";
        EXPECT_NE(tracker->getLuaCode().find(", " + bone + ", "), std::string::npos) << tracker->getLuaCode();
        // Built after the tracker, which fixes the order of the two warnings checked below: the
        // tracker's first, the projectile's second.
        const CTimedAttachedProjectile stuck(nullptr, &unit, c.bone);
        if (c.known) {
            EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
            continue;
        }
        EXPECT_EQ(element.get_position().x, 7.0f) << "no bone: the element stays";
        // The reference for the comparison: a projectile given -1 on purpose. It adds no warning,
        // so the count stays at two.
        const CTimedAttachedProjectile onUnit(nullptr, &unit, -1);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(stuck.get_matrix().m[row][column], onUnit.get_matrix().m[row][column])
                    << "no bone: stuck to the unit itself";
        const std::string report = "has no bone " + std::to_string(c.bone) + " (its skeleton has 4)";
        // A fatal check, because the lines below index both entries.
        ASSERT_EQ(warnings.all().size(), 2u);
        EXPECT_NE(warnings.all()[0].find("CUnitBoneTracker: model 'tracked' " + report), std::string::npos)
            << warnings.all()[0];
        EXPECT_NE(warnings.all()[1].find("CTimedAttachedProjectile: model 'tracked' " + report), std::string::npos)
            << warnings.all()[1];
    }
}

TEST_F(TrackerBaseTest, AThrowRisesFallsAndBouncesWithSixtyPercentOfItsSpeedUntilItRests)
{
    world.groundHeight = 0.5f;
    CGravityTracker tracker(TPoint(1, 5, 0), TPoint(0, 0.5f, 0));
    CSpatialElem element;
    const float dt = 0.02f;
    float highest = 0.0f;
    int contacts = 0;
    bool finished = false;
    // The limit of 2000 steps, 40 s of flight, turns a throw that never rests into a failure
    // instead of an endless loop.
    for (int step = 0; step < 2000 && !finished; ++step) {
        // The speed just before a possible bounce, rebuilt from outside: the last known velocity
        // plus this step's gravity. The first step gives 5 - 0.196 = 4.804 upward, so starting at
        // ground level does not count as a contact.
        const TPoint before = tracker.getVelocity() + TPoint(0, -9.8f * dt, 0);
        finished = tracker.track(element, dt);
        highest = std::max(highest, element.get_position().y);
        EXPECT_GE(element.get_position().y, 0.5f - 1e-4f);
        // A contact shows as a vertical speed that would have been downward and comes out upward.
        if (tracker.getVelocity().y > 0.0f && before.y < 0.0f) {
            ++contacts;
            EXPECT_NEAR(tracker.getVelocity().x, before.x * 0.6f, 1e-4f);
            EXPECT_NEAR(tracker.getVelocity().y, -before.y * 0.6f, 1e-4f);
            EXPECT_FLOAT_EQ(element.get_position().y, 0.5f);
        }
    }
    EXPECT_TRUE(finished);
    // 5 / 9.8 * 5 / 2 above the start, less what the steps cut off.
    EXPECT_NEAR(highest, 0.5f + 25.0f / 19.6f, 0.06f);
    // The horizontal speed goes 1, 0.6, 0.36, 0.216, 0.13, 0.078: rest at the
    // fifth contact.
    EXPECT_EQ(contacts, 5);
    // The squared horizontal speed is under 0.01, that is, a speed below 0.1. After the fourth
    // contact it is still 0.13, which is why a fifth is needed.
    EXPECT_LT(tracker.getVelocity().x * tracker.getVelocity().x, 0.01f);
}

TEST_F(TrackerBaseTest, WaypointTrackersFollowOpenAndClosedPathsLoopingOrAgainstTheClock)
{
    // Both paths share the same points, 4 + 4 = 8 units long. The closing stretch of the second
    // one, about 5.66 units, does not count towards the speed, which is 8 / 4 = 2 in either case.
    addPath(world.waypoints, "open", {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}}, false);
    addPath(world.waypoints, "closed", {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}}, true);
    struct TCase {
        const char* path;
        bool loop;
        // Where the element stands after 4 s at 2 units a second (8 along a
        // path of 8), then after 2 s more (on the closed path, 4 units along
        // the way back to the first point).
        TPoint after4;
        // From (4, 0, 4), 4 units along the diagonal take 4 / 1.414 = 2.83 off both x and z, which
        // leaves 1.17.
        TPoint after6;
        bool finishes;
    };
    const TCase cases[] = {
        {"open", true, {4, 0, 4}, {4, 0, 4}, false},
        {"closed", true, {4, 0, 4}, {1.17f, 0, 1.17f}, false},
        {"open", false, {4, 0, 4}, {4, 0, 4}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.loop ? " looping" : " timed"));
        CWaypointTracker tracker(c.path, 4.0f, c.loop);
        CSpatialElem element;
        // Far from the path, so the element can only get near the expected points if the tracker
        // places it on the path itself.
        element.set_position(TPoint(50, 0, 50));
        bool finished = false;
        int finishedAt = -1;
        for (int step = 1; step <= 60; ++step) {
            finished = tracker.track(element, 0.1f);
            if (finished && finishedAt < 0)
                finishedAt = step;
            // The first step puts the element on the starting point without moving it on, so 41
            // steps make 4 s of travel. The last of the 60 steps likewise stands for 5.9 s, and
            // the tolerance of 0.25 covers the missing 0.1 s.
            if (step == 41) {
                EXPECT_NEAR(element.get_position().x, c.after4.x, 0.25f);
                EXPECT_NEAR(element.get_position().z, c.after4.z, 0.25f);
            }
        }
        EXPECT_NEAR(element.get_position().x, c.after6.x, 0.25f);
        EXPECT_NEAR(element.get_position().z, c.after6.z, 0.25f);
        EXPECT_EQ(finished, c.finishes);
        // The timed one ends at the step its 4 s run out (float steps may
        // leave a hair of time for one more).
        if (c.finishes) {
            EXPECT_NEAR(finishedAt, 40, 1);
        }
    }
}

TEST_F(TrackerBaseTest, AWaypointTrackerStartsOnThePathOrFromWhereTheElementStandsAndTurnsAtOneRadianASecond)
{
    // The path is 20 units long and is given 10 s, hence 2 units a second.
    addPath(world.waypoints, "line", {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, false);
    CSpatialElem fromStart, fromHere;
    fromStart.set_position(TPoint(5, 0, 5));
    fromHere.set_position(TPoint(5, 0, 5));
    CWaypointTracker first("line", 10.0f, true);
    // Points count from zero, so 2 is (10, 0, 10). From (5, 0, 5) the full turn would be 0.785
    // rad; the limit of one radian a second allows 0.1 of it in this step.
    CWaypointTracker later("line", 10.0f, true, 2);
    first.track(fromStart, 0.1f);
    later.track(fromHere, 0.1f);
    EXPECT_FLOAT_EQ(fromStart.get_position().x, 0.0f);
    EXPECT_FLOAT_EQ(fromStart.get_position().z, 0.0f);
    // Toward point 2 at 2 units a second, turning 0.1 rad toward +x.
    EXPECT_NEAR(fromHere.get_position().x, 5.0f + 0.2f * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(fromHere.get_position().z, 5.0f + 0.2f * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(fromHere.get_yaw(), 0.1f, 1e-5f);
}

TEST_F(TrackerBaseTest, TheFlatWaypointTrackerHoldsItsHeightOnASlopingPath)
{
    // The speed comes from the sloping length, the square root of 200, although the climb is
    // dropped from the position. Five steps give four moves, as the first one only stands on the
    // start.
    addPath(world.waypoints, "ramp", {{0, 0, 0}, {0, 10, 10}}, false);
    CWaypointTrackerXZ tracker("ramp", 1.0f, 3.0f, false);
    CSpatialElem element;
    for (int i = 0; i < 5; ++i) {
        tracker.track(element, 0.1f);
        EXPECT_FLOAT_EQ(element.get_position().y, 3.0f);
    }
    // The whole length (14.1) in 1 s, all of it along z.
    EXPECT_NEAR(element.get_position().z, 4 * 1.41421f, 1e-3f);
}

TEST_F(TrackerBaseTest, AnUnknownWaypointIsReportedAndTheTrackerEndsAtOnceLeavingTheElement)
{
    // The warning comes from the constructor, before any step. The name is kept all the same, so
    // the tracker is saved with the path it was asked for.
    CWaypointTracker tracker("nowhere", 3.0f, true);
    EXPECT_TRUE(warnings.any("Trayectory nowhere is not defined"));
    CSpatialElem element;
    element.set_position(TPoint(1, 2, 3));
    EXPECT_TRUE(tracker.track(element, 0.1f));
    EXPECT_FLOAT_EQ(element.get_position().x, 1.0f);
    EXPECT_EQ(tracker.getLuaCode(), "new_waypoint_tracker(\"nowhere\", 3, true, 0 )");
}

TEST_F(TrackerBaseTest, AProjectileFliesItsArcAndOnPastTheEndUntilSomethingStopsIt)
{
    struct TCase {
        const char* what;
        TPoint start, end;
        float elapsed;
        float wallX;
        int result;
        // Steps of 0.1 s until it stops; 1 means at once.
        int steps;
    };
    // The wall at 5.05 lies between the fifth step (x = 5) and the sixth (x = 6), so the sixth
    // answers the wall's id, 7. The shot off the terrain starts at 90 and reaches the edge at 100
    // after ten steps. The vertical shot covers no ground horizontally and ends on its first step,
    // without the nine units of fall being flown.
    const TCase cases[] = {
        // 20 units at 10 a second: lands at the end (height 0 at t = 1).
        {"to the ground", {0, 0, 0}, {20, 0, 0}, 0.0f, 1e9f, -3, 20},
        // Ends above the ground: flies on past the end (t = 1.05) down to it.
        {"past the end", {0, 2, 0}, {20, 0.5f, 0}, 0.0f, 1e9f, -3, 22},
        {"into a wall", {0, 1, 0}, {20, 1, 0}, 0.0f, 5.05f, 7, 6},
        {"given a head start", {0, 0, 0}, {20, 0, 0}, 1.0f, 1e9f, -3, 10},
        {"off the terrain", {90, 1, 0}, {110, 1, 0}, 0.0f, 1e9f, -3, 10},
        {"straight down", {3, 9, 3}, {3, 0, 3}, 0.0f, 1e9f, -3, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        world.wallX = c.wallX;
        CProjectileTracker tracker(c.start, c.end, 2.0f, 10.0f, c.elapsed);
        CSpatialElem arrow;
        // The fake world looks for the wall between the previous position and the current one, so
        // both are brought to the start before the flight.
        arrow.set_position(c.start);
        arrow.set_position(c.start);
        int steps = 0;
        while (steps < 100 && !tracker.track(arrow, 0.1f))
            ++steps;
        EXPECT_EQ(steps + 1, c.steps);
        EXPECT_EQ(tracker.getResult(), c.result);
    }
}

TEST_F(TrackerBaseTest, AProjectileRisesItsArcAboveTheLineHalfWayAndPointsAlongItsFlight)
{
    // Speed is measured along the ground: the slanted line is about 20.1 units long, yet 1 s at 10
    // a second gives exactly z = 10, half of the horizontal 20. There the line is at height 2 and
    // the arc adds its full 4.
    CProjectileTracker tracker(TPoint(0, 1, 0), TPoint(0, 3, 20), 4.0f, 10.0f);
    CSpatialElem arrow;
    arrow.set_position(TPoint(0, 1, 0));
    arrow.set_position(TPoint(0, 1, 0));
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(tracker.track(arrow, 0.1f));
    EXPECT_NEAR(arrow.get_position().z, 10.0f, 1e-4f);
    EXPECT_NEAR(arrow.get_position().y, 2.0f + 4.0f, 1e-4f);
    // Heading +z; the base element keeps the yaw of (pitch, yaw, roll).
    EXPECT_NEAR(arrow.get_yaw(), 0.0f, 1e-5f);
}

TEST_F(TrackerBaseTest, BoneTrackersClampTheirOffsetAndStandStillOnAnUnknownBone)
{
    struct TCase {
        float offset;
        const char* text;
    };
    // Offsets are held within 0 to 1 when the tracker is built, as the saved text shows.
    const TCase cases[] = {{1.5f, "1"}, {-0.2f, "0"}, {0.4f, "0.4"}};
    for (const TCase& c : cases)
        EXPECT_EQ(CUnitBoneTracker(&unit, 2, c.offset).getLuaCode(),
                  std::string("new_unit_bone_tracker( get_unit_by_id( 3 ), 2, ") + c.text + " )");

    // Unit at (10, 0, 5) facing +x: the bone's x axis points along the
    // world's -z, so offset 1 on bone 2 lies 3 units that way.
    CUnitBoneTracker onBone(&unit, "hand", 1.0f);
    CSpatialElem element;
    EXPECT_FALSE(onBone.track(element, 0.1f));
    EXPECT_NEAR(element.get_position().x, 10.0f, 1e-4f);
    EXPECT_NEAR(element.get_position().z, 2.0f, 1e-4f);

    // A missing bone does not end the tracker, unlike a missing unit: it goes on answering false
    // and leaves the element alone.
    CUnitBoneTracker nowhere(&unit, "tail", 1.0f);
    element.set_position(TPoint(7, 7, 7));
    EXPECT_FALSE(nowhere.track(element, 0.1f));
    EXPECT_FLOAT_EQ(element.get_position().x, 7.0f);
}

TEST_F(TrackerBaseTest, AnEdgeTrackerRidesTheBladeAndWaitsWhileTheHandIsEmpty)
{
    CMeshInstance sword;
    CUnitEdgeTracker tracker(&unit, 0, 0.25f, true);
    CSpatialElem element;
    element.set_position(TPoint(1, 1, 1));
    struct TCase {
        const char* hand;
        const CMeshInstance* mesh;
        std::vector<TPoint> trail;
    };
    const TCase empty[] = {
        {"no mesh", nullptr, {{0, 2, 0}, {0, 0, 0}}},
        {"one trail point", &sword, {{0, 2, 0}}},
    };
    for (const TCase& c : empty) {
        SCOPED_TRACE(c.hand);
        // The tracker was built before the hand was filled. The unit hands out a pointer to this
        // slot, so a change made here is seen at the next step.
        unit.rightHand.mesh = c.mesh;
        unit.rightHand.trailPoints = c.trail;
        EXPECT_FALSE(tracker.track(element, 0.1f));
        EXPECT_FLOAT_EQ(element.get_position().x, 1.0f);
    }
    // The blade from the hilt (trail point 1) up to the tip (point 0): a
    // quarter of the way up, on bone 1 of a unit at (10, 0, 5).
    unit.rightHand.mesh = &sword;
    // Bone 1 lies one unit out along the model's x, which the unit's quarter turn maps to -z: z =
    // 5 - 1 = 4. The height is 0.25 * 2 = 0.5.
    unit.rightHand.boneId = 1;
    unit.rightHand.trailPoints = {TPoint(0, 2, 0), TPoint(0, 0, 0)};
    EXPECT_FALSE(tracker.track(element, 0.1f));
    EXPECT_NEAR(element.get_position().x, 10.0f, 1e-4f);
    EXPECT_NEAR(element.get_position().y, 0.5f, 1e-4f);
    EXPECT_NEAR(element.get_position().z, 4.0f, 1e-4f);
}

// The saved form carries nothing of the leader: it stands at (4, 5, 6), but the text names the
// origin. The deprecated factory still has to return a tracker along with its warning; that
// tracker is not stepped here.
TEST_F(TrackerBaseTest, ASpatialElementTrackerFollowsItsElementAndIsSavedAsAFixedTrackerAtTheOrigin)
{
    CSpatialElem leader;
    leader.set_position(TPoint(4, 5, 6));
    leader.set_yaw(0.7f);
    CSpatialElemTracker tracker(&leader);
    CSpatialElem element;
    EXPECT_FALSE(tracker.track(element, 0.1f));
    EXPECT_FLOAT_EQ(element.get_position().z, 6.0f);
    EXPECT_FLOAT_EQ(element.get_yaw(), 0.7f);
    EXPECT_EQ(tracker.getLuaCode(), "new_fixed_loc_tracker( TPoint(0,0,0) )");

    std::unique_ptr<CTracker> made = make("new_spatial_elem_tracker( CSpatialElem() )");
    EXPECT_TRUE(made);
    EXPECT_TRUE(warnings.any("Function new_spatial_elem_tracker deprecated!!"));
}

TEST_F(TrackerBaseTest, AMeshPointTrackerFindsItsPointOnceTheMeshIsThereAndKeepsIt)
{
    std::unique_ptr<CTracker> tracker = make("new_mesh_named_point_tracker( 'puerta', 'gozne', false )");
    CSpatialElem element;
    EXPECT_FALSE(tracker->track(element, 0.1f));
    EXPECT_FLOAT_EQ(element.get_position().x, 0.0f);
    // The fake world looks points up under "mesh/point". Until the entry exists the tracker waits
    // without ending; once found, the position is kept, so moving the entry to (9, 9, 9) has no
    // effect.
    world.namedPoints["puerta/gozne"] = {TPoint(2, 3, 4), TPoint(1, 0, 0)};
    EXPECT_FALSE(tracker->track(element, 0.1f));
    EXPECT_FLOAT_EQ(element.get_position().x, 2.0f);
    world.namedPoints["puerta/gozne"] = {TPoint(9, 9, 9), TPoint(1, 0, 0)};
    tracker->track(element, 0.1f);
    EXPECT_FLOAT_EQ(element.get_position().x, 2.0f);
}

} // namespace
