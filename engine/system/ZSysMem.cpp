/*
 * Routes the engine's allocation calls to allocators held in numbered slots and tells registered
 * listeners about them. The constructor fills the slots and installs a backend of static functions
 * that forward to the object; the destructor takes the backend out before clearing the slots.
 * Allocating, freeing and changing slots or listeners run under one process-wide lock that its
 * owner may take again. The source file and line of an allocation are kept per thread, outside
 * that lock.
 */
#include "engine/system/ZSysMem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/system/ZWin32Allocator.h"

namespace vq {

static std::atomic<ZSysMem*> g_pSysMem{nullptr};

// The source of the next allocation, one pair per thread: threads that allocate at the same
// time cannot tag each other's blocks.
static thread_local const char* t_pAllocFile = nullptr;
static thread_local int t_iAllocLine = 0;

// ---------------------------------------------------------------------------------------------
// The process-wide lock: a spin lock with a per-thread depth, so the owning thread may take it
// again (a listener that allocates).

static std::atomic<bool> s_bLockTaken{false};
static thread_local int t_iLockDepth = 0;

namespace {
class SysMemLock {
 public:
  SysMemLock() {
    // Only the outermost lock of a thread touches the shared flag; nested ones just count, and the
    // destructor releases the flag when the count is back at 0.
    if (t_iLockDepth++ > 0) return;
    int spins = 0;
    while (s_bLockTaken.exchange(true, std::memory_order_acquire)) {
      // Waits on plain reads and retries the exchange only once the flag looks free, which spares
      // the cache line. After 64 spins in total it yields on each further one.
      while (s_bLockTaken.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  ~SysMemLock() {
    if (--t_iLockDepth == 0) s_bLockTaken.store(false, std::memory_order_release);
  }
  SysMemLock(const SysMemLock&) = delete;
  SysMemLock& operator=(const SysMemLock&) = delete;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Backend of the engine's allocation entry points.

static void* BackendAlloc(void* self, std::size_t size, int slot) {
  auto* sysMem = static_cast<ZSysMem*>(self);
  void* block = sysMem->Alloc(slot, size);
  // Null is passed on only if the allocator that served the slot declares it may return null;
  // otherwise running out of memory is fatal. An empty or unknown slot is judged by the default
  // slot's allocator, the same one Alloc falls back to.
  if (block) return block;
  ZAllocatorBase* allocator = sysMem->GetAllocator(slot);
  if (!allocator) allocator = sysMem->GetAllocator(ZSysMem::kDefaultSlot);
  if (allocator && allocator->MayReturnNull()) return nullptr;
  ZAllocatorBase* fallback = sysMem->GetAllocator(ZSysMem::kDefaultSlot);
  int freeMemory = fallback ? static_cast<int>(fallback->GetFreeMemory()) : 0;
  std::printf("Out of memory (allocating %d bytes, free mem: %d)\n", static_cast<int>(size), freeMemory);
  // Flushed so that the message is out before the fatal error ends the run.
  std::fflush(stdout);
  VQ_FATAL("Out of memory");
}

static void BackendFree(void* self, void* block) { static_cast<ZSysMem*>(self)->Free(block); }

static bool BackendResize(void* self, void* block, std::size_t size) {
  return static_cast<ZSysMem*>(self)->Resize(block, size);
}

static void BackendSource(void* self, const char* file, int line) {
  static_cast<ZSysMem*>(self)->SetAllocSource(file, line);
}

// Frees blocks of the page allocator that outlive the memory system.
static bool ResidualFree(void* block) {
  SysMemLock lock;
  return ZWin32Allocator::Instance().Free(block);
}

// ---------------------------------------------------------------------------------------------

static ZMemoryBackend s_Backend;

ZSysMem::ZSysMem() {
  ZSysMem* expected = nullptr;
  VQ_ASSERT_MSG(g_pSysMem.compare_exchange_strong(expected, this), "a second memory system");
  // The slots are filled before the backend is installed, so the first allocation routed here
  // already finds an allocator.
  InstallAllocators();
  s_Backend = ZMemoryBackend{&BackendAlloc, &BackendFree, &BackendResize, &BackendSource, this};
  SetMemoryBackend(&s_Backend);
}

ZSysMem::~ZSysMem() {
  // Taken out first, so that no new call is routed to this object while its slots are being
  // emptied.
  SetMemoryBackend(nullptr);
  {
    SysMemLock lock;
    Reset();
  }
  g_pSysMem.store(nullptr);
}

ZSysMem* ZSysMem::Get() { return g_pSysMem.load(); }

void ZSysMem::InstallAllocators() {
  ZWin32Allocator& allocator = ZWin32Allocator::Instance();
  SetResidualFree(&ResidualFree);
  // These six slots share one allocator instance, so a block from one of them can be freed without
  // knowing its slot.
  for (int slot : {2, 3, 4, 5, 0, 1}) SetAllocator(slot, &allocator);
}

void ZSysMem::NotifyAll() {
  SysMemLock lock;
  for (ZAllocatorBase* allocator : m_apAllocators) {
    if (allocator) allocator->Notify();
  }
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->Notify();
}

void ZSysMem::Reset() {
  // Allocators and listeners are notified while the slots are still filled; afterwards the
  // allocators could no longer be reached. Listeners stay registered.
  NotifyAll();
  SysMemLock lock;
  for (ZAllocatorBase*& allocator : m_apAllocators) allocator = nullptr;
}

void ZSysMem::SetAllocator(int slot, ZAllocatorBase* allocator) {
  VQ_ASSERT(slot >= 0 && slot < kSlotCount);
  SysMemLock lock;
  m_apAllocators[slot] = allocator;
}

ZAllocatorBase* ZSysMem::GetAllocator(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return m_apAllocators[slot];
}

// Unlike GetAllocator, falls back to the default slot for an empty or out-of-range slot; null only
// if the default is empty too.
ZAllocatorBase* ZSysMem::SlotAllocator(int slot) const {
  ZAllocatorBase* allocator = (slot >= 0 && slot < kSlotCount) ? m_apAllocators[slot] : nullptr;
  return allocator ? allocator : m_apAllocators[kDefaultSlot];
}

// Duplicates are not filtered: a listener added twice is called twice and must be removed twice.
void ZSysMem::AddListener(ZAllocListener* listener) {
  SysMemLock lock;
  VQ_ASSERT_MSG(m_iListenerCount < kMaxListeners, "more than eight allocation listeners");
  m_apListeners[m_iListenerCount++] = listener;
}

void ZSysMem::RemoveListener(ZAllocListener* listener) {
  SysMemLock lock;
  VQ_ASSERT_MSG(m_iListenerCount > 0, "removing a listener with none registered");
  for (int i = 0; i < m_iListenerCount; ++i) {
    if (m_apListeners[i] == listener) {
      // The last listener moves into the gap, so removal can change the order in which the
      // remaining ones are called.
      m_apListeners[i] = m_apListeners[--m_iListenerCount];
      m_apListeners[m_iListenerCount] = nullptr;
      return;
    }
  }
  VQ_FATAL("removing an allocation listener that is not registered");
}

void ZSysMem::SetAllocSource(const char* file, int line) {
  t_pAllocFile = file;
  t_iAllocLine = line;
}

void ZSysMem::GetAllocSource(const char*& file, int& line) const {
  file = t_pAllocFile;
  line = t_iAllocLine;
}

void* ZSysMem::Alloc(int slot, std::size_t size) {
  SysMemLock lock;
  // Listeners hear BeforeAlloc in order of their position and the two later calls in reverse, so
  // they nest around the allocation: A, B before, then B, A after. The lock is held throughout,
  // and a listener may allocate because its thread can take it again.
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeAlloc(size);
  ZAllocatorBase* allocator = SlotAllocator(slot);
  VQ_ASSERT_MSG(allocator != nullptr, "allocation with no allocator installed");
  void* blockStart = nullptr;
  void* blockEnd = nullptr;
  void* result = allocator->Alloc(size, &blockStart, &blockEnd);
  // A permitted failure skips the later calls, so a listener can see BeforeAlloc without a
  // matching AfterAlloc. A null from an allocator that should not return one still reaches them.
  if (!result && allocator->MayReturnNull()) return nullptr;
  for (int i = m_iListenerCount - 1; i >= 0; --i) m_apListeners[i]->AfterAlloc(result, size);
  for (int i = m_iListenerCount - 1; i >= 0; --i) m_apListeners[i]->OnAlloc(result, size, blockStart, blockEnd);
  return result;
}

void ZSysMem::Free(void* block) {
  if (!block) return;
  SysMemLock lock;
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeFree(block);
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeFreeRef(block);
  // The block does not record its slot, so each allocator is offered it in slot order until one
  // accepts.
  for (ZAllocatorBase* allocator : m_apAllocators) {
    if (allocator && allocator->Free(block)) return;
  }
}

bool ZSysMem::Resize(void* block, std::size_t size) {
  VQ_ASSERT_MSG(block != nullptr, "resize of a null block");
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeResize(block, size);
  // The default slot's allocator is asked first, then slots 3 and up; false means none of them
  // accepted the new size.
  if (ZAllocatorBase* allocator = m_apAllocators[kDefaultSlot]; allocator && allocator->Resize(block, size)) {
    return true;
  }
  for (int slot = 3; slot < kSlotCount; ++slot) {
    if (m_apAllocators[slot] && m_apAllocators[slot]->Resize(block, size)) return true;
  }
  return false;
}

static ZComponentRegistrationOf<ZSysMem> s_SysMemRegistration("ZSysMem");

ZSysMem* CreateSysMemComponent() {
  ZSysMem* sysMem = ZGlobalComponentAllocator::Create<ZSysMem>();
  VQ_ASSERT_MSG(sysMem != nullptr, "no memory for the memory system");
  return sysMem;
}

void DestroySysMemComponent(ZSysMem* sysMem) { ZGlobalComponentAllocator::Destroy(sysMem); }

// Tags are not tracked: the argument is ignored and the result is 0 whatever was set before.
std::uint32_t SetMemoryTag(std::uint32_t) { return 0; }

}  // namespace vq
