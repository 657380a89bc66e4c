// ZAnimSetTable: the animation-set table a linked object binds: a base pointer and a table
// {int32 count; count int32 offsets from the base, -1 = empty}. Borrowed memory.
//
// Set data (the payload of a kind-6 block after its name): int32 list count; the variant
// lists, each a run of 8-byte entries {word, animation-database index} ending with an entry
// whose word is 0 (itself a variant); int32 slot count; per slot the offset of its list from
// the set data, -1 for none. In a word, bits 0-2 are weight bits and bits 3 up variation bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZAnimSetTable {
 public:
  ZAnimSetTable() = default;
  ZAnimSetTable(const std::uint8_t* base, const std::int32_t* table) : m_pBase(base), m_pTable(table) {}

  void Set(const std::uint8_t* base, const std::int32_t* table) {
    m_pBase = base;
    m_pTable = table;
  }
  // False when the table or its base is unbound, the index is negative or not below the
  // count, or the offset is -1; else writes base + offset.
  bool GetEntry(void** entry, const short* index) const;

  // Binds set data of `size` bytes: finds the slot table after the variant lists. Every list
  // and every slot offset is checked against the data; false (the table left unbound) when
  // anything lies outside it or a list has no end.
  bool Bind(const std::uint8_t* data, std::size_t size);
  void Unbind() { m_pBase = nullptr, m_pTable = nullptr; }
  // The variant list of a slot (through GetEntry), or null.
  const std::uint8_t* GetVariantList(short slot) const;
  // The animation index a bound variant list yields for the variation flags and a random value
  // in [0, 1]: entries whose variation bits are a subset of the flags' bits from 3 up qualify,
  // the first fixes the bits the later ones must have exactly; each candidate weighs 1.0,
  // x 0.1 for weight bit 2, x 0.33 for bit 1, x 0.5 for bit 0; at most `maxCandidates`; the
  // first whose cumulative weight reaches random x total is taken.
  static std::int32_t PickVariant(const std::uint8_t* list, std::uint32_t flags, float random,
                                  int maxCandidates = 10);
  const std::uint8_t* GetBase() const { return m_pBase; }
  const std::int32_t* GetTable() const { return m_pTable; }

 private:
  const std::uint8_t* m_pBase = nullptr;
  const std::int32_t* m_pTable = nullptr;
};

}  // namespace vq
