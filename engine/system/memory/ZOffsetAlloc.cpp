/*
 * Manages a span of integer offsets without touching the storage they stand for. The table holds
 * only the free ranges: Alloc cuts blocks from them and Free gives them back. Block sizes are not
 * recorded, so the caller must pass Free the same size it gave Alloc.
 */
#include "engine/system/memory/ZOffsetAlloc.h"

#include <cstdint>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "common/containers/ZFreeRanges.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

ZOffsetAlloc::ZOffsetAlloc(int start, int end, int capacity, Range* table)
    : m_pRanges(table), m_iCapacity(capacity), m_bCallerTable(table != nullptr) {
  VQ_ASSERT_MSG(capacity >= 1, "offset heap needs room for at least one range");
  if (!m_pRanges) {
    m_pRanges =
        static_cast<Range*>(DebugNew(sizeof(Range) * static_cast<std::size_t>(capacity), __FILE__, __LINE__));
  }
  Reset(start, end);
}

ZOffsetAlloc::~ZOffsetAlloc() {
  // A table supplied by the caller stays the caller's to release.
  if (!m_bCallerTable) SysFree(m_pRanges);
}

// Makes the whole span one free range, which forgets every block still handed out.
void ZOffsetAlloc::Reset(int start, int end) {
  VQ_ASSERT(start >= 0 && end >= 0 && start < end && m_iCapacity >= 1);
  m_pRanges[0] = Range{start, end - start};
  m_iStart = start;
  m_iEnd = end;
  m_iCount = 1;
}

int ZOffsetAlloc::Alloc(int size) {
  // A block of no bytes (or fewer) would hand out an offset that is also the next block's, or
  // move a range's start backwards over live blocks.
  VQ_ASSERT_MSG(size > 0, "offset heap: block size must be positive");
  return TakeFreeRange(m_pRanges, m_iCount, size);
}

void ZOffsetAlloc::Free(int offset, int size) {
  // Comparing with INT32_MAX - size keeps offset + size below from overflowing.
  VQ_ASSERT_MSG(size > 0 && offset >= 0 && offset <= INT32_MAX - size, "offset heap: bad block");
  // A block from elsewhere would become free space here and be handed out.
  VQ_ASSERT_MSG(offset >= m_iStart && offset + size <= m_iEnd, "offset heap: block outside the heap");
  for (int i = 0; i < m_iCount; ++i) {
    const Range& r = m_pRanges[i];
    // Ranges may touch but not overlap: a block at 32 passes beside a free range covering 0 to 31.
    VQ_ASSERT_MSG(offset + size <= r.offset || r.offset + r.size <= offset,
                  "offset heap: block overlaps free space (freed twice?)");
  }
  const bool kept = ReturnFreeRange(m_pRanges, m_iCount, m_iCapacity, offset, size);
  VQ_ASSERT_MSG(kept, "offset heap range table is full");
}

int ZOffsetAlloc::GetFreeSize() const {
  int total = 0;
  for (int i = 0; i < m_iCount; ++i) total += m_pRanges[i].size;
  return total;
}

void ZOffsetAlloc::CopyFreeRangesTo(REFTAB& table) const {
  for (int i = 0; i < m_iCount; ++i) {
    const Range& r = m_pRanges[i];
    // A free range at 16 of size 48 becomes two entries, 16 and 48, in a one-word table; otherwise
    // it is one entry 48 with 16 stored in the word Add returns.
    if (table.GetElementSize() == 1) {
      table.Add(static_cast<RefWord>(r.offset));
      table.Add(static_cast<RefWord>(r.size));
    } else {
      *table.Add(static_cast<RefWord>(r.size)) = static_cast<RefWord>(r.offset);
    }
  }
}

}  // namespace vq
