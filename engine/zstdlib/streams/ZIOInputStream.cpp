/*
 * Forwards reads to an archive stream it owns; a count below zero or above the request returns -1
 * once, and later reads return 0.
 */
#include "engine/zstdlib/streams/ZIOInputStream.h"

namespace vq {

ZIOInputStream::~ZIOInputStream() {
  if (m_archive && m_stream) m_archive->CloseStream(m_stream);
}

std::int64_t ZIOInputStream::Read(void* buffer, std::size_t size) {
  if (!m_archive || !m_stream || m_error || size == 0) return 0;
  const std::int64_t n = m_archive->ReadStream(m_stream, buffer, static_cast<std::int64_t>(size));
  if (n < 0 || n > static_cast<std::int64_t>(size)) {
    m_error = true;
    return -1;
  }
  return n;
}

}  // namespace vq
