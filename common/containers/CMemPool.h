// A pool of equal elements handed out from one block. Free elements are kept as a stack of
// 16-bit indices, so a pool holds 1 to 65536 elements. A new pool hands out elements in index
// order; freed elements come back last-freed first. Not thread-safe.
//
// Misuse (bad parameters, allocating from a pool without storage, a foreign address or one
// inside an element, a free with nothing handed out, an element freed twice) is an
// assertion; an exhausted pool returns null.
//
// In the sanitizer build, elements not handed out and the slack after each element's size
// are poisoned (ZSanitizer.h), so a use after free or an overflow into them is reported.
#pragma once

#include <cstdint>

namespace vq {

class CMemPool {
 public:
  static constexpr std::uint32_t kMaxCount = 65536;

  CMemPool() = default;
  ~CMemPool();
  CMemPool(const CMemPool&) = delete;
  CMemPool& operator=(const CMemPool&) = delete;

  // A pool that owns one allocation: the elements, then the free stack. Alignment is a power
  // of two; every element starts at a multiple of it (relative to the block start).
  void Init(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment);
  // A pool over the caller's storage (count × stride bytes); only the free stack is allocated.
  void InitOnBuffer(std::uint32_t elementSize, std::uint32_t count, void* storage,
                    std::uint32_t alignment);

  void* Alloc();
  // As Alloc, also giving the element's index (-1 when none is free).
  void* AllocIndexed(int& index);
  void Free(void* element);
  // Frees what the pool allocated; the pool is empty (no storage) afterwards.
  void Release();

  bool HasStorage() const { return m_storage != nullptr; }
  std::uint32_t Count() const { return m_count; }
  std::uint32_t Stride() const { return m_stride; }
  std::uint32_t Used() const { return m_top; }  // elements handed out
  std::uint8_t* Storage() const { return m_storage; }

 private:
  void Setup(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment);
  // The free stack (2 bytes an element) and the handed-out bits, in that order.
  static std::uint64_t BookkeepingBytes(std::uint32_t count) { return 2ull * count + (count + 7) / 8; }
  void SetupBookkeeping(std::uint8_t* at);

  std::uint8_t* m_storage = nullptr;
  std::uint16_t* m_freeStack = nullptr;  // entries at and above m_top are free, next first
  std::uint8_t* m_handedOut = nullptr;   // one bit an element, set while handed out
  std::uint32_t m_elementSize = 0;
  std::uint32_t m_count = 0;
  std::uint32_t m_stride = 0;
  std::uint32_t m_top = 0;
  bool m_ownsStorage = false;
};

}  // namespace vq
