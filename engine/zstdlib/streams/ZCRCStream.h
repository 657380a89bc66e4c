// Block framing. The data is cut into blocks, each written as
//   header word (4 bytes, any value; readers skip it) | 16,384 data bytes | count (4 bytes)
// with little-endian words. Every block carries all 16,384 data bytes; the last block is the
// first whose count is below 16,384 (possibly 0), and only its first count bytes are data.
// There is no checksum despite the name.
#pragma once

#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

class ZCRCOutputStream final : public IOutputStream {
 public:
  static constexpr std::size_t kBlock = 16384;

  explicit ZCRCOutputStream(IOutputStream* sink) : m_sink(sink) {}
  ~ZCRCOutputStream() override { Close(); }
  ZCRCOutputStream(const ZCRCOutputStream&) = delete;
  ZCRCOutputStream& operator=(const ZCRCOutputStream&) = delete;

  void Write(const void* data, std::size_t size) override;
  // Writes the last block with its count; later writes are errors.
  void Close();
  bool HasError() const override { return m_error || (m_sink && m_sink->HasError()); }
  std::uint64_t TotalWritten() const { return m_total; }

 private:
  void WriteBlock(std::uint32_t count);

  IOutputStream* m_sink;
  std::size_t m_fill = 0;
  std::uint64_t m_total = 0;
  std::uint32_t m_header = 0;
  std::uint32_t m_trailer = 0;
  bool m_closed = false;
  bool m_error = false;
  std::uint8_t m_block[kBlock];
};

class ZCRCInputStream final : public IInputStream {
 public:
  static constexpr std::size_t kBlock = 16384;

  explicit ZCRCInputStream(IInputStream* source) : m_source(source) {}
  ZCRCInputStream(const ZCRCInputStream&) = delete;
  ZCRCInputStream& operator=(const ZCRCInputStream&) = delete;

  // Bytes delivered; 0 after the last block; -1 when a block arrives short or declares a
  // count above 16,384 (the stream then stays failed).
  std::int64_t Read(void* buffer, std::size_t size) override;
  bool HasError() const override { return m_error || (m_source && m_source->HasError()); }
  // True once the last block was fully delivered.
  bool AtEnd() const { return m_lastBlock && m_pos == m_count; }

 private:
  bool ReadBlock();

  IInputStream* m_source;
  std::size_t m_pos = 0;
  std::uint32_t m_header = 0;
  std::uint32_t m_count = 0;
  std::uint8_t m_block[kBlock];
  bool m_lastBlock = false;
  bool m_error = false;
};

}  // namespace vq
