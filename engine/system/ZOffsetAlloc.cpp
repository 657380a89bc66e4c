/*
 * Hands out offsets from a numeric range without touching any memory behind them. The state is an
 * unordered table of free ranges: allocation cuts from one, freeing merges with neighbours or adds
 * an entry. Used ranges are not recorded, so the caller must give back the size along with the
 * offset.
 */
#include "engine/system/ZOffsetAlloc.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/ZRefTab.h"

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
  // A table passed in by the caller stays the caller's; only one allocated by the constructor is
  // released.
  if (!m_bCallerTable) SysFree(m_pRanges);
}

void ZOffsetAlloc::Reset(int start, int end) {
  VQ_ASSERT(start >= 0 && end >= 0 && start < end && m_iCapacity >= 1);
  m_pRanges[0] = Range{start, end - start};
  m_iCount = 1;
}

// Fills the gap with the last entry, so the order changes and references to entry i or the last
// one no longer mean the same range.
void ZOffsetAlloc::RemoveAt(int i) { m_pRanges[i] = m_pRanges[--m_iCount]; }

// An exact fit is taken at once; otherwise the smallest larger range is cut from its front. With
// free ranges {0,100} and {200,30}, a request for 20 returns 200 and leaves {220,10}. Returns -1
// when nothing is large enough.
int ZOffsetAlloc::Alloc(int size) {
  int best = -1;
  for (int i = 0; i < m_iCount; ++i) {
    Range& r = m_pRanges[i];
    if (r.size == size) {
      // Copied first, because RemoveAt overwrites the entry r refers to.
      int offset = r.offset;
      RemoveAt(i);
      return offset;
    }
    if (r.size > size && (best < 0 || r.size < m_pRanges[best].size)) best = i;
  }
  if (best < 0) return -1;
  Range& r = m_pRanges[best];
  int offset = r.offset;
  r.offset += size;
  r.size -= size;
  return offset;
}

void ZOffsetAlloc::Free(int offset, int size) {
  int end = offset + size;
  for (int i = 0; i < m_iCount; ++i) {
    Range& r = m_pRanges[i];
    if (r.offset == end) {
      r.offset = offset;
      r.size += size;
      // Only later entries need checking: an earlier one touching either end would already have
      // been merged. As j > i, RemoveAt(j) leaves r intact.
      for (int j = i + 1; j < m_iCount; ++j) {
        if (m_pRanges[j].offset + m_pRanges[j].size == offset) {
          r.offset = m_pRanges[j].offset;
          r.size += m_pRanges[j].size;
          RemoveAt(j);
          break;
        }
      }
      return;
    }
    if (r.offset + r.size == offset) {
      r.size += size;
      // Closes the gap on the other side: with {0,100} and {120,80} free, freeing 20 at 100 grows
      // the first to 120, then joins both into {0,200}.
      for (int j = i + 1; j < m_iCount; ++j) {
        if (m_pRanges[j].offset == end) {
          r.size += m_pRanges[j].size;
          RemoveAt(j);
          break;
        }
      }
      return;
    }
  }
  // Only a range with no free neighbour needs a new entry, so merging works even when the table is
  // full.
  VQ_ASSERT_MSG(m_iCount < m_iCapacity, "offset heap range table is full");
  m_pRanges[m_iCount++] = Range{offset, size};
}

int ZOffsetAlloc::GetFreeSize() const {
  int total = 0;
  for (int i = 0; i < m_iCount; ++i) total += m_pRanges[i].size;
  return total;
}

void ZOffsetAlloc::CopyFreeRangesTo(REFTAB& table) const {
  for (int i = 0; i < m_iCount; ++i) {
    const Range& r = m_pRanges[i];
    // A table of one-word elements gets offset and size as two consecutive entries; a wider one
    // gets the size as the entry and the offset in the word Add returns.
    if (table.GetElementSize() == 1) {
      table.Add(static_cast<RefWord>(r.offset));
      table.Add(static_cast<RefWord>(r.size));
    } else {
      *table.Add(static_cast<RefWord>(r.size)) = static_cast<RefWord>(r.offset);
    }
  }
}

}  // namespace vq
