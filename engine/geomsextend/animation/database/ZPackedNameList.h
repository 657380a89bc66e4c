// ZPackedNameList: NUL-terminated names packed one after another (the facial channel names of
// the animation database); a name's index is its position in the list. Borrowed memory.
#pragma once

#include <cstdint>

namespace vq {

class ZPackedNameList {
 public:
  ZPackedNameList() = default;
  ZPackedNameList(const char* names, std::uint32_t size) : m_pNames(names), m_nSize(size) {}

  // Index of the first name equal to `name` ignoring ASCII case; `notFound` when none matches
  // or the list is empty. Facial channel look-ups pass 127.
  int FindIndex(const char* name, int notFound) const;
  // The name at index, or null past the end.
  const char* GetName(int index) const;
  int GetCount() const;

  const char* GetData() const { return m_pNames; }
  std::uint32_t GetSize() const { return m_nSize; }

 private:
  const char* m_pNames = nullptr;  // borrowed; the last name ends with NUL inside m_nSize
  std::uint32_t m_nSize = 0;       // bytes
};

}  // namespace vq
