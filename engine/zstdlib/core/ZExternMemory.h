// Memory handed to libraries outside the engine (zlib): tagged engine allocations, so their
// use shows up in the memory system like any other. ExternZAlloc/ExternZFree have the shape
// of zlib's allocation hooks (zalloc/zfree with an unused opaque pointer).
#pragma once

#include <cstddef>

namespace vq {

void* ExternAlloc(std::size_t size);
void ExternFree(void* block);

void* ExternZAlloc(void* opaque, unsigned items, unsigned size);
void ExternZFree(void* opaque, void* block);

}  // namespace vq
