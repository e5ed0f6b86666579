#include "engine/support/Timer.h"

#include "platform/Clock.h"

namespace {
double secondsPerTick = 0.0;
}

double getTimeSeconds()
{
    return double(platform::queryPerformanceCounter()) * secondsPerTick;
}

CTimer::CTimer()
{
    if (secondsPerTick == 0.0) {
        // Only the low 32 bits of the frequency count, read unsigned.
        const uint32_t frequency = uint32_t(platform::queryPerformanceFrequency());
        secondsPerTick = 1.0 / double(frequency);
    }
    start = platform::queryPerformanceCounter();
}

void CTimer::reset()
{
    start = platform::queryPerformanceCounter();
}

double CTimer::elapsed() const
{
    return double(platform::queryPerformanceCounter() - start) * secondsPerTick;
}

double CTimer::lap()
{
    const int64_t now = platform::queryPerformanceCounter();
    const double seconds = double(now - start) * secondsPerTick;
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
        last = now;
        return true;
    }
    return false;
}
