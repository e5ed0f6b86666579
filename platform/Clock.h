#pragma once
#include <cstdint>

// The high-resolution counter that the timers read, over the monotonic clock.
namespace platform {

int64_t queryPerformanceCounter();
int64_t queryPerformanceFrequency();

// Tests drive time by hand: while an override is installed the counter reads it.
// Passing nullptr restores the real clock.
using CounterSource = int64_t (*)();
void setCounterOverride(CounterSource source);

// Sleeps the calling thread (the message loop's idle wait).
void sleepMilliseconds(unsigned milliseconds);

} // namespace platform
