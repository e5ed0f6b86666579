/*
 * Runs the whole game through the harness and drives its console with synthetic key and text
 * events. The fixture leaves the console open, which typing relies on; a fatal failure there keeps
 * the test body from running. Results are read back from the render context, Lua globals and
 * recorded warnings.
 */
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/support/Console.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"

#include <gtest/gtest.h>

// The real game, headless: what the player types into the console runs as Lua.
class ConsoleGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        harness.runFrames(2);
        harness.pushKey(SDL_SCANCODE_GRAVE, true);
        harness.pushKey(SDL_SCANCODE_GRAVE, false);
        harness.runFrames(1);
        ASSERT_TRUE(CEngine::instance()->getConsole()->isOpen());
    }
    // Needs the console open. The line goes in 16-byte pieces, so the 29 bytes of the
    // r_display_stats statement arrive as 16 and 13; Return then submits it.
    void type(const std::string& line)
    {
        // A text event carries at most 31 bytes.
        for (size_t start = 0; start < line.size(); start += 16)
            harness.pushText(line.substr(start, 16));
        harness.pushKey(SDL_SCANCODE_RETURN, true);
        harness.pushKey(SDL_SCANCODE_RETURN, false);
        harness.runFrames(2);
    }

    CAppHarness harness;
};

TEST_F(ConsoleGame, TypedStatementsRunAsLua)
{
    CWarningRecorder warnings;
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    // Cleared first, so a true value afterwards can only come from the typed statement.
    context.r_display_stats = false;
    type("g_set( \"r_display_stats\", 1 )");
    EXPECT_TRUE(context.r_display_stats);
    type("console_value = dump({ 1 })");
    EXPECT_EQ(CGame::instance()->getScripter()->getVariableAsText("console_value"), "{\n  [1] = 1.000000, \n  } ");
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST_F(ConsoleGame, AScriptErrorIsReportedAndTheGameGoesOn)
{
    CWarningRecorder warnings;
    // Both statements share one line because a local lives only as long as its chunk.
    type("local broken = nil; broken.field = 1");
    ASSERT_EQ(warnings.all().size(), 1u) << CEngine::instance()->getConsole()->getLastCommand();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // warning begins with this text.
    EXPECT_EQ(warnings.all()[0].rfind("LUA Syntax Error: <<[string \"From Console\"]:1: attempt to index local "
                                      "'broken' (a nil value)>> while running: errorHandler\n\n",
                                      0),
              0u)
        << warnings.all()[0];
    EXPECT_NE(warnings.all()[0].find("From Console::root | Line: 1\nlocal \tbroken\t= nil\n"), std::string::npos)
        << warnings.all()[0];
    // Queued statements fail the same way, frame after frame.
    CGame::instance()->getScripter()->queueScript("missing_function();");
    EXPECT_EQ(harness.runFrames(3), 3);
    EXPECT_TRUE(warnings.any("attempt to call global 'missing_function' (a nil value)"));
    // A global, so that it outlives its chunk and can be read back.
    type("after_error = 1");
    EXPECT_EQ(CGame::instance()->getScripter()->getVariableAsText("after_error"), "1");
    EXPECT_TRUE(harness.isRunning());
}
