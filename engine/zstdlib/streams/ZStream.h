// Byte streams. Raw sinks and sources (`IOutputStream`, `IInputStream`) are stacked under
// optional compression and block framing, with a buffered stream on top that can reverse
// byte order while copying (`ZOutputStreamBase`, `ZInputStreamBase`).
//
// Swap rule: WriteSwapped/ReadSwapped move `count` bytes and the i-th byte stored is
// source[i XOR mask]: mask 0 copies, 1 swaps each 16-bit value, 3 reverses each 32-bit value,
// 7 each 64-bit value. `count` is a multiple of mask + 1.
//
// Errors: a stream that could not move its bytes (a failed file write, damaged compressed
// data, a short or malformed framing block) says so through HasError(), which looks through
// the whole stack. A writer checks it after closing the stack before reporting a save as done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vq {

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  // True once any byte handed to this stream (or one below it) was lost.
  virtual bool HasError() const { return false; }
};

class IInputStream {
 public:
  virtual ~IInputStream() = default;
  // Bytes delivered (0 at the end), or -1 when the source is damaged.
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
  // True once the source was found damaged or could not be read.
  virtual bool HasError() const { return false; }
};

class ZOutputStreamBase {
 public:
  virtual ~ZOutputStreamBase() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  virtual void WriteSwapped(const void* data, std::size_t count, unsigned byteOrderMask) = 0;
  virtual bool HasError() const { return false; }

  std::uint8_t m_swap = 0;  // 1: packed streams write multi-byte values reversed
};

class ZInputStreamBase {
 public:
  virtual ~ZInputStreamBase() = default;
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
  virtual std::int64_t ReadSwapped(void* buffer, std::size_t count, unsigned byteOrderMask) = 0;
  virtual bool HasError() const { return false; }

  std::uint8_t m_swap = 0;  // 1: packed streams read multi-byte values reversed
};

// Buffered output over a sink: small writes gather in a 4,096-byte buffer; a write of
// 1,024 bytes or more passes the buffered bytes on and then goes straight to the sink.
class ZOutputStream final : public ZOutputStreamBase {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr std::size_t kDirectWrite = 1024;

  explicit ZOutputStream(IOutputStream* sink) : m_sink(sink) {}
  ~ZOutputStream() override { Flush(); }
  ZOutputStream(const ZOutputStream&) = delete;
  ZOutputStream& operator=(const ZOutputStream&) = delete;

  // The common small write is inline: a caller holding a ZOutputStream copies into the buffer
  // without a call.
  void Write(const void* data, std::size_t size) override {
    if (size < kDirectWrite && m_fill + size < kBufferSize) {
      std::memcpy(m_buffer + m_fill, data, size);
      m_fill += size;
      return;
    }
    WriteLarge(data, size);
  }
  void WriteSwapped(const void* data, std::size_t count, unsigned byteOrderMask) override;
  // Passes the buffered bytes on.
  void Flush();
  bool HasError() const override { return m_sink && m_sink->HasError(); }

 private:
  void WriteLarge(const void* data, std::size_t size);

  IOutputStream* m_sink;
  std::size_t m_fill = 0;
  std::uint8_t m_buffer[kBufferSize];
};

// Buffered input over a source, refilled 16,384 bytes at a time. A source that reports
// damage (-1) ends the stream and sets the error.
class ZInputStream final : public ZInputStreamBase {
 public:
  static constexpr std::size_t kBufferSize = 16384;

  explicit ZInputStream(IInputStream* source) : m_source(source) {}
  ZInputStream(const ZInputStream&) = delete;
  ZInputStream& operator=(const ZInputStream&) = delete;

  // The common read from the buffer is inline, as for ZOutputStream::Write.
  std::int64_t Read(void* buffer, std::size_t size) override {
    if (m_avail - m_pos >= size) {
      std::memcpy(buffer, m_buffer + m_pos, size);
      m_pos += size;
      return static_cast<std::int64_t>(size);
    }
    return ReadAcross(buffer, size);
  }
  std::int64_t ReadSwapped(void* buffer, std::size_t count, unsigned byteOrderMask) override;
  bool HasError() const override { return m_error || (m_source && m_source->HasError()); }
  // True once the source delivered nothing more.
  bool AtEnd() const { return m_ended && m_pos == m_avail; }

 private:
  bool Refill();
  // A read that needs the source.
  std::int64_t ReadAcross(void* buffer, std::size_t size);

  IInputStream* m_source;
  std::size_t m_pos = 0;
  std::size_t m_avail = 0;
  bool m_ended = false;
  bool m_error = false;
  std::uint8_t m_buffer[kBufferSize];
};

// Reads until `size` bytes arrived or the source ends; returns the bytes read, or -1 when the
// source reported damage.
std::int64_t ReadFully(IInputStream* source, void* buffer, std::size_t size);

}  // namespace vq
