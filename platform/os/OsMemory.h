// Virtual memory: reserve an address range without backing it, commit parts of it as
// read-write memory, decommit them (the pages go back to the system and become
// inaccessible) and release the whole range. Sizes and addresses are multiples of PageSize().
#pragma once

#include <cstddef>

namespace vq::os {

std::size_t PageSize();

// Reserves size bytes of address space aligned to `alignment` (a power of two, at least the
// page size); null when the system refuses. Nothing is accessible until committed.
void* ReserveAddressSpace(std::size_t size, std::size_t alignment);
// Makes [address, address + size) readable and writable, zero-filled on first touch.
bool CommitMemory(void* address, std::size_t size);
// Returns the pages of [address, address + size) to the system and makes them inaccessible.
bool DecommitMemory(void* address, std::size_t size);
// Releases a whole range obtained from ReserveAddressSpace.
bool ReleaseAddressSpace(void* address, std::size_t size);

}  // namespace vq::os
