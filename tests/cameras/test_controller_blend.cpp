/*
 * Checks the blends between a camera's controllers, for each kind of controller over the same
 * fixed base view. The parameterized tests push or pop a kind with a blend time, step the camera
 * in equal frames until the blend ends, and compare the view with an expected one. For a push,
 * that view is computed from a twin of the controller, which runs on a second camera without any
 * blending. A last test checks the text a running blend prints about itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "cameras/test_controller_support.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraInterpolator.h"
#include "engine/cameras/CameraControllerAlignPoints.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/cameras/CameraControllerFixedLookAt.h"
#include "engine/cameras/CameraControllerFollowActor.h"
#include "engine/cameras/CameraControllerFollowPlayer.h"
#include "engine/cameras/CameraControllerFree.h"
#include "engine/cameras/CameraControllerTracked.h"
#include "engine/cameras/CameraControllerTrajectory.h"
#include "engine/cameras/CameraPath.h"
#include "engine/math/Angles.h"
#include "math/MathAssertions.h"

namespace {

// The controller blended from: a fixed view well away from everything.
const TPoint kBaseEye{-20, 15, 30};
const TPoint kBaseTarget{0, 0, 0};
constexpr float kBlendSeconds = 1.0f;
// A power of two, so adding up frames gives no rounding error and a blend of 1 second ends after
// exactly 8 frames.
constexpr float kFrame = 0.125f;
constexpr float kInertia = 0.3f;

struct TKind {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Makes the kind as it would be made with `camera` current.
    std::function<CCameraController*(CFakeWorld& world, CFakeUnit& unit, const CCamera& camera)> make;
};

class ControllerBlend : public ::testing::TestWithParam<TKind> {
protected:
    ControllerBlend()
    {
        world.input.moveY = 1.0f; // the free camera flies while the others ignore it
        // The player-following kind is given only the world, so the unit has to be reachable
        // through it.
        world.playerUnit = &unit;
        camera.setInertia(kInertia);
        camera.pushController(new CCameraControllerFixed(kBaseEye, kBaseTarget));
        // Puts the base view on the camera before any kind is made, since a kind may take its
        // start from the current camera.
        camera.update(kFrame);
        twinCamera.lookAt(kBaseEye, kBaseTarget);
    }

    CCameraController* make(const CCamera& current) { return GetParam().make(world, unit, current); }

    // What the kind shows from the camera as the base controller leaves it:
    // a twin of the controller, made and updated alike on a camera of its own.
    TPoint twinView(float seconds)
    {
        // The base controller sets the camera anew each frame before the kind acts on it, so the
        // twin has to start from the base view too; without this its own moves would add up.
        twinCamera.lookAt(kBaseEye, kBaseTarget);
        twin->update(seconds, twinCamera);
        return twinCamera.getPosition();
    }

    // Members are destroyed in reverse order, so the world and the unit declared here outlive the
    // cameras and the twin, whose controllers refer to them.
    CFakeWorld world;
    CFakeUnit unit{8, TPoint(3, 0, -2), 0.5f};
    CCamera camera;
    CCamera twinCamera;
    std::unique_ptr<CCameraController> twin;
};

TEST_P(ControllerBlend, ThePushedKindGlidesInAlongAQuarterSineAndThenDrives)
{
    CCameraController* controller = make(camera);
    twin.reset(make(twinCamera));
    camera.pushControllerBlended(controller, kBlendSeconds);

    float blended = 0.0f;
    int frames = 0;
    // The limit on frames turns a blend that never ends into a failure instead of a hang.
    while (camera.isBlending() && frames < 100) {
        EXPECT_EQ(camera.getInertia(), 0.0f) << "no inertia while blending";
        // The weight comes from the time before this update: the first frame has weight 0 and
        // still shows the base view, the one at 0.5 seconds has sin(45 degrees), about 0.707, and
        // the last, at 0.875, about 0.981.
        const float weight = std::sin(blended / kBlendSeconds * PI_F * 0.5f);
        camera.update(kFrame);
        const TPoint own = twinView(kFrame);
        EXPECT_TRUE(pointsNear(camera.getPosition(), kBaseEye + (own - kBaseEye) * weight, 1e-3f))
            << "at " << blended << " s, weight " << weight;
        blended += kFrame;
        ++frames;
    }
    EXPECT_EQ(frames, int(kBlendSeconds / kFrame)) << "the blend lasts its time";
    EXPECT_EQ(camera.getInertia(), kInertia) << "the inertia comes back with the end of the blend";
    ASSERT_EQ(camera.getCurrentController(), controller);

    // From here on the kind alone moves the camera.
    twinCamera.lookAt(camera.getPosition(), camera.getTarget());
    // The camera has its inertia back by now, so the twin's camera needs the same value to move
    // alike.
    twinCamera.setInertia(kInertia);
    camera.update(kFrame);
    twin->update(kFrame, twinCamera);
    EXPECT_TRUE(pointsNear(camera.getPosition(), twinCamera.getPosition(), 1e-3f));
    EXPECT_TRUE(pointsNear(camera.getFront(), twinCamera.getFront(), 1e-3f));
}

TEST_P(ControllerBlend, APoppedKindGlidesOutToTheControllerBelow)
{
    camera.pushController(make(camera));
    camera.update(kFrame);
    camera.popControllerBlended(0.5f);
    int frames = 0;
    while (camera.isBlending() && frames < 100) {
        camera.update(kFrame);
        ++frames;
    }
    // 0.5 seconds in frames of 0.125.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    // One update after the blend, in which the base controller alone sets the view.
    camera.update(kFrame);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kBaseEye, 1e-4f));
    EXPECT_TRUE(pointsNear(camera.getTarget(), kBaseTarget, 1e-4f));
}

std::unique_ptr<CCameraPath> gatePan()
{
    auto path = std::make_unique<CCameraPath>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the path.
    EXPECT_TRUE(path->load("data/cameras/gate_pan.txt"));
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ControllerBlend,
    ::testing::Values(
        TKind{"free", [](CFakeWorld& world, CFakeUnit&, const CCamera&) { return new CCameraControllerFree(world); }},
        TKind{"fixed",
              [](CFakeWorld&, CFakeUnit&, const CCamera&) {
                  return new CCameraControllerFixed(TPoint(5, 2, 5), TPoint(0, 1, 0));
              }},
        TKind{"fixed_look_at",
              [](CFakeWorld&, CFakeUnit& unit, const CCamera&) {
                  return new CCameraControllerFixedLookAt(TPoint(5, 2, 5), unit.placement);
              }},
        TKind{"follow_unit",
              [](CFakeWorld& world, CFakeUnit& unit, const CCamera&) {
                  return new CCameraControllerFollowActor(world, &unit);
              }},
        TKind{"follow_player",
              [](CFakeWorld& world, CFakeUnit&, const CCamera&) { return new CCameraControllerFollowPlayer(world); }},
        TKind{"align_points",
              [](CFakeWorld&, CFakeUnit& unit, const CCamera&) {
                  return new CCameraControllerAlignPoints(&unit, TPoint(40, 0, 0), 30.0f);
              }},
        TKind{"tracked",
              [](CFakeWorld&, CFakeUnit&, const CCamera& camera) {
                  // The one kind here that is built from the current camera; this is why the
                  // factories take it, and why the twin is made with its own camera.
                  return new CCameraControllerTracked(std::make_unique<CFakeTracker>(TPoint(10, 5, 10), 10.0f, "e"),
                                                      TPoint(0, 1, 0),
                                                      std::make_unique<CFakeTracker>(TPoint(0, 2, 0), 10.0f, "t"),
                                                      TPoint(), 0.0f, camera);
              }},
        TKind{"trajectory",
              [](CFakeWorld& world, CFakeUnit&, const CCamera&) {
                  return new CCameraControllerTrajectory(world, gatePan());
              }}),
    [](const ::testing::TestParamInfo<TKind>& info) { return std::string(info.param.name); });

} // namespace

TEST(CameraBlendText, NamesTheDirectionTheTimesAndBothControllers)
{
    CCamera camera;
    auto* base = new CCameraControllerFixed(kBaseEye, kBaseTarget);
    auto* pushed = new CCameraControllerFixed(TPoint(5, 5, 5), TPoint(1, 0, 1));
    camera.pushController(base);
    EXPECT_EQ(camera.getBlend(), nullptr);
    camera.pushControllerBlended(pushed, 2.0f);
    // A quarter of the 2 seconds, printed below as 0.5/2.
    camera.update(0.5f);
    ASSERT_NE(camera.getBlend(), nullptr);
    std::ostringstream adding;
    camera.getBlend()->print(adding);
    EXPECT_EQ(adding.str(), "Interpolator Adding (0.5/2)\n  Prev: " + base->getLuaCode() + "\n  Next: " +
                                pushed->getLuaCode() + "\n");

    // Together with the 0.5 seconds before, this passes the 2 seconds and ends the blend.
    camera.update(2.0f);
    EXPECT_EQ(camera.getBlend(), nullptr);
    // Taken before the pop, so the comparison does not depend on how long the popped controller
    // lives.
    const std::string pushedCode = pushed->getLuaCode();
    camera.popControllerBlended(0.25f);
    ASSERT_NE(camera.getBlend(), nullptr);
    std::ostringstream removing;
    // Printed without an update since the pop, hence the elapsed time of 0. The roles have
    // swapped: the popped controller is now the previous one and the base the next.
    camera.getBlend()->print(removing);
    EXPECT_EQ(removing.str(), "Interpolator Removing (0/0.25)\n  Prev: " + pushedCode + "\n  Next: " +
                                  base->getLuaCode() + "\n");
}
