// Handle allocators.
//
// ALLOCREF hands out handles index | (generation << shift) over a power-of-two number of
// indices. Freeing an index bumps its generation, so old handles stop being valid; freed
// indices are reused first. An index whose generation wraps to 0 is retired for good. The
// owner saves the allocator's whole state as its three counters (next new index, index mask,
// generation shift), its free list and its generation table, and restores them in that order
// into an allocator built alike; restored values are checked before use.
//
// ZAllocIndex is a compact free list of 2^n indices: an entry's low n bits hold the next free
// index while free (the last free entry points at itself) and the index itself while in use;
// the bits above count the index's generation in multiples of 2^n.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ALLOCREF {
 public:
  class Visitor {
   public:
    virtual ~Visitor() = default;
    virtual void Visit(std::uint32_t handle) = 0;
  };

  // count: a power of two; shift: bit position of the generation in a handle.
  ALLOCREF(int generationShift, int count);
  virtual ~ALLOCREF();
  ALLOCREF(const ALLOCREF&) = delete;
  ALLOCREF& operator=(const ALLOCREF&) = delete;

  virtual std::uint32_t Alloc();
  // Number of live handles; the visitor (when given) sees each in ascending index order.
  virtual int ForEachLive(Visitor* visitor);
  virtual int CountLive() { return ForEachLive(nullptr); }
  virtual bool Free(std::uint32_t handle);
  virtual bool IsValid(std::uint32_t handle) const;
  // Called with a handle that Free refused as stale or foreign. Does nothing by default.
  virtual void OnInvalidFree(std::uint32_t handle);

  // The three counters, for the owner to save.
  std::uint32_t GetNextNewIndex() const { return m_uNextNew; }
  std::uint32_t GetIndexMask() const { return m_uMask; }
  std::uint32_t GetGenerationShift() const { return static_cast<std::uint32_t>(m_iShift); }
  // Restores the counters. The mask and shift must be this allocator's and the next new index
  // at most the index count; otherwise nothing changes (logged, false). Free-list entries of
  // indices at or past the next new index are dropped (logged).
  bool SetCounters(std::uint32_t nextNewIndex, std::uint32_t indexMask, std::uint32_t generationShift);

  // The free table (index + 1 per freed index), for the owner to save.
  REFTAB& GetFreeList() { return m_FreeTable; }
  const REFTAB& GetFreeList() const { return m_FreeTable; }
  const std::uint32_t* GetGenerationTable() const { return m_puGenerations; }
  // Replaces the free list with the references of the given table (null: empty). Entries that
  // are not index + 1 of an index below the next new index (so the counters are restored
  // first), or that repeat, are dropped and logged; false when any was dropped. Linear time.
  bool SetFreeList(REFTAB* table);
  // count must equal the number of indices; the counters and the free list are restored
  // first. A word with bits below the generation shift, a word of an index never handed out
  // that is not the first generation, and a generation 0 of a live index are damage: the
  // table is refused (logged, false, unchanged).
  bool SetGenerationTable(const std::uint32_t* words, int count);

  void SetCheckFlag(bool check) { m_bCheck = check; }

 private:
  void CheckLock() const;
  // One byte per index below m_uNextNew, 1 where the index is on the free list (a stray free
  // entry outside that range is ignored, never written); freed with SysFree. Null when no
  // index was handed out.
  unsigned char* NewFreeMarks();

  std::uint32_t* m_puGenerations;  // per index: generation << shift
  REFTAB m_FreeTable;              // index + 1 of every freed index, 128 per block
  std::uint32_t m_uNextNew = 0;    // indices below were handed out at least once
  std::uint32_t m_uMask;           // count - 1
  int m_iShift;
  bool m_bCheck = true;  // assert that allocations are not locked
};

class ZAllocIndex {
 public:
  explicit ZAllocIndex(int bits);
  ~ZAllocIndex();
  ZAllocIndex(const ZAllocIndex&) = delete;
  ZAllocIndex& operator=(const ZAllocIndex&) = delete;

  int Alloc();
  // An index that is free already is a programming error.
  void Free(int index);
  void Reset();  // every index free again; generations kept
  int GetUsed() const { return m_iUsed; }
  int GetCount() const { return static_cast<int>(m_uCount); }
  // Entry word of an index (generation in the bits above the index bits).
  std::uint32_t GetEntry(int index) const { return m_puNext[index & (m_uCount - 1)]; }

 private:
  std::uint32_t* m_puNext;
  std::uint32_t m_uCount;
  int m_iHead;  // -1 when no index is free
  int m_iTail;  // the last free index (its entry points at itself), -1 when none
  int m_iUsed = 0;
};

}  // namespace vq
