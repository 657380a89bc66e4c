// Resolution of prim references. The handle table is one process-wide array of 40,960
// addresses (the installed prim data fills it, dynamic prims are added to it) so that every
// reader resolves a handle with one look-up. Direct references (top bit set) index a second
// table of addresses outside the prim data: the private copies the mesh accessors make. A
// direct reference holds a slot, never an address, so it fits 32 bits on any host; slots are
// handed out and given back one by one.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

// The handle table: entry h is the address of handle h's record or block, or null.
extern std::uint8_t* g_PrimHandleTable[primdata::kHandleTableSize];

// A reference's address: a direct reference through its slot, a handle through the handle
// table; null for 0, a handle past the table, or a free slot.
std::uint8_t* ResolvePrimRef(PrimRef ref);

// A direct reference to `address` (not null) in a free slot of the direct-reference table.
PrimRef AddDirectPrimRef(std::uint8_t* address);
// The same for a block of `size` bytes; readers check their reads against it.
PrimRef AddDirectPrimRef(std::uint8_t* address, std::uint32_t size);
// The size a direct reference was given (0xFFFFFFFF when none was).
std::uint32_t DirectPrimRefSize(PrimRef ref);
// A reference's address and the size of its block: a direct reference with the size it was
// given, a handle with the size the prim access host keeps for it (ZPrimAccess.h). Null, size
// 0, when it resolves to nothing, or for a handle while no host is set.
std::uint8_t* ResolvePrimBlock(PrimRef ref, std::uint32_t& size);
// Gives the slot of a direct reference back; the reference must have come from AddDirectPrimRef.
void ReleaseDirectPrimRef(PrimRef ref);
// Slots in use (for tests of the owners that hand them back).
std::uint32_t DirectPrimRefCount();

}  // namespace vq
