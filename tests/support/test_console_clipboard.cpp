/*
 * Copies text to the clipboard and pastes it back, first without SDL's video subsystem, then with
 * it, and last through a console line. The video state is shared by the process, so the test that
 * needs it switches it on through an object that switches it off again at the end of the scope.
 */
#include "engine/support/Console.h"
#include "platform/Clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using platform::getClipboardText;
using platform::setClipboardText;

// Brings SDL's video subsystem up on the window-less driver for one test.
class CHeadlessVideo {
public:
    CHeadlessVideo()
    {
        // The final 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        running = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~CHeadlessVideo()
    {
        // SDL counts starts and stops of a subsystem, so a failed start must not be matched by a
        // stop.
        if (running)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool isRunning() const { return running; }

private:
    bool running = false;
};

TEST(Clipboard, CopyAndPasteWorkWithoutAVideoSubsystem)
{
    // A precondition: if video were already running, this test would not cover the case without
    // it.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_TRUE(setClipboardText("g_get(\"r_fog\")", nullptr));
    EXPECT_EQ(getClipboardText(nullptr), "g_get(\"r_fog\")");
}

TEST(Clipboard, TextGoesThroughSdlWhileVideoRuns)
{
    CHeadlessVideo video;
    ASSERT_TRUE(video.isRunning()) << SDL_GetError();

    EXPECT_TRUE(setClipboardText("r_time_scale", nullptr));
    // SDL hands out a copy, which the caller must release with SDL_free.
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "r_time_scale");
    SDL_free(held);

    // Text that reaches the clipboard from elsewhere is pasted too.
    ASSERT_EQ(SDL_SetClipboardText("from another program"), 0);
    EXPECT_EQ(getClipboardText(nullptr), "from another program");
}

TEST(Clipboard, ConsoleLineCopiedAndPastedComesBackWhole)
{
    CConsole console;
    console.keyDown(VK_OEM_5);
    const std::string line = "g_set(\"r_blur_amount\", 0.5)";
    for (char c : line)
        console.charInput(c);
    ASSERT_TRUE(setClipboardText(console.getInputLine(), nullptr));

    // Closing and reopening empties the line, so the command checked below comes from the
    // clipboard alone.
    console.keyDown(VK_OEM_5);
    console.keyDown(VK_OEM_5);
    bool entered = false;
    // The appended carriage return is the last character, so the value left in entered is the
    // answer to it.
    for (char c : getClipboardText(nullptr) + "\r")
        entered = console.charInput(static_cast<unsigned char>(c));
    EXPECT_TRUE(entered);
    EXPECT_EQ(console.getLastCommand(), line);
}

} // namespace
