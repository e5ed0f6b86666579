#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/GameStatusText.h"
#include "harness/AppHarness.h"

namespace {

// The running demo level, as a save or a joining client takes it: its status
// read back into the level rebuilds the same status, plain or compressed,
// without a script error on the way.
TEST(DemoLevelStatus, ReadBackIntoTheLevelItIsWrittenAgainByteForByte)
{
    CAppHarness harness;
    ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
    CGame& game = *CGame::instance();
    // The level's opening runs timed actions of its own.
    const size_t opening = game.getSequencer()->getActionCount();
    game.runScript("new_timed_lua(\"demo_timer_done = true\"):attach( 0, 30 );");
    ASSERT_EQ(game.getSequencer()->getActionCount(), opening + 1);

    // Lua tables come back in the order their rebuilding gives them.
    CWarningRecorder warnings;
    ASSERT_TRUE(readStatusText(writeStatusText(false)));
    const std::string first = writeStatusText(false);
    EXPECT_NE(first.find("<camera_status><lua_code>\nget_camera( ):look_at( "), std::string::npos) << first;
    ASSERT_TRUE(readStatusText(first));
    EXPECT_EQ(writeStatusText(false), first);
    ASSERT_TRUE(readStatusText(writeStatusText(true)));
    EXPECT_EQ(writeStatusText(false), first);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_EQ(game.getSequencer()->getActionCount(), opening + 1);
    EXPECT_EQ(topStateName(), "playing");
    harness.runFrames(2);
    EXPECT_EQ(topStateName(), "playing") << "the level plays on after reading";
}

// Units that walked, fought and died come back as they were: their status
// read back into the level is written again unchanged.
TEST(DemoLevelStatus, UnitsThatWalkedFoughtAndDiedReadBackAsTheyWere)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    for (int frame = 0; frame < 10 && topStateName() != "playing"; ++frame)
        harness.runFrames(1);
    ASSERT_EQ(topStateName(), "playing");
    CGame& game = *CGame::instance();
    game.runScript("get_squadron(\"raider_spears\"):set_destination_tracker( "
                   "new_point_yaw_destination( TPoint(-62,35,42), 0.9 ) );\n"
                   "get_unit_by_id( 42 ):set_enemy( get_unit_by_id( 12 ) );\n"
                   "get_unit_by_id( 13 ):set_enemy( get_unit_by_id( 43 ) );\n"
                   "get_unit_by_id( 30 ):kill();\n");
    harness.runFrames(90);
    game.runScript("get_unit_by_id( 31 ):kill();");
    harness.runFrames(3);

    CWarningRecorder warnings;
    ASSERT_TRUE(readStatusText(writeStatusText(false)));
    const std::string first = writeStatusText(false);
    for (const char* state : {"need_to_move=\"1\"", "enemy_id=\"12\"", "died=\"1\"", "is_dying=\"1\""})
        EXPECT_NE(first.find(state), std::string::npos) << state;
    ASSERT_TRUE(readStatusText(first));
    EXPECT_EQ(writeStatusText(false), first);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    harness.runFrames(2);
    EXPECT_EQ(topStateName(), "playing") << "the level plays on after reading";
}

} // namespace
