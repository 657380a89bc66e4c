// CreatePrimAccess: the accessor of a mesh prim, made by the mesh's material. The mesh record's
// material id (u16 at 18) is looked up in the materials the render module installs; the
// material's sub-class decides which accessor (if any) fits the way it stores the mesh.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

class IPrimAccessMaterials {
 public:
  virtual ~IPrimAccessMaterials() = default;
  // The accessor (made with ZNEW, unlocked and owned) that material `materialId`'s sub-class
  // makes for `prim`; null when the id names no material, its sub-class makes none, or the
  // mesh's data cannot be read in the sub-class's layout.
  virtual ZPrimAccess* CreatePrimAccess(std::uint16_t materialId, PrimRef prim) = 0;
};

// The materials CreatePrimAccess asks: the render module's, set while its material data is
// loaded (borrowed; null: none, every CreatePrimAccess gives null).
void SetPrimAccessMaterials(IPrimAccessMaterials* materials);
IPrimAccessMaterials* GetPrimAccessMaterials();

// The accessor of the mesh `*prim` names; null when the reference resolves to nothing, names no
// mesh record, or its material makes no accessor.
ZPrimAccess* CreatePrimAccess(const PrimRef* prim);

}  // namespace vq
