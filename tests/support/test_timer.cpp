#include <gtest/gtest.h>

#include "engine/support/Timer.h"

// The process clock needs no timer made first: a player's last-heard time
// taken before any timer exists is a real time, not zero.
TEST(Timer, TheClockRunsBeforeAnyTimerIsMade)
{
    const double first = getTimeSeconds();
    EXPECT_GT(first, 0.0);
    CTimer timer;
    while (timer.elapsed() <= 0.0) {
    }
    EXPECT_GT(getTimeSeconds(), first);
}
