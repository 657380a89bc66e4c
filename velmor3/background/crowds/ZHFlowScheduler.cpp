/*
 * Queues persons in frame slots through their own schedule links, without allocating; Insert
 * overwrites that link, so a person must not already be queued.
 */
#include "velmor3/background/crowds/ZHFlowScheduler.h"

#include "velmor3/background/crowds/ZHFlowInstance.h"

namespace vq {

void ZHFlowScheduler::Insert(ZHFlowInstance* person, std::uint32_t framesAhead) {
  ZHFlowInstance*& head = m_apSlots[(m_lFrameCurrent + framesAhead) & (kSlots - 1)];
  person->m_pScheduleNext = head;
  head = person;
}

bool ZHFlowScheduler::Remove(ZHFlowInstance* person) {
  for (ZHFlowInstance*& head : m_apSlots) {
    for (ZHFlowInstance** link = &head; *link; link = &(*link)->m_pScheduleNext) {
      // link addresses whichever pointer leads here, so slot heads and later persons unlink alike.
      if (*link == person) {
        *link = person->m_pScheduleNext;
        person->m_pScheduleNext = nullptr;
        return true;
      }
    }
  }
  return false;
}

}  // namespace vq
