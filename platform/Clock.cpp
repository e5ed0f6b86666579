/*
 * Gives the timers a nanosecond counter and a sleep. An override replaces only the counter's
 * reading; the frequency stays fixed, so an override must count nanoseconds too.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

namespace {
CounterSource counterOverride = nullptr;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

int64_t queryPerformanceCounter()
{
    if (counterOverride)
        return counterOverride();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t queryPerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

void setCounterOverride(CounterSource source)
{
    counterOverride = source;
}

void sleepMilliseconds(unsigned milliseconds)
{
    // nanosleep requires the nanoseconds to stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

} // namespace platform
