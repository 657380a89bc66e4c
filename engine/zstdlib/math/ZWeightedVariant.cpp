// Weighted variant lists.
#include "engine/zstdlib/math/ZWeightedVariant.h"

#include <cstring>

namespace vq {

// The flags multiply: a word with bits 2 and 0 set weighs 0.1 * 0.5 = 0.05, and one with no flag
// keeps the full 1.0.
static float VariantWeight(std::uint32_t word) {
  float w = 1.0f;
  if (word & 4u) w *= 0.1f;
  if (word & 2u) w *= 0.33f;
  if (word & 1u) w *= 0.5f;
  return w;
}

std::uint32_t PickWeightedVariant(const ZVariantEntry* list, std::uint32_t mask, float t) {
  if (!list) return 0;
  std::uint32_t values[kMaxVariantCandidates];
  float cumulative[kMaxVariantCandidates];
  int count = 0;
  float total = 0.0f;
  bool haveCondition = false;
  std::uint32_t condition = 0;
  for (const ZVariantEntry* e = list;; ++e) {
    const std::uint32_t bits = e->word & ~7u;
    if ((bits & mask) == bits && (!haveCondition || bits == condition)) {
      if (!haveCondition) {
        haveCondition = true;
        condition = bits;
      }
      // The candidate table holds 10: further participants are left out.
      if (count < kMaxVariantCandidates) {
        total += VariantWeight(e->word);
        values[count] = e->value;
        cumulative[count] = total;
        ++count;
      }
    }
    // Tested after the entry has been considered, so the closing entry can take part, but only if
    // no earlier entry fixed a non-zero condition.
    if (e->word == 0) break;
  }
  if (count == 0) return 0;
  if (count == 1) return values[0];
  // Weights 1.0 and 0.5 accumulate to 1.0 and 1.5, so t = 0.8 gives a target of 1.2 and picks the
  // second.
  const float target = t * total;
  for (int i = 0; i < count; ++i) {
    if (cumulative[i] >= target) return values[i];
  }
  return values[count - 1];
}

const std::uint8_t* ZVariantTableCursor::SetTable(const std::uint8_t* table, std::size_t size) {
  m_pTable = table;
  // Stays null until the whole walk succeeds; GetList refuses a table without an end.
  m_pEnd = nullptr;
  if (!table || size < 4) return nullptr;
  std::uint32_t n;
  std::memcpy(&n, table, 4);
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (;;) {
      if (size - pos < sizeof(ZVariantEntry)) return nullptr;
      std::uint32_t word;
      std::memcpy(&word, table + pos, 4);
      pos += sizeof(ZVariantEntry);
      if (word == 0) break;
    }
  }
  if (size - pos < 4) return nullptr;
  // A single list of two entries ends at 4 + 16 = 20, which puts the end at 24.
  m_pEnd = table + pos + 4;
  return m_pEnd;
}

const ZVariantEntry* ZVariantTableCursor::GetList(std::uint32_t i) const {
  if (!m_pTable || !m_pEnd) return nullptr;
  std::uint32_t n;
  std::memcpy(&n, m_pTable, 4);
  if (i >= n) return nullptr;
  // This walk has no bounds checks. It relies on SetTable having found the closing entry of each
  // list, so the table bytes must stay in place and unchanged.
  const std::uint8_t* p = m_pTable + 4;
  for (std::uint32_t k = 0; k < i; ++k) {
    while (true) {
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      p += sizeof(ZVariantEntry);
      if (word == 0) break;
    }
  }
  return reinterpret_cast<const ZVariantEntry*>(p);
}

}  // namespace vq
