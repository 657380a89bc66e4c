// A self-contained value store: a 16384-byte heap, its free-range table and the index all
// live inside the object, so a store built on the stack for one message costs no allocation.
//
// A value is one heap block {32-bit block size, entry view}, the block size being
// 16 + name length + data size rounded up to 4. The index keeps insertion order, except that
// removing a value moves the last one into its place. Lookups walk the index; the first match
// counts (CopyFrom may leave an older value of a name ahead of a newer one).
//
// Free heap space is a table of 16 ranges. When a freed block would need a seventeenth, or a
// value fits in the free bytes but in no single range, the live blocks are moved down in
// address order (index order unchanged) and the free space becomes one range: no space is
// ever lost, so a store refuses a value only when its free bytes are too few. Moving blocks
// is why entry views stay valid only until the store changes.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

class CCom : public CSharedCom {
 public:
  static constexpr std::uint32_t kHeapSize = 16384;
  static constexpr std::uint32_t kMaxRanges = 16;

  CCom();
  ~CCom() override = default;
  CCom(const CCom&) = delete;
  CCom& operator=(const CCom&) = delete;

  void Clear() override;
  bool Remove(const char* name, std::uint32_t nameLength) override;
  bool Contains(const char* name, std::uint32_t nameLength) override;
  bool SetRaw(const char* name, std::uint32_t nameLength, const ZComType* type,
              std::uint32_t dataSize, const void* data) override;
  ZComEntry Find(const char* name, std::uint32_t nameLength) override;

  // Appends a copy of every value of the other store, in its index order; stops (and logs)
  // when this store runs out of room. False when something was not copied.
  bool CopyFrom(const CCom& other);

  std::uint32_t Count() const { return m_count; }
  ZComEntry EntryAt(std::uint32_t i) const;
  std::uint32_t FreeBytes() const;

 private:
  struct FreeRange {
    std::int32_t offset;
    std::int32_t size;
  };
  static std::uint32_t BlockSize(std::uint32_t nameLength, std::uint32_t dataSize);
  // Offset of a block of `size` (compacting when no single range holds it), or -1 when the
  // free bytes are too few.
  std::int32_t AllocBlock(std::uint32_t size);
  void FreeBlock(std::int32_t offset, std::uint32_t size);
  // Moves every live block down to the heap start, in address order; one free range remains.
  void Compact();
  std::int32_t IndexOf(const char* name, std::uint32_t nameLength) const;
  void RemoveAt(std::uint32_t i);

  alignas(8) std::uint8_t m_heap[kHeapSize];
  FreeRange m_ranges[kMaxRanges];
  std::uint32_t m_rangeCount = 0;
  // Index: heap offsets of the blocks, at most one per 20 heap bytes.
  static constexpr std::uint32_t kMaxValues = kHeapSize / 20 + 1;
  std::uint16_t m_index[kMaxValues];
  std::uint32_t m_count = 0;
};

}  // namespace vq
