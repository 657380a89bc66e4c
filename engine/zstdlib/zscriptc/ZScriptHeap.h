// ZScriptHeap: the free-range allocator behind all script memory. It manages one arena that
// it does not own; every block is preceded by a 16-byte header holding its total size, and
// starts 16-byte aligned (the arena must be). A request of n bytes takes n + 16 rounded up
// to 16; the smallest free range that fits is used (best fit); a remainder below 32 bytes
// stays with the block. Free ranges are kept sorted by address and merged with their
// neighbours, at most kMaxRanges of them (more is a programming error of the caller).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZScriptHeap {
 public:
  static constexpr std::size_t kHeader = 16;
  static constexpr std::size_t kAlign = 16;
  static constexpr int kMaxRanges = 2048;

  ZScriptHeap() = default;
  ZScriptHeap(const ZScriptHeap&) = delete;
  ZScriptHeap& operator=(const ZScriptHeap&) = delete;

  // Forgets every block and takes `arena` (16-byte aligned; null for none) as one free range.
  void Reset(void* arena, std::size_t size);
  // A zero-filled block of `size` bytes, or null when nothing fits (or size is 0 or huge).
  void* AllocZeroed(std::size_t size);
  // Gives a block back (null does nothing; a pointer from elsewhere is a programming error).
  void Free(void* block);
  // The usable size of a block (its total minus the header).
  std::size_t BlockSize(const void* block) const;
  bool Contains(const void* pointer) const;
  // Bytes in free ranges, the number of ranges, the largest one.
  std::size_t FreeBytes() const;
  int RangeCount() const { return m_nRanges; }
  std::size_t LargestRange() const;
  std::size_t ArenaSize() const { return m_nSize; }

 private:
  struct Range {
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::uint8_t* m_pArena = nullptr;
  std::size_t m_nSize = 0;
  int m_nRanges = 0;
  Range m_Ranges[kMaxRanges];
};

}  // namespace vq
