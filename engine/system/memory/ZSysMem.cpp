#include "engine/system/memory/ZSysMem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/system/memory/ZWin32Allocator.h"

namespace vq {

static std::atomic<ZSysMem*> g_pSysMem{nullptr};

// ---------------------------------------------------------------------------------------------
// The process-wide lock: a spin lock with a per-thread depth, so the owning thread may take it
// again (a listener that allocates).

static std::atomic<bool> s_bLockTaken{false};
static thread_local int t_iLockDepth = 0;

namespace {
class SysMemLock {
 public:
  SysMemLock() {
    if (t_iLockDepth++ > 0) return;
    int spins = 0;
    while (s_bLockTaken.exchange(true, std::memory_order_acquire)) {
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
// Per-thread caches of freed small blocks. A cached block keeps the cache link in its second
// 8 bytes (every small block has 16) and kCachedMarker where the page allocator keeps its
// marker, so a block freed twice is still caught.

namespace {
constexpr int kCacheLimit = 64;  // blocks per class a thread holds back
constexpr int kRefill = 16;      // blocks taken from the page allocator per lock

struct ThreadCache {
  void* head[ZWin32Allocator::kClassCount];
  int count[ZWin32Allocator::kClassCount];
};
thread_local ThreadCache t_Cache;  // zero-initialised, no destructor: cheap to reach

// A cached block is poisoned in the sanitizer build: its link and marker are reached through
// unchecked accesses.
inline void* CacheLink(const void* block) {
  return reinterpret_cast<void*>(
      static_cast<std::uintptr_t>(LoadUnchecked64(static_cast<const char*>(block) + 8)));
}
inline void SetCacheLink(void* block, void* next) {
  StoreUnchecked64(static_cast<char*>(block) + 8, reinterpret_cast<std::uintptr_t>(next));
}
inline void SetBlockMarker(void* block, std::uint32_t marker) {
  StoreUnchecked32(static_cast<char*>(block) + 4, marker);
}

// Puts a freed block of class `index` on the thread's cache.
inline void CacheBlock(ThreadCache& cache, int index, void* block) {
  SetBlockMarker(block, ZWin32Allocator::kCachedMarker);
  SetCacheLink(block, cache.head[index]);
  ZWin32Allocator::MarkFree(block, ZWin32Allocator::ClassSize(index));
  cache.head[index] = block;
  ++cache.count[index];
}

[[gnu::noinline]] void FlushClass(int index, int keep) {
  ThreadCache& cache = t_Cache;
  if (cache.count[index] <= keep) return;
  SysMemLock lock;
  ZWin32Allocator& allocator = ZWin32Allocator::Instance();
  while (cache.count[index] > keep) {
    void* block = cache.head[index];
    cache.head[index] = CacheLink(block);
    --cache.count[index];
    SetBlockMarker(block, ZWin32Allocator::kUsedMarker);
    allocator.Free(block);
  }
}

void FlushThreadCache() {
  for (int i = 0; i < ZWin32Allocator::kClassCount; ++i) FlushClass(i, 0);
}

// Returns the thread's cached blocks when the thread ends.
struct CacheFlusher {
  bool armed = false;
  ~CacheFlusher() { FlushThreadCache(); }
};
thread_local CacheFlusher t_Flusher;

// Takes a run of blocks of one class under one lock: the first (of `request` bytes) for the
// caller, the rest cached. Null when the page allocator has nothing left.
[[gnu::noinline]] void* RefillAndAlloc(int index, std::size_t request) {
  t_Flusher.armed = true;
  ThreadCache& cache = t_Cache;
  ZWin32Allocator& allocator = ZWin32Allocator::Instance();
  std::size_t size = ZWin32Allocator::ClassSize(index);
  SysMemLock lock;
  void* first = allocator.Alloc(request, nullptr, nullptr);
  if (!first) return nullptr;
  for (int i = 1; i < kRefill; ++i) {
    void* block = allocator.Alloc(size, nullptr, nullptr);
    if (!block) break;
    CacheBlock(cache, index, block);
  }
  return first;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Backend of the engine's allocation entry points.

static void* BackendAlloc(void* self, std::size_t size, int slot) {
  auto* sysMem = static_cast<ZSysMem*>(self);
  void* block = sysMem->Alloc(slot, size);
  if (block) [[likely]]
    return block;
  ZAllocatorBase* allocator = sysMem->GetAllocator(slot);
  if (!allocator) allocator = sysMem->GetAllocator(ZSysMem::kDefaultSlot);
  if (allocator && allocator->MayReturnNull()) return nullptr;
  ZAllocatorBase* fallback = sysMem->GetAllocator(ZSysMem::kDefaultSlot);
  int freeMemory = fallback ? static_cast<int>(fallback->GetFreeMemory()) : 0;
  std::printf("Out of memory (allocating %d bytes, free mem: %d)\n", static_cast<int>(size), freeMemory);
  std::fflush(stdout);
  VQ_FATAL("Out of memory");
}

static void BackendFree(void* self, void* block) { static_cast<ZSysMem*>(self)->Free(block); }

static bool BackendResize(void* self, void* block, std::size_t size) {
  return static_cast<ZSysMem*>(self)->Resize(block, size);
}

// Frees blocks of the page allocator that outlive the memory system.
static bool ResidualFree(void* block) {
  SysMemLock lock;
  return ZWin32Allocator::Instance().Free(block);
}

// ---------------------------------------------------------------------------------------------

static ZMemoryBackend s_Backend;
// The page allocator, set before the first fast-path use (saves its construction guard there).
static ZWin32Allocator* s_pPages = nullptr;

ZSysMem::ZSysMem() {
  ZSysMem* expected = nullptr;
  VQ_ASSERT_MSG(g_pSysMem.compare_exchange_strong(expected, this), "a second memory system");
  InstallAllocators();
  s_Backend = ZMemoryBackend{&BackendAlloc, &BackendFree, &BackendResize, nullptr, this};
  SetMemoryBackend(&s_Backend);
}

ZSysMem::~ZSysMem() {
  SetMemoryBackend(nullptr);
  FlushThreadCache();
  {
    SysMemLock lock;
    Reset();
  }
  g_pSysMem.store(nullptr);
}

ZSysMem* ZSysMem::Get() { return g_pSysMem.load(); }

void ZSysMem::InstallAllocators() {
  ZWin32Allocator& allocator = ZWin32Allocator::Instance();
  s_pPages = &allocator;
  SetResidualFree(&ResidualFree);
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
  NotifyAll();
  SysMemLock lock;
  for (ZAllocatorBase*& allocator : m_apAllocators) allocator = nullptr;
  UpdateFastPath();
}

void ZSysMem::SetAllocator(int slot, ZAllocatorBase* allocator) {
  VQ_ASSERT(slot >= 0 && slot < kSlotCount);
  SysMemLock lock;
  m_apAllocators[slot] = allocator;
  UpdateFastPath();
}

void ZSysMem::UpdateFastPath() {
  bool fast = m_iListenerCount == 0;
  for (ZAllocatorBase* allocator : m_apAllocators) fast = fast && allocator == &ZWin32Allocator::Instance();
  m_bFastPath.store(fast, std::memory_order_relaxed);
}

ZAllocatorBase* ZSysMem::GetAllocator(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return m_apAllocators[slot];
}

ZAllocatorBase* ZSysMem::SlotAllocator(int slot) const {
  ZAllocatorBase* allocator = (slot >= 0 && slot < kSlotCount) ? m_apAllocators[slot] : nullptr;
  return allocator ? allocator : m_apAllocators[kDefaultSlot];
}

void ZSysMem::AddListener(ZAllocListener* listener) {
  SysMemLock lock;
  VQ_ASSERT_MSG(m_iListenerCount < kMaxListeners, "more than eight allocation listeners");
  m_apListeners[m_iListenerCount++] = listener;
  UpdateFastPath();
}

void ZSysMem::RemoveListener(ZAllocListener* listener) {
  SysMemLock lock;
  VQ_ASSERT_MSG(m_iListenerCount > 0, "removing a listener with none registered");
  for (int i = 0; i < m_iListenerCount; ++i) {
    if (m_apListeners[i] == listener) {
      m_apListeners[i] = m_apListeners[--m_iListenerCount];
      m_apListeners[m_iListenerCount] = nullptr;
      UpdateFastPath();
      return;
    }
  }
  VQ_FATAL("removing an allocation listener that is not registered");
}

// The pair lives with the allocation entry points, one per thread: threads that allocate at
// the same time cannot tag each other's blocks.
void ZSysMem::SetAllocSource(const char* file, int line) { ::vq::SetAllocSource(file, line); }

void ZSysMem::GetAllocSource(const char*& file, int& line) const { ::vq::GetAllocSource(file, line); }

void* ZSysMem::Alloc(int slot, std::size_t size) {
  if (size <= ZWin32Allocator::kMaxSmall && m_bFastPath.load(std::memory_order_relaxed)) {
    int index = size == 0 ? 0 : static_cast<int>((size - 1) / ZWin32Allocator::kGranule);
    ThreadCache& cache = t_Cache;
    if (void* block = cache.head[index]) {
      cache.head[index] = CacheLink(block);
      --cache.count[index];
      SetBlockMarker(block, ZWin32Allocator::kUsedMarker);
      ZWin32Allocator::MarkLive(block, size, ZWin32Allocator::ClassSize(index));
      return block;
    }
    return RefillAndAlloc(index, size);
  }
  return LockedAlloc(slot, size);
}

// Kept out of line so that the per-thread cache path above stays small.
[[gnu::noinline]] void* ZSysMem::LockedAlloc(int slot, std::size_t size) {
  SysMemLock lock;
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeAlloc(size);
  ZAllocatorBase* allocator = SlotAllocator(slot);
  VQ_ASSERT_MSG(allocator != nullptr, "allocation with no allocator installed");
  void* blockStart = nullptr;
  void* blockEnd = nullptr;
  void* result = allocator->Alloc(size, &blockStart, &blockEnd);
  if (!result && allocator->MayReturnNull()) return nullptr;
  for (int i = m_iListenerCount - 1; i >= 0; --i) m_apListeners[i]->AfterAlloc(result, size);
  for (int i = m_iListenerCount - 1; i >= 0; --i)
    m_apListeners[i]->OnAlloc(result, size, blockStart, blockEnd);
  return result;
}

void ZSysMem::Free(void* block) {
  if (!block) return;
  if (m_bFastPath.load(std::memory_order_relaxed)) {
    int index = s_pPages->ValidateSmall(block);
    if (index >= 0) {
      ThreadCache& cache = t_Cache;
      if (cache.count[index] == 0) t_Flusher.armed = true;
      CacheBlock(cache, index, block);
      if (cache.count[index] > kCacheLimit) FlushClass(index, kCacheLimit / 2);
      return;
    }
  }
  LockedFree(block);
}

[[gnu::noinline]] void ZSysMem::LockedFree(void* block) {
  SysMemLock lock;
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeFree(block);
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeFreeRef(block);
  for (ZAllocatorBase* allocator : m_apAllocators) {
    if (allocator && allocator->Free(block)) return;
  }
}

bool ZSysMem::Resize(void* block, std::size_t size) {
  VQ_ASSERT_MSG(block != nullptr, "resize of a null block");
  for (int i = 0; i < m_iListenerCount; ++i) m_apListeners[i]->BeforeResize(block, size);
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

std::uint32_t SetMemoryTag(std::uint32_t) { return 0; }

}  // namespace vq
