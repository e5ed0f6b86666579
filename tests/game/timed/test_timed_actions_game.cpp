#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/support/Console.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "harness/AppHarness.h"

namespace {

// The real program: the timed actions are registered with the other bindings
// at start-up, and a script's action drives a real engine variable.
TEST(TimedActionsInTheGame, ScriptsAttachActionsToTheTopStateAndTheyDriveEngineVariables)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_EQ(harness.runFrames(1), 1);
    CGame& game = *CGame::instance();
    CSequencer& sequencer = *game.getSequencer();
    const size_t before = sequencer.getActionCount();

    ASSERT_TRUE(game.getScripter()->runString("new_timed_variable( 'r_black_bands', 0, 0.25 ):attach( 2 )", "test"));
    ASSERT_EQ(sequencer.getActionCount(), before + 1);
    CVariableDictionary& variables = *CEngine::instance()->getVariables();
    sequencer.update(1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(g_get(variables, "r_black_bands")), 0.125f);
    sequencer.update(1.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(g_get(variables, "r_black_bands")), 0.25f);

    // The console completes the factories and `attach`.
    CConsole& console = *CEngine::instance()->getConsole();
    for (const char* word : {"attach", "new_timed_lua", "insert_callback", "new_timed_change_director"})
        EXPECT_EQ(console.complete(std::string(word).substr(0, std::string(word).size() - 1), 0), word);
    EXPECT_NE(console.complete("CTimedActio", 0), "CTimedAction");
    harness.close();
}

} // namespace
