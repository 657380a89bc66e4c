/*
 * Forwards each timer request to the platform clock functions and holds no state of its own; the
 * two performance reads pass the platform's success flag back, so callers must check it before
 * using the value.
 */
#include "engine/system/_wintel/ZHostTimerSource.h"

#include "platform/window/PlatformClock.h"

namespace vq {

bool ZHostTimerSource::ReadPerformanceCounter(std::int64_t& counter) { return window::ReadPerformanceCounter(counter); }
bool ZHostTimerSource::ReadPerformanceFrequency(std::int64_t& frequency) {
  return window::ReadPerformanceFrequency(frequency);
}
std::uint64_t ZHostTimerSource::ReadCycleCounter() { return window::ReadCycleCounter(); }
double ZHostTimerSource::ClockMilliseconds() { return window::MonotonicMilliseconds(); }
void ZHostTimerSource::SleepMilliseconds(int ms) { window::SleepMilliseconds(ms); }

}  // namespace vq
