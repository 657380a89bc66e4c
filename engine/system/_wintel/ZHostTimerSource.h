// The frame timer's time source on the host: the monotonic counter, the processor's cycle
// counter and a monotonic millisecond clock (wall time, not processor time).
#pragma once

#include "engine/system/frame/ZFrameTimer.h"

namespace vq {

class ZHostTimerSource final : public ZTimerSource {
 public:
  bool ReadPerformanceCounter(std::int64_t& counter) override;
  bool ReadPerformanceFrequency(std::int64_t& frequency) override;
  std::uint64_t ReadCycleCounter() override;
  double ClockMilliseconds() override;
  void SleepMilliseconds(int ms) override;
};

}  // namespace vq
