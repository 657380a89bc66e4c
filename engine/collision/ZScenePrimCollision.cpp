/*
 * Answers the collision world's questions about mesh prims by asking whichever prim control the
 * render module has at that moment, and sends octree lookups back to the world itself.
 */
#include "engine/collision/ZScenePrimCollision.h"

#include "engine/collision/ZCollisionWintel.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

ZPrimControlBase* ZScenePrimCollision::PrimControl() {
  return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr;
}

// Prim 0 is refused before the prim control is asked, and `out` then stays as it was.
bool ZScenePrimCollision::Describe(std::uint32_t prim, ZCollisionPrim& out) {
  ZPrimControlBase* prims = PrimControl();
  return prim != 0 && prims && prims->DescribeCollisionPrim(prim, out);
}

std::unique_ptr<ZPrimTriangleAccess> ZScenePrimCollision::CreateAccess(std::uint32_t prim) {
  ZPrimControlBase* prims = PrimControl();
  return prims ? prims->CreatePrimAccess(prim) : nullptr;
}

std::int32_t ZScenePrimCollision::GetMaterialSurface(std::uint16_t materialId) {
  ZPrimControlBase* prims = PrimControl();
  // With no prim control every material answers surface 1.
  return prims ? prims->GetMaterialSurface(materialId) : 1;
}

const ZOctreeCompiled* ZScenePrimCollision::GetMeshOctree(std::uint32_t octreeField) {
  return m_World.GetMeshOctree(octreeField);
}

}  // namespace vq
