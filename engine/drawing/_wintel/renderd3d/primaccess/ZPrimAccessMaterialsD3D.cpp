/*
 * Turns a material id into a mesh accessor in two steps: a table indexed by id gives a kind, and a
 * switch on the kind picks the accessor class whose Create builds it. The table is filled through
 * Set, and KindOf works out a kind from a material's class and types without touching the table.
 */
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessOldMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessStandardMeshD3D.h"

namespace vq {

ZMeshAccessKind ZPrimAccessMaterialsD3D::KindOf(std::string_view className, std::uint32_t objectType,
                                                std::uint32_t subType) {
  if (objectType != kObjectTypeMesh || subType > 3) return ZMeshAccessKind::kNone;
  if (className == "Standard") return subType == 3 ? ZMeshAccessKind::kStandardWeighted : ZMeshAccessKind::kStandard;
  if (className == "Old") return subType == 3 ? ZMeshAccessKind::kNone : ZMeshAccessKind::kOld;
  return ZMeshAccessKind::kNone;
}

void ZPrimAccessMaterialsD3D::Set(std::uint16_t id, ZMeshAccessKind kind) {
  VQ_ASSERT_MSG(id >= 1 && id <= kMaxMaterialId, "a material id outside 1 .. 2047");
  // The table grows only when an id lies past its end, and ids skipped on the way become kNone.
  // Setting id 5 in an empty table makes six entries, with 0 to 4 set to kNone.
  if (m_Kinds.size() <= id) m_Kinds.resize(std::size_t(id) + 1, ZMeshAccessKind::kNone);
  m_Kinds[id] = kind;
}

ZMeshAccessKind ZPrimAccessMaterialsD3D::Get(std::uint16_t id) const {
  // An id that was never set gives kNone, so CreatePrimAccess returns null for it.
  return id < m_Kinds.size() ? m_Kinds[id] : ZMeshAccessKind::kNone;
}

ZPrimAccess* ZPrimAccessMaterialsD3D::CreatePrimAccess(std::uint16_t materialId, PrimRef prim) {
  return Create(Get(materialId), prim);
}

ZPrimAccess* ZPrimAccessMaterialsD3D::Create(ZMeshAccessKind kind, PrimRef prim) {
  switch (kind) {
    case ZMeshAccessKind::kStandard: return ZPrimAccessStandardMeshD3D::Create(prim);
    case ZMeshAccessKind::kStandardWeighted: return ZPrimAccessStandardWeightedMeshD3D::Create(prim);
    case ZMeshAccessKind::kOld: return ZPrimAccessOldMeshD3D::Create(prim);
    case ZMeshAccessKind::kNone: break;
  }
  return nullptr;
}

}  // namespace vq
