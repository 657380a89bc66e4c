// zlib-format compressed streams (deflate level 9, window bits 15, memory level 9, with the
// zlib header and Adler-32 trailer). Output is deflated in steps of a 4,096-byte buffer and
// finished by Close (or destruction); input is inflated from 4,096-byte reads of its source.
//
// zlib's memory comes from the current save-memory manager; each block is over-allocated by
// 16 bytes and aligned to 16, with the distance to the real start kept in the byte before.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

// The allocator that zlib's memory comes from while saving and loading.
class ISaveMemoryManager {
 public:
  virtual ~ISaveMemoryManager() = default;
  virtual void* Alloc(std::size_t size) = 0;
  virtual void Free(void* block) = 0;
};

// Installs the manager used by streams created from now on (null: the engine heap) and
// returns the previous one. A stream frees through the manager it allocated from.
ISaveMemoryManager* SetSaveMemoryManager(ISaveMemoryManager* manager);
ISaveMemoryManager* GetSaveMemoryManager();

class ZCompressedOutputStream final : public IOutputStream {
 public:
  static constexpr std::size_t kStep = 4096;

  explicit ZCompressedOutputStream(IOutputStream* sink);
  ~ZCompressedOutputStream() override;
  ZCompressedOutputStream(const ZCompressedOutputStream&) = delete;
  ZCompressedOutputStream& operator=(const ZCompressedOutputStream&) = delete;

  void Write(const void* data, std::size_t size) override;
  // Finishes the zlib stream and hands on the remainder; later writes are errors.
  void Close();
  bool HasError() const override;

 private:
  struct State;
  IOutputStream* m_sink;
  std::unique_ptr<State> m_state;
  bool m_closed = false;
  bool m_error = false;
};

class ZCompressedInputStream final : public IInputStream {
 public:
  static constexpr std::size_t kInput = 4096;

  explicit ZCompressedInputStream(IInputStream* source);
  ~ZCompressedInputStream() override;
  ZCompressedInputStream(const ZCompressedInputStream&) = delete;
  ZCompressedInputStream& operator=(const ZCompressedInputStream&) = delete;

  // Bytes produced: fewer than asked at the end of the stream. Damaged or truncated data
  // ends the stream (the bytes produced so far are returned) and sets the error.
  std::int64_t Read(void* buffer, std::size_t size) override;
  bool HasError() const override;
  // True once the zlib stream's own end was reached.
  bool Ended() const { return m_ended; }

 private:
  bool FillInput();

  struct State;
  IInputStream* m_source;
  std::unique_ptr<State> m_state;
  bool m_ended = false;
  bool m_stopped = false;
  bool m_error = false;
};

}  // namespace vq
