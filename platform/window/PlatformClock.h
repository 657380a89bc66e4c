// Host time sources for the frame timer: a monotonic high-resolution counter, the
// processor's cycle counter, and wall-clock milliseconds. All are monotonic, so a clock
// that is set back by the user never reaches game time.
#pragma once

#include <cstdint>

namespace vq::window {

// Monotonic counter in nanoseconds; always succeeds on Linux.
bool ReadPerformanceCounter(std::int64_t& counter);
// Counts per second of ReadPerformanceCounter (1e9).
bool ReadPerformanceFrequency(std::int64_t& frequency);
// The processor's time-stamp counter (or the monotonic counter where none exists).
std::uint64_t ReadCycleCounter();
// Milliseconds of a monotonic wall clock (not processor time).
double MonotonicMilliseconds();
void SleepMilliseconds(int ms);

}  // namespace vq::window
