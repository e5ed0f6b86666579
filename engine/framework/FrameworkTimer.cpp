/*
 * Answers time queries from one shared state, in ticks until the final conversion to seconds. A
 * stop freezes the current time, and the next start shifts the base by the length of the pause, so
 * application time resumes where it stood. Absolute time ignores both.
 */
#include "engine/framework/FrameworkTimer.h"

#include <cstdint>

#include "platform/Clock.h"

namespace {

struct TimerState {
    bool initialised = false;
    bool countersAvailable = false;
    int64_t ticksPerSecond = 0;
    bool stopped = true;
    int64_t stopTime = 0; // 0: not stopped
    int64_t baseTime = 0;
    int64_t lastElapsedTime = 0;
};

TimerState timer;

float seconds(int64_t ticks)
{
    // Dividing in double keeps large tick counts exact enough before the result narrows to float.
    return float(double(ticks) / double(timer.ticksPerSecond));
}

} // namespace

float frameworkTimer(int command)
{
    if (!timer.initialised) {
        timer.ticksPerSecond = platform::queryPerformanceFrequency();
        timer.countersAvailable = timer.ticksPerSecond > 0;
        timer.initialised = true;
    }
    int64_t now = platform::queryPerformanceCounter();
    if (timer.stopTime != 0 && command != TIMER_START && command != TIMER_GET_ABSOLUTE_TIME)
        now = timer.stopTime;

    switch (command) {
    case TIMER_RESET:
        timer.baseTime = now;
        timer.lastElapsedTime = now;
        timer.stopTime = 0;
        timer.stopped = false;
        return 0.0f;
    case TIMER_START:
        // With base 100, a stop at 500 and a start at 800, the base becomes 400 and application
        // time is still 400. On the very first start both times are 0, so the base becomes now.
        if (timer.stopped)
            timer.baseTime += now - timer.stopTime;
        timer.stopTime = 0;
        timer.lastElapsedTime = now;
        timer.stopped = false;
        return 0.0f;
    case TIMER_STOP:
        if (!timer.stopped) {
            timer.stopTime = now;
            timer.lastElapsedTime = now;
            timer.stopped = true;
        }
        return 0.0f;
    case TIMER_ADVANCE:
        timer.stopTime += timer.ticksPerSecond / 10;
        return 0.0f;
    case TIMER_GET_ABSOLUTE_TIME:
        return seconds(now);
    case TIMER_GET_APP_TIME:
        return seconds(now - timer.baseTime);
    case TIMER_GET_ELAPSED_TIME: {
        const float elapsed = seconds(now - timer.lastElapsedTime);
        // Reading consumes the interval: a second caller gets only the time since the first.
        timer.lastElapsedTime = now;
        return elapsed;
    }
    default:
        return -1.0f;
    }
}
