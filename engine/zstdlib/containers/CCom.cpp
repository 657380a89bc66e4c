/*
 * Keeps named values as blocks in a heap inside the object, with m_index listing the block offsets
 * and m_ranges the gaps between them. SetRaw checks for room first, then drops the older value,
 * takes a block and appends its offset to the index. Each change must keep heap, index and ranges
 * in step, because Compact trusts the index alone to tell which blocks are live. Offsets and entry
 * views taken before an allocation or a removal may be stale after it.
 */
#include "engine/zstdlib/containers/CCom.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/containers/ZFreeRanges.h"

namespace vq {

CCom::CCom() { Clear(); }

void CCom::Clear() {
  m_ranges[0] = FreeRange{0, static_cast<std::int32_t>(kHeapSize)};
  m_rangeCount = 1;
  m_count = 0;
}

std::uint32_t CCom::BlockSize(std::uint32_t nameLength, std::uint32_t dataSize) {
  // The sum is 64-bit so that huge lengths cannot wrap to a small size. A 5-byte name with 4 data
  // bytes gives 25, rounded up to 28. Anything beyond the heap becomes kHeapSize + 4, which
  // AllocBlock and SetRaw refuse.
  std::uint64_t size = 4ull + ZComEntry::kHeaderSize + nameLength + dataSize;
  size = (size + 3) & ~3ull;
  return size > kHeapSize ? kHeapSize + 4 : static_cast<std::uint32_t>(size);
}

ZComEntry CCom::EntryAt(std::uint32_t i) const {
  VQ_ASSERT(i < m_count);
  return ZComEntry(const_cast<std::uint8_t*>(m_heap) + m_index[i] + 4);
}

std::int32_t CCom::AllocBlock(std::uint32_t size) {
  if (size > kHeapSize) return -1;
  std::int32_t offset = TakeFreeRange(m_ranges, m_rangeCount, size);
  // Enough free bytes in total means that only fragmentation stood in the way, so the second try
  // finds one range that is large enough.
  if (offset < 0 && FreeBytes() >= size) {
    Compact();
    offset = TakeFreeRange(m_ranges, m_rangeCount, size);
  }
  return offset;
}

void CCom::FreeBlock(std::int32_t offset, std::uint32_t size) {
  // The block is out of the index already: compacting reclaims it with every other gap.
  if (!ReturnFreeRange(m_ranges, m_rangeCount, kMaxRanges, offset, std::int32_t(size))) Compact();
}

void CCom::Compact() {
  std::uint16_t order[kMaxValues];  // index positions by ascending heap offset
  for (std::uint32_t i = 0; i < m_count; ++i) order[i] = static_cast<std::uint16_t>(i);
  // Going by ascending offset, a block only moves down into space already vacated, never over a
  // block still to be moved. With blocks of 28 bytes at 0 and 40 bytes at 100, the second moves to
  // 28 and the free range becomes offset 68, size 16316.
  std::sort(order, order + m_count,
            [this](std::uint16_t a, std::uint16_t b) { return m_index[a] < m_index[b]; });
  std::uint32_t top = 0;
  for (std::uint32_t k = 0; k < m_count; ++k) {
    // A reference, so the new offset lands in the same index position and the index order
    // survives.
    std::uint16_t& offset = m_index[order[k]];
    std::uint32_t blockSize;
    std::memcpy(&blockSize, m_heap + offset, 4);
    if (offset != top) std::memmove(m_heap + top, m_heap + offset, blockSize);
    offset = static_cast<std::uint16_t>(top);
    top += blockSize;
  }
  m_rangeCount = 0;
  // A completely full heap is left with no range at all rather than one of size 0.
  if (top < kHeapSize) m_ranges[m_rangeCount++] = FreeRange{std::int32_t(top), std::int32_t(kHeapSize - top)};
}

std::uint32_t CCom::FreeBytes() const {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < m_rangeCount; ++i) n += m_ranges[i].size;
  return n;
}

std::int32_t CCom::IndexOf(const char* name, std::uint32_t nameLength) const {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (EntryAt(i).Matches(name, nameLength)) return std::int32_t(i);
  }
  return -1;
}

ZComEntry CCom::Find(const char* name, std::uint32_t nameLength) {
  std::int32_t i = IndexOf(name, EffectiveNameLength(name, nameLength));
  return i < 0 ? ZComEntry() : EntryAt(std::uint32_t(i));
}

bool CCom::Contains(const char* name, std::uint32_t nameLength) {
  return IndexOf(name, EffectiveNameLength(name, nameLength)) >= 0;
}

void CCom::RemoveAt(std::uint32_t i) {
  std::uint32_t offset = m_index[i];
  std::uint32_t blockSize;
  std::memcpy(&blockSize, m_heap + offset, 4);
  // The offset was read above because this overwrites it. The entry must leave the index before
  // FreeBlock, which may compact and would otherwise keep the block as live.
  m_index[i] = m_index[--m_count];
  FreeBlock(std::int32_t(offset), blockSize);
}

bool CCom::Remove(const char* name, std::uint32_t nameLength) {
  std::int32_t i = IndexOf(name, EffectiveNameLength(name, nameLength));
  if (i < 0) return false;
  RemoveAt(std::uint32_t(i));
  return true;
}

bool CCom::SetRaw(const char* name, std::uint32_t nameLength, const ZComType* type,
                  std::uint32_t dataSize, const void* data) {
  VQ_ASSERT(type != nullptr);
  nameLength = EffectiveNameLength(name, nameLength);
  std::uint32_t size = BlockSize(nameLength, dataSize);
  std::int32_t old = IndexOf(name, nameLength);
  std::uint32_t oldSize = 0;
  if (old >= 0) std::memcpy(&oldSize, m_heap + m_index[old], 4);
  // The older value's bytes count as free because it is removed before the new block is taken.
  // Testing this before any change is what lets a refused call leave the store as it was.
  if (size > kHeapSize || FreeBytes() + oldSize < size) {
    Log("CCom: no room for value \"%.64s\" (%u bytes); %s", name, dataSize,
        old >= 0 ? "the older value is kept" : "not stored");
    return false;
  }
  // A name or data taken from this very store is staged first: removing the older value and
  // making room may move or overwrite it.
  std::uint8_t staged[kHeapSize];
  if (Overlaps(name, nameLength, m_heap, kHeapSize)) {
    std::memcpy(staged, name, nameLength);
    name = reinterpret_cast<const char*>(staged);
  }
  if (Overlaps(data, dataSize, m_heap, kHeapSize)) {
    // Data goes behind the space for the name, so both can be staged at once; their sum fits
    // because the block size was checked against kHeapSize.
    std::memcpy(staged + nameLength, data, dataSize);
    data = staged + nameLength;
  }
  if (old >= 0) RemoveAt(std::uint32_t(old));
  std::int32_t offset = AllocBlock(size);
  // Cannot fail after the room check: the older block is free by now and AllocBlock compacts when
  // needed.
  VQ_ASSERT(offset >= 0);
  std::memcpy(m_heap + offset, &size, 4);
  ZComEntry::Write(m_heap + offset + 4, name, nameLength, type, dataSize, data);
  m_index[m_count++] = static_cast<std::uint16_t>(offset);
  return true;
}

bool CCom::CopyFrom(const CCom& other) {
  // Counted first: a store may copy itself.
  const std::uint32_t count = other.m_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    ZComEntry e = other.EntryAt(i);
    std::uint32_t size = BlockSize(e.NameLength(), e.DataSize());
    // The new block joins the index only after it is filled, so a compaction in this call sees
    // finished blocks only. Values copied before a failure stay in the store.
    std::int32_t offset = AllocBlock(size);
    if (offset < 0) {
      Log("CCom: no room to copy value \"%.64s\"; %u of %u values copied", e.Name(), i, count);
      return false;
    }
    // Compacting may have moved the source when it is this store: look it up again.
    e = other.EntryAt(i);
    std::memcpy(m_heap + offset, &size, 4);
    std::memcpy(m_heap + offset + 4, e.View(), e.ViewSize());
    m_index[m_count++] = static_cast<std::uint16_t>(offset);
  }
  return true;
}

}  // namespace vq
