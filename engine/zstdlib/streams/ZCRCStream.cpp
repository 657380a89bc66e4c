/*
 * Cuts a byte stream into fixed-size frames on the way out and joins the frames again on the way
 * in. The writer gathers bytes in its block buffer and emits a frame as soon as that is full;
 * Close emits the final, partly filled one, without which a reader finds no end. The reader loads
 * one frame at a time and serves requests from it.
 */
#include "engine/zstdlib/streams/ZCRCStream.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

void ZCRCOutputStream::WriteBlock(std::uint32_t count) {
  std::uint8_t word[4];
  StoreLE32(word, m_header);
  m_sink->Write(word, 4);
  m_sink->Write(m_block, kBlock);
  m_trailer = count;
  StoreLE32(word, m_trailer);
  m_sink->Write(word, 4);
  m_fill = 0;
}

void ZCRCOutputStream::Write(const void* data, std::size_t size) {
  if (m_closed) {
    if (size) m_error = true;
    return;
  }
  const auto* src = static_cast<const std::uint8_t*>(data);
  m_total += size;
  while (size > 0) {
    const std::size_t n = std::min(size, kBlock - m_fill);
    std::memcpy(m_block + m_fill, src, n);
    m_fill += n;
    src += n;
    size -= n;
    // A full block goes out at once, so 16,384 bytes written in all give one full frame here and a
    // frame of count 0 from Close.
    if (m_fill == kBlock) WriteBlock(kBlock);
  }
}

void ZCRCOutputStream::Close() {
  if (m_closed) return;
  m_closed = true;
  // The unused tail of the last block is zeroed so equal data frames to equal bytes.
  std::memset(m_block + m_fill, 0, kBlock - m_fill);
  WriteBlock(static_cast<std::uint32_t>(m_fill));
}

bool ZCRCInputStream::ReadBlock() {
  std::uint8_t word[4];
  if (ReadFully(m_source, word, 4) != 4) return false;
  m_header = LoadLE32(word);
  if (ReadFully(m_source, m_block, kBlock) != static_cast<std::int64_t>(kBlock)) return false;
  if (ReadFully(m_source, word, 4) != 4) return false;
  const std::uint32_t count = LoadLE32(word);
  if (count > kBlock) {
    Log("framed input: block count %u above %zu\n", count, kBlock);
    return false;
  }
  // Position and count change only after the entire frame has arrived and its count was accepted.
  m_count = count;
  m_pos = 0;
  m_lastBlock = count < kBlock;
  return true;
}

std::int64_t ZCRCInputStream::Read(void* buffer, std::size_t size) {
  if (m_error) return -1;
  auto* dst = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // Both are 0 at the start, so the first Read loads the first frame.
    if (m_pos == m_count) {
      if (m_lastBlock) break;
      if (!ReadBlock()) {
        m_error = true;
        m_count = 0;
        m_pos = 0;
        // The call reports -1 even if earlier frames already put bytes into buffer.
        return -1;
      }
      continue;
    }
    const std::size_t n = std::min<std::size_t>(size - done, m_count - m_pos);
    std::memcpy(dst + done, m_block + m_pos, n);
    m_pos += n;
    done += n;
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace vq
