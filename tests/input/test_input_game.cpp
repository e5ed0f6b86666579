/*
 * Runs the whole application in a harness and checks that input reaches the actions by the real
 * route: a pushed key goes through the event queue and the window procedure, and the input
 * manager's update turns it into an action state. Wheel messages are handed straight to the window
 * procedure. The engine has to be started before its input manager is fetched, since starting
 * reads the input file named in the configuration.
 */
#include <algorithm>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "harness/AppHarness.h"
#include "platform/Keyboard.h"
#include "support/test_file_support.h"

namespace {

// Starts a fresh application for each test. The input pointer is borrowed from the engine and is
// never deleted here.
class GameInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clearKeyStates();
        ASSERT_TRUE(harness.start());
        input = CEngine::instance()->getInput();
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override { platform::clearKeyStates(); }

    // The key event goes through the window system's queue and the window
    // procedure; then the running state would poll.
    int keyFrame(SDL_Scancode key, bool down)
    {
        // The frame has to run between the push and the update, because it delivers the event; an
        // earlier update would still see the old key state. The result is the state of the first
        // attack, whichever key was pushed.
        harness.pushKey(key, down);
        harness.runFrames(1);
        input->update();
        return input->actions.getState(SLOT_ATTACK1);
    }

    CAppHarness harness;
    IOManager* input = nullptr;
};

// The shipped configuration's interface is English: so are the key names the
// options show, while the input file's Spanish names still bind.
TEST_F(GameInputTest, TheKeysOfAnEnglishInterfaceHaveEnglishNames)
{
    std::string key, joystick, mouse;
    input->getBindingNames("defense", key, joystick, mouse);
    EXPECT_EQ(key, "SPACE");
    EXPECT_EQ(input->getKeyboard().getCode(ACTION_DEFENSE), VK_SPACE);
}

TEST_F(GameInputTest, ReadsTheInputFileAtDeviceInitialisation)
{
    // The default profile comes first in byte order and so is the current one; the bindings below
    // are its own.
    EXPECT_EQ(input->getProfileNames(), (std::vector<std::string>{"default", "zurdo"}));
    EXPECT_TRUE(input->isEnabled());
    EXPECT_EQ(input->getKeyboard().getCode(ACTION_ATTACK1), 'F');
    EXPECT_EQ(input->getMouse().getCode(ACTION_ATTACK1), VK_LBUTTON);
    EXPECT_FLOAT_EQ(input->getMouse().getDoubleClickTime(), 0.5f);
}

TEST_F(GameInputTest, AnInjectedKeyPressShowsAsTheActionState)
{
    EXPECT_EQ(keyFrame(SDL_SCANCODE_F, true), BUTTON_PRESSED);
    EXPECT_EQ(keyFrame(SDL_SCANCODE_F, true), BUTTON_HELD); // auto-repeat
    EXPECT_EQ(keyFrame(SDL_SCANCODE_F, false), BUTTON_RELEASED);
    // G drives another action, so the first attack, released one frame before, now reads as up.
    EXPECT_EQ(keyFrame(SDL_SCANCODE_G, true), BUTTON_UP);
    EXPECT_EQ(input->actions.getState(SLOT_ATTACK3), BUTTON_PRESSED);
    // Movement is an axis and not a slot, so the steps of keyFrame are written out and moveY is
    // read instead.
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(1);
    input->update();
    EXPECT_EQ(input->actions.moveY, 1.0f);
}

TEST_F(GameInputTest, TheOpenConsoleTakesTheKeys)
{
    ASSERT_TRUE(CEngine::instance()->getConfig()->can_use_console);
    keyFrame(SDL_SCANCODE_GRAVE, true); // opens the console
    EXPECT_FALSE(input->isEnabled());
    EXPECT_EQ(keyFrame(SDL_SCANCODE_F, true), BUTTON_UP);
    // Both keys are let go, so that the presses that follow start from released keys.
    keyFrame(SDL_SCANCODE_F, false);
    keyFrame(SDL_SCANCODE_GRAVE, false);
    keyFrame(SDL_SCANCODE_GRAVE, true); // closes it: the next key-down enables input
    EXPECT_TRUE(input->isEnabled());
    EXPECT_EQ(keyFrame(SDL_SCANCODE_F, true), BUTTON_PRESSED);
}

TEST_F(GameInputTest, AWheelTurnLastsUntilTheEndOfTheFrameStep)
{
    struct WheelCase {
        int delta;
        int wheel;
    };
    // Only the sign counts, not the size: -240 is one turn down, and a delta of 0 falls on the
    // down side too.
    const WheelCase cases[] = {{120, Mouse::kWheelUp}, {-240, Mouse::kWheelDown}, {0, Mouse::kWheelDown}};
    for (const WheelCase& turn : cases) {
        // The high word of the message parameter holds the signed delta. Going through uint16_t
        // keeps the sign out of the bits above it: -240 becomes 0xFF10 and then 0xFF100000.
        const WPARAM wParam = WPARAM(uint16_t(int16_t(turn.delta))) << 16;
        harness.app().MsgProc(harness.app().getWindow(), WM_MOUSEWHEEL, wParam, 0);
        EXPECT_EQ(input->getMouse().getWheel(), turn.wheel) << turn.delta;
        harness.app().FrameMove();
        EXPECT_EQ(input->getMouse().getWheel(), Mouse::kWheelNone);
    }
}

// Uses no fixture, because the file name must be changed after the harness exists and before it
// starts. A missing file does not stop the start; it leaves no profiles and no bindings.
TEST(GameInputFile, AMissingInputFileIsReported)
{
    CAppHarness harness;
    CEngine::instance()->getConfig()->input_file = "data/no_input.xml";
    WarningRecorder warnings;
    ASSERT_TRUE(harness.start());
    const std::vector<std::string>& texts = warnings.texts();
    // Searches the list, since starting the application may give other warnings as well.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The input file 'data/no_input.xml' doesn't exists"), texts.end());
    IOManager* input = CEngine::instance()->getInput();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->getProfileNames().empty());
    EXPECT_EQ(input->getKeyboard().getCode(ACTION_ATTACK1), -1);
}

} // namespace
