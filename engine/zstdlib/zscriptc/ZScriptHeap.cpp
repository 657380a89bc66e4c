#include "engine/zstdlib/zscriptc/ZScriptHeap.h"

#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

namespace {
constexpr std::size_t kMinRemainder = 32;
}  // namespace

void ZScriptHeap::Reset(void* arena, std::size_t size) {
  VQ_ASSERT(reinterpret_cast<std::uintptr_t>(arena) % kAlign == 0);
  VQ_ASSERT(size <= 0x7FFFFFF0u);
  m_pArena = static_cast<std::uint8_t*>(arena);
  m_nSize = arena ? size & ~(kAlign - 1) : 0;
  m_nRanges = 0;
  if (m_nSize >= kHeader + kAlign) m_Ranges[m_nRanges++] = {0, std::uint32_t(m_nSize)};
}

void* ZScriptHeap::AllocZeroed(std::size_t size) {
  if (size == 0 || size > m_nSize) return nullptr;
  const std::size_t total = (size + kHeader + kAlign - 1) & ~(kAlign - 1);
  int best = -1;
  for (int i = 0; i < m_nRanges; ++i) {
    if (m_Ranges[i].size >= total && (best < 0 || m_Ranges[i].size < m_Ranges[best].size)) {
      best = i;
      if (m_Ranges[i].size == total) break;
    }
  }
  if (best < 0) return nullptr;
  Range& range = m_Ranges[best];
  std::size_t taken = total;
  const std::uint32_t offset = range.offset;
  if (range.size - total < kMinRemainder) {
    taken = range.size;
    std::memmove(&m_Ranges[best], &m_Ranges[best + 1], sizeof(Range) * (m_nRanges - best - 1));
    --m_nRanges;
  } else {
    range.offset += std::uint32_t(total);
    range.size -= std::uint32_t(total);
  }
  std::uint8_t* block = m_pArena + offset;
  std::memset(block, 0, taken);
  std::memcpy(block, &taken, sizeof taken);
  return block + kHeader;
}

void ZScriptHeap::Free(void* pointer) {
  if (!pointer) return;
  VQ_ASSERT_MSG(Contains(pointer), "a block freed to the script heap that it did not give out");
  std::uint8_t* block = static_cast<std::uint8_t*>(pointer) - kHeader;
  std::size_t total = 0;
  std::memcpy(&total, block, sizeof total);
  const std::uint32_t offset = std::uint32_t(block - m_pArena);
  VQ_ASSERT(total >= kHeader && offset + total <= m_nSize);
  // The first range after the block.
  int lo = 0, hi = m_nRanges;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (m_Ranges[mid].offset < offset) lo = mid + 1; else hi = mid;
  }
  const bool joinsPrev = lo > 0 && m_Ranges[lo - 1].offset + m_Ranges[lo - 1].size == offset;
  const bool joinsNext = lo < m_nRanges && offset + total == m_Ranges[lo].offset;
  VQ_ASSERT_MSG(lo == 0 || m_Ranges[lo - 1].offset + m_Ranges[lo - 1].size <= offset,
                "a script heap block freed twice");
  if (joinsPrev && joinsNext) {
    m_Ranges[lo - 1].size += std::uint32_t(total) + m_Ranges[lo].size;
    std::memmove(&m_Ranges[lo], &m_Ranges[lo + 1], sizeof(Range) * (m_nRanges - lo - 1));
    --m_nRanges;
  } else if (joinsPrev) {
    m_Ranges[lo - 1].size += std::uint32_t(total);
  } else if (joinsNext) {
    m_Ranges[lo].offset = offset;
    m_Ranges[lo].size += std::uint32_t(total);
  } else {
    VQ_ASSERT_MSG(m_nRanges < kMaxRanges, "script heap: too many free ranges");
    std::memmove(&m_Ranges[lo + 1], &m_Ranges[lo], sizeof(Range) * (m_nRanges - lo));
    m_Ranges[lo] = {offset, std::uint32_t(total)};
    ++m_nRanges;
  }
}

std::size_t ZScriptHeap::BlockSize(const void* pointer) const {
  if (!Contains(pointer)) return 0;
  std::size_t total = 0;
  std::memcpy(&total, static_cast<const std::uint8_t*>(pointer) - kHeader, sizeof total);
  return total - kHeader;
}

bool ZScriptHeap::Contains(const void* pointer) const {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  return m_pArena && p >= m_pArena + kHeader && p < m_pArena + m_nSize;
}

std::size_t ZScriptHeap::FreeBytes() const {
  std::size_t bytes = 0;
  for (int i = 0; i < m_nRanges; ++i) bytes += m_Ranges[i].size;
  return bytes;
}

std::size_t ZScriptHeap::LargestRange() const {
  std::size_t largest = 0;
  for (int i = 0; i < m_nRanges; ++i) if (m_Ranges[i].size > largest) largest = m_Ranges[i].size;
  return largest;
}

}  // namespace vq
