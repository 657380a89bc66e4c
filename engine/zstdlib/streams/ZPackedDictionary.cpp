/*
 * Looks names up in a trie held as parallel arrays indexed by node, and moves those arrays to and
 * from a stream. Read drops what was loaded before, then leaves either arrays of equal length with
 * each child range inside them, or an empty dictionary. GetId depends on this, since it indexes
 * with the stored ranges without checking them again.
 */
#include "engine/zstdlib/streams/ZPackedDictionary.h"

#include "common/basic/ZLog.h"
#include "engine/zstdlib/streams/ZStreamIO.h"

namespace vq {

std::int32_t ZPackedDictionary::GetId(const char* name) {
  if (m_chars.empty()) return -1;
  std::int32_t node = 0;
  if (name) {
    for (const char* p = name; *p; ++p) {
      const std::uint8_t c = static_cast<std::uint8_t>(*p) & 0x7F;
      std::int32_t lo = m_first[node];
      std::int32_t hi = m_end[node];
      std::int32_t found = -1;
      // The range is half-open. With children b, d, f at 1 to 3 the search starts with [1, 4): d
      // is hit at once at mid 2, while c moves hi to 2, then lo to 2, and ends as absent.
      while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (m_chars[mid] == c) {
          found = mid;
          break;
        }
        if (m_chars[mid] < c) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      if (found < 0) return kAbsent;
      node = found;
    }
  }
  return m_ids[node];
}

bool ZPackedDictionary::Read(ZInputStreamBase& in) {
  FreeBuffers();
  std::int32_t n = 0;
  if (!ReadI32(in, n) || n < 0 || n > kMaxNodes) {
    Log("packed dictionary: bad node count %d\n", n);
    return false;
  }
  bool ok = ReadBytesBounded(in, m_chars, static_cast<std::size_t>(n)) &&
            ReadI32ArrayBounded(in, m_first, static_cast<std::size_t>(n)) &&
            ReadI32ArrayBounded(in, m_end, static_cast<std::size_t>(n)) &&
            ReadI32ArrayBounded(in, m_ids, static_cast<std::size_t>(n));
  if (!ok) {
    Log("packed dictionary: data ends inside its %d nodes\n", n);
    FreeBuffers();
    return false;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    // A leaf's empty range may start at n itself: with n = 5, [5, 5) passes and [3, 6) is refused.
    if (m_first[i] < 0 || m_end[i] < m_first[i] || m_end[i] > n) {
      Log("packed dictionary: node %d has children [%d, %d) outside %d nodes\n", i, m_first[i], m_end[i], n);
      FreeBuffers();
      return false;
    }
  }
  return true;
}

void ZPackedDictionary::Write(ZOutputStreamBase& out) const {
  const std::int32_t n = NodeCount();
  WriteI32(out, n);
  // An empty dictionary is stored as its count alone.
  if (n == 0) return;
  out.Write(m_chars.data(), m_chars.size());
  for (std::int32_t v : m_first) WriteI32(out, v);
  for (std::int32_t v : m_end) WriteI32(out, v);
  for (std::int32_t v : m_ids) WriteI32(out, v);
}

void ZPackedDictionary::FreeBuffers() {
  // Clearing alone would keep the capacity; shrink_to_fit asks for the memory to be given back.
  m_chars.clear();
  m_chars.shrink_to_fit();
  m_first.clear();
  m_first.shrink_to_fit();
  m_end.clear();
  m_end.shrink_to_fit();
  m_ids.clear();
  m_ids.shrink_to_fit();
}

}  // namespace vq
