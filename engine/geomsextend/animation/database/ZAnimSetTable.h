// ZAnimSetTable: the animation-set table a linked object binds: a base pointer and a table
// {int32 count; count int32 offsets from the base, -1 = empty}. Borrowed memory.
#pragma once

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

  const std::uint8_t* GetBase() const { return m_pBase; }
  const std::int32_t* GetTable() const { return m_pTable; }

 private:
  const std::uint8_t* m_pBase = nullptr;
  const std::int32_t* m_pTable = nullptr;
};

}  // namespace vq
