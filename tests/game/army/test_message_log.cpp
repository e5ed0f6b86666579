#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/army/MessageLog.h"

namespace {

constexpr float kLineTime = 5.0f;

std::vector<std::string> linesOf(const CMessageLog& log)
{
    return {log.getLines().begin(), log.getLines().end()};
}

// The log the playing state builds: 20 lines, each shown 5 seconds after the last new one.
class MessageLogTest : public ::testing::Test {
protected:
    // Drives the game clock in quarter seconds, which add up exactly.
    void advance(float seconds)
    {
        for (int step = 0; step < int(seconds * 4.0f + 0.5f); ++step)
            log.update(0.25f);
    }

    CMessageLog log{20, kLineTime};
};

} // namespace

TEST_F(MessageLogTest, TheTwentyFirstLinePushesTheOldestOutAtOnce)
{
    for (int i = 1; i <= 21; ++i)
        log.addLine("line " + std::to_string(i));
    ASSERT_EQ(log.getLines().size(), 20u);
    EXPECT_EQ(log.getLines().front(), "line 2");
    EXPECT_EQ(log.getLines().back(), "line 21");
}

TEST_F(MessageLogTest, ASteadyStreamKeepsItsLinesThenOneLineAgesOutEveryLineTime)
{
    // A line every 4 seconds: each restarts the timer before it runs out.
    for (int i = 1; i <= 4; ++i) {
        log.addLine(std::to_string(i));
        advance(4.0f);
    }
    EXPECT_EQ(linesOf(log), (std::vector<std::string>{"1", "2", "3", "4"}));

    struct TCase {
        float wait;
        std::vector<std::string> left;
    };
    // Four seconds have run since the last line: the line time runs out one
    // second later, and a line drops at the first step past it; from then on
    // every further line time (and a step) drops one more.
    const TCase cases[] = {
        {1.0f, {"1", "2", "3", "4"}},
        {0.25f, {"2", "3", "4"}},
        {5.0f, {"2", "3", "4"}},
        {0.25f, {"3", "4"}},
        {5.25f, {"4"}},
        {5.25f, {}},
    };
    float clock = 16.0f;
    for (const TCase& test : cases) {
        advance(test.wait);
        clock += test.wait;
        EXPECT_EQ(linesOf(log), test.left) << "at " << clock << " s";
    }
}

TEST_F(MessageLogTest, AnEmptyLogKeepsRestartingItsTimerAndTheChannelFormAddsLines)
{
    advance(30.0f);
    EXPECT_TRUE(log.getLines().empty());
    CMessageLog::textCallback("100% ready", &log);
    advance(5.0f);
    EXPECT_EQ(linesOf(log), std::vector<std::string>{"100% ready"}) << "a new line gets the whole line time";
    advance(0.25f);
    EXPECT_TRUE(log.getLines().empty());
}
