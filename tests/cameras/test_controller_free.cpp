/*
 * Flies the free camera with scripted input and checks where the eye ends up and which way it
 * looks. Most tests feed a fake world's input state frame by frame and compare the result with
 * speed * time, the speed being the minimum-distance limit, 3.5 unless a test changes it. The last
 * test runs the real application instead: a key event goes through the window system and the input
 * manager before the same controller reads it, so delivery, polling and camera update have to
 * happen in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cameras/test_controller_support.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFree.h"
#include "harness/AppHarness.h"
#include "math/MathAssertions.h"
#include "platform/Keyboard.h"

namespace {

// The camera starts 5 above flat ground at 0, looking along +x.
const TPoint kStart{0, 5, 0};
// The direction of view at the start. With it, right is +z and up is +y, which the expected
// movements below rely on.
const TPoint kAlongX{1, 0, 0};

// The world is declared before the camera, so it outlives the controller that the camera holds.
class FreeCamera : public ::testing::Test {
protected:
    FreeCamera()
    {
        camera.lookAt(kStart, kStart + kAlongX);
        camera.pushController(new CCameraControllerFree(world));
    }

    // Runs the frames, each `seconds` long, with their input.
    void play(const std::vector<TInputFrame>& frames, float seconds)
    {
        for (const TInputFrame& frame : frames) {
            feedInput(world.input, frame);
            camera.update(seconds);
        }
    }

    CFakeWorld world;
    CCamera camera;
};

// The forward axis counts only by its sign, while strafing scales with the axis: 0.3 forward still
// flies 3.5, but 0.5 sideways gives 1.75. Zooming in sinks and zooming out rises.
TEST_F(FreeCamera, ScriptedInputMovesTheEyeAtTheMinimumDistanceSpeed)
{
    TInputFrame forwardSlightly, backward, strafeHalf, strafeLeft, sink, rise, sinkAndRise;
    forwardSlightly.moveY = 0.3f; // any amount flies at full speed
    backward.moveY = -1.0f;
    strafeHalf.moveX = 0.5f;
    strafeLeft.moveX = -1.0f;
    sink.zoomIn = true;
    rise.zoomOut = true;
    sinkAndRise.zoomIn = sinkAndRise.zoomOut = true;
    struct TCase {
        const char* name;
        TInputFrame frame;
        TPoint moved; // in one second at 3.5 units per second
    };
    // The camera looks along +x, so its right is +z.
    const TCase cases[] = {
        {"nothing", TInputFrame(), TPoint()},
        {"forward", forwardSlightly, TPoint(3.5f, 0, 0)},
        {"backward", backward, TPoint(-3.5f, 0, 0)},
        {"strafe half right", strafeHalf, TPoint(0, 0, 1.75f)},
        {"strafe left", strafeLeft, TPoint(0, 0, -3.5f)},
        {"sink", sink, TPoint(0, -3.5f, 0)},
        {"rise", rise, TPoint(0, 3.5f, 0)},
        {"sink and rise", sinkAndRise, TPoint()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera.lookAt(kStart, kStart + kAlongX);
        // Four frames of 0.25 make the one second the table assumes. Sinking from 5 reaches 1.5,
        // still clear of the height where the ground would stop it.
        play(std::vector<TInputFrame>(4, c.frame), 0.25f);
        EXPECT_TRUE(pointsNear(camera.getPosition(), kStart + c.moved, 1e-4f));
        EXPECT_TRUE(pointsNear(camera.getFront(), kAlongX, 1e-5f)) << "moving never turns the view";
    }
}

// Two frames of 0.25 at speed 8 cover 4 units, so the limit is read while flying and isn't a fixed
// constant.
TEST_F(FreeCamera, TheSpeedIsTheMinimumDistanceVariable)
{
    cameraLimits().minDistance = 8.0f;
    TInputFrame forward;
    forward.moveY = 1.0f;
    play({forward, forward}, 0.25f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kStart + TPoint(4, 0, 0), 1e-4f));
}

// A full axis turns by 1 radian per second, so 0.5 held for eight frames of 0.25 gives the 1
// radian behind c and s. A positive lookY raises the view here, whatever the name of the frame.
TEST_F(FreeCamera, LookingTurnsTheViewAndLeavesTheEye)
{
    TInputFrame right, down, both;
    right.lookX = 0.5f;
    down.lookY = 0.5f;
    both.lookX = both.lookY = 0.5f;
    // Two seconds of each: the view turns by 1 radian.
    const float c = std::cos(1.0f), s = std::sin(1.0f);
    struct TCase {
        const char* name;
        TInputFrame frame;
        TPoint front;
    };
    const TCase cases[] = {
        // About the vertical, from +x toward +z (to the right).
        {"turn", right, TPoint(c, 0, s)},
        // About the camera's right vector (+z), turning +x toward +y.
        {"look", down, TPoint(c, s, 0)},
    };
    for (const TCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        camera.lookAt(kStart, kStart + kAlongX);
        play(std::vector<TInputFrame>(8, tc.frame), 0.25f);
        EXPECT_TRUE(pointsNear(camera.getPosition(), kStart, 1e-5f));
        EXPECT_TRUE(pointsNear(camera.getFront(), tc.front, 1e-4f));
    }
    // Turned and tilted, flying forward follows the new view.
    camera.lookAt(kStart, kStart + kAlongX);
    TInputFrame forward;
    forward.moveY = 1.0f;
    // The first frame turns and tilts by 0.25 radian each without moving; the second flies 3.5 *
    // 0.5 = 1.75 along the new direction, height included.
    play({both, forward}, 0.5f);
    const TPoint front = camera.getFront();
    EXPECT_TRUE(pointsNear(camera.getPosition(), kStart + front * 1.75f, 1e-4f));
    EXPECT_GT(front.y, 0.0f);
    EXPECT_GT(front.z, 0.0f);
}

// The lowest height is ground + 1, enforced with or without input. Sinking from 2 for two seconds
// would cover 7 units, yet it ends at 1. The start is off the origin to show that x and z aren't
// touched.
TEST_F(FreeCamera, TheEyeStaysOneAboveTheGround)
{
    struct TCase {
        const char* name;
        float startHeight;
        float ground;
        bool sinking;
        float height;
    };
    const TCase cases[] = {
        {"lifted when it starts too low", 0.2f, 0.0f, false, 1.0f},
        {"lifted onto a raised ground", 5.0f, 12.0f, false, 13.0f},
        {"sinking stops above the ground", 2.0f, 0.0f, true, 1.0f},
        {"high enough stays", 5.0f, 0.0f, false, 5.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        world.ground = c.ground;
        const TPoint start(2, c.startHeight, -1);
        camera.lookAt(start, start + kAlongX);
        TInputFrame frame;
        frame.zoomIn = c.sinking;
        play(std::vector<TInputFrame>(4, frame), 0.5f);
        EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(2, c.height, -1), 1e-4f));
    }
}

// The frames are still fed, with all axes pushed, so only the missing input can explain why
// nothing moves.
TEST_F(FreeCamera, WithoutPlayerInputItHoldsStill)
{
    world.hasInput = false;
    TInputFrame everything;
    everything.moveX = everything.moveY = everything.lookX = everything.lookY = 1.0f;
    everything.zoomOut = true;
    play(std::vector<TInputFrame>(3, everything), 0.5f);
    EXPECT_TRUE(pointsNear(camera.getPosition(), kStart));
    EXPECT_TRUE(pointsNear(camera.getFront(), kAlongX));
}

// A true result would end the controller. Even a frame of no length or one of 100 seconds mustn't
// give it, so only other code can take the free camera away.
TEST_F(FreeCamera, ItNeverFinishesByItself)
{
    CCameraControllerFree controller(world);
    for (float seconds : {0.0f, 0.016f, 1.0f, 100.0f})
        EXPECT_FALSE(controller.update(seconds, camera));
}

// The player's input reaches the camera through the game's input state.
class PlayerInput : public CCameraWorld {
public:
    // Keeps a reference, not a copy, so each update sees the state as last polled. The input
    // manager must outlive this object.
    explicit PlayerInput(const TInputActions& actions) : actions(actions) {}
    const TInputActions* getPlayerInput() const override { return &actions; }

private:
    const TInputActions& actions;
};

TEST(FreeCameraInTheGame, KeysMoveTheMainCamera)
{
    // Key states are shared by the whole process, so they are cleared here and again at the end,
    // to keep a key held in one test from reaching another.
    platform::clearKeyStates();
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    IOManager* input = CEngine::instance()->getInput();
    ASSERT_NE(input, nullptr);
    harness.runFrames(1);
    // Built on the live actions of the running input manager, which is why the application has to
    // be started first.
    PlayerInput world(input->actions);
    CCamera& camera = harness.app().getMainCamera();
    camera.lookAt(TPoint(0, 10, 0), TPoint(0, 10, -1));
    camera.pushController(new CCameraControllerFree(world));

    // A frame of the game: the window system delivers the key, the input is
    // polled, the camera moves.
    auto frame = [&](SDL_Scancode key, bool down) {
        // The order matters: the event is queued, a run of the application delivers it, the input
        // manager turns it into actions, and only then does the camera read them. Polling earlier
        // would move the camera one frame late.
        harness.pushKey(key, down);
        harness.runFrames(1);
        input->update();
        camera.update(0.5f);
        return camera.getPosition();
    };
    const TPoint still = frame(SDL_SCANCODE_W, false);
    EXPECT_TRUE(pointsNear(still, TPoint(0, 10, 0)));
    const TPoint ahead = frame(SDL_SCANCODE_W, true);
    EXPECT_TRUE(pointsNear(ahead, TPoint(0, 10, -1.75f), 1e-4f));
    // The key goes down a second time without a release in between, and the camera moves by
    // another 1.75: it flies as long as the key is held, not once per press.
    const TPoint held = frame(SDL_SCANCODE_W, true);
    EXPECT_TRUE(pointsNear(held, TPoint(0, 10, -3.5f), 1e-4f));
    const TPoint released = frame(SDL_SCANCODE_W, false);
    EXPECT_TRUE(pointsNear(released, held));

    // The main camera belongs to the application and outlives the local world, so the controller
    // that refers to that world must be removed before the test returns.
    camera.clearControllers();
    platform::clearKeyStates();
}

} // namespace
