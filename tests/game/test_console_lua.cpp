/*
 * Drives the running application through keyboard events to check the Lua console from the key
 * press to the result. SetUp starts the application and opens the console, and enter() types a
 * line and gives it frames to run. The effects are then read in three places: the render context's
 * flags, the recorded warnings and the console's own text.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Console.h"
#include "game/Game.h"
#include "harness/AppHarness.h"

namespace {

// The player opens the console, types a Lua statement and presses Enter.
class ConsoleLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        // The console opens when a frame handles the key, so the check comes after runFrames().
        harness.pushKey(SDL_SCANCODE_GRAVE, true);
        harness.pushKey(SDL_SCANCODE_GRAVE, false);
        harness.runFrames(1);
        ASSERT_TRUE(CEngine::instance()->getConsole()->isOpen());
    }
    void enter(const std::string& statement)
    {
        harness.pushText(statement);
        harness.pushKey(SDL_SCANCODE_RETURN, true);
        harness.pushKey(SDL_SCANCODE_RETURN, false);
        harness.runFrames(2);
    }

    CAppHarness harness;
};

TEST_F(ConsoleLuaTest, TypedStatementRunsAsLua)
{
    TRenderContext& context = harness.app().getRenderContext();
    // Cleared first, so the true read afterwards can only come from the typed statement.
    context.r_display_stats = false;
    enter("g_set( \"r_display_stats\", 1 )");
    EXPECT_TRUE(context.r_display_stats);
}

TEST_F(ConsoleLuaTest, FailingStatementIsReportedAndTheGameGoesOn)
{
    // The recorder has to exist before the line is entered to catch its warnings.
    CWarningRecorder warnings;
    enter("no_such_function( 1 )");
    EXPECT_TRUE(warnings.any("LUA Syntax Error: <<"));
    EXPECT_TRUE(warnings.any("no_such_function"));
    EXPECT_TRUE(harness.isRunning());
    harness.app().getRenderContext().r_display_fps = false;
    enter("g_set( \"r_display_fps\", 1 )");
    EXPECT_TRUE(harness.app().getRenderContext().r_display_fps);
}

TEST_F(ConsoleLuaTest, TheConsoleShowsTheErrorOrOutputOfTheLineEnteredLast)
{
    const CConsole& console = *CEngine::instance()->getConsole();
    const struct {
        const char* line;
        const char* shown; // the start of what the console shows under the prompt
    } cases[] = {
        {"no_such_function( 1 )",
         "[string \"From Console\"]:1: attempt to call global 'no_such_function' (a nil value)"},
        {"x = 1", ""},
        {"if #t ~= 2 then", "[string \"From Console\"]:1: 'end' expected near <eof>"},
        {"error( \"50% < 100% > 0\" )", "[string \"From Console\"]:1: 50% < 100% > 0"},
        {"print( 'a', 2 )", "a\t2"},
        {"print( 1 ) print( nil )", "1\nnil"},
    };
    // One console serves all the cases, so a result left over from the line before would fail the
    // comparison. print puts a tab between arguments and a newline between calls, with none after
    // the last.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        enter(test.line);
        EXPECT_EQ(console.getLastCommand(), test.line) << "every character typed";
        EXPECT_EQ(console.getResultText(), test.shown);
    }
}

} // namespace
