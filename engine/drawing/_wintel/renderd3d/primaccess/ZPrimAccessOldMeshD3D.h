// The mesh accessor of the legacy ("Old") material's plain, tweened and rigid meshes: 36-byte
// vertices (position, normal as three f32 @12, ARGB @24, u v @28). Every editable copy takes
// the next value of a process-wide serial (from 0) into the u32 at 32 of its record, so no two
// copies share the buffer serial the material keys its vertex copies by.
#pragma once

#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"

namespace vq {

class ZPrimAccessOldMeshD3D final : public ZPrimAccessMeshD3D<ZPrimAccessMesh> {
 public:
  static ZPrimAccessOldMeshD3D* Create(PrimRef prim);

 private:
  explicit ZPrimAccessOldMeshD3D(PrimRef prim) : ZPrimAccessMeshD3D(prim, kLayoutOld) {}
  ZPrimAccessMeshD3D* MakeSibling() const override;
  void StampCopy(std::uint8_t* record) override;

  static std::uint32_t s_NextSerial;
};

}  // namespace vq
