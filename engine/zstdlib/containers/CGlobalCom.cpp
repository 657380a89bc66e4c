/*
 * Stores named values as variable-sized entries appended to a buffer supplied by the caller.
 * m_used marks the end of the entries and m_liveBytes counts those not retired, so their
 * difference is what Compact can win back. SetRaw decides from m_liveBytes whether a value fits,
 * retires the older entry, compacts if the tail is too short, appends and then indexes. Lookups
 * use the hash index while m_indexValid holds and walk the entries otherwise. Compaction changes
 * offsets, so it ends by rebuilding the index.
 */
#include "engine/zstdlib/containers/CGlobalCom.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

CSharedCom* g_pSharedVariables = nullptr;

CGlobalCom::CGlobalCom(void* buffer, std::uint32_t capacity)
    : m_capacity(capacity), m_buffer(static_cast<std::uint8_t*>(buffer)) {
  VQ_ASSERT(buffer != nullptr || capacity == 0);
  IndexClear();
}

void CGlobalCom::Clear() {
  m_used = 0;
  m_liveBytes = 0;
  IndexClear();
}

std::uint32_t CGlobalCom::HashName(const char* name, std::uint32_t nameLength) {
  // The length seeds the hash and each character is case-folded, so "Abc" and "abc" start probing
  // at the same slot. The final shift mixes high bits into the low 12, which are the ones that the
  // slot mask keeps.
  std::uint32_t h = 2166136261u ^ nameLength;
  for (std::uint32_t i = 0; i < nameLength; ++i) {
    h = (h ^ static_cast<std::uint8_t>(FoldCase(name[i]))) * 16777619u;
  }
  return h ^ (h >> 15);
}

void CGlobalCom::IndexClear() {
  std::memset(m_index, 0, sizeof(m_index));
  m_indexUsed = 0;
  m_indexValid = true;
}

// Re-indexes every live entry; with more live entries than half the slots the index is
// dropped and lookups walk the buffer.
void CGlobalCom::IndexRebuild() {
  IndexClear();
  std::uint32_t live = 0;
  for (std::uint32_t offset = 0; offset < m_used; offset += EntrySizeAt(offset)) live += LiveAt(offset);
  // At most 2048 of the 4096 slots are filled by a rebuild, which leaves 1024 further empty slots
  // to use before IndexAdd rebuilds again.
  if (live > kIndexSlots / 2) {
    m_indexValid = false;
    return;
  }
  for (std::uint32_t offset = 0; offset < m_used; offset += EntrySizeAt(offset)) {
    if (LiveAt(offset)) IndexInsert(offset);
  }
}

void CGlobalCom::IndexInsert(std::uint32_t offset) {
  ZComEntry e(m_buffer + offset + kEntryHeader);
  const std::uint32_t mask = kIndexSlots - 1;
  for (std::uint32_t slot = HashName(e.Name(), e.NameLength()) & mask;; slot = (slot + 1) & mask) {
    // A tombstone can be reused without raising m_indexUsed, which counts it already. No check for
    // an equal name is made here, so SetRaw retires the older entry first.
    if (m_index[slot] == 0 || m_index[slot] == kTombstone) {
      if (m_index[slot] == 0) ++m_indexUsed;
      // Adding 1 keeps the entry at offset 0 distinct from an empty slot.
      m_index[slot] = offset + 1;
      return;
    }
  }
}

// The entry at `offset` is already live in the buffer.
void CGlobalCom::IndexAdd(std::uint32_t offset) {
  if (!m_indexValid) return;
  // The limit is 3072 used slots. Tombstones count too, because probing stops only at an empty
  // slot and at least a quarter of the slots must stay empty for that.
  if (m_indexUsed + 1 > kIndexSlots / 4 * 3) {
    IndexRebuild();  // clears the tombstones and takes the new entry with the others
    return;
  }
  IndexInsert(offset);
}

void CGlobalCom::IndexRemove(std::uint32_t offset) {
  if (!m_indexValid) return;
  ZComEntry e(m_buffer + offset + kEntryHeader);
  const std::uint32_t mask = kIndexSlots - 1;
  for (std::uint32_t slot = HashName(e.Name(), e.NameLength()) & mask; m_index[slot] != 0;
       slot = (slot + 1) & mask) {
    if (m_index[slot] == offset + 1) {
      // Emptying the slot would cut the probe chain: if two names both hash to slot 7 and the
      // second sits in slot 8, clearing slot 7 would make the second unfindable.
      m_index[slot] = kTombstone;
      return;
    }
  }
}

std::int64_t CGlobalCom::IndexFind(const char* name, std::uint32_t nameLength) const {
  const std::uint32_t mask = kIndexSlots - 1;
  for (std::uint32_t slot = HashName(name, nameLength) & mask; m_index[slot] != 0;
       slot = (slot + 1) & mask) {
    std::uint32_t v = m_index[slot];
    if (v == kTombstone) continue;
    if (ZComEntry(m_buffer + (v - 1) + kEntryHeader).Matches(name, nameLength)) return v - 1;
  }
  return -1;
}

CGlobalCom& CGlobalCom::Global() {
  alignas(16) static std::uint8_t buffer[kGlobalCapacity];
  static CGlobalCom store(buffer, kGlobalCapacity);
  return store;
}

std::uint32_t CGlobalCom::EntrySizeAt(std::uint32_t offset) const {
  std::uint32_t size;
  // Entries are not padded, so the size may lie at an unaligned address and is copied out instead
  // of read through a pointer.
  std::memcpy(&size, m_buffer + offset, 4);
  return size;
}

std::int64_t CGlobalCom::FindOffset(const char* name, std::uint32_t nameLength) const {
  if (m_indexValid) return IndexFind(name, nameLength);
  for (std::uint32_t offset = 0; offset < m_used; offset += EntrySizeAt(offset)) {
    if (LiveAt(offset) && ZComEntry(m_buffer + offset + kEntryHeader).Matches(name, nameLength)) {
      return offset;
    }
  }
  return -1;
}

ZComEntry CGlobalCom::Find(const char* name, std::uint32_t nameLength) {
  std::int64_t offset = FindOffset(name, EffectiveNameLength(name, nameLength));
  return offset < 0 ? ZComEntry() : ZComEntry(m_buffer + offset + kEntryHeader);
}

bool CGlobalCom::Contains(const char* name, std::uint32_t nameLength) {
  return FindOffset(name, EffectiveNameLength(name, nameLength)) >= 0;
}

bool CGlobalCom::Remove(const char* name, std::uint32_t nameLength) {
  std::int64_t offset = FindOffset(name, EffectiveNameLength(name, nameLength));
  if (offset < 0) return false;
  Retire(std::uint32_t(offset));
  return true;
}

// The entry's size word stays intact so that walks can still step over it. m_used does not shrink;
// the bytes return only with Compact.
void CGlobalCom::Retire(std::uint32_t offset) {
  IndexRemove(offset);
  m_buffer[offset + 4] = 0;
  m_liveBytes -= EntrySizeAt(offset);
}

void CGlobalCom::Compact() {
  std::uint32_t to = 0;
  for (std::uint32_t from = 0; from < m_used;) {
    std::uint32_t size = EntrySizeAt(from);
    if (LiveAt(from)) {
      // The target never passes the source, but the two may overlap, hence memmove. For entries of
      // 24 live, 30 retired and 40 live bytes, the last moves from 54 to 24 and m_used becomes 64.
      if (to != from) std::memmove(m_buffer + to, m_buffer + from, size);
      to += size;
    }
    from += size;
  }
  m_used = to;
  m_liveBytes = to;
  IndexRebuild();
}

bool CGlobalCom::SetRaw(const char* name, std::uint32_t nameLength, const ZComType* type,
                        std::uint32_t dataSize, const void* data) {
  VQ_ASSERT(type != nullptr);
  nameLength = EffectiveNameLength(name, nameLength);
  // The fixed 20 bytes are the 8-byte entry header and 12 bytes of the entry view; a 5-byte name
  // with 4 data bytes takes 29. The 64-bit sum cannot wrap.
  const std::uint64_t e64 = 20ull + nameLength + dataSize;
  std::int64_t old = FindOffset(name, nameLength);
  // The entry keeps its offset and its hash, so neither the index nor the byte counts need a
  // change.
  if (old >= 0 && EntrySizeAt(std::uint32_t(old)) == e64) {
    ZComEntry::Write(m_buffer + old + kEntryHeader, name, nameLength, type, dataSize, data);
    return true;
  }
  // Room once the older value's bytes are reclaimed: live bytes - old + new.
  std::uint64_t live = m_liveBytes;
  if (old >= 0) live -= EntrySizeAt(std::uint32_t(old));
  // Checked before anything is retired, so a refusal leaves the older value untouched.
  if (live + e64 > m_capacity) {
    Log("variable store full: value \"%.64s\" (%u bytes) not stored; %s", name, dataSize,
        old >= 0 ? "the older value is kept" : "no older value");
    return false;
  }
  const std::uint32_t e = static_cast<std::uint32_t>(e64);
  // The source may lie inside the buffer (a value copied from this store): compaction moves
  // it, so it is staged first.
  std::uint8_t* staged = nullptr;
  if (Overlaps(data, dataSize, m_buffer, m_capacity)) {
    staged = static_cast<std::uint8_t*>(DebugNew(dataSize, __FILE__, __LINE__));
    std::memcpy(staged, data, dataSize);
    data = staged;
  }
  // Retiring comes before compacting, so that the older bytes are reclaimed too. Afterwards m_used
  // equals m_liveBytes, and the check above guarantees that the new entry fits.
  if (old >= 0) Retire(std::uint32_t(old));
  if (m_used + e64 > m_capacity) Compact();
  std::uint8_t* at = m_buffer + m_used;
  std::memcpy(at, &e, 4);
  std::uint32_t liveWord = 1;
  std::memcpy(at + 4, &liveWord, 4);
  ZComEntry::Write(at + kEntryHeader, name, nameLength, type, dataSize, data);
  const std::uint32_t offset = m_used;
  m_used += e;
  m_liveBytes += e;
  // Must follow the update of m_used: a rebuild started here walks the buffer up to m_used and
  // would otherwise miss the new entry.
  IndexAdd(offset);
  SysFree(staged);
  return true;
}

std::uint32_t CGlobalCom::LiveCount() const {
  std::uint32_t n = 0;
  for (std::uint32_t offset = 0; offset < m_used; offset += EntrySizeAt(offset)) n += LiveAt(offset);
  return n;
}

// Positions are not stable. A removal shifts the later entries down by one, and storing a value of
// another size moves its name to the end, so a caller that changes the store while enumerating can
// skip names.
bool CGlobalCom::GetNameAt(char* destination, std::uint32_t destinationSize, std::uint32_t index) {
  for (std::uint32_t offset = 0; offset < m_used; offset += EntrySizeAt(offset)) {
    // Retired entries are skipped before the countdown, so only live ones use up the index.
    if (!LiveAt(offset) || index-- != 0) continue;
    ZComEntry entry(m_buffer + offset + kEntryHeader);
    // The name ends at its first zero byte or at its stored length, whichever comes first; one
    // more byte is needed for the terminator, so 8 characters need a 9-byte destination.
    std::uint32_t length = static_cast<std::uint32_t>(strnlen(entry.Name(), entry.NameLength()));
    if (length + 1 > destinationSize) {
      Log("variable store: name of entry %u (%u characters) does not fit a %u-byte destination",
          index, length, destinationSize);
      return false;
    }
    std::memcpy(destination, entry.Name(), length);
    destination[length] = 0;
    return true;
  }
  return false;
}

}  // namespace vq
