/*
 * Reads the Linux monotonic clock and the processor's cycle counter, and sleeps for whole
 * milliseconds.
 */
#include "platform/window/PlatformClock.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vq::window {

bool ReadPerformanceCounter(std::int64_t& counter) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  // Widened before multiplying, so a narrow time_t cannot overflow.
  counter = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return true;
}

bool ReadPerformanceFrequency(std::int64_t& frequency) {
  frequency = 1000000000LL;
  return true;
}

std::uint64_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  // Stays 0 if the clock read fails.
  std::int64_t c = 0;
  ReadPerformanceCounter(c);
  return static_cast<std::uint64_t>(c);
#endif
}

double MonotonicMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
  // round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace vq::window
