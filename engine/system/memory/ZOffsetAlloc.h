// ZOffsetAlloc: hands out offsets inside a caller's range [start, end).
//
// Free space is a table of {offset, size} ranges in no particular order. Allocation takes a
// range of exactly the size whole, else shrinks the smallest larger range from the front;
// freeing merges with a neighbouring range on either side. Alignment is the caller's business.
// Sizes are positive: a request of 0 or less is a programming error.
#pragma once

#include <cstdint>

namespace vq {

class REFTAB;

class ZOffsetAlloc {
 public:
  struct Range {
    std::int32_t offset;
    std::int32_t size;
  };

  // `table` (capacity ranges) is the caller's and is not freed; with null it is allocated.
  ZOffsetAlloc(int start, int end, int capacity, Range* table = nullptr);
  virtual ~ZOffsetAlloc();
  ZOffsetAlloc(const ZOffsetAlloc&) = delete;
  ZOffsetAlloc& operator=(const ZOffsetAlloc&) = delete;

  void Reset(int start, int end);
  // Offset of a block of `size` (> 0), or -1 when nothing fits.
  int Alloc(int size);
  // A size of 0 or less, a block outside [start, end), a block overlapping free space (freed
  // twice) and a full range table (the table was sized too small) are programming errors.
  void Free(int offset, int size);
  int GetFreeSize() const;
  // One word per element: offset then size as two elements. With an extra word: the size as
  // the element and the offset in its extra word.
  void CopyFreeRangesTo(REFTAB& table) const;

  int GetRangeCount() const { return m_iCount; }
  const Range& GetRange(int i) const { return m_pRanges[i]; }

 private:
  Range* m_pRanges;
  int m_iCount = 0;
  int m_iCapacity;
  int m_iStart = 0;  // the heap is [m_iStart, m_iEnd), as last Reset
  int m_iEnd = 0;
  bool m_bCallerTable;
};

}  // namespace vq
