// Address-sanitizer hooks for the engine's own allocators.
//
// The engine carves small blocks out of its own pages and pools, where the sanitizer sees one
// big accessible area. In a build with the address sanitizer, the allocators mark free and
// unused bytes (free elements, pages not yet carved, the slack between a request and its
// rounded block, block headers) as poisoned, so a use after free or an overflow into them is
// reported. Allocator bookkeeping kept inside poisoned bytes (free-list links, markers,
// headers) is read and written through the unchecked accesses below.
//
// In every other build the hooks are empty and the accesses plain loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VQ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VQ_ADDRESS_SANITIZER
#define VQ_ADDRESS_SANITIZER 0
#endif

#if VQ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define VQ_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address, noinline))
#else
#define VQ_NO_SANITIZE_ADDRESS
#endif

namespace vq {

// Marks [p, p + size) as not to be touched (no-op outside the sanitizer build).
inline void PoisonMemory(const void* p, std::size_t size) {
#if VQ_ADDRESS_SANITIZER
  if (size) __asan_poison_memory_region(p, size);
#else
  (void)p;
  (void)size;
#endif
}

// Marks [p, p + size) as usable again.
inline void UnpoisonMemory(const void* p, std::size_t size) {
#if VQ_ADDRESS_SANITIZER
  if (size) __asan_unpoison_memory_region(p, size);
#else
  (void)p;
  (void)size;
#endif
}

// Loads and stores of allocator bookkeeping that may sit in poisoned bytes. `p` is aligned to
// the width.
VQ_NO_SANITIZE_ADDRESS inline std::uint32_t LoadUnchecked32(const void* p) {
  return *static_cast<const std::uint32_t*>(p);
}
VQ_NO_SANITIZE_ADDRESS inline void StoreUnchecked32(void* p, std::uint32_t value) {
  *static_cast<std::uint32_t*>(p) = value;
}
VQ_NO_SANITIZE_ADDRESS inline std::uint64_t LoadUnchecked64(const void* p) {
  return *static_cast<const std::uint64_t*>(p);
}
VQ_NO_SANITIZE_ADDRESS inline void StoreUnchecked64(void* p, std::uint64_t value) {
  *static_cast<std::uint64_t*>(p) = value;
}

}  // namespace vq
