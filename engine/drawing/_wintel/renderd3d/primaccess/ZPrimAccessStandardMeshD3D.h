// The mesh accessors of the Standard material: ZPrimAccessStandardMeshD3D for its static,
// tweened and rigid meshes (40-byte vertices: position, packed normal @12, ARGB @16, u v @20,
// packed tangent and binormal, second texture coordinate) and
// ZPrimAccessStandardWeightedMeshD3D for its skinned meshes (52-byte vertices: position, three
// blend weights, four bone indices, packed normal @28, ARGB @32, u v @36, packed tangent and
// binormal), whose copies take 64 bytes of the mesh record.
#pragma once

#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"

namespace vq {

class ZPrimAccessStandardMeshD3D final : public ZPrimAccessMeshD3D<ZPrimAccessMesh> {
 public:
  // An accessor bound to the mesh `prim` names, or null when its data cannot be read.
  static ZPrimAccessStandardMeshD3D* Create(PrimRef prim);

 private:
  explicit ZPrimAccessStandardMeshD3D(PrimRef prim) : ZPrimAccessMeshD3D(prim, kLayoutStandard) {}
  ZPrimAccessMeshD3D* MakeSibling() const override;
};

class ZPrimAccessStandardWeightedMeshD3D final : public ZPrimAccessMeshD3D<ZPrimAccessMeshWeighted> {
 public:
  static ZPrimAccessStandardWeightedMeshD3D* Create(PrimRef prim);

  void CopyVertexFrom(int destination, ZPrimAccessMeshWeighted& source, int sourceVertex) override;

 private:
  explicit ZPrimAccessStandardWeightedMeshD3D(PrimRef prim) : ZPrimAccessMeshD3D(prim, kLayoutWeighted) {}
  ZPrimAccessMeshD3D* MakeSibling() const override;
};

}  // namespace vq
