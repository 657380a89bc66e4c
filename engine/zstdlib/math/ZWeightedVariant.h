// Weighted variant lists: pick one of several alternatives by condition mask and weight.
//
// A list is a run of 8-byte entries {word, value} ending with an entry whose word is 0,
// which takes part as the catch-all. Word bits above the lowest three are condition bits;
// the lowest three are weight flags (bit 2: x0.1, bit 1: x0.33, bit 0: x0.5 of a base 1.0).
// A variant table is a 32-bit count n followed by n lists back to back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

struct ZVariantEntry {
  std::uint32_t word;
  std::uint32_t value;
};
static_assert(sizeof(ZVariantEntry) == 8);

constexpr int kMaxVariantCandidates = 10;

// Entries whose condition bits lie inside mask and equal those of the first such entry take
// part (at most the first 10); the first whose cumulative weight reaches t * total is
// returned (t in [0, 1]). An absent list gives 0.
std::uint32_t PickWeightedVariant(const ZVariantEntry* list, std::uint32_t mask, float t);

class ZVariantTableCursor {
 public:
  // Keeps the table start and finds the end: one 32-bit word past the last list. A table
  // whose lists run past size bytes (or an absent table) gives no end (null).
  const std::uint8_t* SetTable(const std::uint8_t* table, std::size_t size);
  const std::uint8_t* GetTable() const { return m_pTable; }
  const std::uint8_t* GetEnd() const { return m_pEnd; }
  // The list of index i (< count), or null.
  const ZVariantEntry* GetList(std::uint32_t i) const;

 private:
  const std::uint8_t* m_pTable = nullptr;
  const std::uint8_t* m_pEnd = nullptr;
};

}  // namespace vq
