/*
 * Looks up slot ids by animation name, decoding the count, pairs and names straight from the bound
 * bytes on each call. Locate or Bind comes first; while unbound the count is 0, so the bounds
 * checks built on it make the look-ups fail. The table keeps only a pointer, so the bytes must
 * outlive the binding.
 */
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"

#include <cstring>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"

namespace vq {

bool ZAnimNameTable::Locate() {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!db || !db->GetResource()) return false;
  Animation::ChunkView chunk;
  std::string error;
  if (!Animation::FindRootChild(db->GetResource(), db->GetResourceSize(), ZAnimDataBase::kTagNameTable,
                                &chunk, &error) ||
      !chunk.chunk)
    return false;
  Bind(chunk.data, chunk.dataSize);
  return true;
}

void ZAnimNameTable::Bind(const std::uint8_t* data, std::size_t size) {
  m_pData = data;
  m_nSize = size;
}

int ZAnimNameTable::GetCount() const {
  if (!m_pData) return 0;
  return static_cast<std::int32_t>(LoadLE32(m_pData));
}

const char* ZAnimNameTable::GetName(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // Names start after the count word and the 8-byte pairs: with 3 pairs, at byte 4 + 24 = 28.
  const std::uint8_t* names = m_pData + 4 + 8 * GetCount();
  return reinterpret_cast<const char*>(names + static_cast<std::int32_t>(LoadLE32(m_pData + 4 + 8 * index)));
}

bool ZAnimNameTable::Find(short* id, const char* name) const {
  // The candidates are the half-open range low to high, so an empty table skips the loop.
  int low = 0, high = GetCount();
  while (low < high) {
    const int mid = (low + high) / 2;
    // strcmp compares as unsigned characters, the table's order.
    const int order = std::strcmp(name, GetName(mid));
    if (order == 0) return GetId(mid, id);
    if (order > 0)
      low = mid + 1;
    else
      high = mid;
  }
  return false;
}

bool ZAnimNameTable::GetId(int index, short* id) const {
  if (index < 0 || index >= GetCount()) return false;
  *id = static_cast<short>(LoadLE32(m_pData + 4 + 8 * index + 4));
  return true;
}

}  // namespace vq
