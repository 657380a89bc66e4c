// ZScenePrimCollision: the mesh prims a loaded scene's collision world reads. Prims are
// described by the render module's prim control (the prim data installed for the scene, read
// afresh on every call, so the prim control may come and go), and collision octree fields are
// resolved to the mesh octrees the world attached from the scene's octree data. Without a
// render module, or with a prim control that describes no collision fields, every prim is
// unknown and the world's line tests and gathering find no triangles.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/collision/ZCollisionPrims.h"

namespace vq {

class ZCollisionWintel;
class ZPrimControlBase;

class ZScenePrimCollision final : public ZCollisionPrims {
 public:
  // `world` (borrowed) resolves the octree fields; it must outlive this object's use.
  explicit ZScenePrimCollision(const ZCollisionWintel& world) : m_World(world) {}

  bool Describe(std::uint32_t prim, ZCollisionPrim& out) override;
  std::unique_ptr<ZPrimTriangleAccess> CreateAccess(std::uint32_t prim) override;
  std::int32_t GetMaterialSurface(std::uint16_t materialId) override;
  const ZOctreeCompiled* GetMeshOctree(std::uint32_t octreeField) override;

 private:
  static ZPrimControlBase* PrimControl();
  const ZCollisionWintel& m_World;
};

}  // namespace vq
