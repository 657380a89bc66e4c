#include "engine/drawing/draw/ZDrawItemSort.h"

#include <algorithm>
#include <cstring>

#include "engine/drawing/material/ZRenderObject.h"

namespace vq {

namespace {

constexpr int kOffsetDigits = 8;  // bytes of an address offset
constexpr int kKeyDigits = 4;
constexpr int kDigits = kOffsetDigits + kKeyDigits;

// Digit d (least significant first): the offset's bytes, then the key's.
inline unsigned DigitOf(std::uint64_t offset, std::uint32_t key, int d) {
  return d < kOffsetDigits ? unsigned(offset >> (8 * d)) & 0xFFu : unsigned(key >> (8 * (d - kOffsetDigits))) & 0xFFu;
}

}  // namespace

bool DrawItemLess(const ZRenderObjectInstance* a, const ZRenderObjectInstance* b) {
  if (a->GetRank() != b->GetRank()) return a->GetRank() < b->GetRank();
  return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

void ZDrawItemSorter::Sort(ZRenderObjectInstance** items, int count) {
  if (count < 2) return;
  const std::size_t n = std::size_t(count);
  std::uintptr_t lowest = reinterpret_cast<std::uintptr_t>(items[0]);
  for (std::size_t i = 1; i < n; ++i) lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(items[i]));
  m_Records.resize(n);
  m_Scratch.resize(n);

  static_assert(sizeof(std::uint32_t) * 256 * kDigits <= 16384, "histograms stay small");
  std::uint32_t histogram[kDigits][256];
  std::memset(histogram, 0, sizeof histogram);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t offset = std::uint64_t(reinterpret_cast<std::uintptr_t>(items[i]) - lowest);
    const std::uint32_t key = items[i]->GetRank();
    m_Records[i] = {offset, key};
    for (int d = 0; d < kDigits; ++d) ++histogram[d][DigitOf(offset, key, d)];
  }

  Record* from = m_Records.data();
  Record* to = m_Scratch.data();
  for (int d = 0; d < kDigits; ++d) {
    std::uint32_t* counts = histogram[d];
    // A digit every item shares does not change the order.
    if (counts[DigitOf(from[0].offset, from[0].key, d)] == n) continue;
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = counts[b];
      counts[b] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) to[counts[DigitOf(from[i].offset, from[i].key, d)]++] = from[i];
    std::swap(from, to);
  }
  for (std::size_t i = 0; i < n; ++i)
    items[i] = reinterpret_cast<ZRenderObjectInstance*>(lowest + std::uintptr_t(from[i].offset));
}

}  // namespace vq
