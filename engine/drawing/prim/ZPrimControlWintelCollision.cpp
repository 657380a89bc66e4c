// What the collision world reads of the prim data (ZPrimCollision.h): a prim's collision flag
// word, its collision octree field, a strip mesh's vertex and strip arrays, a model's sub-prims
// and a mesh's material. Every count is cut to the block that holds its array, so the
// collision code never reads past the prim data whatever the counts say.
#include <algorithm>

#include "engine/drawing/prim/ZPrimControlWintel.h"

namespace vq {

using namespace primdata;

bool ZPrimControlWintel::DescribeCollisionPrim(std::uint32_t prim, ZCollisionPrim& out) {
  const ZPrimView v = View(prim);
  if (!v.Has(0, kCommonHeaderSize)) return false;
  out = ZCollisionPrim();
  out.type = v.Type();
  out.next = v.U32(kNext);
  switch (v.Type()) {
    case kTypeLegacyMesh: {
      if (!v.Has(0, legacy::kRecordSize)) break;
      out.octree = v.U32(legacy::kCollisionOctree);
      out.collisionFlags = v.U32(legacy::kCollisionFlags);
      const ZPrimView vertices = View(v.U32(legacy::kVertices));
      out.vertexCount = std::min<std::uint32_t>(v.U16(legacy::kVertexCount), vertices.size / legacy::kVertexSize);
      out.vertices = out.vertexCount ? vertices.data : nullptr;
      const ZPrimView list = View(v.U32(legacy::kIndices));
      out.stripWords = std::min<std::uint32_t>(v.U32(legacy::kIndexCount), list.size / 2);
      out.stripList = out.stripWords ? list.data : nullptr;
      break;
    }
    case kTypePlaneVolume:
      out.octree = v.U32(legacy::kCollisionOctree);
      break;
    case kTypeModel: {
      if (!v.Has(0, model::kRecordSize)) break;
      out.octree = v.U32(model::kCollisionOctree);
      // Sub-prim handles are copied out: the array may sit unaligned in the prim data.
      Cached& c = Cache(prim);
      const ZPrimView array = View(v.U32(model::kSubPrims));
      const std::uint32_t n = std::min(v.U32(model::kSubPrimCount), array.size / 4);
      c.subPrims.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) c.subPrims[i] = array.U32(4 * i);
      out.subPrims = n ? c.subPrims.data() : nullptr;
      out.subPrimCount = n;
      break;
    }
    case kTypeMesh:
      out.materialId = v.U16(kMaterialId);
      // Scatter and water meshes keep other fields past 40: only meshes of sub-meshes collide.
      if (v.Has(0, mesh::kCollisionRecordSize) && GetMeshRecordLayout(v) == ZMeshRecordLayout::kSubMeshes)
        out.collisionFlags = v.U32(mesh::kCollisionFlags);
      break;
    default:
      break;
  }
  return true;
}

std::int32_t ZPrimControlWintel::GetMaterialSurface(std::uint16_t materialId) {
  return m_pMaterials ? m_pMaterials->GetMaterialSurface(materialId) : 1;
}

}  // namespace vq
