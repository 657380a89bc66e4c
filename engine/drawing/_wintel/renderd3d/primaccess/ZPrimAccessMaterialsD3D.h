// ZPrimAccessMaterialsD3D: which mesh accessor each material of the loaded material data makes,
// by its class and sub type. The Standard class makes the Standard accessor for its plain,
// tweened and rigid meshes (sub types 0, 1, 2) and the weighted accessor for skinned meshes
// (3); the legacy class "Old" makes the legacy accessor for sub types 0, 1 and 2 and none for
// its weighted meshes; every other class (and object types other than meshes) makes none.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/drawing/prim/ZPrimAccessMaterials.h"

namespace vq {

enum class ZMeshAccessKind : std::uint8_t { kNone, kStandard, kStandardWeighted, kOld };

class ZPrimAccessMaterialsD3D final : public IPrimAccessMaterials {
 public:
  static constexpr std::uint16_t kMaxMaterialId = 2047;
  static constexpr std::uint32_t kObjectTypeMesh = 8;

  // The accessor kind of a material of class `className` with that object type and sub type.
  static ZMeshAccessKind KindOf(std::string_view className, std::uint32_t objectType, std::uint32_t subType);
  // The accessor of `kind` for `prim` (ZNEW'd, owned by the caller); null for kNone or a
  // mesh that cannot be read that way.
  static ZPrimAccess* Create(ZMeshAccessKind kind, PrimRef prim);

  // Material `id` (1 .. 2047) makes accessors of `kind`.
  void Set(std::uint16_t id, ZMeshAccessKind kind);
  ZMeshAccessKind Get(std::uint16_t id) const;
  void Clear() { m_Kinds.clear(); }

  ZPrimAccess* CreatePrimAccess(std::uint16_t materialId, PrimRef prim) override;

 private:
  std::vector<ZMeshAccessKind> m_Kinds;  // by material id; kNone past the end
};

}  // namespace vq
