// ZSysMem: the memory system every engine allocation goes through.
//
// Six allocator slots (slot 2 is the default; an empty slot falls back to it), up to eight
// allocation listeners, and the source (file, line) of the next allocation, kept per thread.
// While a ZSysMem exists it is the backend of DebugNew / SysAlloc / SysFree (ZMemory.h);
// before and after, those go to the C heap. Allocation, freeing, allocator and listener
// changes take one process-wide lock (recursive, so a listener may allocate); resizing and
// the allocation source do not.
//
// Listener order: BeforeAlloc in registration order; AfterAlloc, then OnAlloc, in reverse
// order; BeforeFree then BeforeFreeRef in registration order; BeforeResize in order.
// A failed allocation from an allocator that may not return null prints
// "Out of memory (allocating %d bytes, free mem: %d)" and stops the program.
//
// While no listener is registered and every slot holds the process-wide page allocator, each
// thread keeps a small cache of freed small blocks per size class (at most 64 each), so most
// small allocations and frees take no lock. A thread's cache goes back to the allocator when
// the thread ends, and the creating thread's when the memory system is destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/basic/ZComponent.h"
#include "engine/system/memory/ZAllocatorBase.h"

namespace vq {

// A level-1 global component registered as "ZSysMem": the component registry creates it
// (on the C heap) before anything allocates through it and destroys it last.
class ZSysMem : public ZComponent<ZGlobalComponentBase> {
 public:
  static constexpr int kSlotCount = 6;
  static constexpr int kDefaultSlot = 2;
  static constexpr int kMaxListeners = 8;

  // At most one memory system exists; a second is a programming error.
  ZSysMem();
  ~ZSysMem() override;
  ZSysMem(const ZSysMem&) = delete;
  ZSysMem& operator=(const ZSysMem&) = delete;

  static ZSysMem* Get();

  // Sets the process-wide page allocator into slots 2, 3, 4, 5, 0 and 1.
  void InstallAllocators();
  // NotifyAll, then empties every slot.
  void Reset();
  void NotifyAll();
  void SetAllocator(int slot, ZAllocatorBase* allocator);
  ZAllocatorBase* GetAllocator(int slot) const;
  // Called by the scene loader with 1 before and 0 after a load; nothing to do here.
  void OnSceneLoading(int /*loading*/) {}
  void AddListener(ZAllocListener* listener);
  void RemoveListener(ZAllocListener* listener);
  // The source of the next allocation made on the calling thread.
  void SetAllocSource(const char* file, int line);
  void GetAllocSource(const char*& file, int& line) const;

  // Null only when the serving allocator may return null.
  void* Alloc(int slot, std::size_t size);
  // Offers the block to slots 0 ... 5 in turn; a block no allocator owns is dropped.
  void Free(void* block);
  bool Resize(void* block, std::size_t size);

 private:
  ZAllocatorBase* SlotAllocator(int slot) const;
  void UpdateFastPath();
  // The paths through the lock, listeners and slots.
  void* LockedAlloc(int slot, std::size_t size);
  void LockedFree(void* block);

  ZAllocatorBase* m_apAllocators[kSlotCount] = {};
  ZAllocListener* m_apListeners[kMaxListeners] = {};
  int m_iListenerCount = 0;
  std::atomic<bool> m_bFastPath{false};  // no listeners and the page allocator in every slot
};

// Create / destroy pair of the component (the registry uses the same allocator): the object
// lives on the C heap, since it exists before anything can allocate through it.
ZSysMem* CreateSysMemComponent();
void DestroySysMemComponent(ZSysMem* sysMem);

// Memory tags colour allocations for a memory tracker. No tracker exists in this engine, so
// setting a tag changes nothing and returns 0.
std::uint32_t SetMemoryTag(std::uint32_t colour);

// Colours address ranges under a tag for a memory map. No tracker exists in this engine, so
// marking does nothing.
class ZMemoryTracker {
 public:
  static void MarkRange(const void* /*start*/, std::size_t /*size*/, std::uint32_t /*colour*/) {}
};

class ZMemTagScope {
 public:
  explicit ZMemTagScope(std::uint32_t colour) : m_uPrevious(SetMemoryTag(colour)) {}
  ~ZMemTagScope() { SetMemoryTag(m_uPrevious); }
  ZMemTagScope(const ZMemTagScope&) = delete;
  ZMemTagScope& operator=(const ZMemTagScope&) = delete;

 private:
  std::uint32_t m_uPrevious;
};

}  // namespace vq
