/*
 * Keeps all texts back to back in one block, with an offset per id, and stores or loads that block
 * through streams. Offsets are not stored; Read rebuilds them by scanning for terminators.
 * Pointers from Text lead into the block, so Assign and Read invalidate them.
 */
#include "engine/zstdlib/text/ZStringTable.h"

#include "common/basic/ZLog.h"
#include "engine/zstdlib/streams/ZStreamIO.h"

namespace vq {

const char* ZStringTable::Text(std::int32_t id) const {
  if (id < 0 || id > HighestId()) return nullptr;
  return m_block.data() + m_offsets[static_cast<std::size_t>(id)];
}

void ZStringTable::Assign(const std::vector<std::string>& texts) {
  m_block.clear();
  m_offsets.clear();
  for (const std::string& t : texts) {
    m_offsets.push_back(static_cast<std::uint32_t>(m_block.size()));
    // The extra 1 copies the terminator, which Text's callers and Read's scan rely on. "a" and
    // "bc" give offsets 0 and 2 and a block of 5 bytes.
    m_block.insert(m_block.end(), t.c_str(), t.c_str() + t.size() + 1);
  }
}

void ZStringTable::Write(ZOutputStreamBase& out) const {
  WriteI32(out, HighestId());
  WriteI32(out, static_cast<std::int32_t>(m_block.size()));
  if (!m_block.empty()) out.Write(m_block.data(), m_block.size());
}

bool ZStringTable::Read(ZInputStreamBase& in) {
  m_block.clear();
  m_offsets.clear();
  std::int32_t m = 0;
  std::int32_t t = 0;
  if (!ReadI32(in, m) || !ReadI32(in, t)) {
    Log("string table: header cut short\n");
    return false;
  }
  // Each text takes at least its NUL, so M + 1 <= T bounds M by the bytes that follow.
  if (m < -1 || t < 0 || static_cast<std::int64_t>(m) + 1 > t) {
    Log("string table: highest id %d does not fit %d bytes\n", m, t);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadBytesBounded(in, bytes, static_cast<std::size_t>(t))) {
    Log("string table: data ends inside its %d bytes\n", t);
    return false;
  }
  m_block.assign(bytes.begin(), bytes.end());
  std::size_t pos = 0;
  for (std::int32_t i = 0; i <= m; ++i) {
    m_offsets.push_back(static_cast<std::uint32_t>(pos));
    while (pos < m_block.size() && m_block[pos] != '\0') ++pos;
    // No terminator was found before the block ended; both vectors are cleared so a failed read
    // leaves no partial table.
    if (pos >= m_block.size()) {
      Log("string table: text %d of %d runs past the block\n", i, m + 1);
      m_block.clear();
      m_offsets.clear();
      return false;
    }
    ++pos;
  }
  return true;
}

}  // namespace vq
