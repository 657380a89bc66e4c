#include "common/containers/ZRangeHeap.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// A leftover smaller than this is handed out with the block rather than kept as a range.
static constexpr std::uint32_t kMinLeftover = 8;

static std::uint32_t ReadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

ZRangeHeap::~ZRangeHeap() { SysFree(m_ranges); }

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
  AppendRange(static_cast<std::uint8_t*>(start), size);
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
  std::memcpy(block, &need, 4);
  r.start += need;
  r.size -= need;
  if (r.size == 0) RemoveRange(best);
  if (blockStart) *blockStart = block;
  if (blockEnd) *blockEnd = block + need;
  return block + m_alignment;
}

std::uint32_t ZRangeHeap::SizeOf(const void* pointer) const {
  return ReadWord(static_cast<const std::uint8_t*>(pointer) - m_alignment) - m_alignment;
}

void ZRangeHeap::Free(void* pointer) {
  if (!pointer) return;
  std::uint8_t* block = static_cast<std::uint8_t*>(pointer) - m_alignment;
  std::uint32_t size = ReadWord(block);
  VQ_ASSERT_MSG(size >= m_alignment && size % m_alignment == 0, "not a range heap block");
  std::uint8_t* end = block + size;

  for (std::uint32_t i = 0; i < m_count; ++i) {
    Range& r = m_ranges[i];
    bool after = r.start == end;               // range follows the block
    bool before = r.start + r.size == block;   // range precedes the block
    if (!after && !before) continue;
    if (after) r.start = block;
    r.size += size;
    // The merged block may now touch one more range on its other side.
    for (std::uint32_t j = i + 1; j < m_count; ++j) {
      Range& s = m_ranges[j];
      if (s.start + s.size == r.start) {
        s.size += r.size;
      } else if (s.start == r.start + r.size) {
        s.start = r.start;
        s.size += r.size;
      } else {
        continue;
      }
      RemoveRange(i);
      return;
    }
    return;
  }
  AppendRange(block, size);
}

std::uint64_t ZRangeHeap::FreeBytes() const {
  std::uint64_t n = 0;
  for (std::uint32_t i = 0; i < m_count; ++i) n += m_ranges[i].size;
  return n;
}

}  // namespace vq
