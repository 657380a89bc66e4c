/*
 * Gives a routine event its registry entry, and from that its short name and starting request
 * flags.
 */
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

const char* ZBaseConRout::GetClassName() const {
  return m_pClassInfo ? m_pClassInfo->info.shortName : nullptr;
}

void ZBaseConRout::SetRoutineInfo(const ZRoutClassEntry* entry) {
  m_pClassInfo = entry;
  m_Flags = entry->info.initialFlags;
}

}  // namespace vq
