/*
 * Sends engine allocations to the installed backend, or to the C heap while there is none. The
 * allocating calls meet in AllocFrom, which applies the size rules, and SysFree goes by the
 * backend present at the time of the free. The source pair is kept per thread and also passed to a
 * backend that asks for it.
 */
#include "common/basic/ZMemory.h"

#include <atomic>
#include <cstdlib>

#include "common/basic/ZAssert.h"

namespace vq {

static std::atomic<const ZMemoryBackend*> g_backend{nullptr};
static std::atomic<ZResidualFree> g_residualFree{nullptr};

void SetResidualFree(ZResidualFree freeIfOwned) { g_residualFree.store(freeIfOwned); }

const ZMemoryBackend* SetMemoryBackend(const ZMemoryBackend* backend) { return g_backend.exchange(backend); }

const ZMemoryBackend* GetMemoryBackend() { return g_backend.load(); }

static thread_local const char* t_pAllocFile = nullptr;
static thread_local int t_iAllocLine = 0;

void GetAllocSource(const char*& file, int& line) {
  file = t_pAllocFile;
  line = t_iAllocLine;
}

void SetAllocSource(const char* file, int line) {
  t_pAllocFile = file;
  t_iAllocLine = line;
  const ZMemoryBackend* b = g_backend.load();
  if (b && b->setSource) b->setSource(b->self, file, line);
}

static inline void* AllocFrom(const ZMemoryBackend* b, std::size_t size, int slot) {
  // malloc may return null for zero bytes, so an empty request asks for one.
  if (size == 0) size = 1;
  // Exactly 2^30 bytes still pass.
  if (size > kMaxAllocation) [[unlikely]]
    VQ_FATAL("allocation above 1 GiB");
  if (b) return b->alloc(b->self, size, slot);
  return std::malloc(size);  // glibc blocks are 16-byte aligned on x86-64
}

void* SysAlloc(std::size_t size, int slot) {
  return AllocFrom(g_backend.load(std::memory_order_acquire), size, slot);
}

void* DebugNew(std::size_t size, const char* file, int line) {
  t_pAllocFile = file;
  t_iAllocLine = line;
  const ZMemoryBackend* b = g_backend.load(std::memory_order_acquire);
  // The backend hears of the source before the request it belongs to.
  if (b && b->setSource) b->setSource(b->self, file, line);
  return AllocFrom(b, size, kDefaultAllocSlot);
}

void* SlotNew(std::size_t size, int slot) { return SysAlloc(size, slot); }

void SysFree(void* block) {
  if (!block) return;
  const ZMemoryBackend* b = g_backend.load(std::memory_order_acquire);
  // An installed backend receives every block, including one malloc supplied before the
  // installation.
  if (b) {
    b->free(b->self, block);
    return;
  }
  ZResidualFree residual = g_residualFree.load();
  if (residual && residual(block)) return;
  std::free(block);
}

bool SysResize(void* block, std::size_t size) {
  const ZMemoryBackend* b = g_backend.load();
  if (b && b->resize) return b->resize(b->self, block, size);
  return false;
}

}  // namespace vq
