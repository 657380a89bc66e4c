#include "common/containers/ZRangeHeap.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "common/basic/ZSanitizer.h"

namespace vq {

// A leftover smaller than this is handed out with the block rather than kept as a range.
static constexpr std::uint32_t kMinLeftover = 8;

ZRangeHeap::~ZRangeHeap() {
  // The ranges given are the owner's again.
  for (std::uint32_t i = 0; i < m_arenaCount; ++i) UnpoisonMemory(m_arenas[i].start, m_arenas[i].size);
  SysFree(m_ranges);
  SysFree(m_arenas);
}

void ZRangeHeap::Init(std::uint32_t maxRanges, std::uint32_t alignment) {
  VQ_ASSERT_MSG(m_ranges == nullptr, "range heap already initialised");
  VQ_ASSERT_MSG(alignment >= 4 && (alignment & (alignment - 1)) == 0, "bad range heap alignment");
  VQ_ASSERT(maxRanges >= 1);
  m_alignment = alignment;
  m_maxRanges = maxRanges;
  m_count = 0;
  m_total = 0;
  m_ranges = static_cast<Range*>(DebugNew(sizeof(Range) * maxRanges, __FILE__, __LINE__));
}

void ZRangeHeap::AppendRange(std::uint8_t* start, std::uint32_t size) {
  VQ_ASSERT_MSG(m_count < m_maxRanges, "range heap table full");
  m_ranges[m_count++] = Range{start, size};
}

void ZRangeHeap::RemoveRange(std::uint32_t i) {
  m_ranges[i] = m_ranges[m_count - 1];
  --m_count;
}

void ZRangeHeap::AddMemory(void* start, std::uint32_t size) {
  VQ_ASSERT(m_ranges != nullptr);
  m_total += size;
  // Whole A-aligned units only: blocks then start on multiples of A and are multiples of A
  // long, which is what Free checks a block against.
  const std::uintptr_t a = m_alignment;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + a - 1) & ~(a - 1);
  const std::uintptr_t end = (begin + size) & ~(a - 1);
  if (first >= end) return;
  auto* usable = reinterpret_cast<std::uint8_t*>(first);
  const auto usableSize = static_cast<std::uint32_t>(end - first);
  AppendRange(usable, usableSize);
  PoisonMemory(usable, usableSize);
  // Free ranges merge across the seam of memory given in pieces that touch, so a block can
  // span them: the pieces are one arena for Free's checks.
  std::uintptr_t arenaStart = first, arenaEnd = end;
  for (std::uint32_t i = 0; i < m_arenaCount;) {
    const auto start = reinterpret_cast<std::uintptr_t>(m_arenas[i].start);
    const std::uintptr_t stop = start + m_arenas[i].size;
    if (stop == arenaStart || start == arenaEnd) {
      arenaStart = start < arenaStart ? start : arenaStart;
      arenaEnd = stop > arenaEnd ? stop : arenaEnd;
      m_arenas[i] = m_arenas[--m_arenaCount];
      continue;
    }
    ++i;
  }
  VQ_ASSERT_MSG(arenaEnd - arenaStart <= 0xFFFFFFFFu, "range heap memory past 4 GB in one piece");
  if (m_arenaCount == m_arenaCapacity) {
    std::uint32_t capacity = m_arenaCapacity ? 2 * m_arenaCapacity : 4;
    auto* arenas = static_cast<Range*>(DebugNew(sizeof(Range) * capacity, __FILE__, __LINE__));
    if (m_arenaCount) std::memcpy(arenas, m_arenas, sizeof(Range) * m_arenaCount);
    SysFree(m_arenas);
    m_arenas = arenas;
    m_arenaCapacity = capacity;
  }
  m_arenas[m_arenaCount++] = Range{reinterpret_cast<std::uint8_t*>(arenaStart), static_cast<std::uint32_t>(arenaEnd - arenaStart)};
}

const ZRangeHeap::Range* ZRangeHeap::ArenaOf(std::uintptr_t at) const {
  // Compared as integers: a foreign pointer is not part of any arena's array.
  for (std::uint32_t i = 0; i < m_arenaCount; ++i) {
    const auto start = reinterpret_cast<std::uintptr_t>(m_arenas[i].start);
    if (at >= start && at - start < m_arenas[i].size) return &m_arenas[i];
  }
  return nullptr;
}

void* ZRangeHeap::Alloc(std::uint32_t size, std::uint8_t** blockStart, std::uint8_t** blockEnd) {
  if (size == 0 || m_count == 0) return nullptr;
  const std::uint64_t a = m_alignment;
  const std::uint64_t need64 = (std::uint64_t(size) + 2 * a - 1) & ~(a - 1);
  if (need64 > 0xFFFFFFFFull) return nullptr;
  std::uint32_t need = static_cast<std::uint32_t>(need64);

  std::uint32_t best = m_count;
  std::uint32_t bestLeftover = 0;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (m_ranges[i].size < need) continue;
    std::uint32_t leftover = m_ranges[i].size - need;
    if (best == m_count || leftover < bestLeftover) {
      best = i;
      bestLeftover = leftover;
      if (leftover < kMinLeftover) break;
    }
  }
  if (best == m_count) return nullptr;
  if (bestLeftover < kMinLeftover) need += bestLeftover;

  Range& r = m_ranges[best];
  std::uint8_t* block = r.start;
  // The header stays poisoned in the sanitizer build; the usable bytes, the whole rest of the
  // block, are the caller's (SizeOf tells them).
  StoreUnchecked32(block, need);
  UnpoisonMemory(block + m_alignment, need - m_alignment);
  r.start += need;
  r.size -= need;
  if (r.size == 0) RemoveRange(best);
  if (blockStart) *blockStart = block;
  if (blockEnd) *blockEnd = block + need;
  return block + m_alignment;
}

std::uint32_t ZRangeHeap::SizeOf(const void* pointer) const {
  return LoadUnchecked32(static_cast<const std::uint8_t*>(pointer) - m_alignment) - m_alignment;
}

void ZRangeHeap::Free(void* pointer) {
  if (!pointer) return;
  // A block starts inside an arena on a multiple of A; the caller's pointer is A bytes on.
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pointer) - m_alignment;
  const Range* arena = ArenaOf(at);
  VQ_ASSERT_MSG(arena && (at - reinterpret_cast<std::uintptr_t>(arena->start)) % m_alignment == 0,
                "not a range heap block");
  std::uint8_t* block = static_cast<std::uint8_t*>(pointer) - m_alignment;
  const std::uint32_t size = LoadUnchecked32(block);
  VQ_ASSERT_MSG(size >= 2 * m_alignment && size % m_alignment == 0 &&
                    size <= static_cast<std::uint64_t>(arena->start + arena->size - block),
                "range heap block header damaged");
  std::uint8_t* end = block + size;

  // The ranges touching the block below and above it; none may overlap it.
  std::uint32_t below = m_count, above = m_count;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const Range& r = m_ranges[i];
    VQ_ASSERT_MSG(r.start + r.size <= block || end <= r.start, "range heap block freed twice");
    if (r.start + r.size == block) below = i;
    if (r.start == end) above = i;
  }
  PoisonMemory(block, size);
  if (below < m_count && above < m_count) {
    // The later of the two in the table takes the merged block; the earlier goes.
    const std::uint32_t first = below < above ? below : above;
    const std::uint32_t second = below < above ? above : below;
    std::uint8_t* start = m_ranges[below].start;
    const std::uint32_t merged = m_ranges[below].size + size + m_ranges[above].size;
    m_ranges[second] = Range{start, merged};
    RemoveRange(first);
  } else if (below < m_count) {
    m_ranges[below].size += size;
  } else if (above < m_count) {
    m_ranges[above].start = block;
    m_ranges[above].size += size;
  } else {
    AppendRange(block, size);
  }
}

std::uint64_t ZRangeHeap::FreeBytes() const {
  std::uint64_t n = 0;
  for (std::uint32_t i = 0; i < m_count; ++i) n += m_ranges[i].size;
  return n;
}

}  // namespace vq
