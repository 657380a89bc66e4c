/*
 * Forwards outside allocations to the engine's allocator; zlib's two 32-bit factors are widened
 * before multiplying, so the product cannot wrap.
 */
#include "engine/zstdlib/core/ZExternMemory.h"

#include "common/basic/ZMemory.h"

namespace vq {

void* ExternAlloc(std::size_t size) { return DebugNew(size, __FILE__, __LINE__); }

void ExternFree(void* block) { SysFree(block); }

void* ExternZAlloc(void*, unsigned items, unsigned size) {
  return ExternAlloc(std::size_t(items) * std::size_t(size));
}

void ExternZFree(void*, void* block) { ExternFree(block); }

}  // namespace vq
