// The editor's two camera controllers driven frame by frame with a given
// input, terrain and elapsed time (no clock): speeds, the slow key, the
// pitch limit, the ground clearance, mouse look only while the mouse moves,
// and the top view switched on and off.

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "editor/EditorFixture.h"
#include "editor/EditorView.h"
#include "editor/FirstPersonController.h"
#include "editor/Ortho3DController.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "game/CameraWorld.h"
#include "platform/Keyboard.h"

namespace {

// Units per second: half a second at full speed covers 100 units.
constexpr float kSpeed = 200.0f;
constexpr float kTolerance = 1e-3f;

// Input and ground under the test's control.
class CScriptedWorld : public CCameraWorld {
public:
    // Hands out the address of the member, so a test can change the input between updates of a
    // controller that already exists.
    const TInputActions* getPlayerInput() const override { return &input; }
    // The point is ignored: the ground is one flat level everywhere, and both height queries agree
    // on it.
    float getTerrainHeight(const TPoint&) const override { return ground; }
    float getGroundHeight(const TPoint&) const override { return ground; }
    TInputActions input;
    float ground = 0.0f;
};

class EditorCameraTest : public ::testing::Test {
protected:
    // Key states belong to the process and not to the fixture, so they are cleared before and
    // after each test; a shift key left down would slow the camera of the next one.
    EditorCameraTest() { platform::clearKeyStates(); }
    ~EditorCameraTest() override { platform::clearKeyStates(); }

    // The camera at (0, 100, 0) looking along +z.
    void place() { camera.lookAt(TPoint(0, 100, 0), TPoint(0, 100, 10)); }

    CScriptedWorld world;
    CCamera camera;
};

TEST_F(EditorCameraTest, ForwardFliesAlongTheYawAtTheSpeedAndShiftSlowsToAFifth)
{
    CFirstPersonController controller(world, kSpeed);
    world.input.moveY = 1.0f;
    for (bool slow : {false, true}) {
        // Each pass starts again from z = 0, so the distances do not add up: 0.5 s at 200 gives
        // 100, and 20 with shift held.
        place();
        platform::setKeyDown(CEditorView::kLeftShift, slow);
        EXPECT_FALSE(controller.update(0.5f, camera));
        const float expected = 0.5f * kSpeed * (slow ? 0.2f : 1.0f);
        EXPECT_NEAR(camera.getPosition().z, expected, kTolerance) << slow;
        EXPECT_NEAR(camera.getPosition().x, 0.0f, kTolerance);
        EXPECT_NEAR(camera.getPosition().y, 100.0f, kTolerance);
    }
}

TEST_F(EditorCameraTest, RiseAndDescendMoveStraightUpAndDown)
{
    CFirstPersonController controller(world, kSpeed);
    place();
    // A tenth of a second at 200 is 20 units, so the camera climbs from 100 to 120. The first
    // button is then released before the other is pressed, and the same step leads back to 100.
    world.input.buttons[SLOT_ZOOM_IN].down = 1;
    controller.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 120.0f, kTolerance);
    world.input.buttons[SLOT_ZOOM_IN].down = 0;
    world.input.buttons[SLOT_ZOOM_OUT].down = 1;
    controller.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 100.0f, kTolerance);
}

TEST_F(EditorCameraTest, LookingUpOrDownStopsAtThePitchLimit)
{
    CFirstPersonController controller(world, kSpeed);
    // The input is large enough to run past the limit in either direction; only the size of the
    // pitch is compared, since its sign follows the direction.
    for (float vertical : {1000.0f, -1000.0f}) {
        place();
        world.input.lookY = vertical;
        controller.update(1.0f, camera);
        EXPECT_NEAR(std::fabs(camera.getPitch()), CFirstPersonController::kMaxPitch, 1e-4f) << vertical;
    }
}

TEST_F(EditorCameraTest, WithoutMouseMovementTheViewDoesNotTurn)
{
    CFirstPersonController controller(world, kSpeed);
    place();
    // A whole second without mouse input must leave both angles alone, so elapsed time by itself
    // turns nothing.
    controller.update(1.0f, camera);
    EXPECT_NEAR(camera.getYaw(), 0.0f, 1e-5f);
    EXPECT_NEAR(camera.getPitch(), 0.0f, 1e-5f);
    world.input.lookX = 1.0f; // pixels this frame
    controller.update(0.5f, camera);
    // 0.5 * 200 * 1 * 0.004 gives 0.4, and moving the mouse towards positive x lowers the yaw.
    EXPECT_NEAR(camera.getYaw(), -0.5f * kSpeed * 1.0f * 0.004f, 1e-4f);
}

TEST_F(EditorCameraTest, CtrlTurnsVerticalMouseMovementIntoHeight)
{
    CFirstPersonController controller(world, kSpeed);
    place();
    // With control held, 0.1 s * 200 * 2 pixels lifts the camera by 40, to 140, and the same mouse
    // movement must not reach the pitch.
    platform::setKeyDown(CEditorView::kLeftControl, true);
    world.input.lookY = 2.0f;
    controller.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 100.0f + 0.1f * kSpeed * 2.0f, kTolerance);
    EXPECT_NEAR(camera.getPitch(), 0.0f, 1e-5f);
}

TEST_F(EditorCameraTest, FlyingIntoAHillKeepsTheClearanceOfEachController)
{
    // The ground lies above the camera's starting height of 100, so one update has to lift it: to
    // 1 unit above the ground for the free camera and 2 for the top view.
    world.ground = 150.0f;
    CFirstPersonController free(world, kSpeed);
    place();
    free.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 151.0f, kTolerance);

    COrtho3DController top(world, TPoint(0, -1, 0), kSpeed);
    // Back below the ground; otherwise the top view would start from the 151 the free camera ended
    // at.
    place();
    top.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 152.0f, kTolerance);
}

TEST_F(EditorCameraTest, TheTopViewLooksDownWithTheYawUpAndRiseMovesDown)
{
    COrtho3DController top(world, TPoint(0, -1, 0), kSpeed);
    place();
    // The button that raises the free camera brings the top view closer to the ground: 100 - 20 =
    // 80.
    world.input.buttons[SLOT_ZOOM_IN].down = 1;
    top.update(0.1f, camera);
    EXPECT_NEAR(camera.getPosition().y, 80.0f, kTolerance);
    EXPECT_NEAR(camera.getFront().y, -1.0f, kTolerance);
    EXPECT_NEAR(camera.getUp().z, 1.0f, kTolerance) << "the top of the screen points along yaw 0";

    world.input.buttons[SLOT_ZOOM_IN].down = 0;
    world.input.lookX = 5.0f;
    // The slow key also scales the turning: 5 * 1 * 200 * 0.2 * 0.002 = 0.4, so the yaw ends at
    // -0.4.
    platform::setKeyDown(CEditorView::kLeftShift, true);
    top.update(1.0f, camera);
    EXPECT_NEAR(top.getYaw(), -5.0f * 1.0f * kSpeed * 0.2f * 0.002f, 1e-5f);
}

TEST_F(EditorCameraTest, ControllersWriteTheirLuaText)
{
    std::ostringstream free, top;
    // Both controllers are temporaries written before any update, so the texts show the state they
    // are constructed with.
    CFirstPersonController(world, kSpeed).to_lua_code(free);
    EXPECT_EQ(free.str(), "FirstPerson( )");
    COrtho3DController(world, TPoint(0, -1, 0), kSpeed).to_lua_code(top);
    EXPECT_EQ(top.str(), "COrtho3DController( 0 -1 0, 0 )");
}

class TopViewTest : public ::testing::Test, public EditorFixture {};

TEST_F(TopViewTest, TurningTheTopViewOnAndOffTwiceLeavesTheFreeCamera)
{
    CMainWnd& window = createWindow();
    window.setLevelLoaded(true);
    CCamera& camera = window.getCamera();
    ASSERT_EQ(camera.getControllerCount(), 1u);
    for (int round = 0; round < 2; ++round) {
        window.runCommand(ID_VIEW_TOP_VIEW);
        EXPECT_TRUE(window.topView);
        EXPECT_TRUE(window.isCommandChecked(ID_VIEW_TOP_VIEW));
        // 400 frames of 0.05 s are 20 seconds, which lets the blend to the top view run out before
        // the next switch.
        for (int frame = 0; frame < 400; ++frame)
            camera.update(0.05f);
        window.runCommand(ID_VIEW_TOP_VIEW);
        EXPECT_FALSE(window.topView);
        for (int frame = 0; frame < 400; ++frame)
            camera.update(0.05f);
    }
    EXPECT_EQ(camera.getControllerCount(), 1u);
    // The count alone would not tell which controller was left, so its type is checked too.
    EXPECT_NE(dynamic_cast<CFirstPersonController*>(camera.getCurrentController()), nullptr);
}

// Switched off, the top view gives back exactly the view it replaced,
// whether it was switched off once its blend had ended or while it still
// ran, at a fast frame rate or a slow one (whose blend ends a long step short
// of its target).
TEST_F(TopViewTest, TurningTheTopViewOffBringsBackTheViewItReplaced)
{
    CMainWnd& window = createWindow();
    window.setLevelLoaded(true);
    CCamera& camera = window.getCamera();
    const TPoint eye(10.0f, 80.0f, -20.0f);
    // The loops below run until the time is reached: 1.8 s in steps of 0.9 s is just two updates,
    // while 20 s in the same steps is 23.
    const struct {
        float frameTime;
        float secondsOn;
    } cases[] = {{0.05f, 20.0f}, {0.05f, 1.5f}, {0.9f, 20.0f}, {0.9f, 1.8f}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.frameTime << " s frames, " << test.secondsOn << " s on");
        // lookAt wants a point, so the direction for yaw 0.7 and pitch -0.3 is added to the eye;
        // the checks at the end expect those same two angles.
        camera.lookAt(eye, eye + angles2axis(0.7f, -0.3f));
        camera.update(test.frameTime);
        window.runCommand(ID_VIEW_TOP_VIEW);
        for (float on = 0.0f; on < test.secondsOn; on += test.frameTime)
            camera.update(test.frameTime);
        window.runCommand(ID_VIEW_TOP_VIEW);
        // Eight seconds have to outlast the blend back, even at 0.9 s a frame, where they make
        // nine updates.
        for (float off = 0.0f; off < 8.0f; off += test.frameTime)
            camera.update(test.frameTime);
        EXPECT_FALSE(camera.isBlending());
        EXPECT_NEAR(camera.getPitch(), -0.3f, 1e-4f);
        EXPECT_NEAR(camera.getYaw(), 0.7f, 1e-4f);
        EXPECT_NEAR(camera.getPosition().distance(eye), 0.0f, 1e-3f);
    }
}

} // namespace
