#include "common/containers/ZSlotArray.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// The generation a slot gets the next time it becomes live, wrapping explicitly at the
// largest generation (at most 32767, so the free mark ~next is always negative).
std::int16_t ZSlotArray::FreeMarkAfter(std::int16_t liveGeneration) const {
  std::int32_t next = liveGeneration >= m_maxGeneration ? 0 : liveGeneration + 1;
  return static_cast<std::int16_t>(~next);
}

// The largest generation g for which index + g × count fits 31 bits for every index.
static std::int32_t MaxGenerationFor(std::uint32_t count) {
  const std::uint64_t fit = (std::uint64_t{0x7FFFFFFF} - (count - 1)) / count;
  return static_cast<std::int32_t>(fit < ZSlotArray::kMaxGeneration ? fit : ZSlotArray::kMaxGeneration);
}

ZSlotArray::ZSlotArray(std::uint32_t elementSize, std::uint32_t count)
    : m_elementSize(elementSize < 4 ? 4 : elementSize),
      m_count(count == 0 ? 1 : count),
      m_maxGeneration(MaxGenerationFor(m_count)) {
  VQ_ASSERT_MSG(m_count <= 0x80000000u, "slot array larger than its handles can name");
  m_storage = static_cast<std::uint8_t*>(
      DebugNew(std::uint64_t(m_elementSize) * m_count, __FILE__, __LINE__));
  m_states = static_cast<std::int16_t*>(DebugNew(2ull * m_count, __FILE__, __LINE__));
  for (std::uint32_t i = 0; i < m_count; ++i) m_states[i] = -1;
  RebuildFreeList();
}

ZSlotArray::~ZSlotArray() {
  SysFree(m_storage);
  SysFree(m_states);
  SysFree(m_retired);
}

// The free-list link lives in a free slot's first 4 bytes; element sizes need not be
// multiples of 4, so it is always moved with memcpy.
std::uint8_t* ZSlotArray::Link(std::uint32_t index) const {
  return m_storage + std::uint64_t(index) * m_elementSize;
}

void ZSlotArray::RebuildFreeList() {
  m_freeHead = m_freeTail = kNone;
  std::uint32_t i = m_count;
  while (i > 0 && (m_states[i - 1] >= 0 || IsRetired(i - 1))) --i;
  if (i == 0) {
    m_freeListValid = false;  // full: rebuilt again at the next allocation
    return;
  }
  std::uint32_t tail = i - 1;
  std::uint32_t link = kNone;
  std::memcpy(Link(tail), &link, 4);
  m_freeTail = m_freeHead = tail;
  while (i-- > 0) {
    if (i == tail || m_states[i] >= 0 || IsRetired(i)) continue;
    std::memcpy(Link(i), &m_freeHead, 4);
    m_freeHead = i;
  }
  m_freeListValid = true;
}

void* ZSlotArray::Alloc() {
  if (!m_freeListValid) RebuildFreeList();
  if (m_freeHead == kNone) return nullptr;
  std::uint32_t index = m_freeHead;
  VQ_ASSERT_MSG(index < m_count && m_states[index] < 0, "slot free list corrupted");
  m_states[index] = static_cast<std::int16_t>(~m_states[index]);
  std::uint32_t next;
  std::memcpy(&next, Link(index), 4);
  m_freeHead = next;
  if (next == kNone) m_freeTail = kNone;
  return GetAt(index);
}

std::uint32_t ZSlotArray::IndexOf(const void* element) const {
  auto* p = static_cast<const std::uint8_t*>(element);
  VQ_ASSERT_MSG(p >= m_storage, "address outside the slot array");
  std::uint64_t offset = std::uint64_t(p - m_storage);
  VQ_ASSERT_MSG(offset % m_elementSize == 0, "address not on a slot boundary");
  std::uint64_t index = offset / m_elementSize;
  VQ_ASSERT_MSG(index < m_count, "address outside the slot array");
  return static_cast<std::uint32_t>(index);
}

void ZSlotArray::Free(void* element) {
  if (!element) return;
  std::uint32_t index = IndexOf(element);
  VQ_ASSERT_MSG(m_states[index] >= 0, "freeing a free slot");
  m_states[index] = FreeMarkAfter(m_states[index]);
  if (!m_freeListValid) return;
  std::uint32_t none = kNone;
  std::memcpy(Link(index), &none, 4);
  if (m_freeTail == kNone) {
    m_freeHead = index;
  } else {
    std::memcpy(Link(m_freeTail), &index, 4);
  }
  m_freeTail = index;
}

void* ZSlotArray::AllocAt(std::int32_t handle) {
  VQ_ASSERT_MSG(handle >= 0, "AllocAt of a free handle");
  std::uint32_t index = std::uint32_t(handle) % m_count;
  std::uint32_t generation = std::uint32_t(handle) / m_count;
  VQ_ASSERT_MSG(generation <= std::uint32_t(m_maxGeneration), "handle generation out of range");
  VQ_ASSERT_MSG(m_states[index] < 0, "AllocAt of a live slot");
  m_states[index] = static_cast<std::int16_t>(generation);
  if (m_retired) m_retired[index] = 0;
  m_freeListValid = false;
  return GetAt(index);
}

void ZSlotArray::Retire(void* element) {
  std::uint32_t index = IndexOf(element);
  VQ_ASSERT_MSG(m_states[index] >= 0, "retiring a slot that is not live");
  if (!m_retired) {
    m_retired = static_cast<std::uint8_t*>(DebugNew(m_count, __FILE__, __LINE__));
    std::memset(m_retired, 0, m_count);
  }
  m_retired[index] = 1;
  // Any negative state resolves no handle; the slot is not linked into the free list, and a
  // rebuild skips it.
  m_states[index] = -1;
}

std::uint32_t ZSlotArray::CountUsed() const {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < m_count; ++i) n += m_states[i] >= 0;
  return n;
}

std::int32_t ZSlotArray::HandleOf(std::uint32_t index) const {
  VQ_ASSERT(index < m_count);
  if (m_states[index] < 0) return -1;
  // Fits 31 bits: generations stop at MaxGeneration.
  return static_cast<std::int32_t>(index + std::uint64_t(m_states[index]) * m_count);
}

void ZSlotArray::Iterator::Advance() {
  while (index < array->m_count && array->m_states[index] < 0) ++index;
}

}  // namespace vq
