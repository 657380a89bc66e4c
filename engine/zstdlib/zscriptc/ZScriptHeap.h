// ZScriptHeap: the allocator behind all script memory. It manages one arena that it does not
// own. Every block, used or free, starts with a 16-byte header (its total size and state), so
// blocks start 16-byte aligned (the arena must be); a free block also ends with its size, so
// its right-hand neighbour can find it. A request of n bytes takes n + 16 rounded up to 16;
// the smallest free block that fits is used (best fit), and a remainder below 32 bytes stays
// with the block. Freeing merges a block with free neighbours on both sides.
//
// Free blocks are kept in size bins: one per exact size up to 4 KB, then one per power of two
// with the smallest fitting block searched within it; a bitmap of non-empty bins finds the
// next larger size at once. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZScriptHeap {
 public:
  static constexpr std::size_t kHeader = 16;
  static constexpr std::size_t kAlign = 16;

  ZScriptHeap() = default;
  ZScriptHeap(const ZScriptHeap&) = delete;
  ZScriptHeap& operator=(const ZScriptHeap&) = delete;

  // Forgets every block and takes `arena` (16-byte aligned, below 2 GB; null for none) as
  // one free block.
  void Reset(void* arena, std::size_t size);
  // A zero-filled block of `size` bytes, or null when nothing fits (or size is 0 or huge).
  void* AllocZeroed(std::size_t size);
  // Gives a block back (null does nothing; a pointer from elsewhere, or a block freed twice,
  // is a programming error).
  void Free(void* block);
  // The size of a block: its request rounded up to 16, whatever remainder the block keeps,
  // so that a block allocated again with that size reports the same size (saved script
  // state restores to the same block sizes). 0 for a pointer from elsewhere.
  std::size_t BlockSize(const void* block) const;
  bool Contains(const void* pointer) const;
  // Bytes in free blocks, the number of free blocks, the largest one.
  std::size_t FreeBytes() const { return m_nFreeBytes; }
  int RangeCount() const { return m_nFreeBlocks; }
  std::size_t LargestRange() const;
  std::size_t ArenaSize() const { return m_nSize; }

 private:
  static constexpr int kExactBins = 257;  // totals 0..4096 by 16 (bins 0 and 1 stay empty)
  static constexpr int kBins = kExactBins + 20;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Header {
    std::uint32_t size;   // total bytes, header included
    std::uint32_t flags;  // kUsed, kPrevFree
    std::uint32_t next;   // free blocks: the bin's next and previous (offsets, kNone);
    std::uint32_t prev;   // used blocks: next holds the size BlockSize reports
  };
  static constexpr std::uint32_t kUsed = 1;
  static constexpr std::uint32_t kPrevFree = 2;

  Header* At(std::uint32_t offset) const { return reinterpret_cast<Header*>(m_pArena + offset); }
  static int BinOf(std::uint32_t size);
  void Link(std::uint32_t offset);    // a free block into its bin
  void Unlink(std::uint32_t offset);  // out of its bin
  // Marks a free block of `size` at `offset` (footer, the next block's kPrevFree) and bins it.
  void MakeFree(std::uint32_t offset, std::uint32_t size);
  std::uint32_t FindFit(std::uint32_t total) const;

  std::uint8_t* m_pArena = nullptr;
  std::uint32_t m_nSize = 0;
  std::uint32_t m_Bins[kBins];
  std::uint64_t m_BinBits[(kBins + 63) / 64] = {};
  std::size_t m_nFreeBytes = 0;
  int m_nFreeBlocks = 0;
};

}  // namespace vq
