/*
 * Orders draw items by a least-significant-digit radix sort over eight bytes, the four of the
 * serial first and then the four of the rank. Sort copies serial and rank into records once, so
 * the passes move records between two work arrays without going back to the instances.
 * DrawItemLess gives the same order for two single items.
 */
#include "engine/drawing/draw/ZDrawItemSort.h"

#include <algorithm>
#include <cstring>

#include "engine/drawing/material/ZRenderObject.h"

namespace vq {

namespace {

constexpr int kSerialDigits = 4;  // bytes of an instance's serial
constexpr int kKeyDigits = 4;
constexpr int kDigits = kSerialDigits + kKeyDigits;

// Digit d (least significant first): the serial's bytes, then the key's.
inline unsigned DigitOf(std::uint32_t serial, std::uint32_t key, int d) {
  return d < kSerialDigits ? unsigned(serial >> (8 * d)) & 0xFFu : unsigned(key >> (8 * (d - kSerialDigits))) & 0xFFu;
}

}  // namespace

bool DrawItemLess(const ZRenderObjectInstance* a, const ZRenderObjectInstance* b) {
  if (a->GetRank() != b->GetRank()) return a->GetRank() < b->GetRank();
  return a->GetSerial() < b->GetSerial();
}

void ZDrawItemSorter::Sort(ZRenderObjectInstance** items, int count) {
  if (count < 2) return;
  const std::size_t n = std::size_t(count);
  m_Records.resize(n);
  m_Scratch.resize(n);

  // Only the byte positions in which some items differ take a pass.
  std::uint32_t serialDiff = 0;
  std::uint32_t keyDiff = 0;
  const std::uint32_t serial0 = items[0]->GetSerial();
  const std::uint32_t key0 = items[0]->GetRank();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t serial = items[i]->GetSerial();
    const std::uint32_t key = items[i]->GetRank();
    m_Records[i] = {items[i], serial, key};
    // Collects the bits in which an item differs from the first. Serials 7 and 9 with ranks 2 and
    // 5 give 0x0E and 0x07, so two of the eight passes run.
    serialDiff |= serial ^ serial0;
    keyDiff |= key ^ key0;
  }
  int digits[kDigits];
  int passes = 0;
  for (int d = 0; d < kDigits; ++d)
    if (DigitOf(serialDiff, keyDiff, d) != 0) digits[passes++] = d;

  static_assert(sizeof(std::uint32_t) * 256 * kDigits <= 16384, "histograms stay small");
  std::uint32_t histogram[kDigits][256];
  std::memset(histogram, 0, sizeof(histogram[0]) * std::size_t(passes));
  for (std::size_t i = 0; i < n; ++i)
    for (int p = 0; p < passes; ++p) ++histogram[p][DigitOf(m_Records[i].serial, m_Records[i].key, digits[p])];

  Record* from = m_Records.data();
  Record* to = m_Scratch.data();
  for (int p = 0; p < passes; ++p) {
    const int d = digits[p];
    std::uint32_t* counts = histogram[p];
    std::uint32_t sum = 0;
    // Turns counts into start positions: 2, 0, 3 become 0, 2, 2.
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = counts[b];
      counts[b] = sum;
      sum += c;
    }
    // Walking forward keeps records of equal digit in their previous order; without that the key
    // passes would lose the serial order.
    for (std::size_t i = 0; i < n; ++i) to[counts[DigitOf(from[i].serial, from[i].key, d)]++] = from[i];
    std::swap(from, to);
  }
  for (std::size_t i = 0; i < n; ++i) items[i] = from[i].item;
}

}  // namespace vq
