#include "engine/geomsextend/animation/database/ZAnimSetTable.h"

namespace vq {

bool ZAnimSetTable::GetEntry(void** entry, const short* index) const {
  if (!m_pTable || !m_pBase || !index) return false;
  const std::int32_t count = m_pTable[0];
  if (*index < 0 || *index >= count) return false;
  const std::int32_t offset = m_pTable[1 + *index];
  if (offset == -1) return false;
  *entry = const_cast<std::uint8_t*>(m_pBase) + offset;
  return true;
}

}  // namespace vq
