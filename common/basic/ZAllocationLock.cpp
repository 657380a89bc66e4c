/*
 * Uses relaxed atomics: the flag itself never tears between threads, but setting or reading it
 * orders no other memory.
 */
#include "common/basic/ZAllocationLock.h"

#include <atomic>

namespace vq {

static std::atomic<bool> s_bAllocationsLocked{false};

void LockAllocations() { s_bAllocationsLocked.store(true, std::memory_order_relaxed); }
void UnlockAllocations() { s_bAllocationsLocked.store(false, std::memory_order_relaxed); }
bool AreAllocationsLocked() { return s_bAllocationsLocked.load(std::memory_order_relaxed); }

}  // namespace vq
