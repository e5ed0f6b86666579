/*
 * Turns the platform's performance counter into seconds. CTimer stores raw ticks and scales only
 * their difference, while CRateTimer keeps its last moment in seconds and moves it on restart, on
 * setFrequency or when isDue answers true.
 */
#include "engine/support/Timer.h"

#include "platform/Clock.h"

namespace {

double secondsPerTick()
{
    // Only the low 32 bits of the frequency count, read unsigned.
    static const double seconds = 1.0 / double(uint32_t(platform::queryPerformanceFrequency()));
    return seconds;
}

} // namespace

// The clock runs whether or not a timer was made before.
double getTimeSeconds()
{
    return double(platform::queryPerformanceCounter()) * secondsPerTick();
}

CTimer::CTimer()
{
    start = platform::queryPerformanceCounter();
}

void CTimer::reset()
{
    start = platform::queryPerformanceCounter();
}

double CTimer::elapsed() const
{
    return double(platform::queryPerformanceCounter() - start) * secondsPerTick();
}

double CTimer::lap()
{
    // One reading ends this lap and starts the next, so no time is lost between them.
    const int64_t now = platform::queryPerformanceCounter();
    const double seconds = double(now - start) * secondsPerTick();
    start = now;
    return seconds;
}

CRateTimer::CRateTimer() : period(1.0f), last(getTimeSeconds()) {}

CRateTimer::CRateTimer(float frequency)
{
    setFrequency(frequency);
}

void CRateTimer::setFrequency(float frequency)
{
    period = 1.0f / frequency;
    last = getTimeSeconds();
}

void CRateTimer::restart()
{
    last = getTimeSeconds();
}

bool CRateTimer::isDue()
{
    const double now = getTimeSeconds();
    if (now - last > period) {
        // Counting from now drops missed periods: with period 1, last 10 and now 13.5, the next is
        // due after 14.5.
        last = now;
        return true;
    }
    return false;
}
