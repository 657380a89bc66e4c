// Growable arrays whose elements live in blocks of 2^s elements, so growing never moves an
// element: element i is at block table[i >> s] + (i & mask) × element size. Growing adds
// blocks (the block table doubles to 2 × the blocks needed when it is too small); shrinking
// frees whole blocks past the end and keeps the table. Every array in the program uses
// s = 5 (32 elements per block).
//
//   ZArray<int> a;  a.Resize(40);  a[39] = 7;   // &a[0] stays valid through later Resize
#pragma once

#include <cstdint>
#include <new>

#include "common/basic/ZAssert.h"

namespace vq {

class ZBlockArrayBase {
 public:
  ZBlockArrayBase(std::uint32_t elementSize, std::uint32_t shift);
  // Frees blocks and table without destructing elements; typed arrays call Clear first.
  virtual ~ZBlockArrayBase();
  ZBlockArrayBase(const ZBlockArrayBase&) = delete;
  ZBlockArrayBase& operator=(const ZBlockArrayBase&) = delete;

  virtual void ConstructElement(void* element) = 0;
  virtual void DestructElement(void* element) = 0;
  // Copy-constructs the source into the destination when the destination is not null.
  virtual void CopyElement(void* destination, const void* source) = 0;

  // For an empty array: blocks and table for n elements; nothing is constructed.
  void Allocate(std::uint32_t n);
  void ConstructRange(std::uint32_t from, std::uint32_t to);
  // Destructs elements count - 1 down to `lowest`.
  void DestructRange(std::uint32_t lowest);
  void InitAndConstruct(std::uint32_t n);
  void Resize(std::uint32_t n);
  // Destructs every element (last first), frees blocks (last first) and the table.
  void Clear();

  std::uint32_t Count() const { return m_count; }
  std::uint32_t ElementSize() const { return m_elementSize; }
  std::uint32_t BlockShift() const { return m_shift; }
  std::uint32_t TableCapacity() const { return m_tableCapacity; }
  std::uint32_t BlockCount() const { return BlocksFor(m_count); }
  void* GetAt(std::uint32_t i) const {
    VQ_ASSERT_MSG(i < m_count, "block array index out of range");
    return m_table[i >> m_shift] + std::uint64_t(i & m_mask) * m_elementSize;
  }

 private:
  void* NewBlock();
  // Blocks that hold n elements; counted in 64 bits, since count + mask wraps near 2^32.
  std::uint32_t BlocksFor(std::uint64_t n) const {
    return static_cast<std::uint32_t>((n + m_mask) >> m_shift);
  }
  std::uint32_t TableCapacityFor(std::uint32_t blocks) const;

  std::uint32_t m_elementSize;
  std::uint32_t m_shift;
  std::uint32_t m_mask;
  std::uint32_t m_tableCapacity = 0;
  std::uint8_t** m_table = nullptr;
  std::uint32_t m_count = 0;
};

// Supplies the element operations for T.
template <class T>
class ZBlockArrayBase2 : public ZBlockArrayBase {
 public:
  explicit ZBlockArrayBase2(std::uint32_t shift) : ZBlockArrayBase(sizeof(T), shift) {}
  ~ZBlockArrayBase2() override { Clear(); }

  void ConstructElement(void* element) override { ::new (element) T(); }
  void DestructElement(void* element) override { static_cast<T*>(element)->~T(); }
  void CopyElement(void* destination, const void* source) override {
    if (destination) ::new (destination) T(*static_cast<const T*>(source));
  }

  T& operator[](std::uint32_t i) { return *static_cast<T*>(GetAt(i)); }
  const T& operator[](std::uint32_t i) const { return *static_cast<const T*>(GetAt(i)); }
};

template <class T, std::uint32_t N>
class ZBlockArray : public ZBlockArrayBase2<T> {
 public:
  static_assert(N >= 1 && N <= 16, "block shift out of range");
  static_assert(alignof(T) <= 16, "blocks are 16-byte aligned");
  ZBlockArray() : ZBlockArrayBase2<T>(N) {}
};

template <class T>
class ZArray : public ZBlockArray<T, 5> {};

}  // namespace vq
