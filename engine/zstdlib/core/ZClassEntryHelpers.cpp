/*
 * Resets a registry entry before filling it in, so setId and link start null; className is kept as
 * a pointer, and setId must be assigned before CallClassSetId.
 */
#include "engine/zstdlib/core/ZClassEntryHelpers.h"

#include "common/basic/ZAssert.h"

namespace vq {

void InitClassEntry(ZClassEntryHeader* entry, const char* className, std::uint32_t kind,
                    std::uint32_t objectSize) {
  *entry = ZClassEntryHeader{};
  entry->className = className;
  entry->kind = kind;
  entry->objectSize = objectSize;
}

void CallClassSetId(const ZClassEntryHeader* entry, std::uint32_t id, std::uint32_t mask) {
  VQ_ASSERT_MSG(entry->setId != nullptr, "class entry has no set-id function");
  entry->setId(id, mask);
}

}  // namespace vq
