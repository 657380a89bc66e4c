/*
 * Reserves addresses with an inaccessible mapping, then switches parts of it on and off through
 * page protection, so a range keeps its addresses between commit and decommit.
 */
#include "platform/os/OsMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vq::os {

std::size_t PageSize() {
  static const std::size_t s_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return s_size;
}

void* ReserveAddressSpace(std::size_t size, std::size_t alignment) {
  if (size == 0) return nullptr;
  if (alignment < PageSize()) alignment = PageSize();
  // Over-reserve by the alignment, then give back the unaligned head and the tail.
  std::size_t span = size + alignment;
  void* raw = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  // Masking rounds up correctly only for a power of two. With alignment 0x10000, a start of
  // 0x7001000 becomes 0x7010000: head is 0xF000 and tail 0x1000.
  std::uintptr_t aligned = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
  std::size_t head = aligned - start;
  std::size_t tail = span - head - size;
  if (head) munmap(raw, head);
  if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
  return reinterpret_cast<void*>(aligned);
}

bool CommitMemory(void* address, std::size_t size) {
  return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitMemory(void* address, std::size_t size) {
  // This drops the contents of the private pages, so they read as zero after a later commit;
  // changing the protection alone would keep the memory in use.
  if (madvise(address, size, MADV_DONTNEED) != 0) return false;
  return mprotect(address, size, PROT_NONE) == 0;
}

bool ReleaseAddressSpace(void* address, std::size_t size) { return munmap(address, size) == 0; }

}  // namespace vq::os
