/*
 * Carves offsets out of one shared buffer and ties each piece to its user. The allocator narrows
 * 32-bit sizes to the ints ZOffsetAlloc works in; a range or a parameter block takes one piece
 * from it, remembers the allocator and hands the same piece back in Free, which its destructor
 * also calls. An allocator therefore has to outlive the ranges and blocks that still hold
 * something from it.
 */
#include "engine/drawing/material/ZStaticBufferAllocator.h"

#include <climits>

#include "common/basic/ZAssert.h"

namespace vq {

namespace {

// ZOffsetAlloc works in ints.
constexpr std::uint64_t kMaxUnits = INT_MAX;

}  // namespace

ZStaticBufferAllocator::ZStaticBufferAllocator(std::uint32_t size)
    : m_lSize(size), m_Alloc(0, int(size <= kMaxUnits ? size : kMaxUnits), kFreeRanges) {
  VQ_ASSERT(size > 0 && size <= kMaxUnits);
}

std::int32_t ZStaticBufferAllocator::Alloc(std::uint32_t size) {
  if (size == 0 || size > m_lSize) return -1;
  return m_Alloc.Alloc(int(size));
}

void ZStaticBufferAllocator::Free(std::uint32_t offset, std::uint32_t size) {
  m_Alloc.Free(int(offset), int(size));
}

bool ZStaticBufferRange::Alloc(std::uint32_t count, std::uint32_t stride, ZStaticBufferAllocator& allocator,
                               std::uint32_t alignment) {
  VQ_ASSERT_MSG(m_lCount == 0, "the static buffer range is in use");
  if (count == 0) return false;
  // Worked out in 64 bits, so a large count times stride cannot wrap to a small size that would
  // seem to fit.
  const std::uint64_t size = std::uint64_t(count) * stride + alignment;
  const std::int32_t start = size <= kMaxUnits ? allocator.Alloc(std::uint32_t(size)) : -1;
  if (start < 0) return false;
  m_lCount = count;
  m_lStride = stride;
  m_lReservedStart = std::uint32_t(start);
  m_lReservedSize = std::uint32_t(size);
  m_pAllocator = &allocator;
  // With alignment 32 a reserved start of 40 gives (40 / 32 + 1) * 32 = 64, and a start of 64
  // gives 96. The move is at most one alignment, which the extra units in size pay for.
  m_lStart = alignment ? (m_lReservedStart / alignment + 1) * alignment : m_lReservedStart;
  return true;
}

void ZStaticBufferRange::Free() {
  if (m_lCount == 0) return;
  m_pAllocator->Free(m_lReservedStart, m_lReservedSize);
  m_lCount = m_lStart = m_lStride = m_lReservedStart = m_lReservedSize = 0;
  m_pAllocator = nullptr;
}

bool ZRenderParamBlock::Alloc(const std::uint16_t* layout, std::size_t words,
                              ZStaticBufferAllocator& allocator, std::uint32_t value) {
  VQ_ASSERT_MSG(m_pBlocks == nullptr, "the parameter block holds a range already");
  m_lValue = value;
  if (!layout || words == 0) return false;
  const std::uint32_t count = layout[0];
  // Each entry takes a word at least: a count beyond the layout is not believed.
  if (count == 0 || count >= words) return false;
  if (count == 1) {
    m_pBlocks = &m_Inline;
  } else {
    m_pHeap = std::make_unique<Block[]>(count);
    m_pBlocks = m_pHeap.get();
  }
  m_lCount = count;
  std::uint64_t total = 0;
  // For the layout {2, 3, a, b, c, 1, d} of 7 words, at goes 1, 5, 7, the sizes are 3 and 1 and
  // the total is 4.
  std::size_t at = 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at >= words) {  // the layout ends early
      Clear();
      return false;
    }
    const std::uint32_t size = layout[at];
    m_pBlocks[i] = Block{size, 0};
    total += size;
    at += 1 + std::size_t(size);
  }
  // The test in the loop sees only where an entry starts; this one catches a last entry whose
  // payload runs past the layout.
  if (at > words || total == 0) {
    Clear();
    return false;
  }
  const std::int32_t start = allocator.Alloc(std::uint32_t(total));
  if (start < 0) {
    Clear();
    return false;
  }
  m_lTotal = std::uint32_t(total);
  m_pAllocator = &allocator;
  std::uint32_t offset = std::uint32_t(start);
  for (std::uint32_t i = 0; i < count; ++i) {
    m_pBlocks[i].offset = offset;
    offset += m_pBlocks[i].size;
  }
  return true;
}

bool ZRenderParamBlock::AllocSingle(ZStaticBufferAllocator& allocator, std::uint32_t size,
                                    std::uint32_t value) {
  VQ_ASSERT_MSG(m_pBlocks == nullptr, "the parameter block holds a range already");
  m_lValue = value;
  const std::int32_t start = allocator.Alloc(size);
  if (start < 0) return false;
  m_Inline = Block{size, std::uint32_t(start)};
  m_pBlocks = &m_Inline;
  m_lCount = 1;
  m_lTotal = size;
  m_pAllocator = &allocator;
  return true;
}

void ZRenderParamBlock::Free() {
  if (!m_pBlocks) return;
  // The blocks lie end to end, so the first block's offset is the start of the whole range.
  if (m_pAllocator && m_lTotal) m_pAllocator->Free(m_pBlocks[0].offset, m_lTotal);
  Clear();
}

// Forgets the range without returning it, so Free hands it back first. m_lValue stays.
void ZRenderParamBlock::Clear() {
  m_pBlocks = nullptr;
  m_pHeap.reset();
  m_lCount = m_lTotal = 0;
  m_pAllocator = nullptr;
  m_Inline = Block{0, 0};
}

}  // namespace vq
