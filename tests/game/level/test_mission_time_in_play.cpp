// Mission time as the running program counts it: the frame advances the
// engine's game time and a game status read back sets it, and a timed
// mission counts the seconds of that clock.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "harness/AppHarness.h"
#include "platform/Clock.h"

namespace {

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}

// The program with the boot state on top and a clock that moves only when a
// test runs a frame.
class MissionTimeInPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        fakeNow = platform::queryPerformanceCounter();
        platform::setCounterOverride(fakeCounter);
        harness.app().FrameMove(); // starts the frame timer from the frozen clock
    }
    void TearDown() override { platform::setCounterOverride(nullptr); }

    // One frame step in which `seconds` of real time passed.
    void frameOf(double seconds)
    {
        fakeNow += int64_t(seconds * double(platform::queryPerformanceFrequency()));
        harness.app().FrameMove();
    }
    float& gameTime() { return harness.app().getRenderContext().gameTime; }
    CMission& mission() { return *CGame::instance()->getMissionManager()->getMission("hold"); }
    bool readStatus(const std::string& text)
    {
        std::istringstream stream(text);
        return CGame::instance()->loadGameStatus(stream);
    }

    CAppHarness harness;
};

} // namespace

TEST_F(MissionTimeInPlayTest, AMissionActivatedInPlayCountsTheFramesSeconds)
{
    gameTime() = 100.5f;
    std::istringstream missions("<missions><timeout name=\"hold\" time_to_complete=\"10\"/></missions>");
    CGame::instance()->getMissionManager()->readFromStream(missions);
    mission().set_active(true);
    EXPECT_EQ(mission().get_remaining_time(), 10);

    struct Step {
        double seconds;
        int remaining;
    };
    // The game time after each step: 101.1, 101.9, 104.4.
    for (const Step& step : {Step{0.6, 9}, Step{0.8, 9}, Step{2.5, 6}}) {
        frameOf(step.seconds);
        EXPECT_EQ(mission().get_remaining_time(), step.remaining) << "at game time " << gameTime();
    }
    EXPECT_TRUE(mission().is_active());
}

TEST_F(MissionTimeInPlayTest, AGameStatusReadBackKeepsTheSecondsLeftItWasSavedWith)
{
    frameOf(0.5);
    ASSERT_TRUE(readStatus("<game_status current_time=\"500.25\">"
                           "<missions><timeout name=\"hold\" activated=\"1\" time_to_complete=\"900\""
                           " remaining_time=\"888\"/></missions>"
                           "</game_status>"));
    EXPECT_FLOAT_EQ(gameTime(), 500.25f);
    EXPECT_EQ(mission().get_remaining_time(), 888);
    frameOf(1.0);
    EXPECT_EQ(mission().get_remaining_time(), 887);
    frameOf(3.0);
    EXPECT_EQ(mission().get_remaining_time(), 884);
    EXPECT_TRUE(mission().is_active());
}
