#pragma once
#include <cstdint>

// Clocks over the high-resolution counter. Seconds per tick are set by the
// first CTimer constructed; getTimeSeconds answers 0 before that.

double getTimeSeconds();

// Stopwatch: laps add up to the total time without gaps.
class CTimer {
public:
    CTimer();
    void reset();
    double elapsed() const;
    double lap();

private:
    int64_t start;
};

// Fires at most `frequency` times a second. The period restarts from the moment
// of the check, so a late caller does not catch up and triggers never burst.
class CRateTimer {
public:
    CRateTimer();
    explicit CRateTimer(float frequency);
    void setFrequency(float frequency);
    void restart();
    bool isDue();
    float getPeriod() const { return period; }

private:
    float period;
    double last;
};
