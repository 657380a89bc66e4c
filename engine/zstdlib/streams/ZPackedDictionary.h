// The compact, read-only form of a filled dictionary, as stored in packed streams:
//   node count N (4) | N characters (1 each) | N first-child indices | N end indices | N ids
// Node 0 is the root (first child 1); children of a node are contiguous and sorted by
// character. Lookup: per character of the name (low 7 bits) a binary search among the current
// node's children; a missing character answers -2, and the node reached gives the id (-1
// where no name ends). An empty dictionary (N = 0) answers -1.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zstdlib/streams/ZFastDictionary.h"

namespace vq {

class ZInputStreamBase;
class ZOutputStreamBase;

class ZPackedDictionary : public IDictionary {
 public:
  static constexpr std::int32_t kAbsent = -2;
  // Larger node counts are refused as damaged data.
  static constexpr std::int32_t kMaxNodes = 1 << 24;

  std::int32_t GetId(const char* name) override;
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(m_chars.size()); }

  // Reads the stored form in the stream's byte order and checks every child range against N;
  // false (and an empty dictionary) on damaged or truncated data.
  bool Read(ZInputStreamBase& in);
  // Writes the stored form in the stream's byte order.
  void Write(ZOutputStreamBase& out) const;
  void FreeBuffers();

  std::vector<std::uint8_t> m_chars;
  std::vector<std::int32_t> m_first;
  std::vector<std::int32_t> m_end;
  std::vector<std::int32_t> m_ids;
};

}  // namespace vq
