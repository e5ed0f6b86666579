/*
 * Checks two camera controllers over time: one lets a pair of trackers carry the eye and the
 * target, the other plays a path loaded from text. Some tests push a controller and step the
 * camera, which drops the controller when it is done; others build it locally and call its update
 * directly to read the result. Scripted trackers, hand-written keys and a settable terrain height
 * let expected points be worked out on paper. Deletion is observed through flags and traces that
 * outlive the objects they watch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cameras/test_controller_support.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/cameras/CameraControllerTracked.h"
#include "engine/cameras/CameraControllerTrajectory.h"
#include "engine/cameras/CameraPath.h"
#include "math/MathAssertions.h"
#include "support/test_file_support.h"

namespace {

// The heights matter: with the offsets given in makeTracked the eye shows at 4 + 2 = 6 and the
// target at 1 + 0.5 = 1.5.
const TPoint kControllerTrackedEye{0, 4, 10};
const TPoint kTarget{0, 1, 0};

class TrackedCamera : public ::testing::Test {
protected:
    TrackedCamera()
    {
        // Stays at the bottom of the stack, far from the tracked points, so a return to it cannot
        // be mistaken for a tracked view. It also accounts for one in the controller counts.
        camera.pushController(new CCameraControllerFixed(TPoint(50, 50, 50), TPoint()));
        camera.lookAt(kControllerTrackedEye, kTarget);
    }

    // Carried over `seconds` from the camera's eye and target to the given points.
    CCameraControllerTracked* makeTracked(const TPoint& eyeTo, float eyeSeconds, const TPoint& targetTo,
                                          float targetSeconds, float blendOut)
    {
        auto eyeTracker = std::make_unique<CFakeTracker>(eyeTo, eyeSeconds, "e( )");
        auto targetTracker = std::make_unique<CFakeTracker>(targetTo, targetSeconds, "t( )");
        // The traces have to be taken before the moves below empty both pointers. They are shared
        // with the trackers, so they stay readable after the trackers are deleted.
        eyeTrace = eyeTracker->observe();
        targetTrace = targetTracker->observe();
        return new CCameraControllerTracked(std::move(eyeTracker), TPoint(0, 2, 0), std::move(targetTracker),
                                            TPoint(0, 0.5f, 0), blendOut, camera);
    }

    CCamera camera;
    std::shared_ptr<const CFakeTracker::TTrace> eyeTrace;
    std::shared_ptr<const CFakeTracker::TTrace> targetTrace;
};

TEST_F(TrackedCamera, TheTrackersCarryTheEyeAndTheTargetFromWhereTheCameraWas)
{
    camera.pushController(makeTracked(TPoint(10, 4, 10), 1.0f, TPoint(10, 1, 0), 2.0f, 0.0f));
    // The eye covers 0.5 / 1.0 of the way from x 0 to 10 and reaches 5; the target covers 0.5 /
    // 2.0 and reaches 2.5.
    camera.update(0.5f);
    // Half-way for the eye, a quarter for the target, each with its offset.
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(5, 6, 10), 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(2.5f, 1.5f, 0), 1e-5f));
}

TEST_F(TrackedCamera, ItFinishesWhenBothTrackersAreDoneAndBothRunEveryFrame)
{
    // The eye tracker is done on the first update and the target's on the third (3 * 0.5 = 1.5 s),
    // so the controller has to stay for two updates and leave in the third.
    camera.pushController(makeTracked(TPoint(10, 4, 10), 0.5f, TPoint(10, 1, 0), 1.5f, 0.0f));
    for (int frame = 1; frame <= 2; ++frame) {
        camera.update(0.5f);
        EXPECT_EQ(camera.getControllerCount(), 2u) << "frame " << frame;
    }
    EXPECT_EQ(eyeTrace->steps, 2) << "a done tracker keeps being asked";
    camera.update(0.5f);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    EXPECT_EQ(eyeTrace->steps, 3);
    EXPECT_EQ(targetTrace->steps, 3);
    EXPECT_FALSE(eyeTrace->alive) << "the trackers go with the controller";
    EXPECT_FALSE(targetTrace->alive);
}

TEST_F(TrackedCamera, AfterFinishingTheViewGlidesBackOverTheGivenTime)
{
    // Both trackers finish within a single update of 0.25 s, so the blend of 2 s starts right away
    // from the last tracked view.
    camera.pushController(makeTracked(TPoint(10, 4, 10), 0.25f, TPoint(10, 1, 0), 0.25f, 2.0f));
    camera.update(0.25f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(10, 6, 10), 1e-5f));
    ASSERT_TRUE(camera.isBlending());
    EXPECT_EQ(camera.getControllerCount(), 1u);
    float seconds = 0.0f;
    // The limit of 10 s ends the loop should the blend never stop; eight updates of 0.25 s are
    // expected.
    while (camera.isBlending() && seconds < 10.0f) {
        camera.update(0.25f);
        seconds += 0.25f;
    }
    EXPECT_NEAR(seconds, 2.0f, 1e-4f);
    camera.update(0.25f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(50, 50, 50), 1e-4f));
}

TEST_F(TrackedCamera, AMissingTrackerLeavesItsPointWhereTheCameraHadIt)
{
    auto eyeTracker = std::make_unique<CFakeTracker>(TPoint(-10, 4, 10), 1.0f, "e( )");
    auto trace = eyeTracker->observe();
    // Kept off the camera's stack and updated by hand, so that the returned "done" can be read
    // directly.
    CCameraControllerTracked tracked(std::move(eyeTracker), TPoint(), nullptr, TPoint(), 0.0f, camera);
    EXPECT_FALSE(tracked.update(0.5f, camera));
    EXPECT_TRUE(pointsNear(camera.getTarget(), kTarget, 1e-5f));
    EXPECT_TRUE(tracked.update(0.5f, camera)) << "the missing one counts as done";
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(-10, 4, 10), 1e-5f));
}

// The trajectory camera, over paths written for the test.
class TrajectoryCamera : public ::testing::Test {
protected:
    // A 4-second path: at 1 s at the origin looking along +z, at 3 s at
    // (10, 20, 0) looking along +x.
    std::unique_ptr<CCameraPath> makePath(const std::string& keys = "[ 0, 0, 0 ] [ 0, 0, 1 ] 1.0\n"
                                                                    "[ 10, 20, 0 ] [ 1, 0, 0 ] 3.0\n",
                                          int keysCount = 4, float duration = 4.0f)
    {
        const std::string file =
            folder.write("path.txt", "SegmentsCount: 1 [0,0,0] [1,0,0] [2,0,1] [3,0,1] SegmentLengths: 1.0\n"
                                     "KeysCount: " +
                                         std::to_string(keysCount) + "\nDuration: " + std::to_string(duration) +
                                         "\n" + keys);
        auto path = std::make_unique<CCameraPath>();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning the path cannot do.
        EXPECT_TRUE(path->load(file));
        return path;
    }

    TempFolder folder;
    CFakeWorld world;
    CCamera camera;
};

TEST_F(TrajectoryCamera, ItPlaysThePathLookingAlongItsKeysAndHoldsTheEnd)
{
    // Puts the lowest eye height at -99, well below the path's y of 0 to 20, so the terrain does
    // not alter the expected points.
    world.terrain = -100.0f;
    CCameraControllerTrajectory trajectory(world, makePath());
    struct TStep {
        TPoint position; // shown by this update
        TPoint front;
    };
    // Updates of 1 s show the path at 0, 1, 2, 3, 4 s and then hold the end.
    const TStep steps[] = {
        {TPoint(0, 0, 0), TPoint(0, 0, 1)},  {TPoint(0, 0, 0), TPoint(0, 0, 1)},
        {TPoint(5, 10, 0), TPoint(0.70710677f, 0, 0.70710677f)},
        {TPoint(10, 20, 0), TPoint(1, 0, 0)}, {TPoint(10, 20, 0), TPoint(1, 0, 0)},
        {TPoint(10, 20, 0), TPoint(1, 0, 0)},
    };
    // An update shows the current time and then advances it, so the third one shows 2 s. That is
    // half-way between the keys at 1 s and 3 s: position (5, 10, 0) and a direction 45 degrees
    // between +z and +x. Outside the keys the nearest one holds.
    for (const TStep& step : steps) {
        EXPECT_FALSE(trajectory.update(1.0f, camera));
        EXPECT_TRUE(pointsNear(camera.getPosition(), step.position, 1e-4f));
        EXPECT_TRUE(pointsNear(camera.getFront(), step.front, 1e-4f));
        EXPECT_NEAR(camera.getUp().y, 1.0f, 1e-4f) << "no roll on level keys";
    }
    // Six updates of 1 s were given, yet the clock stops at 4.
    EXPECT_EQ(trajectory.getElapsed(), 4.0f) << "time stops at the path's duration";
}

TEST_F(TrajectoryCamera, TheEyeStaysOneAboveTheTerrain)
{
    world.terrain = 5.0f;
    CCameraControllerTrajectory trajectory(world, makePath());
    // The path is at y 0 here, below the terrain at 5, so the eye is raised to 5 + 1 = 6.
    trajectory.update(1.0f, camera);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(0, 6, 0), 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(0, 0, 1), 1e-5f)) << "lifting keeps the direction";
}

TEST_F(TrajectoryCamera, APathWithoutDurationIsOverAtOnce)
{
    world.terrain = -100.0f;
    const std::string keys = "[ 1, 2, 3 ] [ 0, -1, 1 ] 0.0\n"
                             "[ 4, 5, 6 ] [ 0, 0, -1 ] 0.0\n";
    CCameraControllerTrajectory trajectory(world, makePath(keys, 4, 0.0f));
    TPoint end;
    TMatrix rotation = TMatrix::identity();
    // The expected end comes from a second path loaded from the same text, so the test does not
    // depend on how two keys at the same time are resolved.
    makePath(keys, 4, 0.0f)->evaluate(1.0f, end, rotation);
    for (int frame = 0; frame < 2; ++frame) {
        trajectory.update(0.5f, camera);
        EXPECT_TRUE(pointsNear(camera.getPosition(), end, 1e-5f));
    }
    EXPECT_EQ(trajectory.getLuaCode(), "Trajectory( 0,0 )");
}

TEST_F(TrajectoryCamera, ThePathGoesWithTheController)
{
    class CWatchedPath : public CCameraPath {
    public:
        // The flag is held by reference and written in the destructor, so it has to outlive the
        // path.
        explicit CWatchedPath(bool& alive) : alive(alive) { alive = true; }
        ~CWatchedPath() override { alive = false; }

    private:
        bool& alive;
    };
    bool alive = false;
    // Ownership passes from the pointer to the controller and on to the camera. The path has no
    // keys loaded, so no update may be run on it here.
    camera.pushController(new CCameraControllerTrajectory(world, std::make_unique<CWatchedPath>(alive)));
    EXPECT_TRUE(alive);
    camera.popController();
    EXPECT_FALSE(alive);
}

} // namespace
