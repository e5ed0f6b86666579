/*
 * Drives the window layer from SDL's event queue, from signals and from posted messages, and
 * checks the Windows-style messages that come out. Set-up makes a window whose procedure appends
 * what it receives to a shared vector. Most tests push an SDL event, drain the queue through peek
 * and dispatch, and look at the recorded messages of one kind.
 */
#include <csignal>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/Keyboard.h"
#include "platform/Window.h"

namespace {

// The window procedure is a free function with no way to the fixture, so the two meet in this
// vector.
std::vector<MSG> received;

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({window, message, wParam, lParam});
    return 0;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::registerWindowClass("Test Window", recordingProcedure));
        window = platform::createWindow("Test Window", "Velmora test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
        ASSERT_NE(window, nullptr);
        // Drops whatever arrived while the window was being made, so that a test's counts start
        // from zero.
        received.clear();
    }
    void TearDown() override { platform::destroyWindow(window); }

    // Dispatches everything waiting; answers the messages of one kind.
    std::vector<MSG> drain(UINT kind)
    {
        MSG message;
        while (platform::peekMessage(message, true) && message.message != WM_QUIT)
            platform::dispatchMessage(message);
        // The filter runs over everything received since set-up, not just this drain, so a second
        // call for the same kind returns the earlier messages again.
        std::vector<MSG> matching;
        for (const MSG& m : received)
            if (m.message == kind)
                matching.push_back(m);
        return matching;
    }

    void pushKey(SDL_Scancode scancode, bool down, Uint16 modifiers = 0)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(platform::getSdlWindow(window));
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }

    HWND window = nullptr;
};

TEST_F(WindowTest, WindowKeepsClassTitleAndClientSize)
{
    EXPECT_EQ(platform::getWindowClassName(window), "Test Window");
    EXPECT_EQ(platform::getWindowTitle(window), "Velmora test");
    RECT client;
    ASSERT_TRUE(platform::getClientRect(window, client));
    EXPECT_EQ(client.width(), 320);
    EXPECT_EQ(client.height(), 200);
}

TEST_F(WindowTest, KeysArriveAsKeyMessagesAndFeedTheKeyState)
{
    pushKey(SDL_SCANCODE_GRAVE, true);
    const auto downs = drain(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, WPARAM(VK_OEM_5));
    // Bits 16 to 23 of a key message's lParam carry the scan code.
    EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x29);
    EXPECT_NE(platform::getAsyncKeyState(VK_OEM_5) & 0x8000, 0);

    pushKey(SDL_SCANCODE_GRAVE, false);
    EXPECT_EQ(drain(WM_KEYUP).size(), 1u);
    EXPECT_EQ(platform::getAsyncKeyState(VK_OEM_5), 0);
}

TEST_F(WindowTest, TextAndControlKeysArriveAsCharacters)
{
    // Four characters are expected from three events: the text event gives two, as the UTF-8 bytes
    // D0 90 decode to 0x410, Return gives 13, and Ctrl+V gives 0x16, V being the 22nd letter.
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(platform::getSdlWindow(window));
    SDL_strlcpy(text.text.text, "a\xD0\x90", sizeof text.text.text); // 'a' and Cyrillic capital A
    SDL_PushEvent(&text);
    pushKey(SDL_SCANCODE_RETURN, true);
    pushKey(SDL_SCANCODE_V, true, KMOD_LCTRL);
    const auto chars = drain(WM_CHAR);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, WPARAM('a'));
    EXPECT_EQ(chars[1].wParam, WPARAM(0x410));
    EXPECT_EQ(chars[2].wParam, WPARAM(13));
    EXPECT_EQ(chars[3].wParam, WPARAM(0x16));
    // The keys above were pressed and never released; without this they would still count as held
    // in later tests.
    platform::clearKeyStates();
}

TEST_F(WindowTest, AltEnterAsksForTheModeSwitch)
{
    pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    const auto commands = drain(WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, SC_KEYMENU);
    EXPECT_EQ(commands[0].lParam, 13);
    platform::clearKeyStates();
}

TEST_F(WindowTest, WheelDeltaIsInTheHighWord)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(platform::getSdlWindow(window));
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    const auto wheels = drain(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    // HIWORD gives an unsigned value, so a delta of -120 reads as 65416 until the cast brings the
    // sign back.
    EXPECT_EQ(int16_t(HIWORD(wheels[0].wParam)), -120);
}

TEST_F(WindowTest, TerminationSignalBecomesACloseRequest)
{
    std::raise(SIGTERM);
    EXPECT_EQ(drain(WM_CLOSE).size(), 1u);
    std::raise(SIGINT);
    // Two, because the recorded messages pile up: one close request from SIGTERM and one from
    // SIGINT.
    EXPECT_EQ(drain(WM_CLOSE).size(), 2u);
}

// A modal box blocks the loop that reads close requests: the signal itself
// must end the process. Each case runs in a fresh process of its own.
TEST_F(WindowTest, ATerminationSignalWhileAModalBoxIsUpEndsTheProcess)
{
    // The threadsafe style starts the test program again for each case, so set-up and the loop up
    // to the statement run in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        int signal;
        bool beforeTheBox; // raised before the box opens, not yet read as a close request
    } cases[] = {
        {"SIGTERM while the box is up", SIGTERM, false},
        {"SIGINT while the box is up", SIGINT, false},
        {"SIGTERM just before the box opens", SIGTERM, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The process must die of the signal itself; an ordinary exit, whatever its code, fails
        // the case. With beforeTheBox set, the signal has already been raised when the scope is
        // constructed, so a pending request has to be noticed too.
        EXPECT_EXIT(
            {
                if (test.beforeTheBox)
                    std::raise(test.signal);
                const platform::CModalBoxScope box;
                if (!test.beforeTheBox)
                    std::raise(test.signal);
            },
            ::testing::KilledBySignal(test.signal), "");
    }
}

TEST_F(WindowTest, QuitMessageEndsTheQueue)
{
    platform::postMessage(window, WM_PAINT, 0, 0);
    platform::postQuitMessage(3);
    MSG message;
    ASSERT_TRUE(platform::getMessage(message));
    EXPECT_EQ(message.message, WM_PAINT);
    // The false result marks the quit message, yet the message is still filled in, with the exit
    // code 3 in wParam. The paint message posted earlier comes out first.
    EXPECT_FALSE(platform::getMessage(message));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, WPARAM(3));
}

} // namespace
