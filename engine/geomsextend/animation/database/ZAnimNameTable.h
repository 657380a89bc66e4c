// ZAnimNameTable: the level's animation-name table (tag 7 of the "anm" resource), mapping an
// animation name to its ZAnimSlotId. Layout: int32 count C; C pairs {name offset, id}; the
// names, NUL-terminated, offsets relative to the first name. The pairs are sorted by name as
// unsigned bytes, which the binary search relies on. Borrowed memory, checked by the database
// when the resource loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZAnimNameTable {
 public:
  // Binds the table to the first tag-7 child of the current database's resource; false (the
  // table left unbound) without a database, a resource or such a child.
  bool Locate();
  // Binds the table to the data of a tag-7 chunk (`size` bytes, already checked).
  void Bind(const std::uint8_t* data, std::size_t size);
  void Unbind() {
    m_pData = nullptr;
    m_nSize = 0;
  }
  bool IsBound() const { return m_pData != nullptr; }

  // Binary search, case-sensitive; on a hit writes the id and returns true. False when unbound
  // or absent, `id` untouched.
  bool Find(short* id, const char* name) const;
  // The id of the pair at index; false for an index outside 0..count-1.
  bool GetId(int index, short* id) const;
  int GetCount() const;
  // The name of the pair at index, or null.
  const char* GetName(int index) const;

 private:
  const std::uint8_t* m_pData = nullptr;
  std::size_t m_nSize = 0;
};

}  // namespace vq
