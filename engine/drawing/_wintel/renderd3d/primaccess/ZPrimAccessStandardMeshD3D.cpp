/*
 * Makes the Standard material's plain and weighted mesh accessors, bound on creation, and copies
 * whole vertices between weighted meshes.
 */
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessStandardMeshD3D.h"

#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

ZPrimAccessStandardMeshD3D* ZPrimAccessStandardMeshD3D::Create(PrimRef prim) {
  return Bound(ZNEW ZPrimAccessStandardMeshD3D(prim));
}

ZPrimAccessMeshD3D<ZPrimAccessMesh>* ZPrimAccessStandardMeshD3D::MakeSibling() const {
  return ZNEW ZPrimAccessStandardMeshD3D(m_Prim);
}

ZPrimAccessStandardWeightedMeshD3D* ZPrimAccessStandardWeightedMeshD3D::Create(PrimRef prim) {
  return Bound(ZNEW ZPrimAccessStandardWeightedMeshD3D(prim));
}

ZPrimAccessMeshD3D<ZPrimAccessMeshWeighted>* ZPrimAccessStandardWeightedMeshD3D::MakeSibling() const {
  return ZNEW ZPrimAccessStandardWeightedMeshD3D(m_Prim);
}

// Moves all 52 bytes of a vertex at once, so weights, bone indices and packed directions stay
// bit-exact; destination 3 starts at byte 156. The destination must be writable and both indices
// in range.
void ZPrimAccessStandardWeightedMeshD3D::CopyVertexFrom(int destination, ZPrimAccessMeshWeighted& source,
                                                        int sourceVertex) {
  RequireWritable();
  RequireVertexRange(destination, 1);
  VQ_ASSERT_MSG(sourceVertex >= 0 && sourceVertex < source.GetVertexCount(),
                "a vertex copied from past the source mesh's vertex count");
  // The raw copy needs both sides in the same layout, so the cast must succeed before the source's
  // bytes are read.
  auto* weighted = dynamic_cast<ZPrimAccessStandardWeightedMeshD3D*>(&source);
  VQ_ASSERT_MSG(weighted, "a weighted vertex copied from a mesh of another layout");
  std::memcpy(View().vertices + std::size_t(destination) * kLayoutWeighted.size, weighted->VertexAt(std::uint32_t(sourceVertex)),
              kLayoutWeighted.size);
}

}  // namespace vq
