// Helpers shared by the geom class and routine class registries: the entry initialiser and
// the call of an entry's set-id function.
#pragma once

#include <cstdint>

namespace vq {

using ZClassSetIdFunc = void (*)(std::uint32_t id, std::uint32_t mask);

// The words every class-registry entry begins with.
struct ZClassEntryHeader {
  const char* className = nullptr;
  std::uint32_t kind = 0;
  std::uint32_t objectSize = 0;
  ZClassSetIdFunc setId = nullptr;
  void* link = nullptr;  // registry's own use (next entry)
};

// Sets name, kind and size and clears the entry's other words.
void InitClassEntry(ZClassEntryHeader* entry, const char* className, std::uint32_t kind,
                    std::uint32_t objectSize);

// Calls the entry's set-id function; an entry without one is a programming error.
void CallClassSetId(const ZClassEntryHeader* entry, std::uint32_t id, std::uint32_t mask);

}  // namespace vq
