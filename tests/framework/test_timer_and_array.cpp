/*
 * Checks the framework's timer against a hand-driven clock, and the growth and lookup rules of
 * CEnumArray. The timer is a single function whose state outlives each test, so the fixture
 * installs the fake counter and then starts and resets the timer before every timer test. The
 * tests move time only by adding to fakeNow, which makes the expected seconds exact.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/framework/EnumArray.h"
#include "engine/framework/FrameworkTimer.h"
#include "platform/Clock.h"

namespace {

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}
constexpr int64_t kSecond = 1000000000; // the counter runs in nanoseconds

class FrameworkTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 100 * kSecond;
        // Has to come before the start and reset, so that both take their times from the fake
        // clock.
        platform::setCounterOverride(fakeCounter);
        // A stopped timer reads its stop time even for a reset: start it first.
        frameworkTimer(TIMER_START);
        frameworkTimer(TIMER_RESET);
    }
    void TearDown() override { platform::setCounterOverride(nullptr); }
};

TEST_F(FrameworkTimerTest, AppTimeStandsStillWhileStopped)
{
    fakeNow += 2 * kSecond;
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_APP_TIME), 2.0f);
    frameworkTimer(TIMER_STOP);
    fakeNow += 5 * kSecond;
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_APP_TIME), 2.0f);
    frameworkTimer(TIMER_START);
    fakeNow += kSecond / 2;
    // 2 s before the stop plus 0.5 s after the restart; the 5 s in between do not count.
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_APP_TIME), 2.5f);
}

TEST_F(FrameworkTimerTest, ElapsedTimeIsTheTimeBetweenReadings)
{
    // Sets the starting point for the next reading; its own value depends on earlier calls and is
    // ignored.
    frameworkTimer(TIMER_GET_ELAPSED_TIME);
    fakeNow += kSecond / 4;
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_ELAPSED_TIME), 0.25f);
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_ELAPSED_TIME), 0.0f);
    frameworkTimer(TIMER_STOP);
    fakeNow += kSecond;
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_ELAPSED_TIME), 0.0f);
    frameworkTimer(TIMER_START);
}

TEST_F(FrameworkTimerTest, AdvanceStepsAStoppedTimerByATenth)
{
    frameworkTimer(TIMER_STOP);
    const float before = frameworkTimer(TIMER_GET_APP_TIME);
    frameworkTimer(TIMER_ADVANCE);
    // fakeNow does not move here, so the step comes from the command alone. The tolerance allows
    // for 0.1 having no exact float form.
    EXPECT_NEAR(frameworkTimer(TIMER_GET_APP_TIME) - before, 0.1f, 1e-6f);
    frameworkTimer(TIMER_ADVANCE);
    EXPECT_NEAR(frameworkTimer(TIMER_GET_APP_TIME) - before, 0.2f, 1e-6f);
    frameworkTimer(TIMER_START);
}

TEST_F(FrameworkTimerTest, AbsoluteTimeAndUnknownCommands)
{
    // Absolute time ignores the reset and is the raw counter in seconds: the 100 set by the
    // fixture.
    EXPECT_FLOAT_EQ(frameworkTimer(TIMER_GET_ABSOLUTE_TIME), 100.0f);
    EXPECT_FLOAT_EQ(frameworkTimer(42), -1.0f);
}

TEST(EnumArray, GrowsFromSixteenByDoubling)
{
    CEnumArray values(false, sizeof(uint32_t));
    EXPECT_EQ(values.capacity(), 0u);
    for (uint32_t i = 0; i < 17; ++i) {
        ASSERT_EQ(values.add(&i), S_OK);
        // Items 0 to 15 fill the first block; adding item 16, the seventeenth, doubles it to 32.
        EXPECT_EQ(values.capacity(), i < 16 ? 16u : 32u);
    }
    EXPECT_EQ(values.count(), 17u);
    EXPECT_EQ(values.at<uint32_t>(16), 16u);
    const uint32_t present = 9, absent = 99;
    // The argument is a different variable from the one added, so by-value lookup has to compare
    // contents.
    EXPECT_TRUE(values.contains(&present));
    EXPECT_FALSE(values.contains(&absent));
}

TEST(EnumArray, ByReferenceKeepsPointers)
{
    int a = 1, b = 1;
    CEnumArray pointers(true, 0);
    pointers.add(&a);
    EXPECT_EQ(pointers.getPtr(0), &a);
    EXPECT_TRUE(pointers.contains(&a));
    EXPECT_FALSE(pointers.contains(&b)); // equal value, other record
    // By-value storage needs a record size to copy, so adding with size zero fails, while
    // by-reference storage above accepts zero.
    CEnumArray sizeless(false, 0);
    EXPECT_EQ(sizeless.add(&a), E_FAIL);
}

} // namespace
