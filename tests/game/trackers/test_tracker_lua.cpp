/*
 * Checks that a tracker can be written out as Lua text and rebuilt from it without changing its
 * behaviour. Each test makes a tracker, usually steps it for a while, takes getLuaCode() and feeds
 * that text back through make(). The original and the rebuilt tracker then drive separate
 * elements, and their positions, yaw or finishing frame are compared. Stepping changes a tracker's
 * state, so the text has to be taken at the moment the comparison starts from.
 */
#include <cmath>
#include <functional>

#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/cameras/Camera.h"
#include "game/trackers/MeshNamedPointTracker.h"
#include "game/trackers/test_tracker_support.h"

namespace {

// Runs a tracker and the one its saved text builds side by side, each on its
// own copy of the element, and checks that they keep placing it alike.
void expectSameCourse(CTracker& original, CTracker& restored, const CSpatialElem& start, int frames, float dt)
{
    // Separate copies matter because a tracker may move an element on from where it already is;
    // with a shared one, every frame would apply both steps.
    CSpatialElem a = start, b = start;
    for (int i = 0; i < frames; ++i) {
        const bool doneA = original.track(a, dt);
        const bool doneB = restored.track(b, dt);
        // A failed ASSERT leaves only this helper, so the calling test carries on.
        ASSERT_EQ(doneA, doneB) << "frame " << i;
        // The saved numbers are rounded decimals such as 2.06, so a restored tracker can differ
        // from the original in the last float digits.
        EXPECT_NEAR(a.get_position().x, b.get_position().x, 1e-3f) << "frame " << i;
        EXPECT_NEAR(a.get_position().y, b.get_position().y, 1e-3f) << "frame " << i;
        EXPECT_NEAR(a.get_position().z, b.get_position().z, 1e-3f) << "frame " << i;
        EXPECT_NEAR(a.get_yaw(), b.get_yaw(), 1e-3f) << "frame " << i;
    }
}

class TrackerSavedTextTest : public TrackerFixture {
protected:
    void SetUp() override
    {
        TrackerFixture::SetUp();
        addPath(world.waypoints, "ronda", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, true);
        addPath(world.waypoints, "senda", {{0, 0, 0}, {0, 4, 20}}, false);
        world.namedPoints["torre/bandera"] = {TPoint(3, 12, -4), TPoint(0, 0, 1)};
        camera.lookAt(TPoint(0, 2, -10), TPoint(0, 2, 0));
        world.camera = &camera;
        unit.rightHand.boneId = 1;
        unit.rightHand.mesh = &sword;
        unit.rightHand.trailPoints = {TPoint(0, 1, 0), TPoint(0, 0, 0)};
    }

    // The world and the unit's right hand hold raw pointers to these two, so they are fixture
    // members that outlive SetUp().
    CCamera camera;
    CMeshInstance sword;
};

TEST_F(TrackerSavedTextTest, EveryKindRunsAFewFramesAndItsSavedTextBuildsAnEqualTracker)
{
    struct TCase {
        const char* factory;
        // What the tracker writes after `frames` steps of 0.1 s.
        const char* saved;
        // Zero saves the tracker before its first step.
        int frames;
    };
    // Saved text holds current state, so it can differ from the factory call. Gravity takes 0.98
    // off the vertical speed per step: 5 becomes 2.06 after three, -1 becomes -2.96 after two. An
    // unstarted throw still writes its start point, followed by its velocity; once stepped it
    // writes velocity alone. The bone name 'hand' comes back as number 2. Looping paths keep their
    // full time, while projectiles add elapsed time as a last argument, so 1.5 becomes 1.8.
    const TCase cases[] = {
        {"new_fixed_loc_tracker( TPoint(1,2,3) )", "new_fixed_loc_tracker( TPoint(1,2,3) )", 3},
        {"new_gravity_tracker( TPoint(1,5,0) )", "new_gravity_tracker( TPoint(1,2.06,0) )", 3},
        {"new_gravity_pos_tracker( TPoint(1,5,0), TPoint(4,1,2) )",
         "new_gravity_tracker( TPoint(4,1,2), TPoint(1,5,0) )", 0},
        {"new_gravity_pos_tracker( TPoint(0,-1,2), TPoint(4,1,2) )", "new_gravity_tracker( TPoint(0,-2.96,2) )", 2},
        {"new_camera_tracker( 4.5 )", "new_camera_tracker( 4.5 )", 3},
        {"new_unit_tracker( get_unit_by_id( 3 ) )", "new_unit_tracker( get_unit_by_id(3) )", 3},
        {"new_unit_bone_tracker( get_unit_by_id( 3 ), 'hand', 0.25 )",
         "new_unit_bone_tracker( get_unit_by_id( 3 ), 2, 0.25 )", 3},
        {"new_unit_bone_tracker( get_unit_by_id( 3 ), 1, 0.5 )",
         "new_unit_bone_tracker( get_unit_by_id( 3 ), 1, 0.5 )", 3},
        {"new_unit_edge_tracker( get_unit_by_id( 3 ), 0, 0.75, true )",
         "new_unit_edge_tracker( get_unit_by_id( 3 ), 0, 0.75, true)", 3},
        {"new_waypoint_tracker( 'ronda', 8, true )", "new_waypoint_tracker(\"ronda\", 8, true, 1 )", 3},
        {"new_waypoint_tracker( 'ronda', 8, false, 2 )", "new_waypoint_tracker(\"ronda\", 8, false, 2 )", 0},
        {"new_waypoint_tracker_xz( 'senda', 4, 1.5, true )",
         "new_waypoint_tracker_xz(\"senda\", 4, 1.5, true, 1 )", 3},
        {"new_mesh_named_point_tracker( 'torre', 'bandera', true )",
         "new_mesh_named_point_tracker( \"torre\", \"bandera\", true )", 3},
        {"new_projectile_tracker( TPoint(0,1,0), TPoint(30,1,0), 5, 10 )",
         "new_projectile_tracker( TPoint(0,1,0), TPoint(30,1,0), 5, 10, 0.3 )", 3},
        {"new_projectile_tracker( TPoint(0,1,0), TPoint(30,1,0), 5, 10, 1.5 )",
         "new_projectile_tracker( TPoint(0,1,0), TPoint(30,1,0), 5, 10, 1.8 )", 3},
    };
    for (const TCase& c : cases) {
        // Names the failing row in the output, since all rows share the same assertions.
        SCOPED_TRACE(c.factory);
        std::unique_ptr<CTracker> tracker = make(c.factory);
        ASSERT_TRUE(tracker);
        CSpatialElem element;
        element.set_position(TPoint(2, 0, 1));
        for (int i = 0; i < c.frames; ++i)
            EXPECT_FALSE(tracker->track(element, 0.1f));
        // The unit walks on between the frames.
        unit.set_position(unit.get_position() + TPoint(0.5f, 0, 0));
        const std::string saved = tracker->getLuaCode();
        EXPECT_EQ(saved, c.saved);
        std::unique_ptr<CTracker> restored = make(saved);
        ASSERT_TRUE(restored);
        // Must come before expectSameCourse(), which steps both trackers and so changes what they
        // would write.
        EXPECT_EQ(restored->getLuaCode(), saved);
        // Starts from the element as already moved, because a stepped gravity tracker's text
        // carries no position.
        expectSameCourse(*tracker, *restored, element, 6, 0.1f);
    }
}

TEST_F(TrackerSavedTextTest, AThrownBodyRestoredInFlightKeepsItsSpeedAndOneNotYetThrownItsStart)
{
    // Saved before its first step: the restored throw starts from the same
    // point with the same velocity, not from wherever its element is.
    std::unique_ptr<CTracker> thrown = make("new_gravity_pos_tracker( TPoint(2,3,0), TPoint(5,1,5) )");
    std::unique_ptr<CTracker> restored = make(thrown->getLuaCode());
    CSpatialElem far;
    // Far from the throw's start at (5,1,5), so a restored tracker that began from its element
    // would show up at once.
    far.set_position(TPoint(-50, 9, -50));
    expectSameCourse(*thrown, *restored, far, 40, 0.05f);

    // Saved in flight: the body goes on from where it is at the speed it has.
    std::unique_ptr<CTracker> flying = make("new_gravity_pos_tracker( TPoint(2,3,0), TPoint(5,1,5) )");
    CSpatialElem body;
    for (int i = 0; i < 4; ++i)
        flying->track(body, 0.05f);
    // After four steps the vertical speed is 3 - 4 * 0.49 = 1.04. The text holds only the
    // velocity, so the position has to come from body.
    std::unique_ptr<CTracker> resumed = make(flying->getLuaCode());
    expectSameCourse(*flying, *resumed, body, 40, 0.05f);
}

TEST_F(TrackerSavedTextTest, ARestoredWaypointTrackerFinishesWhenTheSavedOneWould)
{
    // The saved time is what is left; the speed is worked out again from it.
    std::unique_ptr<CTracker> walker = make("new_waypoint_tracker( 'senda', 2, false )");
    CSpatialElem element;
    for (int i = 0; i < 2; ++i)
        ASSERT_FALSE(walker->track(element, 0.25f));
    std::unique_ptr<CTracker> restored = make(walker->getLuaCode());
    // Two steps of 0.25 s leave 1.5 of the 2 s.
    EXPECT_EQ(restored->getLuaCode(), "new_waypoint_tracker(\"senda\", 1.5, false, 1 )");
    CSpatialElem copy = element;
    // Six steps of 0.25 s use up the remaining 1.5 s exactly, so both must finish on frame 6 and
    // not before. A quarter is exact in binary, so rounding does not shift that frame.
    for (int frame = 1; frame <= 6; ++frame) {
        EXPECT_EQ(walker->track(element, 0.25f), frame == 6) << frame;
        EXPECT_EQ(restored->track(copy, 0.25f), frame == 6) << frame;
    }
}

TEST_F(TrackerFixture, NamesThatNeedQuotingAreSavedSoTheyReadBack)
{
    // Holds a double quote, a backslash and a line break, each of which would break or alter a
    // quoted Lua string if written unescaped.
    const std::string name = "dos \"torres\"\\\nfin";
    world.namedPoints[name + "/p"] = {TPoint(1, 1, 1), TPoint(1, 0, 0)};
    // Built directly instead of through make(), so the only escaping under test is that of
    // getLuaCode().
    CMeshNamedPointTracker tracker(name, "p", false);
    std::unique_ptr<CTracker> restored = make(tracker.getLuaCode());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getLuaCode(), tracker.getLuaCode());
    CSpatialElem element;
    restored->track(element, 0.1f);
    // Reaching x = 1 shows that the name read back still finds the point registered above, beyond
    // the two texts being equal.
    EXPECT_FLOAT_EQ(element.get_position().x, 1.0f);
}

} // namespace
