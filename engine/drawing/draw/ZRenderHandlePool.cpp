/*
 * Hands out and takes back fixed records through a free list threaded by index inside the records
 * themselves, so either step costs the same however full the pool is. A separate in-use flag per
 * record tells a live handle from a free one.
 */
#include "engine/drawing/draw/ZRenderHandlePool.h"

#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

void ZRenderHandlePool::Reset() {
  for (int i = 0; i < kRecords; ++i) {
    m_Records[i].nextFree = i + 1 < kRecords ? std::uint16_t(i + 1) : kEnd;
    m_InUse[i] = false;
  }
  m_nUsed = 0;
  m_nFreeHead = 0;
}

ZRenderHandle* ZRenderHandlePool::Take(ZRenderObjectInstance* instance) {
  if (m_nFreeHead == kEnd) return nullptr;
  const std::uint16_t index = m_nFreeHead;
  Record& record = m_Records[index];
  m_nFreeHead = record.nextFree;
  record.used.instance = instance;
  std::memset(record.used.holder, 0, sizeof record.used.holder);
  m_InUse[index] = true;
  ++m_nUsed;
  return &record.used;
}

int ZRenderHandlePool::Give(ZRenderHandle* handle) {
  VQ_ASSERT_MSG(Owns(handle), "a handle the pool did not hand out");
  Record* record = reinterpret_cast<Record*>(handle);
  const int index = int(record - m_Records);
  // The link shares its bytes with the instance pointer, so anything still needed from the handle
  // must be read before this. The record becomes the list's head and is the next one taken.
  record->nextFree = m_nFreeHead;
  m_nFreeHead = std::uint16_t(index);
  m_InUse[index] = false;
  --m_nUsed;
  return index;
}

bool ZRenderHandlePool::Owns(const ZRenderHandle* handle) const {
  const auto* record = reinterpret_cast<const Record*>(handle);
  if (record < m_Records || record >= m_Records + kRecords) return false;
  return m_InUse[record - m_Records];
}

}  // namespace vq
