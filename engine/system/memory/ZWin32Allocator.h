// ZWin32Allocator: the allocator behind every slot of the memory system, and the provider of
// the 64 KB pages it carves.
//
// Small blocks (up to 256 bytes) come from 16 size classes of 16, 32, ... 256 bytes (16-byte
// granules keep every block 16-byte aligned). A class carves elements out of 64 KB pages with
// a 32-byte header; a free element keeps the next free element's page offset in its first word
// and the marker 0xC001BABE in its second, a handed-out element starts with 0xCBCBCBCB there.
// Pages come from 1 MB regions committed one by one inside one reserved address range
// (256 MB, or 128 / 64 MB when the system refuses); an empty page goes back to its region at
// once, and a trailing empty region is decommitted when the one before it is mostly free.
//
// Larger blocks come from the C heap with a 16-byte header {0xC001BABE, rounded size}. The
// allocator keeps a record of every large block it handed out: a pointer is its own only when
// it lies inside a committed region or is in that record, so foreign pointers are never read.
//
// In the sanitizer build, free elements, pages not yet carved, block headers and the bytes
// between a request and its rounded block are poisoned (ZSanitizer.h), so overflows and uses
// after free of engine blocks are reported like those of the C heap.
//
// The allocator has no lock: the memory system serialises it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "common/basic/ZSanitizer.h"
#include "engine/system/memory/ZAllocatorBase.h"

namespace vq {

class ZWin32Allocator final : public ZAllocatorBase, public IMemoryBlockProvider {
 public:
  static constexpr std::size_t kPageSize = 64 * 1024;
  static constexpr std::size_t kRegionSize = 1024 * 1024;
  static constexpr int kPagesPerRegion = 16;
  static constexpr int kMaxRegions = 256;
  static constexpr std::size_t kPageHeaderSize = 32;
  static constexpr std::size_t kMaxSmall = 256;
  static constexpr std::size_t kGranule = 16;
  static constexpr int kClassCount = 16;
  static constexpr std::size_t kLargeHeaderSize = 16;
  static constexpr std::size_t kReportedFreeMemory = 251658240;
  static constexpr std::uint32_t kFreeMarker = 0xC001BABEu;
  static constexpr std::uint32_t kUsedMarker = 0xCBCBCBCBu;
  // Second word of a freed block held back in a thread's cache of the memory system.
  static constexpr std::uint32_t kCachedMarker = 0xCACEBABEu;

  ZWin32Allocator();
  ~ZWin32Allocator() override;
  ZWin32Allocator(const ZWin32Allocator&) = delete;
  ZWin32Allocator& operator=(const ZWin32Allocator&) = delete;

  // The process-wide allocator the memory system installs; created on first use and kept to
  // the very end of the process, so blocks freed by late static destructors still find it.
  static ZWin32Allocator& Instance();

  void* Alloc(std::size_t size, void** blockStart, void** blockEnd) override;
  bool Free(void* block) override;
  bool Resize(void*, std::size_t) override { return false; }
  std::size_t GetFreeMemory() override { return kReportedFreeMemory; }
  std::size_t GetLargestFreeBlock() override { return kReportedFreeMemory; }
  bool MayReturnNull() override { return false; }

  void* GetBlock(const char* tag, std::size_t size, std::size_t alignment, std::size_t granularity,
                 std::size_t* outSize) override;
  void ReleaseBlock(const char* tag, void* block) override;

  // True when the block lies in this allocator's pages or is one of its live large blocks.
  bool Owns(const void* block) const;
  // Size-class index (0 = 16 bytes ... 15 = 256 bytes) of a small block, after checking that
  // it is the start of a block that is in use; -1 when the block is not in the small-block
  // pages. Safe to call without the memory system's lock for a block the caller owns.
  int ValidateSmall(const void* block) const;
  static std::size_t ClassSize(int index) { return static_cast<std::size_t>(index + 1) * kGranule; }
  int GetCommittedRegions() const { return m_iRegions.load(std::memory_order_relaxed); }
  int GetPagesInUse(int region) const { return m_aRegions[region].inUse; }
  std::size_t GetLargeBlockCount() const { return m_LargeBlocks.size(); }
  // Rounded size of a block (the element stride, or a large block's rounded size).
  std::size_t GetBlockSize(const void* block) const;
  // Elements a page of the class holding `size`-byte blocks can carve.
  static std::uint32_t PageCapacity(std::size_t size);
  // Sanitizer marks of a block of `blockSize` bytes: live with `size` bytes usable, or free.
  // Nothing outside the sanitizer build.
  static void MarkLive(void* block, std::size_t size, std::size_t blockSize) {
    UnpoisonMemory(block, size);
    PoisonMemory(static_cast<unsigned char*>(block) + size, blockSize - size);
  }
  static void MarkFree(void* block, std::size_t blockSize) { PoisonMemory(block, blockSize); }

 private:
  struct PageHeader {
    std::uint32_t elementSize;  // the class's element size; 0 for a page not in use
    std::uint32_t inUse;
    std::uint32_t carved;
    std::uint32_t capacity;
    std::uint32_t freeOffset;  // page offset of the first free element, 0 for none
    std::int32_t nextPage;     // page index, -1 for none
    std::int32_t prevPage;
    std::uint32_t zero;
  };
  static_assert(sizeof(PageHeader) == kPageHeaderSize);
  struct SizeClass {
    bool enabled;
    std::uint32_t size;
    std::uint32_t stride;
    std::int32_t current;  // page indices, -1 for none
    std::int32_t first;
    std::int32_t last;
  };
  struct Region {
    std::int32_t freeHead;  // page index of the first released page, -1 for none
    std::uint16_t inUse;
    std::uint16_t carved;
  };

  PageHeader* Page(std::int32_t index) const {
    return reinterpret_cast<PageHeader*>(m_pBase + static_cast<std::size_t>(index) * kPageSize);
  }
  std::int32_t PageIndex(const void* p) const {
    return static_cast<std::int32_t>((static_cast<const unsigned char*>(p) - m_pBase) / kPageSize);
  }
  bool InCommitted(const void* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(m_pBase) <
           static_cast<std::uintptr_t>(m_iRegions.load(std::memory_order_relaxed)) * kRegionSize;
  }
  bool NewPage(SizeClass& sizeClass);
  void FreeSmall(void* block);
  static void FreeLarge(void* block);
  std::uint64_t m_auReciprocal[kClassCount + 1];  // ceil(2^32 / k) for elements of k granules
  // Size class + 1 of every page in use, 0 for a page that is not: what a free needs of a page
  // without touching its header (headers all sit on 64 KB boundaries and so compete for one
  // set of the processor's first-level cache).
  std::uint8_t m_auPageClass[kMaxRegions * kPagesPerRegion];

  SizeClass m_aClasses[kClassCount];
  Region m_aRegions[kMaxRegions];
  std::atomic<int> m_iRegions{0};  // written under the lock, read by lock-free ownership tests
  int m_iMaxRegions = 0;           // regions the reservation holds
  unsigned char* m_pBase = nullptr;
  std::size_t m_uReserved = 0;
  std::unordered_set<void*> m_LargeBlocks;  // live large blocks (caller addresses)
};

}  // namespace vq
