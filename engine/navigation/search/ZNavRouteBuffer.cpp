/*
 * Appends waypoints with their heights to a fixed buffer and keeps the running length; both public
 * methods check for room before calling Push, which does not.
 */
#include "engine/navigation/search/ZNavRouteBuffer.h"

namespace vq {

void ZNavRouteBuffer::Push(std::uint32_t word, const ZVec3& position) {
  if (m_Size > 0) m_Cost += ZVec3::Distance(m_Positions[m_Size - 1], position);
  m_Waypoints[m_Size] = {word, position.x, position.z};
  m_Positions[m_Size] = position;
  ++m_Size;
}

bool ZNavRouteBuffer::AppendWaypoint(std::uint32_t word, const ZVec3& position) {
  // Place 199 is left for a custom point, such as the goal FindRoute adds last.
  if (m_Size >= kMaxAppended) {
    m_bOverflowed = true;
    return false;
  }
  Push(word, position);
  return true;
}

bool ZNavRouteBuffer::AddCustomPoint(const ZVec3& position) {
  if (m_CustomCount >= kMaxCustom || m_Size >= kCapacity) {
    m_bOverflowed = true;
    return false;
  }
  m_Custom[m_CustomCount] = position;
  Push(kNavWordCustom | std::uint32_t(m_CustomCount), position);
  ++m_CustomCount;
  return true;
}

}  // namespace vq
