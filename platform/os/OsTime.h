// Clocks: a monotonic high-resolution counter with its frequency (never runs backwards,
// unaffected by changes of the wall clock), the processor's time-stamp counter, a
// monotonic seconds clock for process time, and a sleep until a time of that clock.
#pragma once

#include <cstdint>

namespace vq::os {

// Monotonic counter in counts of 1/PerformanceFrequency() seconds. False only when the host
// has no monotonic clock.
bool QueryPerformanceCounter(std::int64_t& counts);
std::int64_t PerformanceFrequency();  // counts per second (1e9)

// The processor's cycle counter (rdtsc); 0 where there is none.
std::uint64_t ReadCycleCounter();

// Seconds since an arbitrary fixed point, monotonic (the engine's process clock).
double MonotonicSeconds();

// Sleeps until MonotonicSeconds() reaches `seconds`; returns at once for a time that has
// passed or that is not a finite number. A signal does not end the sleep early.
void SleepUntilMonotonic(double seconds);

}  // namespace vq::os
