// A best-fit heap over memory ranges given to it, coalescing on free. Each block starts with
// a 32-bit word holding its whole size (header included); the header takes A bytes, where A
// is the heap's alignment, and the caller's pointer is block start + A. Each range given is
// trimmed to whole A-aligned units, so every block starts on a multiple of A and is a multiple
// of A long (A = 4 for the script heap: callers that need more ask for a larger A).
//
// The free ranges live in a table of fixed capacity, in no particular order. Nothing is ever
// returned to the memory system. An exhausted heap returns null; a full range table, and a
// pointer to Free that is no block of the heap or a block freed twice, are programming errors
// (the heap remembers the ranges given to it, so a foreign pointer is refused unread).
//
// In the sanitizer build, free space and block headers are poisoned (ZSanitizer.h).
#pragma once

#include <cstdint>

namespace vq {

class ZRangeHeap {
 public:
  struct Range {
    std::uint8_t* start;
    std::uint32_t size;
  };

  ZRangeHeap() = default;
  ~ZRangeHeap();
  ZRangeHeap(const ZRangeHeap&) = delete;
  ZRangeHeap& operator=(const ZRangeHeap&) = delete;

  // Alignment is a power of two of at least 4 (the header word must fit).
  void Init(std::uint32_t maxRanges, std::uint32_t alignment);
  // Total() grows by `size`; the heap uses the A-aligned whole units inside it.
  void AddMemory(void* start, std::uint32_t size);
  // The caller's pointer, or null (size 0, or no range fits). blockStart/blockEnd give the
  // whole block, header included.
  void* Alloc(std::uint32_t size, std::uint8_t** blockStart = nullptr,
              std::uint8_t** blockEnd = nullptr);
  // Usable bytes of a block (its size word - A).
  std::uint32_t SizeOf(const void* pointer) const;
  void Free(void* pointer);

  std::uint32_t RangeCount() const { return m_count; }
  std::uint32_t Total() const { return m_total; }
  std::uint32_t Alignment() const { return m_alignment; }
  const Range& RangeAt(std::uint32_t i) const { return m_ranges[i]; }
  std::uint64_t FreeBytes() const;

 private:
  void RemoveRange(std::uint32_t i);
  void AppendRange(std::uint8_t* start, std::uint32_t size);
  // The memory given (after trimming) that holds the address, or null.
  const Range* ArenaOf(std::uintptr_t address) const;

  std::uint32_t m_count = 0;
  std::uint32_t m_total = 0;
  std::uint32_t m_alignment = 0;
  std::uint32_t m_maxRanges = 0;
  Range* m_ranges = nullptr;
  Range* m_arenas = nullptr;  // every range given, trimmed; grows by doubling
  std::uint32_t m_arenaCount = 0;
  std::uint32_t m_arenaCapacity = 0;
};

}  // namespace vq
