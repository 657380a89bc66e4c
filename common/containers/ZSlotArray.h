// A fixed array of equal slots with a generation per slot. A slot's handle is
// index + generation × count, so a handle survives saving and the slot can be re-created at
// the same index with the same generation on loading (AllocAt).
//
// State per slot (signed 16-bit): a value >= 0 is the generation of the live element; a
// negative value v marks a free slot whose next generation is ~v. Generations run 0..32767
// and wrap to 0, so a freed slot is always marked negative. Handles are 31-bit: an array of
// more than 65536 slots wraps its generations earlier, at the largest generation whose
// handles all fit (MaxGeneration).
//
// Free slots form a list (lowest index first after a rebuild) linked through a 32-bit slot
// index in their first 4 bytes; it is rebuilt lazily after AllocAt and while the array is full.
//
// A retired slot has left service: it is neither live nor handed out by Alloc again, so no
// handle can resolve to it; only AllocAt revives it (re-creating a saved handle). Users whose
// handle encoding cannot carry the next generation retire the slot instead of freeing it.
#pragma once

#include <cstdint>

namespace vq {

class ZSlotArray {
 public:
  static constexpr std::int32_t kMaxGeneration = 0x7FFF;

  // count: at most 2^31 (every index must fit a handle).
  ZSlotArray(std::uint32_t elementSize, std::uint32_t count);
  ~ZSlotArray();
  ZSlotArray(const ZSlotArray&) = delete;
  ZSlotArray& operator=(const ZSlotArray&) = delete;

  // A free slot, or null when every slot is live.
  void* Alloc();
  // Null is ignored; anything but a live slot's address is an assertion.
  void Free(void* element);
  // Revives the free or retired slot of a handle (index + generation × count) with that
  // generation (at most MaxGeneration).
  void* AllocAt(std::int32_t handle);
  // Takes a live slot out of service for good (instead of Free); anything but a live slot's
  // address is an assertion.
  void Retire(void* element);
  bool IsRetired(std::uint32_t index) const { return m_retired && m_retired[index] != 0; }
  std::uint32_t CountUsed() const;

  std::uint32_t ElementSize() const { return m_elementSize; }
  std::uint32_t Count() const { return m_count; }
  // The generation after which a slot's generation wraps to 0.
  std::int32_t MaxGeneration() const { return m_maxGeneration; }
  void* GetAt(std::uint32_t index) const { return m_storage + std::uint64_t(index) * m_elementSize; }
  // Index of a slot address (asserts it is a slot boundary inside the storage).
  std::uint32_t IndexOf(const void* element) const;
  // >= 0: live generation; < 0: free.
  std::int16_t GetState(std::uint32_t index) const { return m_states[index]; }
  // The state table and the element storage, for owners that resolve handles in line; both
  // stay where they are for the array's life.
  const std::int16_t* States() const { return m_states; }
  std::uint8_t* Storage() const { return m_storage; }
  bool IsLive(std::uint32_t index) const { return index < m_count && m_states[index] >= 0; }
  // index + generation × count of a live slot, -1 for a free one.
  std::int32_t HandleOf(std::uint32_t index) const;

  // {array, index}: Advance moves to the first live slot at or after the index (count when none).
  struct Iterator {
    const ZSlotArray* array;
    std::uint32_t index;
    explicit Iterator(const ZSlotArray* a, std::uint32_t start = 0) : array(a), index(start) { Advance(); }
    void Advance();
    bool Done() const { return index >= array->m_count; }
    void Next() { ++index; Advance(); }
    void* Get() const { return array->GetAt(index); }
  };

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint8_t* Link(std::uint32_t index) const;
  void RebuildFreeList();
  // The free mark of a slot whose live generation was `generation`.
  std::int16_t FreeMarkAfter(std::int16_t generation) const;

  bool m_freeListValid = false;
  std::uint32_t m_elementSize;
  std::uint32_t m_count;
  std::int32_t m_maxGeneration;
  std::uint8_t* m_storage = nullptr;
  std::int16_t* m_states = nullptr;
  std::uint8_t* m_retired = nullptr;  // one byte per slot, allocated at the first Retire
  std::uint32_t m_freeHead = kNone;
  std::uint32_t m_freeTail = kNone;
};

}  // namespace vq
