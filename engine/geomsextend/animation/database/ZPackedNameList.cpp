/*
 * Looks names up in one block of NUL-terminated strings by stepping from each terminator to the
 * next name, so every look-up is a linear walk.
 */
#include "engine/geomsextend/animation/database/ZPackedNameList.h"

#include <cstring>

namespace vq {

namespace ZPackedNameListLocal {
bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}
}  // namespace ZPackedNameListLocal

// `name` must not be null once the list holds data, since the comparison reads it at once.
int ZPackedNameList::FindIndex(const char* name, int notFound) const {
  if (!m_pNames || m_nSize == 0) return notFound;
  const char* at = m_pNames;
  const char* end = m_pNames + m_nSize;
  for (int index = 0; at < end; ++index) {
    if (ZPackedNameListLocal::EqualIgnoringCase(at, name)) return index;
    // Two NULs in a row make an empty name with its own index: "a", "", "b" take 0, 1 and 2 in 5
    // bytes.
    at += std::strlen(at) + 1;
  }
  return notFound;
}

const char* ZPackedNameList::GetName(int index) const {
  if (!m_pNames || index < 0) return nullptr;
  const char* at = m_pNames;
  const char* end = m_pNames + m_nSize;
  for (; at < end; at += std::strlen(at) + 1)
    if (index-- == 0) return at;
  return nullptr;
}

int ZPackedNameList::GetCount() const {
  int count = 0;
  if (!m_pNames) return 0;
  for (const char* at = m_pNames; at < m_pNames + m_nSize; at += std::strlen(at) + 1) ++count;
  return count;
}

}  // namespace vq
