/*
 * Carves blocks out of one caller-owned memory range and takes them back in any order. Alloc cuts
 * from the front of the first free range that fits and writes the rounded size into a header; Free
 * reads that header to find the block's extent and merges it with touching ranges. Both depend on
 * the record table staying sorted by offset. The constructor enters each pool in a shared
 * registry, which the static calls walk. Alloc and Free take no lock.
 */
#include "engine/system/memory/ZPoolAllocator.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "common/basic/ZSanitizer.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {
struct PoolRegistry {
  int count = 0;
  ZPoolAllocator* pools[ZPoolAllocator::kMaxPools] = {};
};
// A local static is built on first use, so a pool constructed during static initialization still
// finds a working registry.
PoolRegistry& Registry() {
  static PoolRegistry s_registry;
  return s_registry;
}
}  // namespace

ZPoolAllocator::ZPoolAllocator(void* block, std::size_t size, const char* name) : m_pName(name ? name : "") {
  PoolRegistry& registry = Registry();
  VQ_ASSERT_MSG(registry.count < kMaxPools, "more than 32 memory pools");
  m_iRegistryIndex = registry.count;
  registry.pools[registry.count++] = this;
  if (block) {
    auto begin = reinterpret_cast<std::uintptr_t>(block);
    // Rounds up to the next multiple of 16: an address of 0x1004 becomes 0x1010, and the 12 bytes
    // skipped count against the size checked next.
    auto aligned = (begin + kGranule - 1) & ~static_cast<std::uintptr_t>(kGranule - 1);
    VQ_ASSERT_MSG(size >= (aligned - begin) + kHeaderSize + kGranule, "memory pool too small");
    // Record offsets and sizes are 32-bit and the byte counters are int, so the limit keeps them
    // all from overflowing.
    VQ_ASSERT_MSG(size <= 0x7FFFFFFF, "memory pool larger than 2 GB");
    m_pStart = reinterpret_cast<unsigned char*>(aligned);
    m_pEnd = static_cast<unsigned char*>(block) + size;
    // Records and used blocks (at least 32 bytes each) alternate: see the header.
    m_iRecordCapacity = static_cast<int>((m_pEnd - m_pStart) / (kHeaderSize + kGranule)) + 1;
    m_pRecords = static_cast<Record*>(
        DebugNew(sizeof(Record) * static_cast<std::size_t>(m_iRecordCapacity), __FILE__, __LINE__));
  }
  Reset();
}

ZPoolAllocator::~ZPoolAllocator() {
  // The entry is cleared but the count stays, so code walking the registry must skip nulls.
  Registry().pools[m_iRegistryIndex] = nullptr;
  SysFree(m_pRecords);
  // The block is the owner's again.
  if (m_pStart) UnpoisonMemory(m_pStart, static_cast<std::size_t>(m_pEnd - m_pStart));
}

// Pointers handed out earlier become invalid, and no destructors run for objects in them. A pool
// without memory keeps zero ranges.
void ZPoolAllocator::Reset() {
  m_iBytesInUse = 0;
  m_iHighWater = 0;
  m_iRanges = 0;
  if (!m_pStart) return;
  m_iRanges = 1;
  Rec(0) = Record{static_cast<std::uint32_t>(m_pEnd - m_pStart), 0};
  PoisonMemory(m_pStart, static_cast<std::size_t>(m_pEnd - m_pStart));
}

void ZPoolAllocator::ResetAllPools() {
  PoolRegistry& registry = Registry();
  for (int i = 0; i < registry.count; ++i) {
    if (registry.pools[i]) registry.pools[i]->Reset();
  }
}

void ZPoolAllocator::ResetAllHighWaterMarks() {
  PoolRegistry& registry = Registry();
  for (int i = 0; i < registry.count; ++i) {
    if (registry.pools[i]) registry.pools[i]->m_iHighWater = registry.pools[i]->m_iBytesInUse;
  }
}

int ZPoolAllocator::GetRegisteredPoolCount() { return Registry().count; }

ZPoolAllocator* ZPoolAllocator::GetRegisteredPool(int index) {
  return index >= 0 && index < Registry().count ? Registry().pools[index] : nullptr;
}

bool ZPoolAllocator::IsHighWaterMarkPrintEnabled() {
  return g_pSys != nullptr && g_pSys->GetVariable("PrintHighWaterMarks");
}

bool ZPoolAllocator::Owns(const void* p) const {
  // Compared as integers: a foreign pointer is not part of the pool's array.
  auto b = reinterpret_cast<std::uintptr_t>(p);
  auto start = reinterpret_cast<std::uintptr_t>(m_pStart);
  auto end = reinterpret_cast<std::uintptr_t>(m_pEnd);
  // Block starts lie at multiples of 16 from the pool's start, the first at 16. Addresses inside a
  // larger block can pass too, so Free also checks the header.
  return m_pStart && b >= start + kHeaderSize && b < end && (b - start) % kGranule == 0;
}

// A sum over separate ranges: one request of this size can still fail, through fragmentation or
// for want of header space.
int ZPoolAllocator::GetFreeBytes() const {
  int total = 0;
  for (int i = 0; i < m_iRanges; ++i) total += static_cast<int>(Rec(i).size);
  return total;
}

void ZPoolAllocator::RemoveRecord(int i) {
  for (int k = i; k < m_iRanges - 1; ++k) Rec(k) = Rec(k + 1);
  --m_iRanges;
}

void* ZPoolAllocator::Alloc(std::size_t size) {
  // Larger than the whole pool (also keeps the rounding below from wrapping around).
  if (!m_pStart || size > static_cast<std::size_t>(m_pEnd - m_pStart)) return nullptr;
  std::size_t rounded = (size + kGranule - 1) & ~(kGranule - 1);
  // A zero-byte request still gets its own granule, and so a distinct address.
  if (rounded == 0) rounded = kGranule;
  std::size_t need = rounded + kHeaderSize;
  for (int i = 0; i < m_iRanges; ++i) {
    Record& r = Rec(i);
    if (r.size < need) continue;
    m_iBytesInUse += static_cast<int>(need);
    if (m_iBytesInUse > m_iHighWater) m_iHighWater = m_iBytesInUse;
    unsigned char* header = m_pStart + r.offset;
    // The header stays poisoned in the sanitizer build: written and read unchecked.
    StoreUnchecked64(header, rounded);
    StoreUnchecked64(header + 8, 0);
    // Only the requested bytes are opened, so touching the rounding slack is reported in the
    // sanitizer build.
    UnpoisonMemory(header + kHeaderSize, size);
    // On a fresh 1024-byte pool, Alloc(20) rounds to 32 and needs 48: the caller gets offset 16
    // and record 0 becomes size 976 at offset 48. If record 0 is used up it stays with size 0,
    // which no request fits.
    if (r.size == need && i != 0) {
      RemoveRecord(i);
    } else {
      r.offset += static_cast<std::uint32_t>(need);
      r.size -= static_cast<std::uint32_t>(need);
    }
    return header + kHeaderSize;
  }
  return nullptr;
}

void ZPoolAllocator::Free(void* block) {
  if (!block) return;
  VQ_ASSERT_MSG(Owns(block), "pointer does not belong to this memory pool");
  unsigned char* header = static_cast<unsigned char*>(block) - kHeaderSize;
  std::uint32_t rounded = LoadUnchecked32(header);
  VQ_ASSERT_MSG(rounded >= kGranule && rounded % kGranule == 0 &&
                    rounded <= static_cast<std::size_t>(m_pEnd - header) - kHeaderSize,
                "memory pool block header damaged");
  std::uint32_t total = rounded + static_cast<std::uint32_t>(kHeaderSize);
  std::uint32_t start = static_cast<std::uint32_t>(header - m_pStart);
  std::uint32_t end = start + total;

  // The records are in address order: `at` is the first range above the block's start.
  int lo = 0, hi = m_iRanges;
  // Binary search for the insertion point: with ranges at offsets 0 and 96, a block starting at 48
  // gives 1.
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (Rec(mid).offset <= start) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int at = lo;
  // A block that overlaps a free range was freed already (or its header was overwritten).
  VQ_ASSERT_MSG((at == 0 || Rec(at - 1).offset + Rec(at - 1).size <= start) &&
                    (at == m_iRanges || end <= Rec(at).offset),
                "memory pool block freed twice");
  m_iBytesInUse -= static_cast<int>(total);
  PoisonMemory(header, total);

  const bool joinsLower = at > 0 && Rec(at - 1).offset + Rec(at - 1).size == start;
  const bool joinsUpper = at < m_iRanges && Rec(at).offset == end;
  // With free ranges 0 to 48 and 96 to 1024, freeing 48 to 96 touches both: the lower record grows
  // to 48 + 48 + 928 = 1024 and the upper one is removed.
  if (joinsLower && joinsUpper) {
    Rec(at - 1).size += total + Rec(at).size;
    RemoveRecord(at);
  } else if (joinsLower) {
    Rec(at - 1).size += total;
  } else if (joinsUpper) {
    Rec(at).offset = start;
    Rec(at).size += total;
  } else {
    VQ_ASSERT_MSG(m_iRanges < m_iRecordCapacity, "memory pool free-range table full");
    // Shifts from the top down so that no record is overwritten before it is copied.
    for (int k = m_iRanges; k > at; --k) Rec(k) = Rec(k - 1);
    Rec(at) = Record{total, start};
    ++m_iRanges;
  }
}

}  // namespace vq
