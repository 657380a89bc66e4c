// Ranges in the shared static vertex and index buffers that static geometry is packed into.
//
// ZStaticBufferAllocator: best-fit offsets in [0, size), in the buffer's units (bytes for the
// vertex buffer, indices for the index buffer), with a table of 4096 free ranges.
//
// ZStaticBufferRange: one range of count elements of a stride. With an alignment, alignment
// extra units are reserved and the aligned start is the next multiple of the alignment
// strictly above the reserved start, so a start that is a multiple already moves by a whole
// alignment.
//
// ZRenderParamBlock: the consecutive ranges of a prim's sub-meshes (their index lists), carved
// as one range. The layout is 16-bit words: a block count n, then n entries, each a size s and
// s payload words (the caller's, skipped here).
//
// Exhaustion is not an error: a range or block that cannot be had holds nothing, and callers
// test for that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/system/memory/ZOffsetAlloc.h"

namespace vq {

class ZStaticBufferAllocator {
 public:
  static constexpr int kFreeRanges = 4096;

  explicit ZStaticBufferAllocator(std::uint32_t size);
  // Offset of a range of `size` units (> 0), or -1 when nothing fits.
  std::int32_t Alloc(std::uint32_t size);
  void Free(std::uint32_t offset, std::uint32_t size);
  std::uint32_t Size() const { return m_lSize; }
  std::uint32_t FreeSize() const { return std::uint32_t(m_Alloc.GetFreeSize()); }
  const ZOffsetAlloc& Ranges() const { return m_Alloc; }

 private:
  std::uint32_t m_lSize;
  ZOffsetAlloc m_Alloc;
};

class ZStaticBufferRange {
 public:
  ZStaticBufferRange() = default;
  ~ZStaticBufferRange() { Free(); }
  ZStaticBufferRange(const ZStaticBufferRange&) = delete;
  ZStaticBufferRange& operator=(const ZStaticBufferRange&) = delete;

  // The range must be empty. Count 0 reserves nothing; false when the allocator has no room.
  bool Alloc(std::uint32_t count, std::uint32_t stride, ZStaticBufferAllocator& allocator,
             std::uint32_t alignment);
  void Free();
  bool IsEmpty() const { return m_lCount == 0; }
  std::uint32_t GetCount() const { return m_lCount; }
  std::uint32_t GetStart() const { return m_lStart; }  // aligned
  std::uint32_t GetStride() const { return m_lStride; }
  std::uint32_t GetReservedStart() const { return m_lReservedStart; }
  std::uint32_t GetReservedSize() const { return m_lReservedSize; }

 private:
  std::uint32_t m_lCount = 0;  // 0: nothing reserved
  std::uint32_t m_lStart = 0;
  std::uint32_t m_lStride = 0;
  std::uint32_t m_lReservedStart = 0;
  std::uint32_t m_lReservedSize = 0;
  ZStaticBufferAllocator* m_pAllocator = nullptr;
};

class ZRenderParamBlock {
 public:
  struct Block {
    std::uint32_t size;
    std::uint32_t offset;
  };

  ZRenderParamBlock() = default;
  ~ZRenderParamBlock() { Free(); }
  ZRenderParamBlock(const ZRenderParamBlock&) = delete;
  ZRenderParamBlock& operator=(const ZRenderParamBlock&) = delete;

  // The block must hold nothing. `words` bounds the layout; a layout that runs past it, a
  // total of 0 or a full allocator leave the block holding nothing (false).
  bool Alloc(const std::uint16_t* layout, std::size_t words, ZStaticBufferAllocator& allocator,
             std::uint32_t value);
  bool AllocSingle(ZStaticBufferAllocator& allocator, std::uint32_t size, std::uint32_t value);
  // Returns the whole range; a block holding nothing does nothing.
  void Free();

  bool IsEmpty() const { return m_pBlocks == nullptr; }
  std::uint32_t GetBlockCount() const { return m_lCount; }
  std::uint32_t GetTotal() const { return m_lTotal; }
  std::uint32_t GetValue() const { return m_lValue; }
  const Block& GetBlock(std::uint32_t i) const { return m_pBlocks[i]; }

 private:
  void Clear();

  std::uint32_t m_lCount = 0;
  std::uint32_t m_lTotal = 0;
  std::uint32_t m_lValue = 0;  // the caller's
  Block* m_pBlocks = nullptr;  // m_Inline for one block, else m_pHeap; null: nothing held
  std::unique_ptr<Block[]> m_pHeap;
  ZStaticBufferAllocator* m_pAllocator = nullptr;
  Block m_Inline{0, 0};
};

}  // namespace vq
