/*
 * Buffers bytes between callers and a sink or a source. Small writes gather in m_buffer until it
 * is full or flushed, while large ones go straight to the sink. Reads consume the bytes between
 * m_pos and m_avail and refill only when none are left. The end of the source and a read error
 * both stick, so callers see them as a short count.
 */
#include "engine/zstdlib/ZStream.h"

#include <algorithm>
#include <cstring>

namespace vq {

namespace {

// Copies of the small fixed sizes that packed values use, without a library call.
inline void CopySmall(std::uint8_t* dst, const std::uint8_t* src, std::size_t size) {
  switch (size) {
    case 1: *dst = *src; break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    default: std::memcpy(dst, src, size); break;
  }
}

}  // namespace

void ZOutputStream::Write(const void* data, std::size_t size) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  // The strict comparison leaves at least one byte free on return; WriteSwapped depends on that,
  // since it stores a byte before it tests for a full buffer.
  if (size < kDirectWrite && m_fill + size < kBufferSize) {
    CopySmall(m_buffer + m_fill, src, size);
    m_fill += size;
    return;
  }
  if (size == 0) return;
  if (size >= kDirectWrite) {
    // Bytes buffered earlier must reach the sink before this block, or the output order would
    // change.
    Flush();
    if (m_sink) m_sink->Write(src, size);
    return;
  }
  while (size > 0) {
    const std::size_t n = std::min(size, kBufferSize - m_fill);
    std::memcpy(m_buffer + m_fill, src, n);
    m_fill += n;
    src += n;
    size -= n;
    if (m_fill == kBufferSize) Flush();
  }
}

void ZOutputStream::WriteSwapped(const void* data, std::size_t count, unsigned byteOrderMask) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    // With mask 3, positions 0, 1, 2, 3 take source bytes 3, 2, 1, 0, which reverses each 4-byte
    // group; count must therefore cover whole groups.
    m_buffer[m_fill++] = src[i ^ byteOrderMask];
    if (m_fill == kBufferSize) Flush();
  }
}

void ZOutputStream::Flush() {
  if (m_fill == 0) return;
  if (m_sink) m_sink->Write(m_buffer, m_fill);
  m_fill = 0;
}

bool ZInputStream::Refill() {
  if (m_ended || !m_source) return false;
  const std::int64_t got = m_source->Read(m_buffer, kBufferSize);
  // m_pos and m_avail stay equal here, so later reads still find the buffer empty.
  if (got <= 0) {
    if (got < 0) m_error = true;
    m_ended = true;
    return false;
  }
  m_pos = 0;
  m_avail = static_cast<std::size_t>(got);
  return true;
}

std::int64_t ZInputStream::Read(void* buffer, std::size_t size) {
  auto* dst = static_cast<std::uint8_t*>(buffer);
  if (m_avail - m_pos >= size) {
    CopySmall(dst, m_buffer + m_pos, size);
    m_pos += size;
    return static_cast<std::int64_t>(size);
  }
  std::size_t done = 0;
  while (done < size) {
    if (m_pos == m_avail && !Refill()) break;
    const std::size_t n = std::min(size - done, m_avail - m_pos);
    std::memcpy(dst + done, m_buffer + m_pos, n);
    m_pos += n;
    done += n;
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t ZInputStream::ReadSwapped(void* buffer, std::size_t count, unsigned byteOrderMask) {
  auto* dst = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (m_pos == m_avail && !Refill()) break;
    dst[done ^ byteOrderMask] = m_buffer[m_pos++];
    ++done;
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t ReadFully(IInputStream* source, void* buffer, std::size_t size) {
  auto* dst = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = source->Read(dst + done, size - done);
    // An error discards the count of bytes already read, whereas an early end returns it.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace vq
