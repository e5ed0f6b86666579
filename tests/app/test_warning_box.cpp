// The game's warning handler shows a text's box once; the count of its
// repeats, which the log hands on after the text's second, is written to the
// game's log and never shown as a box of its own. While a level loads, each
// text waits for the load's end and is one box with its count.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/WarningGathering.h"
#include "engine/support/Log.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {

int64_t& clockTicks()
{
    static int64_t ticks = 0;
    return ticks;
}

std::vector<std::string>& boxes()
{
    static std::vector<std::string> shown;
    return shown;
}

class GameWarningBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clockTicks() = 1000 * platform::queryPerformanceFrequency();
        platform::setCounterOverride([] { return clockTicks(); });
        boxes().clear();
        platform::setMessageBoxWitness([](const std::string& text, const std::string&) { boxes().push_back(text); });
        setWarningHandler(showWarningBox, 0);
    }
    void TearDown() override
    {
        setWarningHandler(nullptr, 0);
        platform::setMessageBoxWitness(nullptr);
        platform::setCounterOverride(nullptr);
    }

    static void advance(double seconds)
    {
        clockTicks() += int64_t(seconds * double(platform::queryPerformanceFrequency()));
    }
};

TEST_F(GameWarningBoxTest, ACountThatComesAfterItsBoxIsNoBox)
{
    for (int i = 0; i < 3; ++i)
        logWarning("Warn sound '%s' not exist", "footstep");
    advance(60.0);
    logWarning("Can't open file '%s'", "data/maps/ford.xml");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Warn sound 'footstep' not exist",
                                                 "Can't open file 'data/maps/ford.xml'"}));

    // The text itself again, after its second, is a box with its count.
    logWarning("Can't open file '%s'", "data/maps/ford.xml");
    advance(1.0);
    logWarning("Can't open file '%s'", "data/maps/ford.xml");
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes().back(), "Can't open file 'data/maps/ford.xml' (repeated 1 more times)");
}

// While a gathering lives (a level loads) no box is shown; when it ends each
// text is one box with its count, the repeats the log still held and those
// it handed on after their second included, whatever the time the load took;
// a gathering inside it changes nothing. The count coming after the boxes
// is no box.
TEST_F(GameWarningBoxTest, AGatheringsWarningsAreOneBoxPerTextWithItsCount)
{
    {
        const CWarningGathering load;
        for (int tree = 0; tree < 370; ++tree) {
            logWarning("CCoreTree named %s is not defined!", "rowan");
            if (tree == 200)
                advance(5.0);
        }
        {
            const CWarningGathering inner;
            logWarning("SpeedTreeRT Error: %s", "refused tree file");
        }
        EXPECT_TRUE(boxes().empty());
        logWarning("CCoreTree named %s is not defined!", "rowan");
    }
    EXPECT_EQ(boxes(), (std::vector<std::string>{"CCoreTree named rowan is not defined!\n\n(371 times)",
                                                 "SpeedTreeRT Error: refused tree file"}));
    advance(60.0);
    logWarning("CCoreTree named %s is not defined!", "rowan");
    logWarning("CCoreTree named %s is not defined!", "rowan");
    advance(60.0);
    logWarning("Can't open file '%s'", "data/maps/ford.xml");
    EXPECT_EQ(boxes().size(), 4u) << "the text again after the load is a box, its late count none";
}

} // namespace
