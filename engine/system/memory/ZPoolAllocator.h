// ZPoolAllocator: a named pool over one fixed memory block for frequent small objects.
//
// Blocks are first-fit with a 16-byte header holding the rounded size (sizes round up to 16,
// so every block is 16-byte aligned and takes at least 32 bytes). The free ranges are kept in
// address order in a record table beside the block. Touching ranges always merge, so two
// records have at least one used block between them and a pool of n bytes never needs more
// than n / 32 + 1 records; the table is sized for that, so freeing never runs out of records,
// whatever the sizes of the free ranges (a range may be as small as 16 bytes). The lowest
// range's record is never removed, even when it becomes empty.
//
// In the sanitizer build, free ranges, block headers and the slack after each request are
// poisoned (ZSanitizer.h).
//
// Every pool registers itself in one process-wide registry of at most 32 pools; an entry is
// never reused, so at most 32 pools are created in a run. ResetAllPools, called when a scene
// opens, makes every registered pool forget all its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZPoolAllocator {
 public:
  static constexpr int kMaxPools = 32;
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kGranule = 16;

  // block: the pool's memory (its start is aligned up to 16 bytes); name: kept, not copied.
  ZPoolAllocator(void* block, std::size_t size, const char* name);
  ~ZPoolAllocator();
  ZPoolAllocator(const ZPoolAllocator&) = delete;
  ZPoolAllocator& operator=(const ZPoolAllocator&) = delete;

  // Null when no free range is large enough.
  void* Alloc(std::size_t size);
  // A pointer that is not a block start inside the pool, or a block freed twice, is a
  // programming error.
  void Free(void* block);
  // Forgets every block: one free range over the whole block.
  void Reset();

  static void ResetAllPools();
  // Every registered pool's high-water mark starts again from the bytes it holds now (when a
  // scene is replaced or closed, so the marks tell about one scene at a time).
  static void ResetAllHighWaterMarks();
  static int GetRegisteredPoolCount();
  static ZPoolAllocator* GetRegisteredPool(int index);
  // Whether the system interface holds the variable "PrintHighWaterMarks" (false without one).
  static bool IsHighWaterMarkPrintEnabled();

  const char* GetName() const { return m_pName; }
  int GetBytesInUse() const { return m_iBytesInUse; }
  int GetHighWaterMark() const { return m_iHighWater; }
  int GetFreeRangeCount() const { return m_iRanges; }
  int GetFreeBytes() const;
  int GetRecordCapacity() const { return m_iRecordCapacity; }
  // Whether p could be a block handed out by this pool: inside it, past the first header and
  // on a block boundary. Reads nothing.
  bool Owns(const void* p) const;

 private:
  struct Record {
    std::uint32_t size;
    std::uint32_t offset;  // from m_pStart
  };
  Record& Rec(int i) const { return m_pRecords[i]; }
  void RemoveRecord(int i);

  int m_iBytesInUse = 0;
  int m_iHighWater = 0;
  const char* m_pName;
  unsigned char* m_pStart = nullptr;  // 16-byte aligned
  unsigned char* m_pEnd = nullptr;    // end of the block
  Record* m_pRecords = nullptr;       // free ranges by ascending address; owned
  int m_iRanges = 0;
  int m_iRecordCapacity = 0;
  int m_iRegistryIndex = -1;
};

}  // namespace vq
