// The plain string table: texts by id 0..M, stored as
//   highest id M (4; -1 when empty) | total bytes T (4) | the texts of ids 0..M, each + NUL
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class ZInputStreamBase;
class ZOutputStreamBase;

class ZStringTable {
 public:
  // The highest id, -1 when empty.
  std::int32_t HighestId() const { return static_cast<std::int32_t>(m_offsets.size()) - 1; }
  // The text of an id, or null outside [0, M].
  const char* Text(std::int32_t id) const;

  void Assign(const std::vector<std::string>& texts);
  void Write(ZOutputStreamBase& out) const;
  // Reads the stored form and checks M and T against each other and the texts against T;
  // false (and an empty table) on damaged or truncated data.
  bool Read(ZInputStreamBase& in);

 private:
  std::vector<char> m_block;
  std::vector<std::uint32_t> m_offsets;
};

}  // namespace vq
