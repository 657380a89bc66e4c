/*
 * Collects output in a linked chain of fixed-size blocks, so growing never moves bytes already
 * written. Both write methods fill m_current up to m_used and link a new block only when more
 * bytes arrive for a full one. Each block before m_current is therefore full, which lets WriteTo
 * and Size work without a length stored per block.
 */
#include "engine/zstdlib/streams/ZMemoryOutputStream.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZMemory.h"

namespace vq {

ZMemoryOutputStream::Block* ZMemoryOutputStream::NewBlock() {
  auto* block = static_cast<Block*>(DebugNew(sizeof(Block), __FILE__, __LINE__));
  block->next = nullptr;
  return block;
}

ZMemoryOutputStream::ZMemoryOutputStream() {
  m_first = NewBlock();
  m_current = m_first;
}

ZMemoryOutputStream::~ZMemoryOutputStream() {
  for (Block* b = m_first; b;) {
    Block* next = b->next;
    SysFree(b);
    b = next;
  }
}

void ZMemoryOutputStream::Write(const void* data, std::size_t size) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    if (m_used == kBlockData) {
      Block* block = NewBlock();
      m_current->next = block;
      m_current = block;
      m_used = 0;
    }
    const std::size_t n = std::min(size, kBlockData - m_used);
    std::memcpy(m_current->data + m_used, src, n);
    m_used += n;
    src += n;
    size -= n;
  }
}

// Goes byte by byte so that a value may straddle two blocks: the mask applies to the position in
// the source, not in the block. With mask 3, source bytes 0 1 2 3 are stored as 3 2 1 0.
void ZMemoryOutputStream::WriteSwapped(const void* data, std::size_t count, unsigned byteOrderMask) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    if (m_used == kBlockData) {
      Block* block = NewBlock();
      m_current->next = block;
      m_current = block;
      m_used = 0;
    }
    m_current->data[m_used++] = src[i ^ byteOrderMask];
  }
}

void ZMemoryOutputStream::WriteTo(IOutputStream* output) const {
  for (const Block* b = m_first; b; b = b->next) {
    const std::size_t n = (b == m_current) ? m_used : kBlockData;
    if (n) output->Write(b->data, n);
  }
}

std::size_t ZMemoryOutputStream::Size() const {
  std::size_t total = 0;
  // After 20,000 bytes the first block counts 16,352 and the current one 3,648.
  for (const Block* b = m_first; b; b = b->next) total += (b == m_current) ? m_used : kBlockData;
  return total;
}

std::size_t ZMemoryOutputStream::BlockCount() const {
  std::size_t n = 0;
  for (const Block* b = m_first; b; b = b->next) ++n;
  return n;
}

}  // namespace vq
