/*
 * Checks a profiler that keeps two kinds of data by name: marks, which total elapsed time, and
 * histories, which hold samples in a ring together with a maximum. The fixture swaps the platform
 * clock for a counter moved by hand and collects warnings in a vector, so times and complaints can
 * be compared exactly. Both hooks are installed before a test begins a mark and taken out
 * afterwards. Most tests use the fixture's own profiler; the last two use the one shared by the
 * process.
 */
#include "engine/Profiler/Profiler.h"
#include "engine/support/Log.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Time is driven by hand: the counter runs in nanoseconds.
int64_t fakeNow = 0;
std::vector<std::string> warnings;

int64_t readFakeCounter()
{
    return fakeNow;
}

int recordWarning(const char* text, int)
{
    warnings.push_back(text);
    return 0;
}

void advanceSeconds(double seconds)
{
    // A quarter of a second adds 250000000 counts; a negative argument turns the clock back.
    fakeNow += static_cast<int64_t>(seconds * 1e9);
}

class Profiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 1000000000;
        warnings.clear();
        platform::setCounterOverride(readFakeCounter);
        // Installing the handler also starts the channel afresh, so a text reported in an earlier
        // test is reported again in this one.
        setWarningHandler(recordWarning, 0);
    }
    void TearDown() override
    {
        platform::setCounterOverride(nullptr);
        setWarningHandler(nullptr, 0);
    }

    CProfiler profiler;
};

TEST_F(Profiler, MarkTotalsTheTimeFromBeginToEnd)
{
    profiler.beginMark("Render");
    advanceSeconds(0.25);
    profiler.endMark("Render");
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Render"), 0.25f);
    advanceSeconds(5.0); // time after the end does not count
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Render"), 0.25f);
}

TEST_F(Profiler, EveryEndAddsTheStretchSinceThePreviousLap)
{
    profiler.beginMark("A");
    advanceSeconds(1.0);
    profiler.endMark("A");
    advanceSeconds(2.0);
    // There is no new begin, so this end counts from the previous end: 1 s + 2 s = 3 s.
    profiler.endMark("A");
    EXPECT_FLOAT_EQ(profiler.getMarkTime("A"), 3.0f);
}

TEST_F(Profiler, BeginStartsTheTotalAgain)
{
    profiler.beginMark("Update");
    advanceSeconds(1.0);
    profiler.endMark("Update");
    advanceSeconds(4.0);
    // This begin drops the first second and the 4 s gap, leaving only the 0.5 s that follows.
    profiler.beginMark("Update");
    advanceSeconds(0.5);
    profiler.endMark("Update");
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Update"), 0.5f);
}

TEST_F(Profiler, NestedMarksAreTimedSeparately)
{
    profiler.beginMark("Update");
    advanceSeconds(1.0);
    profiler.beginMark("AI Update");
    advanceSeconds(2.0);
    profiler.endMark("AI Update");
    advanceSeconds(0.5);
    profiler.endMark("Update");
    EXPECT_FLOAT_EQ(profiler.getMarkTime("AI Update"), 2.0f);
    // The outer mark keeps running through the inner one: 1 + 2 + 0.5 = 3.5 s.
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Update"), 3.5f);
}

TEST_F(Profiler, ResetsClearTotals)
{
    for (const char* name : {"Terrain", "Trees"}) {
        profiler.beginMark(name);
        advanceSeconds(1.0);
        profiler.endMark(name);
    }
    profiler.resetMark("Terrain");
    // Resetting a name without a mark must pass quietly, which the check for empty warnings at the
    // end confirms.
    profiler.resetMark("Never begun");
    EXPECT_EQ(profiler.getMarkTime("Terrain"), 0.0f);
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Trees"), 1.0f);
    profiler.resetAllMarks();
    EXPECT_EQ(profiler.getMarkTime("Trees"), 0.0f);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Profiler, AskingForAnUnknownMarkDoesNotCreateIt)
{
    EXPECT_EQ(profiler.getMarkTime("Particles"), 0.0f);
    // Had the question created the mark, this end would be accepted silently.
    profiler.endMark("Particles");
    // Asking for the unknown mark gave zero without a warning, so the one warning here comes from
    // the end.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "CProfiler: mark 'Particles' ended without a begin");
    EXPECT_EQ(profiler.getMarkTime("Particles"), 0.0f);
}

TEST_F(Profiler, ClockRunningBackwardsAddsNothing)
{
    profiler.beginMark("Present");
    advanceSeconds(1.0);
    profiler.endMark("Present");
    advanceSeconds(-0.5);
    // The clock now stands half a second before the last end. The increment of -0.5 s is dropped
    // with a warning, where adding it would bring the total down to 0.5 s.
    profiler.endMark("Present");
    EXPECT_FLOAT_EQ(profiler.getMarkTime("Present"), 1.0f);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "CProfiler: negative time increment for mark 'Present'");
}

TEST_F(Profiler, HistoryMaximumFollowsCompletePassesOverTheRing)
{
    const float* data = nullptr;
    int count = 0;
    float maximum = -1.0f;
    // Adds 255 samples, one short of a full ring. The values run from 0 to 99 twice and then from
    // 0 to 54, so the finished pass will have 99 as its maximum.
    for (int i = 0; i < CProfiler::HISTORY_SIZE - 1; ++i)
        profiler.addSample("FPS", static_cast<float>(i % 100));
    ASSERT_TRUE(profiler.getHistory("FPS", &data, &count, &maximum));
    // The count is the size of the ring, not the number of samples added so far.
    EXPECT_EQ(count, 256);
    EXPECT_EQ(maximum, 0.0f); // the first pass is not complete yet

    profiler.addSample("FPS", 7.0f);
    ASSERT_TRUE(profiler.getHistory("FPS", &data, &count, &maximum));
    EXPECT_EQ(maximum, 99.0f);
    EXPECT_EQ(data[255], 7.0f);

    // The 257th sample goes into slot 0 and leaves the maximum alone until the
    // ring completes again.
    profiler.addSample("FPS", 500.0f);
    ASSERT_TRUE(profiler.getHistory("FPS", &data, &count, &maximum));
    EXPECT_EQ(data[0], 500.0f);
    // Slot 1 still holds the second sample of the first pass: new samples overwrite one slot at a
    // time and clear nothing else.
    EXPECT_EQ(data[1], 1.0f);
    EXPECT_EQ(maximum, 99.0f);
    // These 255 samples fill slots 1 to 255 and complete the second pass; only then does the 500
    // in slot 0 become the maximum.
    for (int i = 1; i < CProfiler::HISTORY_SIZE; ++i)
        profiler.addSample("FPS", 1.0f);
    ASSERT_TRUE(profiler.getHistory("FPS", &data, &count, &maximum));
    EXPECT_EQ(maximum, 500.0f);
}

TEST_F(Profiler, NewHistoryStartsWithZeroSamples)
{
    const float* data = nullptr;
    int count = 0;
    float maximum = -1.0f;
    profiler.addSample("Elapsed", 0.016f);
    ASSERT_TRUE(profiler.getHistory("Elapsed", &data, &count, &maximum));
    EXPECT_EQ(data[0], 0.016f);
    // The count covers the whole ring after a single sample, so a reader will also visit the slots
    // not yet written.
    for (int i = 1; i < count; ++i)
        ASSERT_EQ(data[i], 0.0f) << i;
}

TEST_F(Profiler, MissingHistoryLeavesTheOutValuesUntouched)
{
    // The starting values differ from anything a lookup would plausibly write, so an untouched
    // value can be told from a cleared one.
    const float sentinel[1] = {3.0f};
    const float* data = sentinel;
    int count = 12;
    float maximum = 4.0f;
    EXPECT_FALSE(profiler.getHistory("Net Recv Bytes", &data, &count, &maximum));
    EXPECT_EQ(data, sentinel);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(maximum, 4.0f);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Profiler, HistoryWithoutOutPointersIsRefused)
{
    profiler.addSample("UnitDirector", 1.0f);
    const float* data = nullptr;
    int count = 0;
    // One null pointer is enough for a refusal, although the history exists; the other two
    // pointers must not be written either.
    EXPECT_FALSE(profiler.getHistory("UnitDirector", &data, &count, nullptr));
    // The same text again: reported once the channel starts afresh.
    setWarningHandler(recordWarning, 0);
    EXPECT_FALSE(profiler.getHistory("UnitDirector", nullptr, nullptr, nullptr));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(Profiler, ProcessHasOneProfiler)
{
    CProfiler* first = CProfiler::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CProfiler::instance(), first);
    // This profiler outlives the test, but a begin starts the total again, so time left under the
    // same name does not matter.
    first->beginMark("Present");
    advanceSeconds(0.002);
    first->endMark("Present");
    EXPECT_FLOAT_EQ(CProfiler::instance()->getMarkTime("Present"), 0.002f);
}

// An object torn down at process exit that was made before the profiler (as a
// benchmark's static engine is) still finds the profiler whole.
struct TMarkReaderAtExit {
    // Reads a total and then changes the marks, so it needs a working profiler during exit. The
    // text goes to stderr because that is where a death test looks for its pattern.
    ~TMarkReaderAtExit()
    {
        std::fprintf(stderr, "Shutdown total %.3f\n", double(CProfiler::instance()->getMarkTime("Shutdown")));
        CProfiler::instance()->resetAllMarks();
    }
};

TEST_F(Profiler, OutlivesObjectsTornDownAtExit)
{
    // The child process runs this test alone, so no earlier test has already made the profiler and
    // the order of construction below holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Statics are destroyed in the reverse order of their construction. The reader is made before
    // the first use of the profiler, so an ordinary static profiler would be gone by the time the
    // reader's destructor runs. std::exit is what runs that destructor.
    EXPECT_EXIT(
        {
            static TMarkReaderAtExit reader;
            CProfiler::instance()->beginMark("Shutdown");
            advanceSeconds(0.003);
            CProfiler::instance()->endMark("Shutdown");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Shutdown total 0.003");
}

} // namespace
