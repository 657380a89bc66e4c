/*
 * Turns 32-bit prim references into addresses through two process-wide tables: a plain array
 * indexed by handle, and a slot table for direct references. AddDirectPrimRef fills a slot and
 * encodes its index as the reference, the resolvers read that slot, and ReleaseDirectPrimRef
 * clears it and queues it for reuse. Block sizes come from the slot table for direct references
 * and from the prim access host for handles.
 */
#include "engine/drawing/prim/ZPrimRefs.h"

#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

std::uint8_t* g_PrimHandleTable[primdata::kHandleTableSize] = {};

namespace prim_refs {

// Direct-reference slots: the address, or null for a free slot kept in the free list.
struct DirectTable {
  // Runs parallel to `sizes`: one index describes one reference, so both grow in the same step.
  std::vector<std::uint8_t*> slots;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> free;
  std::uint32_t used = 0;
};

// Built on the first call, so static initialisers elsewhere can already take references.
DirectTable& Direct() {
  static DirectTable table;
  return table;
}

}  // namespace prim_refs

using namespace prim_refs;

std::uint8_t* ResolvePrimRef(PrimRef ref) {
  if (primdata::IsDirectRef(ref)) {
    const std::uint32_t slot = primdata::DirectSlot(ref);
    const DirectTable& table = Direct();
    return slot < table.slots.size() ? table.slots[slot] : nullptr;
  }
  return ref < primdata::kHandleTableSize ? g_PrimHandleTable[ref] : nullptr;
}

PrimRef AddDirectPrimRef(std::uint8_t* address) { return AddDirectPrimRef(address, 0xFFFFFFFFu); }

std::uint32_t DirectPrimRefSize(PrimRef ref) {
  const DirectTable& table = Direct();
  const std::uint32_t slot = primdata::DirectSlot(ref);
  // The stored size outlives a release, so the address test is what makes a free slot report 0.
  return primdata::IsDirectRef(ref) && slot < table.slots.size() && table.slots[slot] ? table.sizes[slot] : 0;
}

std::uint8_t* ResolvePrimBlock(PrimRef ref, std::uint32_t& size) {
  size = 0;
  // Rejected before the look-up, whatever entry 0 of the handle table holds.
  if (ref == 0) return nullptr;
  if (primdata::IsDirectRef(ref)) {
    std::uint8_t* data = ResolvePrimRef(ref);
    if (data) size = DirectPrimRefSize(ref);
    return data;
  }
  const IPrimAccessHost* host = GetPrimAccessHost();
  if (!host) return nullptr;
  std::uint8_t* data = ResolvePrimRef(ref);
  if (data) size = host->PrimBlockSize(ref);
  return data;
}

PrimRef AddDirectPrimRef(std::uint8_t* address, std::uint32_t size) {
  VQ_ASSERT_MSG(address, "a direct prim reference to nothing");
  DirectTable& table = Direct();
  std::uint32_t slot;
  // The slot released last is reused first: after releasing 3 and then 5, the next two adds get 5
  // and 3. An old reference would then resolve to the new owner's address, so holders must drop it
  // on release.
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
    table.slots[slot] = address;
    table.sizes[slot] = size;
  } else {
    VQ_ASSERT_MSG(table.slots.size() < primdata::kDirectIndexMask, "direct prim references exhausted");
    slot = std::uint32_t(table.slots.size());
    table.slots.push_back(address);
    table.sizes.push_back(size);
  }
  ++table.used;
  return primdata::MakeDirectRef(slot);
}

void ReleaseDirectPrimRef(PrimRef ref) {
  DirectTable& table = Direct();
  const std::uint32_t slot = primdata::DirectSlot(ref);
  VQ_ASSERT_MSG(primdata::IsDirectRef(ref) && slot < table.slots.size() && table.slots[slot],
                "releasing a direct prim reference that is not held");
  // Null marks the slot as free; the assert above relies on it to catch a second release.
  table.slots[slot] = nullptr;
  table.free.push_back(slot);
  --table.used;
}

std::uint32_t DirectPrimRefCount() { return Direct().used; }

}  // namespace vq
