// One fixed memory block of a scene, handed out in pieces by an offset heap. The geom memory
// (ZQElemsBuffer: the ZGEOM objects) and the record range-list memory (ZBaseGeomLists) are two
// such blocks, sized for the scene when it loads, so a scene's objects never touch the general
// heap. The block is 16-byte aligned; pieces are multiples of 4 bytes.
//
// The heap's free-range table is sized so that a return can never overflow it: free ranges
// are separated by used pieces, so there are at most pieces + 1 of them.
#pragma once

#include <cstdint>

#include "engine/system/memory/ZOffsetAlloc.h"

namespace vq {

class ZGEOM;

class ZQStaticMemBlock {
 public:
  // `size` is rounded up to 16; `maxPieces` bounds the pieces live at once.
  ZQStaticMemBlock(std::uint32_t size, std::uint32_t maxPieces);
  virtual ~ZQStaticMemBlock();
  ZQStaticMemBlock(const ZQStaticMemBlock&) = delete;
  ZQStaticMemBlock& operator=(const ZQStaticMemBlock&) = delete;

  bool Contains(const void* p) const {
    return p >= m_pBlock && static_cast<const std::uint8_t*>(p) < m_pBlock + m_Size;
  }
  std::uint32_t Size() const { return m_Size; }
  int FreeSize() const { return m_Alloc.GetFreeSize(); }
  std::uint8_t* Base() const { return m_pBlock; }

 protected:
  // Zero-filled memory of `size` bytes, or null when the block has no room for it.
  void* Take(std::uint32_t size);
  void Give(void* p, std::uint32_t size);

 private:
  std::uint8_t* m_pBlock;
  std::uint32_t m_Size;
  ZOffsetAlloc m_Alloc;
};

// The memory of the scene's ZGEOM objects.
class ZQElemsBuffer final : public ZQStaticMemBlock {
 public:
  using ZQStaticMemBlock::ZQStaticMemBlock;
  // Zero-filled memory for an object; `size` must be a non-zero multiple of 4. When the block
  // has no room: the message "ZQElemsBuffer::Add: Out of memory. Want %d (avail: %d)" and null.
  void* Add(std::uint32_t size);
  // Returns the memory of a destroyed geom of `objectSize` bytes (its class's size).
  void Free(void* geom, std::uint32_t objectSize);
};

// The memory of the record range lists (ZGeomBuffer::AddToRangeList).
class ZBaseGeomLists final : public ZQStaticMemBlock {
 public:
  using ZQStaticMemBlock::ZQStaticMemBlock;
  void* Add(std::uint32_t size) { return Take(size); }
  void Free(void* block, std::uint32_t size) { Give(block, size); }
};

}  // namespace vq
