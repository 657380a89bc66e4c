// The global variable store: entries back to back in one fixed buffer, in the order stored,
// unaligned: {32-bit entry size = 20 + name length + data size, live flag in the low byte of
// the next 32-bit word (1 live, 0 retired), entry view}. A same-size overwrite happens in
// place; otherwise the old entry is retired and the new one appended. When the buffer is
// full, live entries are compacted to the front in their order.
//
// When even compaction leaves no room, the new value is refused, the older value of the name
// stays live and the refusal is logged.
//
// Lookups go through a fixed hash index of live entries inside the object (case-blind name
// and its length -> offset), rebuilt after compaction; the store never allocates. Should the
// index fill up (a buffer far larger than the global one), lookups fall back to walking the
// buffer.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

class CGlobalCom : public CSharedCom {
 public:
  static constexpr std::uint32_t kGlobalCapacity = 0x8000;
  static constexpr std::uint32_t kEntryHeader = 8;  // entry size, live word

  CGlobalCom(void* buffer, std::uint32_t capacity);
  ~CGlobalCom() override = default;
  CGlobalCom(const CGlobalCom&) = delete;
  CGlobalCom& operator=(const CGlobalCom&) = delete;

  void Clear() override;
  bool Remove(const char* name, std::uint32_t nameLength) override;
  bool Contains(const char* name, std::uint32_t nameLength) override;
  bool SetRaw(const char* name, std::uint32_t nameLength, const ZComType* type,
              std::uint32_t dataSize, const void* data) override;
  ZComEntry Find(const char* name, std::uint32_t nameLength) override;

  // Copies the name of the index-th live entry (0 first) and terminates it. False when there
  // is no such entry, or (logged) when the name does not fit the destination.
  bool GetNameAt(char* destination, std::uint32_t destinationSize, std::uint32_t index);

  std::uint32_t Used() const { return m_used; }
  std::uint32_t Capacity() const { return m_capacity; }
  std::uint32_t LiveCount() const;

  // The program's store over its static 32768-byte buffer.
  static CGlobalCom& Global();

 private:
  // Offset of the first live entry matching, or -1.
  std::int64_t FindOffset(const char* name, std::uint32_t nameLength) const;
  std::uint32_t EntrySizeAt(std::uint32_t offset) const;
  bool LiveAt(std::uint32_t offset) const { return m_buffer[offset + 4] == 1; }
  void Compact();
  void Retire(std::uint32_t offset);

  // Hash index: slot = entry offset + 1, 0 empty, kTombstone a removed entry.
  static constexpr std::uint32_t kIndexSlots = 4096;
  static constexpr std::uint32_t kTombstone = 0xFFFFFFFFu;
  static std::uint32_t HashName(const char* name, std::uint32_t nameLength);
  void IndexClear();
  void IndexRebuild();
  void IndexAdd(std::uint32_t offset);
  void IndexInsert(std::uint32_t offset);
  void IndexRemove(std::uint32_t offset);
  std::int64_t IndexFind(const char* name, std::uint32_t nameLength) const;

  std::uint32_t m_capacity;
  std::uint8_t* m_buffer;
  std::uint32_t m_used = 0;
  std::uint32_t m_liveBytes = 0;
  std::uint32_t m_indexUsed = 0;  // live slots + tombstones
  bool m_indexValid = true;
  std::uint32_t m_index[kIndexSlots];
};

// The global variable store used by the system (set at start-up; null before).
extern CSharedCom* g_pSharedVariables;

}  // namespace vq
