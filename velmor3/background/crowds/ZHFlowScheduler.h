// The crowd's frame scheduler: 256 slots of persons chained through their schedule links. Each
// frame the crowd updates the persons of the current slot and re-queues each in the slot the
// number of frames ahead its state asked for (walkers every frame, standers about once a
// second, the dead every 32 frames); the persons' second timers are visited as a fraction of
// the crowd per frame (the whole crowd once a second). Owned by its ZHFlow.
#pragma once

#include <cstdint>

namespace vq {

struct ZHFlowInstance;

struct ZHFlowScheduler {
  static constexpr int kSlots = 256;

  ZHFlowInstance* m_apSlots[kSlots] = {};  // slot heads (null = empty)
  std::uint32_t m_lFrameCurrent = 0;       // the current slot, 0-255
  float m_fNumSecondUpdate = 0.0f;         // fractional count of timers still to visit
  std::int32_t m_lCurrentSecondUpdate = 0; // the timer cursor (person index)
  std::uint8_t m_aRandom[kSlots] = {};     // random bytes handed to state updates

  // Puts the person at the head of slot (current + framesAhead) & 255.
  void Insert(ZHFlowInstance* person, std::uint32_t framesAhead);
  // Takes the person out of whichever slot holds it; false when none does.
  bool Remove(ZHFlowInstance* person);
};

}  // namespace vq
