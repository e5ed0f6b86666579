// No sender fills a log: the warning and network channels pass a repeated
// text on once per second of the game clock, with the count of the repeats
// held back.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/Log.h"
#include "platform/Clock.h"

namespace {

int64_t& logClockTicks()
{
    static int64_t ticks = 0;
    return ticks;
}

int64_t readLogClock()
{
    return logClockTicks();
}

// The lines a channel handed on, each marked "net:" when it was reported for
// the network and "log:" when it came as a notice, for the log only.
std::vector<std::string>& handedOn()
{
    static std::vector<std::string> lines;
    return lines;
}

void recordLine(const char* text)
{
    handedOn().push_back(std::string(CNetworkReportScope::isActive() ? "net:" : "") + (isLogOnlyReport() ? "log:" : "") +
                         text);
}

void recordWarnings()
{
    setWarningHandler(
        [](const char* text, int) {
            recordLine(text);
            return 0;
        },
        0);
}

class LogRepeatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logClockTicks() = 1000 * platform::queryPerformanceFrequency();
        platform::setCounterOverride(readLogClock);
        handedOn().clear();
        recordWarnings();
        setNetworkLogHandler([](const char* text, void*) { recordLine(text); }, nullptr);
    }
    void TearDown() override
    {
        setWarningHandler(nullptr, 0);
        setNetworkLogHandler(nullptr, nullptr);
        platform::setCounterOverride(nullptr);
    }

    static void advance(double seconds)
    {
        logClockTicks() += int64_t(seconds * double(platform::queryPerformanceFrequency()));
    }
};

} // namespace

// What each channel hands on for reports at given times.
TEST_F(LogRepeatsTest, ATextRepeatedWithinASecondIsHandedOnOnceWithItsCountAfterwards)
{
    struct TReport {
        double after; // seconds after the report before
        const char* text;
    };
    const struct {
        const char* name;
        std::vector<TReport> reports;
        std::vector<std::string> lines;
    } cases[] = {
        {"different texts", {{0, "a"}, {0, "b"}, {0, "a"}, {0.5, "b"}}, {"a", "b"}},
        {"the text again after its second", {{0, "a"}, {0.4, "a"}, {0.4, "a"}, {0.2, "a"}},
         {"a", "a (repeated 2 more times)"}},
        {"no repeat within the second", {{0, "a"}, {1.5, "a"}}, {"a", "a"}},
        // The last repeat comes with another text's report, with the count
        // of those before it.
        {"the count of a text that stops", {{0, "a"}, {0, "a"}, {0, "a"}, {0, "a"}, {1.0, "b"}},
         {"a", "a (repeated 2 more times)", "b"}},
        {"a single repeat that stops", {{0, "a"}, {0.1, "a"}, {1.0, "b"}}, {"a", "a", "b"}},
        // A repeat handed on late starts its text's next second.
        {"a new second once counted", {{0, "a"}, {0, "a"}, {1.0, "b"}, {0.5, "a"}, {0.6, "b"}},
         {"a", "a", "b", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool network : {false, true}) {
            SetUp();
            for (const TReport& report : c.reports) {
                advance(report.after);
                if (network)
                    logNetwork("%s", report.text);
                else
                    logWarning("%s", report.text);
            }
            EXPECT_EQ(handedOn(), c.lines) << (network ? "network" : "warning") << " channel";
        }
    }
}

// The flood that once filled the log file: a million reports of one text
// in one frame are one line, and one more with their count.
TEST_F(LogRepeatsTest, AFloodOfOneTextIsTwoLines)
{
    for (int i = 0; i < 1000000; ++i)
        logWarning("get_domination_point_by_id: there is no domination point with id %d", 99);
    advance(1.0);
    logWarning("get_domination_point_by_id: there is no domination point with id %d", 99);
    EXPECT_EQ(handedOn(), (std::vector<std::string>{
                              "get_domination_point_by_id: there is no domination point with id 99",
                              "get_domination_point_by_id: there is no domination point with id 99 (repeated 999999 "
                              "more times)"}));
}

// A count is handed on as its text was reported: for the network or not,
// whatever runs when it comes; installing a handler forgets the texts.
TEST_F(LogRepeatsTest, ACountKeepsTheOriginOfItsTextAndANewHandlerStartsAfresh)
{
    {
        const CNetworkReportScope fromPeer;
        logWarning("peer");
        logWarning("peer");
        logWarning("peer");
        const CNetworkReportScope nested(false);
        EXPECT_TRUE(CNetworkReportScope::isActive()) << "an inactive scope changes nothing";
    }
    EXPECT_FALSE(CNetworkReportScope::isActive());
    logWarning("own");
    logWarning("own");
    logWarning("own");
    advance(1.0);
    {
        const CNetworkReportScope fromPeer;
        logWarning("next");
    }
    EXPECT_EQ(handedOn(), (std::vector<std::string>{"net:peer", "own", "own (repeated 1 more times)",
                                                    "net:peer (repeated 1 more times)", "net:next"}));

    handedOn().clear();
    recordWarnings();
    logWarning("own");
    EXPECT_EQ(handedOn(), std::vector<std::string>{"own"});
}

// A notice is a warning the handler is told is for the log only, its
// repeats counted alike; a warning after it is a warning again.
TEST_F(LogRepeatsTest, ANoticeIsAWarningForTheLogOnlyWithItsRepeatsCounted)
{
    logNotice("ring %s full", "dust");
    logNotice("ring %s full", "dust");
    logWarning("own");
    advance(1.0);
    logNotice("ring %s full", "dust");
    {
        const CNetworkReportScope fromPeer;
        logNotice("peer's burst");
    }
    EXPECT_FALSE(isLogOnlyReport());
    EXPECT_EQ(handedOn(), (std::vector<std::string>{"log:ring dust full", "own", "log:ring dust full (repeated 1 more times)",
                                                    "net:log:peer's burst"}));
}

// A repeat's count never makes a line longer than a report.
TEST_F(LogRepeatsTest, ALongTextKeepsItsCountWithinTheReportLength)
{
    const std::string text(1200, 'x');
    logWarning("%s", text.c_str());
    logWarning("%s", text.c_str());
    advance(1.0);
    logWarning("%s", text.c_str());
    ASSERT_EQ(handedOn().size(), 2u);
    EXPECT_EQ(handedOn()[0].size(), 1023u);
    EXPECT_EQ(handedOn()[1].size(), 1023u);
    EXPECT_NE(handedOn()[1].find("(repeated 1 more times)"), std::string::npos);
}

// A line that only gives the count of a text handed on before is marked so;
// a handler may ask for the counts whose second is over without waiting for
// the channel's next report.
TEST_F(LogRepeatsTest, ALateCountIsMarkedAndCanBeAskedFor)
{
    static std::vector<std::string> lines;
    lines.clear();
    setWarningHandler(
        [](const char* text, int) {
            lines.push_back(std::string(isRepeatCount() ? "count:" : "") + text);
            return 0;
        },
        0);
    logWarning("a");
    logWarning("a");
    logWarning("a");
    releaseWarningRepeats();
    EXPECT_EQ(lines, std::vector<std::string>{"a"}) << "within its second the count waits";
    advance(1.0);
    releaseWarningRepeats();
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "count:a (repeated 1 more times)"}));

    logWarning("b");
    logWarning("b");
    advance(1.0);
    logWarning("b");
    logWarning("c");
    EXPECT_FALSE(isRepeatCount());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "count:a (repeated 1 more times)", "b",
                                               "b (repeated 1 more times)", "c"}))
        << "a text's own report after its second is a report, with its count";
}
