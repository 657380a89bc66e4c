#include "platform/os/OsTime.h"

#include <errno.h>
#include <time.h>

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vq::os {

bool QueryPerformanceCounter(std::int64_t& counts) {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  counts = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return true;
}

std::int64_t PerformanceFrequency() { return 1000000000LL; }

std::uint64_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}

double MonotonicSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepUntilMonotonic(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return;
  constexpr double kFarFuture = 1e12;  // tens of thousands of years: keeps tv_sec in range
  if (seconds > kFarFuture) seconds = kFarFuture;
  double whole = 0.0;
  const double fraction = std::modf(seconds, &whole);
  struct timespec until;
  until.tv_sec = static_cast<time_t>(whole);
  until.tv_nsec = static_cast<long>(fraction * 1e9);
  if (until.tv_nsec >= 1000000000L) until.tv_nsec = 999999999L;
  // An absolute deadline: a sleep cut short by a signal is resumed with the same target.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace vq::os
