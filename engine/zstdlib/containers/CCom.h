// A self-contained value store: a 16384-byte heap, its free-range table and the index all
// live inside the object, so a store built on the stack for one message costs no allocation.
//
// A value is one heap block {32-bit block size, entry view}, the block size being
// 16 + name length + data size rounded up to 4. The index keeps insertion order, except that
// removing a value moves the last one into its place. Lookups walk the index; the first match
// counts (CopyFrom may leave an older value of a name ahead of a newer one).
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
  std::int32_t AllocBlock(std::uint32_t size);
  void FreeBlock(std::int32_t offset, std::uint32_t size);
  // Whether a block of `size` fits once the block at `offset` (if >= 0) is freed.
  bool Fits(std::uint32_t size, std::int32_t freedOffset, std::uint32_t freedSize) const;
  std::int32_t IndexOf(const char* name, std::uint32_t nameLength) const;
  void RemoveAt(std::uint32_t i);

  alignas(8) std::uint8_t m_heap[kHeapSize];
  FreeRange m_ranges[kMaxRanges];
  std::uint32_t m_rangeCount = 0;
  // Index: heap offsets of the blocks, at most one per 20 heap bytes.
  std::uint16_t m_index[kHeapSize / 20 + 1];
  std::uint32_t m_count = 0;
};

}  // namespace vq
