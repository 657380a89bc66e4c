#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

const char* ZBaseConRout::GetClassName() const {
  return m_pClassInfo ? m_pClassInfo->info.shortName : nullptr;
}

int ZBaseConRout::Dispatch(std::uint32_t kind, std::uint16_t message, std::uint32_t data) {
  switch (kind) {
    case kEventKindTimed:
      OnTimedUpdate();
      break;
    case kEventKindFrame:
      OnFrameUpdate();
      break;
    case kEventKindMessage:
      OnMessage(message, data);
      break;
    case kEventKindScheduled:
      OnScheduledTrigger();
      break;
    default:
      break;
  }
  return 0;
}

void ZBaseConRout::SetRoutineInfo(const ZRoutClassEntry* entry) {
  m_pClassInfo = entry;
  m_Flags = entry->info.initialFlags;
}

}  // namespace vq
