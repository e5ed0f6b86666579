/*
 * Checks the follow cameras against views worked out by hand. A fixture holds a fake world, fake
 * units and a real camera with a controller pushed on it; a test alters the world, feeds an input
 * frame, updates the camera and compares the eye, target or angles with the expected ones. The
 * controller starts from the angles of the camera's last view, so tests use lookAt to choose a
 * starting point, while zoom distance, tilt speed and scan factor stay in the controller between
 * frames. The second fixture puts a fixed camera underneath, to show what remains once the player
 * camera finishes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cameras/test_controller_support.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/cameras/CameraControllerFollowActor.h"
#include "engine/cameras/CameraControllerFollowPlayer.h"
#include "engine/math/Angles.h"
#include "math/MathAssertions.h"

namespace {

// Radians in one degree: camera angles are in radians, while the limits below are written in
// degrees.
constexpr float kControllerFollowDegree = 0.017453292f;

// The unit stands at the origin, 2 high; the followed point lies 0.65 of
// that above it. The camera starts behind it (yaw 0, looking along +z) and
// 20 degrees down, 5 away.
const TPoint kAim{0, 1.3f, 0};

// Steps back from the aim along the direction of view. For kAim, yaw 0, pitch -20 degrees and
// distance 5 the eye is near (0, 3.01, -4.70): a negative pitch looks down, so the eye lies above
// the aim.
TPoint eyeFor(const TPoint& aim, float yaw, float pitch, float distance)
{
    return aim - angles2axis(yaw, pitch) * distance;
}

// Members are destroyed in reverse order, so the camera goes before the units and the world its
// controller was built with. Keep world and unit declared above camera.
class FollowCamera : public ::testing::Test {
protected:
    FollowCamera()
    {
        camera.lookAt(eyeFor(kAim, 0.0f, -20 * kControllerFollowDegree, 5.0f), kAim);
        // The camera is handed the controller; follow is just a plain pointer for reading its
        // distance and scan factor, and nothing here deletes it.
        follow = new CCameraControllerFollowActor(world, &unit);
        camera.pushController(follow);
    }

    // Input is fed before the update that reads it, so one frame stands for one step of the given
    // length. A held key is the same frame repeated.
    void play(const std::vector<TInputFrame>& frames, float seconds)
    {
        for (const TInputFrame& frame : frames) {
            feedInput(world.input, frame);
            camera.update(seconds);
        }
    }
    // Frames without input let blends, fading zoom and inertia run on by themselves.
    void idle(int frames, float seconds) { play(std::vector<TInputFrame>(frames), seconds); }

    CFakeWorld world;
    CFakeUnit unit;
    CFakeUnit enemy{9, TPoint(10, 0, 10)};
    CCamera camera;
    CCameraControllerFollowActor* follow = nullptr;
};

// Each update works the view out again from the camera's own angles, so three in a row also show
// that the view doesn't drift.
TEST_F(FollowCamera, WithoutInputItHoldsItsViewOfTheUnit)
{
    idle(3, 0.1f);
    EXPECT_TRUE(pointsNear(camera.getTarget(), kAim, 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getPosition(), eyeFor(kAim, 0.0f, -20 * kControllerFollowDegree, 5.0f), 1e-4f));
    EXPECT_FLOAT_EQ(follow->getDistance(), 5.0f);
    EXPECT_EQ(follow->getScanFactor(), 0.0f);
}

// The limits are read again on each update. Being a passenger is enough for the vehicle's limits
// to replace the unit's own.
TEST_F(FollowCamera, TheUnitsModelSetsTheDistanceLimitsAndItsVehicleWins)
{
    unit.params.minDistance = 2.0f;
    unit.params.maxDistance = 9.0f;
    idle(1, 0.1f);
    EXPECT_EQ(cameraLimits().minDistance, 2.0f);
    EXPECT_EQ(cameraLimits().maxDistance, 9.0f);

    CFakeUnit cart(40);
    cart.params.minDistance = 6.0f;
    cart.params.maxDistance = 30.0f;
    unit.mount(cart, false); // a passenger, not the driver
    idle(1, 0.1f);
    EXPECT_EQ(cameraLimits().minDistance, 6.0f);
    EXPECT_EQ(cameraLimits().maxDistance, 30.0f);
    // Only "more than 5" is asked for, because the distance moves toward the new bound of 6 over
    // several frames instead of jumping there.
    EXPECT_GT(follow->getDistance(), 5.0f) << "the new lower bound pushes the camera out";
}

// Turning is direct, while tilting builds up a speed that outlives the frame, so the order and
// number of frames matter in the second half.
TEST_F(FollowCamera, TurningAndTiltingFollowTheLookAxes)
{
    TInputFrame right;
    right.lookX = 0.5f;
    play({right}, 0.1f);
    // k = 0.1 pi: the yaw turns by k * lookX to the left of the unit's back.
    EXPECT_NEAR(camera.getYaw(), -0.1f * PI_F * 0.5f, 1e-5f);

    TInputFrame down;
    down.lookY = 1.0f;
    // Starts at pitch 0.3 so that two frames, -0.1 and then -0.2, end exactly at 0.
    camera.lookAt(eyeFor(kAim, 0.0f, 0.3f, 5.0f), kAim);
    play({down, down}, 0.1f);
    // The tilt speed gathers -1 per frame: -0.1 then -0.2 radians.
    EXPECT_NEAR(camera.getPitch(), 0.0f, 1e-5f);
    TInputFrame gentle;
    // The speed of -2 becomes -2.2 and gives one last step of -0.22. The empty frame after it
    // would add another -0.22 if the tilt were still running.
    gentle.lookY = 0.2f; // inside the dead zone: the tilt stops after this step
    play({gentle, TInputFrame()}, 0.1f);
    EXPECT_NEAR(camera.getPitch(), -0.1f * 2.2f, 1e-5f);
}

// The cases share one camera, so each starts from the pitch where the one before stopped. A
// negative lookY raises the pitch and a positive one lowers it.
TEST_F(FollowCamera, ThePitchStaysWithinEachViewsLimits)
{
    struct TCase {
        const char* name;
        bool scan;
        float lookY;
        float limit;
    };
    const TCase cases[] = {
        {"normal view, looking up", false, -3.0f, 89 * kControllerFollowDegree},
        {"normal view, looking down", false, 3.0f, -25 * kControllerFollowDegree},
        {"scan view, looking up", true, -3.0f, 35 * kControllerFollowDegree},
        {"scan view, looking down", true, 3.0f, -65 * kControllerFollowDegree},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        unit.aiming = c.scan;
        // The scan factor moves by 0.8 per second, which is 0.2 in each of these frames. Five
        // frames cross the whole range, so ten leave room to spare.
        idle(10, 0.25f); // into (or out of) the scan view
        ASSERT_EQ(follow->getScanFactor(), c.scan ? 1.0f : 0.0f);
        TInputFrame frame;
        frame.lookY = c.lookY;
        for (int i = 0; i < 20; ++i) {
            play({frame}, 0.25f);
            const float pitch = camera.getPitch();
            // The ceiling of 89 degrees is checked for both views on the way; the scan view's
            // tighter 35 degrees is checked by the final comparison after the loop.
            EXPECT_LE(pitch, 89 * kControllerFollowDegree + 1e-4f);
            EXPECT_GE(pitch, (c.scan ? -65 : -25) * kControllerFollowDegree - 1e-4f);
        }
        EXPECT_NEAR(camera.getPitch(), c.limit, 1e-4f);
    }
}

// The frame counts are large because the distance nears its bound gradually. The one-sided checks
// matter beside the EXPECT_NEAR ones: a value slightly past the limit would satisfy the tolerance,
// but must still fail.
TEST_F(FollowCamera, ZoomingStaysWithinTheDistanceLimits)
{
    world.getSettings().zoomSensibility = 1.5f;
    TInputFrame zoomIn;
    zoomIn.zoomIn = true;
    play(std::vector<TInputFrame>(200, zoomIn), 0.1f);
    EXPECT_NEAR(follow->getDistance(), 3.5f, 1e-3f);
    EXPECT_GE(follow->getDistance(), 3.5f);

    TInputFrame zoomOut;
    zoomOut.zoomOut = true;
    play(std::vector<TInputFrame>(400, zoomOut), 0.1f);
    EXPECT_NEAR(follow->getDistance(), 75.0f, 1e-3f);
    EXPECT_LE(follow->getDistance(), 75.0f);
}

// Zoom has a speed that lasts after the key is released. The distance is recorded after each frame
// and the differences are compared, which shows the speed without reading it.
TEST_F(FollowCamera, ATapGivesTheZoomAPushThatFadesByATenthEachFrame)
{
    const float dt = 0.01f;
    // One frame without input comes first, so the distance recorded next is a settled starting
    // value.
    idle(1, dt);
    TInputFrame tap;
    tap.zoomOut = true;
    std::vector<float> distances{follow->getDistance()};
    play({tap}, dt);
    distances.push_back(follow->getDistance());
    for (int i = 0; i < 3; ++i) {
        idle(1, dt);
        distances.push_back(follow->getDistance());
    }
    // Each frame goes half-way toward distance + zoomSpeed * dt: the tap
    // gives 10 * 1.5 = 15, kept for the next frame, then 13.5, 12.15.
    const float speeds[] = {15.0f, 15.0f, 13.5f, 12.15f};
    // With dt 0.01 the four steps are 0.075, 0.075, 0.0675 and 0.06075. Five recorded distances
    // give these four differences.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(distances[i + 1] - distances[i], speeds[i] * dt * 0.5f, 1e-5f) << "frame " << i;
}

// The view shown is last * inertia + computed * (1 - inertia), for eye and target alike. With the
// unit moved to x = 10, an inertia of 0.8 brings the target only to x = 2, and 0.5 brings it to x
// = 5.
TEST_F(FollowCamera, InertiaKeepsThatFractionOfTheLastView)
{
    struct TCase {
        float inertia;
        float kept;
    };
    for (const TCase& c : {TCase{0.0f, 0.0f}, TCase{0.5f, 0.5f}, TCase{0.8f, 0.8f}}) {
        SCOPED_TRACE(c.inertia);
        const TPoint lastEye(0, 4, -6), lastTarget(0, 1.3f, 0);
        camera.lookAt(lastEye, lastTarget);
        camera.setInertia(c.inertia);
        unit.place(TPoint(10, 0, 0));
        idle(1, 0.1f);
        const TPoint aim(10, 1.3f, 0);
        // The angles come from the last view, 2.7 down over 6 forward, but the distance is the
        // controller's own 5 and not the 6.58 between lastEye and lastTarget.
        const TPoint computed = eyeFor(aim, 0.0f, std::atan2(-2.7f, 6.0f), 5.0f);
        EXPECT_TRUE(pointsNear(camera.getPosition(), lastEye * c.kept + computed * (1 - c.kept), 1e-4f));
        EXPECT_TRUE(pointsNear(camera.getTarget(), lastTarget * c.kept + aim * (1 - c.kept), 1e-4f));
        // Back to the origin, so the next case again sees the unit jump by 10.
        unit.place(TPoint());
    }
}

// Two separate corrections of the computed eye: first it is lifted off the terrain, then it is
// moved to where an obstacle stops the line of sight.
TEST_F(FollowCamera, TheEyeStaysAboveTheTerrainAndBeforeObstacles)
{
    world.terrain = 3.0f;
    cameraLimits().minHeight = 1.5f;
    idle(1, 0.1f);
    // Terrain 3 plus minHeight 1.5 is 4.5, above the 3.01 the eye would have had. The target isn't
    // lifted with it.
    EXPECT_NEAR(camera.getPosition().y, 4.5f, 1e-5f);
    EXPECT_TRUE(pointsNear(camera.getTarget(), kAim, 1e-5f));

    // Terrain far below rules out lifting, so only the obstacle can move the eye. The view is set
    // again because the lift changed the angles the next update starts from.
    world.terrain = -1000.0f;
    world.obstacleStop = TPoint(0, 2, -1);
    camera.lookAt(eyeFor(kAim, 0.0f, -20 * kControllerFollowDegree, 5.0f), kAim);
    idle(1, 0.1f);
    EXPECT_TRUE(pointsNear(world.lastSight[0], kAim, 1e-5f)) << "the sight runs from the target";
    EXPECT_TRUE(pointsNear(world.lastSight[1], eyeFor(kAim, 0.0f, -20 * kControllerFollowDegree, 5.0f), 1e-4f)) << "to the eye";
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(0, 2, -1)));

    // The counter is compared, not the position, since a frame of no length leaves no movement to
    // tell the cases apart.
    const int tests = world.sightTests;
    idle(1, 0.0f);
    EXPECT_EQ(world.sightTests, tests) << "no time, no sight test";
}

// The enemy at (10, 0, 10) lies at yaw pi / 4 from the unit. Full lookX is fed in every case:
// where the swing applies it has no effect, otherwise it turns the yaw by -k * lookX = -1.
TEST_F(FollowCamera, TheNormalViewSwingsTowardTheEnemyWhileFacingIt)
{
    unit.enemy = &enemy;
    TInputFrame turning;
    turning.lookX = 1.0f;
    struct TCase {
        const char* name;
        int yawType;
        bool weapon;
        float yaw;
    };
    const TCase cases[] = {
        {"facing the enemy", CCameraTarget::kYawTypeFacingEnemy, false, PI_F / 4},
        {"weapon drawn: the player turns", CCameraTarget::kYawTypeFacingEnemy, true, -1.0f},
        {"another yaw type: the player turns", 4, false, -1.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera.lookAt(eyeFor(kAim, 0.0f, -20 * kControllerFollowDegree, 5.0f), kAim);
        unit.yawType = c.yawType;
        // The frame is played by hand instead of through play, so that weaponFlag can be set
        // between feeding the input and updating.
        feedInput(world.input, turning);
        world.input.weaponFlag = c.weapon;
        camera.update(1.0f); // k = min(pi, 1) = 1: the whole swing at once
        EXPECT_NEAR(camera.getYaw(), c.yaw, 1e-5f);
    }
}

// The factor that shapes a frame is the one left by the frame before; the update moves it on
// afterwards. That is why the full scan view is compared after a second frame at 1.0, which also
// shows that the factor stops there.
TEST_F(FollowCamera, AimingRaisesTheCameraIntoTheScanViewAndBack)
{
    const float dt = 0.3125f; // the scan blend moves by 0.25 per frame
    camera.lookAt(eyeFor(kAim, 0.0f, 0.0f, 5.0f), kAim);
    unit.aiming = true;
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float factor : expected) {
        idle(1, dt);
        EXPECT_FLOAT_EQ(follow->getScanFactor(), factor);
    }
    // The scan view: over the shoulder at the scan height, looking along the view.
    const float offset = world.getSettings().currentScanHeightOffset();
    // The eye is raised by the scan offset and stays 5 behind, and the target is one unit ahead of
    // it, so the view runs level instead of down at the unit.
    const TPoint eye = TPoint(0, 1.3f + offset, 0) - TPoint(0, 0, 5);
    EXPECT_TRUE(pointsNear(camera.getPosition(), eye, 1e-4f));
    EXPECT_TRUE(pointsNear(camera.getTarget(), eye + TPoint(0, 0, 1), 1e-4f));

    unit.aiming = false;
    world.scanning = true; // a unit scan holds the scan view too
    idle(2, dt);
    EXPECT_FLOAT_EQ(follow->getScanFactor(), 1.0f);
    world.scanning = false;
    for (float factor : {0.75f, 0.5f}) {
        idle(1, dt);
        EXPECT_FLOAT_EQ(follow->getScanFactor(), factor);
    }
    // Half-way the two views mix by (1 - cos(pi / 2)) / 2 = 0.5.
    const TPoint normalEye = eyeFor(kAim, 0.0f, 0.0f, 5.0f);
    const TPoint scanEye = TPoint(0, 1.3f + offset, -5);
    // The mixed frames before this changed the camera's view, so it is set back to yaw 0 and pitch
    // 0, the angles both expected eyes assume.
    camera.lookAt(normalEye, kAim);
    // Enters with factor 0.5 and leaves with 0.25. Mixing by the new factor would give (1 - cos(pi
    // / 4)) / 2, about 0.15, and fail the check.
    idle(1, dt);
    EXPECT_TRUE(pointsNear(camera.getPosition(), (normalEye + scanEye) * 0.5f, 1e-4f));
    EXPECT_TRUE(pointsNear(camera.getTarget(), (kAim + scanEye + TPoint(0, 0, 1)) * 0.5f, 1e-4f));
    // The first of these takes 0.25 down to 0, and the second shows that it doesn't go below.
    idle(2, dt);
    EXPECT_EQ(follow->getScanFactor(), 0.0f);
}

// In the scan view the zoom keys change a height in the settings instead of the distance. Each
// frame moves it by 0.5, kept within 0 and 5, and only for the kind in scanKind.
TEST_F(FollowCamera, TheZoomActionsMoveTheScanHeightOfTheCurrentKind)
{
    unit.aiming = true;
    idle(5, 0.5f);
    ASSERT_EQ(follow->getScanFactor(), 1.0f);
    TCameraSettings& settings = world.getSettings();
    settings.scanKind = SCAN_BOW;
    TInputFrame up, down;
    up.zoomIn = true;
    down.zoomOut = true;
    // 2.5 plus two steps is 3.5. Ten more would reach 8.5 and stop at 5, then twenty down would
    // reach -5 and stop at 0.
    play({up, up}, 0.01f); // steps per frame, whatever the time
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_BOW], 3.5f);
    play(std::vector<TInputFrame>(10, up), 0.01f);
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_BOW], 5.0f);
    play(std::vector<TInputFrame>(20, down), 0.01f);
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_BOW], 0.0f);
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_ORDER], 2.5f);
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_MAGIC], 2.5f);
    EXPECT_FLOAT_EQ(follow->getDistance(), 5.0f) << "no zoom in the scan view";

    settings.scanKind = 7; // a kind outside the table moves the order offset
    play({up}, 0.01f);
    EXPECT_FLOAT_EQ(settings.scanHeightOffsets[SCAN_ORDER], 3.0f);
}

// The old controller is popped and a new one blended in over one second from a fixed camera, so
// follow has to be set again before it is read.
TEST_F(FollowCamera, WhileTheCameraBlendsThePlayersInputIsIgnored)
{
    camera.popController();
    camera.pushController(new CCameraControllerFixed(TPoint(0, 3, -5), TPoint()));
    camera.update(0.1f);
    follow = new CCameraControllerFollowActor(world, &unit);
    camera.pushControllerBlended(follow, 1.0f);
    TInputFrame tap;
    tap.zoomOut = true;
    tap.lookY = 2.0f;
    for (int frame = 0; frame < 3; ++frame) {
        // A tap and an empty frame alternate, so the key goes down anew each time. Three rounds
        // last 0.6 seconds, still inside the blend; the five idle frames later bring it to 1.1.
        play({tap, TInputFrame()}, 0.1f);
        ASSERT_TRUE(camera.isBlending());
    }
    EXPECT_FLOAT_EQ(follow->getDistance(), 5.0f);
    idle(5, 0.1f);
    ASSERT_FALSE(camera.isBlending());
    play({tap}, 0.1f);
    EXPECT_GT(follow->getDistance(), 5.0f) << "after the blend the input counts again";
}

// A null unit is allowed: update returns false, so the controller doesn't count as finished, and
// the view stays as it was.
TEST_F(FollowCamera, WithoutAUnitTheCameraIsLeftAlone)
{
    CCameraControllerFollowActor lost(world, nullptr);
    const TPoint eye = camera.getPosition();
    EXPECT_FALSE(lost.update(0.1f, camera));
    EXPECT_TRUE(pointsNear(camera.getPosition(), eye));
}

// The follow-player camera.

class FollowPlayerCamera : public ::testing::Test {
protected:
    // The fixed controller goes on first and so lies under the player camera. Its unusual position
    // makes it easy to recognise when it is the one left.
    FollowPlayerCamera()
    {
        camera.lookAt(TPoint(0, 3, -5), TPoint(0, 1, 0));
        controller = new CCameraControllerFollowPlayer(world);
        camera.pushController(new CCameraControllerFixed(TPoint(0, 50, 0), TPoint(0, 0, 1)));
        camera.pushController(controller);
    }

    CFakeWorld world;
    CFakeUnit player{5, TPoint(20, 0, 0)};
    CCamera camera;
    CCameraControllerFollowPlayer* controller = nullptr;
};

// With no player unit from the start, the first update ends the controller and the camera drops
// it. The remaining one is identified by its Lua text.
TEST_F(FollowPlayerCamera, WithoutAPlayerUnitItFinishesAtOnce)
{
    camera.update(0.1f);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    EXPECT_EQ(camera.getCurrentController()->getLuaCode(),
              "new_camera_controller_fixed( TPoint(0,50,0), TPoint(0,0,1) )");
}

// The target is worked out before the model's ratio is copied to the settings, so a new ratio
// shows one frame late: 2 * 0.65 = 1.3 first, then 2 * 0.5 = 1.0.
TEST_F(FollowPlayerCamera, ItFollowsThePlayersUnitAndTakesItsModelsHeightRatio)
{
    player.params.heightRatio = 0.5f;
    world.playerUnit = &player;
    camera.update(0.1f);
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(20, 1.3f, 0), 1e-5f)) << "this frame still aims as before";
    EXPECT_EQ(world.getSettings().heightRatio, 0.5f);
    camera.update(0.1f);
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(20, 1.0f, 0), 1e-5f));

    // The ratio is only taken when the model changes: a script may set it.
    world.getSettings().heightRatio = 0.25f;
    camera.update(0.1f);
    EXPECT_EQ(world.getSettings().heightRatio, 0.25f);
    // A different model index alone is enough to have the ratio taken again, which overwrites the
    // 0.25 set above.
    player.modelIndex = 1;
    camera.update(0.1f);
    EXPECT_EQ(world.getSettings().heightRatio, 0.5f);
}

// Driving and focus are separate rules: driving makes the vehicle's ratio count, and
// getFocusWhenRided decides whether its position is followed too. A passenger gets neither.
TEST_F(FollowPlayerCamera, ADrivenVehicleMayTakeTheFocus)
{
    CFakeUnit horse(6, TPoint(-8, 0, 3));
    horse.modelHeight = 4.0f;
    horse.params.heightRatio = 0.75f;
    world.playerUnit = &player;
    struct TCase {
        const char* name;
        bool driving;
        bool focus;
        TPoint followed;
        float ratio;
    };
    const TCase cases[] = {
        {"driving, the vehicle takes the focus", true, true, horse.position(), 0.75f},
        {"driving, the rider keeps the focus", true, false, player.position(), 0.75f},
        {"riding along", false, true, player.position(), 0.65f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        world.getSettings().heightRatio = 0.65f;
        horse.params.getFocusWhenRided = c.focus;
        player.mount(horse, c.driving);
        camera.update(0.1f);
        EXPECT_EQ(world.getSettings().heightRatio, c.ratio);
        // A second update, because the first may still aim with the earlier ratio. Only x and z
        // are compared, which tells rider and vehicle apart without depending on height.
        camera.update(0.1f);
        EXPECT_NEAR(camera.getTarget().x, c.followed.x, 1e-5f);
        EXPECT_NEAR(camera.getTarget().z, c.followed.z, 1e-5f);
        player.vehicle = nullptr; // back on foot: a model change again
        camera.update(0.1f);
    }
}

// The camera looked north-east before; each unit the player is given is
// first seen from behind, looking the way it faces, so that forward runs
// that way. Turning the camera afterwards is the player's.
TEST_F(FollowPlayerCamera, TheCameraStartsBehindEachUnitThePlayerIsGiven)
{
    // The yaws -2.0 and 1.2 are far from each other and from the camera's first view, so a yaw
    // left over from before can't pass for a match.
    CFakeUnit other(7, TPoint(-10, 0, 4), -2.0f);
    player.place(player.position(), 1.2f);
    const float pitch = camera.getPitch();
    for (CFakeUnit* given : {&player, &other}) {
        SCOPED_TRACE(given->placement.id);
        world.playerUnit = given;
        camera.update(0.1f);
        EXPECT_NEAR(angle_difference(camera.getYaw(), given->placement.get_yaw()), 0.0f, 1e-4f);
        EXPECT_NEAR(camera.getPitch(), pitch, 1e-4f);
        world.input.lookX = 1.0f;
        camera.update(0.1f);
        // Look input is cleared before the next unit is given, as it would otherwise turn the view
        // in the very frame that should start behind the unit.
        world.input.lookX = 0.0f;
        EXPECT_GT(std::fabs(angle_difference(camera.getYaw(), given->placement.get_yaw())), 0.1f)
            << "the player turns it";
    }
}

// Unlike a player camera that never had a unit, one that loses its unit keeps following the last
// one and doesn't finish, so that unit must stay alive meanwhile. Moving it to x = 30 shows it is
// still being read.
TEST_F(FollowPlayerCamera, ALostUnitIsFollowedUntilTheGameReplacesTheCamera)
{
    world.playerUnit = &player;
    camera.update(0.1f);
    world.playerUnit = nullptr;
    player.place(TPoint(30, 0, 0));
    for (int frame = 0; frame < 3; ++frame) {
        camera.update(0.1f);
        EXPECT_EQ(camera.getCurrentController(), controller);
    }
    EXPECT_NEAR(camera.getTarget().x, 30.0f, 1e-5f);
}

} // namespace
