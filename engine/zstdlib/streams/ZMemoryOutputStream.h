// Output collected in memory as a chain of blocks of 16,352 data bytes each; the stream
// grows without copying and is handed on with WriteTo.
#pragma once

#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

class ZMemoryOutputStream final : public ZOutputStreamBase, public IOutputStream {
 public:
  static constexpr std::size_t kBlockData = 16352;

  ZMemoryOutputStream();
  ~ZMemoryOutputStream() override;
  ZMemoryOutputStream(const ZMemoryOutputStream&) = delete;
  ZMemoryOutputStream& operator=(const ZMemoryOutputStream&) = delete;

  void Write(const void* data, std::size_t size) override;
  void WriteSwapped(const void* data, std::size_t count, unsigned byteOrderMask) override;
  bool HasError() const override { return false; }

  // Passes every full block's bytes, then the used part of the last block.
  void WriteTo(IOutputStream* output) const;
  // Bytes written so far.
  std::size_t Size() const;
  // Number of blocks in the chain.
  std::size_t BlockCount() const;

 private:
  struct Block {
    Block* next;
    std::uint8_t data[kBlockData];
  };
  Block* NewBlock();

  Block* m_first;
  Block* m_current;
  std::size_t m_used = 0;  // bytes used in m_current
};

}  // namespace vq
