#include "engine/zstdlib/containers/CCom.h"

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
  std::uint64_t size = 4ull + ZComEntry::kHeaderSize + nameLength + dataSize;
  size = (size + 3) & ~3ull;
  return size > kHeapSize ? kHeapSize + 4 : static_cast<std::uint32_t>(size);
}

ZComEntry CCom::EntryAt(std::uint32_t i) const {
  VQ_ASSERT(i < m_count);
  return ZComEntry(const_cast<std::uint8_t*>(m_heap) + m_index[i] + 4);
}

std::int32_t CCom::AllocBlock(std::uint32_t size) { return TakeFreeRange(m_ranges, m_rangeCount, size); }

void CCom::FreeBlock(std::int32_t offset, std::uint32_t size) {
  if (!ReturnFreeRange(m_ranges, m_rangeCount, kMaxRanges, offset, std::int32_t(size))) {
    // The block stays out of use until the store is cleared; nothing else is affected.
    Log("CCom: free-range table full; %u heap bytes unused until the store is cleared", size);
  }
}

bool CCom::Fits(std::uint32_t size, std::int32_t freedOffset, std::uint32_t freedSize) const {
  std::uint64_t merged = freedOffset >= 0 ? freedSize : 0;
  std::uint32_t neighbours = 0;
  for (std::uint32_t i = 0; i < m_rangeCount; ++i) {
    if (std::uint32_t(m_ranges[i].size) >= size) return true;
    if (freedOffset >= 0 && (m_ranges[i].offset + m_ranges[i].size == freedOffset ||
                             m_ranges[i].offset == freedOffset + std::int32_t(freedSize))) {
      merged += m_ranges[i].size;
      ++neighbours;
    }
  }
  // A freed block without neighbours needs a table entry of its own.
  if (neighbours == 0 && m_rangeCount == kMaxRanges) return false;
  return merged >= size;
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
  FreeBlock(std::int32_t(offset), blockSize);
  m_index[i] = m_index[--m_count];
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
  std::int32_t oldOffset = -1;
  std::uint32_t oldSize = 0;
  if (old >= 0) {
    oldOffset = m_index[old];
    std::memcpy(&oldSize, m_heap + oldOffset, 4);
  }
  if (size > kHeapSize || !Fits(size, oldOffset, oldSize)) {
    Log("CCom: no room for value \"%.64s\" (%u bytes); %s", name, dataSize,
        old >= 0 ? "the older value is kept" : "not stored");
    return false;
  }
  // Data taken from this very store is staged first: the new block may overlap its source.
  std::uint8_t staged[kHeapSize];
  if (Overlaps(data, dataSize, m_heap, kHeapSize)) {
    std::memcpy(staged, data, dataSize);
    data = staged;
  }
  if (old >= 0) RemoveAt(std::uint32_t(old));
  std::int32_t offset = AllocBlock(size);
  VQ_ASSERT(offset >= 0);
  std::memcpy(m_heap + offset, &size, 4);
  ZComEntry::Write(m_heap + offset + 4, name, nameLength, type, dataSize, data);
  m_index[m_count++] = static_cast<std::uint16_t>(offset);
  return true;
}

bool CCom::CopyFrom(const CCom& other) {
  for (std::uint32_t i = 0; i < other.m_count; ++i) {
    ZComEntry e = other.EntryAt(i);
    std::uint32_t size = BlockSize(e.NameLength(), e.DataSize());
    std::int32_t offset = size > kHeapSize ? -1 : AllocBlock(size);
    if (offset < 0) {
      Log("CCom: no room to copy value \"%.64s\"; %u of %u values copied", e.Name(), i,
          other.m_count);
      return false;
    }
    std::memcpy(m_heap + offset, &size, 4);
    std::memcpy(m_heap + offset + 4, e.View(), e.ViewSize());
    m_index[m_count++] = static_cast<std::uint16_t>(offset);
  }
  return true;
}

}  // namespace vq
