/*
 * Drives the camera's stack of controllers through pushes, pops, replacements and timed blends,
 * using fakes that hold a fixed eye and target. Time passes only through update, so each test
 * chooses its steps to land on known blend weights. Controllers are handed over as raw pointers
 * that the camera then owns; a shared trace taken beforehand tells whether one is still alive and
 * how often it was updated. The last tests cover the script functions, which add warnings and
 * choose between immediate and blended forms by the seconds given.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cameras/test_camera_support.h"
#include "math/MathAssertions.h"

namespace {

// Serves both as the angle between the views of A and B and as the end of the quarter sine that
// shapes a blend.
constexpr float kHalfPi = 1.5707964f;

// Two controllers around the origin a quarter turn apart: A looks down -z from
// +z, B looks down -x from +x.
const TPoint kEyeA{0, 0, 10};
const TPoint kEyeB{10, 0, 0};
// The small z keeps this view from being exactly vertical, where eye and target alone would not
// settle the heading.
const TPoint kEyeC{0, 10, 0.001f};
const TPoint kOrigin{0, 0, 0};

// Each make function returns a new controller that the camera deletes once it has been handed
// over. Take its trace before any step that may delete it, as the pointer itself is no use
// afterwards.
class CameraStack : public ::testing::Test {
protected:
    CFakeController* makeA() { return new CFakeController(kEyeA, kOrigin, "a( )"); }
    CFakeController* makeB() { return new CFakeController(kEyeB, kOrigin, "b( )"); }
    CFakeController* makeC() { return new CFakeController(kEyeC, kOrigin, "c( )"); }

    // The view after a blend weight of `weight` from A to B: the eye on the
    // straight line, the viewing direction turned by weight * 90 degrees.
    void expectBetweenAAndB(float weight)
    {
        EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA + (kEyeB - kEyeA) * weight, 1e-4f)) << "weight " << weight;
        float angle = weight * kHalfPi;
        // Position and direction are blended separately. At weight 0.7071 the eye is at (7.07, 0,
        // 2.93), from where the origin lies at 67.5 degrees, yet the expected turn is 63.6
        // degrees, so aiming at the shared target would fail here.
        EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(-std::sin(angle), 0, -std::cos(angle)), 1e-4f))
            << "weight " << weight;
    }

    CCamera camera;
};

TEST_F(CameraStack, TheTopControllerMovesTheCamera)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    camera.pushController(b);
    EXPECT_EQ(camera.getCurrentController(), b);
    camera.update(0.1f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB));
    EXPECT_EQ(b->observe()->updates, 1);
}

// The traces outlive their controllers, so alive can be read after the deletion. Pop and set
// remove the top at once, and set puts the new one in its place, which keeps the count at 1.
TEST_F(CameraStack, PoppedAndReplacedControllersAreDeleted)
{
    CFakeController* a = makeA();
    CFakeController* b = makeB();
    auto traceA = a->observe();
    auto traceB = b->observe();
    camera.pushController(a);
    camera.pushController(b);

    camera.popController();
    EXPECT_FALSE(traceB->alive);
    EXPECT_TRUE(traceA->alive);

    CFakeController* c = makeC();
    auto traceC = c->observe();
    camera.setController(c);
    EXPECT_FALSE(traceA->alive);
    EXPECT_EQ(camera.getControllerCount(), 1u);

    camera.clearControllers();
    EXPECT_FALSE(traceC->alive);
    EXPECT_EQ(camera.getCurrentController(), nullptr);
}

// A blended set moves the replaced controller off the stack and into the blend, so the destructor
// has two places to clear. The assertion on isBlending makes sure that a is still held there when
// the scope ends.
TEST_F(CameraStack, TheCameraDeletesWhatItStillHoldsWhenItGoes)
{
    std::shared_ptr<const CFakeController::TTrace> onStack, inBlend;
    {
        CCamera local;
        CFakeController* a = makeA();
        CFakeController* b = makeB();
        inBlend = a->observe();
        onStack = b->observe();
        local.pushController(a);
        local.setControllerBlended(b, 1.0f);
        ASSERT_TRUE(local.isBlending());
    }
    EXPECT_FALSE(onStack->alive);
    EXPECT_FALSE(inBlend->alive);
}

// Updating or popping with nothing stacked, and pushing null, must all do nothing, so callers need
// no check of their own.
TEST_F(CameraStack, AnEmptyStackLeavesTheCameraAlone)
{
    camera.lookAt({1, 2, 3}, kOrigin);
    camera.update(0.5f);
    camera.popController();
    camera.popControllerBlended(1.0f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(1, 2, 3)));
    EXPECT_EQ(camera.getCurrentController(), nullptr);
    camera.pushController(nullptr);
    EXPECT_EQ(camera.getControllerCount(), 0u);
}

// Zero seconds means no blend at all: the push shows the new top directly, and the pop deletes the
// old one on the spot instead of keeping it for a glide.
TEST_F(CameraStack, ImmediateFormsOfTheBlendedOperations)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    camera.pushControllerBlended(b, 0.0f);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_EQ(camera.getCurrentController(), b);
    EXPECT_EQ(camera.getControllerCount(), 2u);

    auto traceB = b->observe();
    camera.popControllerBlended(0.0f);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_FALSE(traceB->alive);
    EXPECT_EQ(camera.getControllerCount(), 1u);
}

// The weight is sin(t / duration * pi / 2), a fast start that slows towards the target. With 2
// seconds and steps of 0.5 the frames show 0, 0.383, 0.707 and 0.924.
TEST_F(CameraStack, BlendedPushGlidesAlongAQuarterSine)
{
    CFakeController* a = makeA();
    camera.pushController(a);
    camera.setInertia(0.5f);
    CFakeController* b = makeB();
    camera.pushControllerBlended(b, 2.0f);
    EXPECT_TRUE(camera.isBlending());
    EXPECT_EQ(camera.getCurrentController(), b);
    EXPECT_EQ(camera.getControllerCount(), 2u) << "the controller below stays on the stack";
    // Inertia reads 0 while a blend runs, and the value set before comes back when it ends.
    EXPECT_EQ(camera.getInertia(), 0.0f);

    // The weight of each frame comes from the time run before it.
    const float weights[] = {0.0f, std::sin(0.25f * kHalfPi), std::sin(0.5f * kHalfPi), std::sin(0.75f * kHalfPi)};
    for (float weight : weights) {
        ASSERT_TRUE(camera.isBlending());
        camera.update(0.5f);
        expectBetweenAAndB(weight);
    }
    // The fourth step brings the time to 2.0 and ends the blend, although that frame was still
    // drawn at weight 0.924. The next update is the first to show B itself.
    EXPECT_FALSE(camera.isBlending());
    EXPECT_EQ(camera.getInertia(), 0.5f);
    // Both ends of a blend are updated in every frame of it, so a moving controller goes on moving
    // while it is faded out.
    EXPECT_EQ(a->observe()->updates, 4);
    EXPECT_EQ(b->observe()->updates, 4);

    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB));
    EXPECT_EQ(a->observe()->updates, 4) << "only the top controller moves the camera after the blend";
    EXPECT_TRUE(a->observe()->alive);
}

// The popped controller leaves the stack at once but is still needed as the start of the glide. It
// is deleted in the update that completes the full second.
TEST_F(CameraStack, BlendedPopDeletesTheLeavingControllerWhenTheBlendEnds)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.pushController(b);

    camera.popControllerBlended(1.0f);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    EXPECT_TRUE(camera.isBlending());
    camera.update(0.5f);
    // From B back to A: weight 0 shows B.
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB, 1e-4f));
    EXPECT_TRUE(traceB->alive);
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB + (kEyeA - kEyeB) * std::sin(0.5f * kHalfPi), 1e-4f));
    EXPECT_FALSE(camera.isBlending());
    EXPECT_FALSE(traceB->alive);
}

// C lies at the bottom to show that only the top is replaced: the count stays 2, and the blend
// runs from A, which is no longer on the stack, to B.
TEST_F(CameraStack, BlendedSetKeepsTheReplacedControllerInsideTheBlend)
{
    camera.pushController(makeC());
    CFakeController* a = makeA();
    auto traceA = a->observe();
    camera.pushController(a);
    CFakeController* b = makeB();
    camera.setControllerBlended(b, 1.0f);
    EXPECT_EQ(camera.getControllerCount(), 2u);
    EXPECT_EQ(camera.getCurrentController(), b);
    camera.update(0.5f);
    expectBetweenAAndB(0.0f);
    EXPECT_TRUE(traceA->alive);
    camera.update(0.5f);
    expectBetweenAAndB(std::sin(0.5f * kHalfPi));
    EXPECT_FALSE(camera.isBlending());
    EXPECT_FALSE(traceA->alive);
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB));
}

// A controller still arriving through a blended push is dropped when another blended push follows,
// so the stack ends as A and C with a count of 2, not 3. At that moment 0.5 seconds count towards
// the weight, which puts the eye about 38 percent of the way from A to B.
TEST_F(CameraStack, APushInterruptingAnArrivingControllerReplacesIt)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.pushControllerBlended(b, 2.0f);
    camera.update(0.5f);
    camera.update(0.5f);
    const TPoint eyeMidway = camera.getPosition();
    const TPoint frontMidway = camera.getFront();

    CFakeController* c = makeC();
    camera.pushControllerBlended(c, 1.0f);
    // B can go immediately because the snapshot, not the controller, is the start of the new
    // blend.
    EXPECT_FALSE(traceB->alive);
    EXPECT_EQ(camera.getControllerCount(), 2u);
    EXPECT_EQ(camera.getCurrentController(), c);
    // The new blend starts from a snapshot of the view it interrupted.
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), eyeMidway, 1e-4f));
    EXPECT_TRUE(pointsNear(camera.getFront(), frontMidway, 1e-4f));
    camera.update(0.5f);
    EXPECT_FALSE(camera.isBlending());
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeC));
}

// The way back lasts as long as the way out had run, 0.5 + 0.25 = 0.75 seconds, and the 5 seconds
// asked for are not used. A blend hardly begun is therefore not undone slowly.
TEST_F(CameraStack, APopInterruptingABlendTurnsBackInTheTimeRunSoFar)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.pushControllerBlended(b, 2.0f);
    camera.update(0.5f);
    camera.update(0.25f);

    camera.popControllerBlended(5.0f);
    EXPECT_FALSE(traceB->alive);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    ASSERT_TRUE(camera.isBlending());
    camera.update(0.5f);
    EXPECT_TRUE(camera.isBlending());
    camera.update(0.25f);
    EXPECT_FALSE(camera.isBlending()) << "0.75 seconds had run when the pop came";
}

// C was already off the stack when B replaced it, so popping B leaves only A. The return takes the
// 0.5 seconds run so far, and a single update completes it.
TEST_F(CameraStack, APopInterruptingASetRemovesTheNewTop)
{
    camera.pushController(makeA());
    camera.pushController(makeC());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.setControllerBlended(b, 2.0f);
    camera.update(0.5f);

    camera.popControllerBlended(2.0f);
    EXPECT_FALSE(traceB->alive);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    camera.update(0.5f);
    EXPECT_FALSE(camera.isBlending());
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA)) << "the controller below drives the camera afterwards";
}

// Turning back after 0 seconds gives a blend of no length, for which time over duration has no
// value. It must count as complete and show the target in its first update.
TEST_F(CameraStack, ABlendThatHasNotRunEndsInItsFirstUpdateAtItsTarget)
{
    camera.pushController(makeA());
    camera.pushControllerBlended(makeB(), 2.0f);
    camera.popControllerBlended(1.0f);
    ASSERT_TRUE(camera.isBlending());
    camera.update(0.1f);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA, 1e-4f));
}

// With no controller to start from, the blend uses a snapshot of the camera. That view is the same
// as A's, which lets the A to B check be used here too.
TEST_F(CameraStack, ABlendedPushOntoAnEmptyStackStartsFromTheCurrentView)
{
    camera.lookAt({0, 0, 10}, kOrigin);
    camera.pushControllerBlended(makeB(), 1.0f);
    EXPECT_EQ(camera.getControllerCount(), 1u);
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA, 1e-4f));
    camera.update(0.5f);
    expectBetweenAAndB(std::sin(0.5f * kHalfPi));
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB));
}

// The setter changes the value to be restored and not the one in force, so 0.75 takes the place of
// the stored 0.25. One update of the full duration is enough to end the blend.
TEST_F(CameraStack, InertiaSetDuringABlendTakesEffectAfterIt)
{
    camera.pushController(makeA());
    camera.setInertia(0.25f);
    camera.pushControllerBlended(makeB(), 1.0f);
    camera.setInertia(0.75f);
    EXPECT_EQ(camera.getInertia(), 0.0f);
    camera.update(1.0f);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_EQ(camera.getInertia(), 0.75f);
}

// The callback gives the lowest height for a point. At weight 0 the eye has x = 0 and a floor of
// -100; at weight 0.707 it has x = 7.07 and is lifted from y 0 to 3, while x and z stay on the
// line.
TEST_F(CameraStack, TheEyeStaysAboveTheFloorWhileBlending)
{
    camera.setEyeFloor([](const TPoint& point) { return point.x > 1.0f ? 3.0f : -100.0f; });
    camera.pushController(makeA());
    camera.pushControllerBlended(makeB(), 1.0f);
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA, 1e-4f)) << "below the floor's edge nothing changes";
    camera.update(0.5f);
    const TPoint expected = kEyeA + (kEyeB - kEyeA) * std::sin(0.5f * kHalfPi);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(expected.x, 3.0f, expected.z), 1e-4f));
}

// The finished controller still places the camera in the update that removes it, and the one below
// takes over in the next, so no frame goes without a view.
TEST_F(CameraStack, AFinishedControllerWithoutBlendOutGivesWayAtOnce)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.pushController(b);
    b->finish(0.0f);
    camera.update(0.1f);
    EXPECT_FALSE(traceB->alive);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB)) << "the finished controller's last view stays this frame";
    camera.update(0.1f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA));
}

TEST_F(CameraStack, AFinishedControllerWithBlendOutGlidesBackFromItsLastView)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    camera.pushController(b);
    b->finish(2.0f);
    camera.update(0.1f);
    EXPECT_FALSE(traceB->alive);
    EXPECT_TRUE(camera.isBlending());
    EXPECT_EQ(camera.getControllerCount(), 1u);

    camera.update(1.0f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB, 1e-4f));
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB + (kEyeA - kEyeB) * std::sin(0.5f * kHalfPi), 1e-4f));
    EXPECT_TRUE(camera.isBlending());
    camera.update(0.5f);
    EXPECT_FALSE(camera.isBlending()) << "two seconds have run";
    camera.update(0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeA));
}

// The blend-out time of 2 seconds is ignored when nothing lies below to glide to; the stack
// empties and the camera keeps the last eye.
TEST_F(CameraStack, TheLastControllerFinishingLeavesTheViewWhereItWas)
{
    CFakeController* b = makeB();
    camera.pushController(b);
    b->finish(2.0f);
    camera.update(0.1f);
    EXPECT_EQ(camera.getControllerCount(), 0u);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEyeB));
}

class CameraScriptOperations : public CameraStack {
protected:
    CWarningRecorder warnings;
};

TEST_F(CameraScriptOperations, NullControllersAreReportedAndNotStacked)
{
    camera.pushController(makeA());
    // Each call reports the same text: the channel starts afresh for each.
    auto expectReported = [this](const char* call) {
        // Comparing the whole list demands exactly one message per call; clearing it afterwards
        // lets the next call be judged alone.
        EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Trying to activate a null camera controller!!"}) << call;
        warnings.clear();
    };
    push_camera_controller(camera, nullptr, 0.0f);
    expectReported("push");
    push_camera_controller(camera, nullptr, 2.0f);
    expectReported("push blending");
    set_camera_controller(camera, nullptr, 0.0f);
    expectReported("set");
    // A null set must not take the old top away either, so A is still there.
    EXPECT_EQ(camera.getControllerCount(), 1u);
    EXPECT_FALSE(camera.isBlending());
}

// The script function refuses to pop the last controller and warns instead of leaving the camera
// without one. With two stacked it passes the pop on, and the warning count stays at 1.
TEST_F(CameraScriptOperations, PopNeedsAControllerToGoBackTo)
{
    CFakeController* a = makeA();
    camera.pushController(a);
    pop_camera_controller(camera, 1.0f);
    EXPECT_EQ(camera.getCurrentController(), a);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "No more controllers to pop");

    camera.pushController(makeB());
    pop_camera_controller(camera, 1.0f);
    EXPECT_TRUE(camera.isBlending());
    EXPECT_EQ(camera.getCurrentController(), a);
    EXPECT_EQ(warnings.texts().size(), 1u);
}

TEST_F(CameraScriptOperations, SecondsChooseBetweenImmediateAndBlended)
{
    camera.pushController(makeA());
    CFakeController* b = makeB();
    auto traceB = b->observe();
    set_camera_controller(camera, b, 0.0f);
    EXPECT_FALSE(camera.isBlending());
    EXPECT_EQ(camera.getControllerCount(), 1u);

    set_camera_controller(camera, makeC(), 1.5f);
    EXPECT_TRUE(camera.isBlending());
    EXPECT_TRUE(traceB->alive) << "the replaced controller lives on in the blend";
    EXPECT_EQ(camera.getControllerCount(), 1u);

    // An immediate push during a blend adds to the stack rather than replacing the arriving
    // controller, so the count goes from 1 to 2. The blended push that follows makes it 3.
    push_camera_controller(camera, makeA(), 0.0f);
    EXPECT_EQ(camera.getControllerCount(), 2u);
    push_camera_controller(camera, makeB(), 1.0f);
    EXPECT_EQ(camera.getControllerCount(), 3u);
    EXPECT_TRUE(camera.isBlending());
    EXPECT_TRUE(warnings.texts().empty());
}

// This fake lives in the test's own scope because it is not given to a camera, which would delete
// it. The default blend-out time of 0 means a finished controller gives way without a glide.
TEST(CameraControllerBase, DefaultsAndLuaText)
{
    CFakeController controller({0, 0, 0}, {0, 0, 1}, "new_camera_controller_free( )");
    EXPECT_EQ(controller.getType(), CCameraController::TYPE_OTHER);
    EXPECT_EQ(controller.getBlendOutTime(), 0.0f);
    EXPECT_EQ(controller.getLuaCode(), "new_camera_controller_free( )");
}

} // namespace
