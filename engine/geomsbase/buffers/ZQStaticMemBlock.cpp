/*
 * Hands out pieces of one fixed allocation: the offset heap decides where a piece lies, and this
 * code turns offsets into pointers and back and keeps the sanitizer's view in step. A piece must
 * go back with the size it was taken with, since the heap is given both offset and size.
 */
#include "engine/geomsbase/buffers/ZQStaticMemBlock.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "common/basic/ZSanitizer.h"

namespace vq {

static std::uint32_t RoundUp16(std::uint32_t n) { return (n + 15u) & ~15u; }

ZQStaticMemBlock::ZQStaticMemBlock(std::uint32_t size, std::uint32_t maxPieces)
    : m_pBlock(nullptr),
      m_Size(RoundUp16(size == 0 ? 16 : size)),
      m_Alloc(0, int(m_Size), int(maxPieces + 2)) {
  VQ_ASSERT_MSG(m_Size <= 0x7FFFFFF0u, "a scene memory block beyond 2 GB");
  m_pBlock = static_cast<std::uint8_t*>(DebugNew(m_Size, __FILE__, __LINE__));
  // Pieces not handed out stay poisoned in the sanitizer build: a geom used after its
  // deletion is reported there.
  PoisonMemory(m_pBlock, m_Size);
}

ZQStaticMemBlock::~ZQStaticMemBlock() {
  // The general heap gets the block back unpoisoned; otherwise its own later use of these bytes
  // could be reported.
  UnpoisonMemory(m_pBlock, m_Size);
  SysFree(m_pBlock);
}

void* ZQStaticMemBlock::Take(std::uint32_t size) {
  VQ_ASSERT_MSG(size != 0 && size % 4 == 0, "a scene memory piece must be a multiple of 4");
  const int offset = m_Alloc.Alloc(int(size));
  if (offset < 0) return nullptr;
  std::uint8_t* p = m_pBlock + offset;
  UnpoisonMemory(p, size);
  std::memset(p, 0, size);
  return p;
}

void ZQStaticMemBlock::Give(void* p, std::uint32_t size) {
  VQ_ASSERT_MSG(Contains(p), "memory returned to a scene block it does not come from");
  m_Alloc.Free(int(static_cast<std::uint8_t*>(p) - m_pBlock), int(size));
  PoisonMemory(p, size);
}

void* ZQElemsBuffer::Add(std::uint32_t size) {
  void* p = Take(size);
  if (!p) Log("ZQElemsBuffer::Add: Out of memory. Want %d (avail: %d)\n", int(size), FreeSize());
  return p;
}

// Rounds up to the multiple of 4 that Take demands, so an object of 113 bytes gives back 116.
void ZQElemsBuffer::Free(void* geom, std::uint32_t objectSize) { Give(geom, (objectSize + 3u) & ~3u); }

}  // namespace vq
