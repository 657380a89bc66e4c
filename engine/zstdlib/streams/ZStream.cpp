/*
 * Moves bytes between callers and a raw sink or source through a fixed buffer, optionally
 * reversing byte order on the way. Written bytes gather up to m_fill and leave through Flush, when
 * the buffer fills or a large write must follow them. Reads take the bytes between m_pos and
 * m_avail and call Refill once the two meet; the end of the source is remembered, so it is not
 * asked again.
 */
#include "engine/zstdlib/streams/ZStream.h"

#include <algorithm>
#include <cstring>

namespace vq {

void ZOutputStream::WriteLarge(const void* data, std::size_t size) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  if (size == 0) return;
  if (size >= kDirectWrite) {
    // The buffered bytes are older, so they must reach the sink first.
    Flush();
    if (m_sink) m_sink->Write(src, size);
    return;
  }
  while (size > 0) {
    // With 4,000 bytes buffered, a 200-byte write copies 96, flushes, and leaves 104 at the start
    // of the buffer.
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
  std::size_t i = 0;
  // Whole values while they fit the buffer, then byte by byte across a flush.
  if (m_fill + count <= kBufferSize) {
    for (; i < count; ++i) m_buffer[m_fill + i] = src[i ^ byteOrderMask];
    m_fill += count;
    if (m_fill == kBufferSize) Flush();
    return;
  }
  for (; i < count; ++i) {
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
  // On this path m_pos and m_avail stay equal, so later reads find nothing left in the buffer.
  if (got <= 0) {
    if (got < 0) m_error = true;
    m_ended = true;
    return false;
  }
  m_pos = 0;
  m_avail = static_cast<std::size_t>(got);
  return true;
}

std::int64_t ZInputStream::ReadAcross(void* buffer, std::size_t size) {
  auto* dst = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // A source may deliver less than asked, so refilling repeats until the request is met or the
    // source ends. Damage gives a short count here, not -1, and shows in HasError.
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
  if (m_avail - m_pos >= count) {
    for (std::size_t i = 0; i < count; ++i) dst[i ^ byteOrderMask] = m_buffer[m_pos + i];
    m_pos += count;
    return static_cast<std::int64_t>(count);
  }
  std::size_t done = 0;
  while (done < count) {
    if (m_pos == m_avail && !Refill()) break;
    // The mask applies to the destination: with mask 3, a read cut off after two of four bytes has
    // filled positions 3 and 2.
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
    // Damage outweighs bytes already delivered: 100 good bytes followed by -1 return -1.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace vq
