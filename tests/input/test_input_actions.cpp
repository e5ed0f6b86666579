/*
 * Drives an input manager through single polls and checks what its action record shows. The
 * fixture binds keys and mouse buttons to slots and axes on an offscreen window; its tests then
 * set the platform's key states and poll once per frame. A button's state comes from whether it is
 * down now and whether it was down before, so the frames of a test form a sequence and their order
 * matters. The last two tests need no window: one covers a failed start, the other the bare
 * record.
 */
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "engine/IOManager/DirectInput.h"
#include "support/test_file_support.h"

namespace {

class ActionStateTest : public InputWindowTest {
protected:
    void SetUp() override
    {
        InputWindowTest::SetUp();
        input.setBinding("attack1", "F", "", "LEFT");
        input.setBinding("swap_character", "C", "", "");
        input.setBinding("forward", "W", "", "RIGHT");
        input.setBinding("backward", "S", "", "");
        input.setBinding("right", "D", "", "");
        input.setBinding("look_left", "4 (TECLADO)", "", "");
        frameWith({}); // the first poll measures the cursor from the screen's corner
    }
};

struct FrameCase {
    bool keyDown;
    int expected;
};

TEST_F(ActionStateTest, KeyGoesThroughPressedHeldReleasedUp)
{
    // One running sequence, not separate cases: pressed and released last a single poll each, then
    // turn into held and up.
    const FrameCase frames[] = {
        {true, BUTTON_PRESSED}, {true, BUTTON_HELD},     {true, BUTTON_HELD},
        {false, BUTTON_RELEASED}, {false, BUTTON_UP},    {true, BUTTON_PRESSED},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        frameWith(frames[i].keyDown ? std::initializer_list<int>{'F'} : std::initializer_list<int>{});
        EXPECT_EQ(state(SLOT_ATTACK1), frames[i].expected) << "frame " << i;
    }
}

// A key or button pressed and let go between two frames is still a press for
// the next frame and a release for the one after.
TEST_F(ActionStateTest, ATapBetweenTwoFramesIsPressedThenReleased)
{
    for (int code : {int('F'), int(VK_LBUTTON)}) {
        frameWith({});
        platform::setKeyDown(code, true);
        platform::setKeyDown(code, false);
        const int expected[] = {BUTTON_PRESSED, BUTTON_RELEASED, BUTTON_UP};
        for (size_t i = 0; i < std::size(expected); ++i) {
            // frameWith would not do here, as it clears the key states before polling, and the tap
            // with them.
            input.update();
            EXPECT_EQ(state(SLOT_ATTACK1), expected[i]) << "code " << code << ", frame " << i;
            platform::settleKeyStates();
        }
    }
}

TEST_F(ActionStateTest, EitherDeviceDrivesTheSameButton)
{
    for (auto down : {std::initializer_list<int>{'F'}, {VK_LBUTTON}, {'F', VK_LBUTTON}}) {
        frameWith({});
        frameWith(down);
        EXPECT_EQ(state(SLOT_ATTACK1), BUTTON_PRESSED);
        // Both devices together still read 1: buttons are merged, while the axes are summed.
        EXPECT_EQ(input.actions.buttons[SLOT_ATTACK1].down, 1);
    }
    // Only the bound slot moves.
    EXPECT_EQ(state(SLOT_ATTACK3), BUTTON_UP);
    EXPECT_EQ(state(SLOT_SWAP_CHARACTER), BUTTON_UP);
}

TEST_F(ActionStateTest, AxesAreSummedOverTheDevices)
{
    struct AxisCase {
        std::initializer_list<int> down;
        float moveX, moveY, lookX;
    };
    // Held inputs add up with no clamp: W and S give 1 - 1 = 0, while W and the right button, both
    // bound to forward, give 2. Readers of the axes must not assume a range of -1 to 1.
    const AxisCase cases[] = {
        {{'W'}, 0.0f, 1.0f, 0.0f},
        {{'W', 'S'}, 0.0f, 0.0f, 0.0f},
        {{'S', 'D'}, 1.0f, -1.0f, 0.0f},
        {{'W', VK_RBUTTON}, 0.0f, 2.0f, 0.0f}, // a key and a button on one axis
        {{0x64}, 0.0f, 0.0f, -1.0f},           // numeric-pad 4 looks left
    };
    for (const AxisCase& axis : cases) {
        frameWith(axis.down);
        EXPECT_FLOAT_EQ(input.actions.moveX, axis.moveX);
        EXPECT_FLOAT_EQ(input.actions.moveY, axis.moveY);
        EXPECT_FLOAT_EQ(input.actions.lookX, axis.lookX);
    }
}

TEST_F(ActionStateTest, WithoutFocusTheStateStaysAsItWas)
{
    frameWith({'F', 'W'});
    const TInputActions before = input.actions;
    platform::destroyWindow(window); // no window of ours has the focus now
    frameWith({});
    // The record freezes rather than clears: F is up by now, yet its slot still reads as pressed.
    EXPECT_EQ(input.actions, before);
    EXPECT_EQ(state(SLOT_ATTACK1), BUTTON_PRESSED);
}

TEST_F(ActionStateTest, DisablingClearsTheFrameAndStopsPolling)
{
    frameWith({'F', 'W'});
    input.setEnabled(false);
    EXPECT_EQ(input.actions.buttons[SLOT_ATTACK1].down, 0);
    EXPECT_EQ(input.actions.moveY, 0.0f);
    frameWith({'F', 'W'});
    EXPECT_EQ(input.actions.moveY, 0.0f);
    // Disabling forgot the key: held on through the console it reads as a new press.
    input.setEnabled(true);
    frameWith({'F'});
    EXPECT_EQ(state(SLOT_ATTACK1), BUTTON_PRESSED);
}

TEST_F(ActionStateTest, ClearingKeepsTheSwapButtonWhenAsked)
{
    frameWith({'F', 'C', 'W'});
    input.actions.weaponFlag = true;
    input.actions.yaw = 0.5f;
    // Besides the swap button the yaw survives; the attack button, the movement axis and
    // weaponFlag are reset.
    input.clearInputKeepSwap();
    EXPECT_EQ(input.actions.buttons[SLOT_SWAP_CHARACTER].down, 1);
    EXPECT_EQ(input.actions.buttons[SLOT_ATTACK1].down, 0);
    EXPECT_EQ(input.actions.moveY, 0.0f);
    EXPECT_FALSE(input.actions.weaponFlag);
    EXPECT_EQ(input.actions.yaw, 0.5f);

    input.clearInput();
    EXPECT_EQ(input.actions.buttons[SLOT_SWAP_CHARACTER].down, 0);
}

TEST_F(ActionStateTest, PressedInputNamesAKeyAndAButton)
{
    struct PressCase {
        std::initializer_list<int> down;
        bool found;
        const char* key;
        const char* button;
    };
    // Key and button are reported separately, so one frame may fill both, but each names one
    // input: with middle and right held, only MIDDLE is given.
    const PressCase cases[] = {
        {{}, false, "", ""},
        {{'F'}, true, "F", ""},
        {{VK_LBUTTON}, true, "", "LEFT"}, // buttons have no key name
        {{VK_MBUTTON, VK_RBUTTON, VK_SPACE}, true, "ESPACIO", "MIDDLE"},
        {{0xA1}, true, "MAY\xDAS", ""}, // either shift reads as the shift key
    };
    for (const PressCase& press : cases) {
        frameWith(press.down);
        // The marker text shows that the call leaves joystick alone.
        std::string key, joystick = "untouched", button;
        EXPECT_EQ(input.getPressedInput(key, joystick, button), press.found);
        EXPECT_EQ(key, press.key);
        EXPECT_EQ(button, press.button);
        EXPECT_EQ(joystick, "untouched");
    }
}

TEST(InputManagerStart, FailsWithoutTheDirectInputObject)
{
    WarningRecorder warnings;
    ASSERT_TRUE(createDirectInput()); // someone else holds the one object
    {
        // The inner block runs the failed manager's destructor before the object is checked below.
        IOManager input;
        EXPECT_EQ(input.init(nullptr, 1), -1);
        EXPECT_FALSE(input.isEnabled());
        ASSERT_EQ(warnings.texts().size(), 1u);
        EXPECT_EQ(warnings.texts()[0], "Can't initialize DirectInput");
    }
    // The manager that failed leaves the other's object alone.
    EXPECT_NE(direct_input, nullptr);
    // While this object lives another manager cannot start, so leaving it would break later tests
    // in the same program.
    releaseDirectInput();
    EXPECT_EQ(direct_input, nullptr);
}

TEST(InputActionRecord, BlankAndStateTable)
{
    TInputActions actions;
    EXPECT_EQ(actions, TInputActions());
    const struct {
        int down;
        bool wasDown;
        int expected;
    } rows[] = {{0, false, BUTTON_UP}, {1, true, BUTTON_HELD}, {1, false, BUTTON_PRESSED}, {0, true, BUTTON_RELEASED}};
    for (const auto& row : rows) {
        actions.buttons[SLOT_TOGGLE] = {row.down, row.wasDown};
        EXPECT_EQ(actions.getState(SLOT_TOGGLE), row.expected);
    }
    // Slots just outside the range, below 0 or at SLOT_COUNT, answer up.
    EXPECT_EQ(actions.getState(-1), BUTTON_UP);
    EXPECT_EQ(actions.getState(SLOT_COUNT), BUTTON_UP);
    // The last row left down at 0 and wasDown true, so the record differs from a blank one by
    // wasDown alone, and the comparison has to look at it.
    EXPECT_NE(actions, TInputActions());
}

} // namespace
