// ZCollisionPrims: what the collision world reads of the renderer's mesh prims. The collision
// layer never looks into the prim data itself: the world is given a ZCollisionPrims that
// describes a prim's collision fields, reads a type-8 mesh through the renderer's triangle
// access and resolves a mesh's collision octree field. The fields are described with
// ZCollisionPrim (ZPrimCollision.h); strip entries (ZStripEntry) with the world
// (ZCollisionWintel.h). ZScenePrimCollision is the one a loaded scene's world reads: the
// render module's prim control and the world's own mesh octrees.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/system/modules/ZPrimCollision.h"

namespace vq {

class ZOctreeCompiled;
class ZPrimTriangleAccess;

class ZCollisionPrims {
 public:
  virtual ~ZCollisionPrims() = default;
  // False for a prim that is unknown (handle 0 too).
  virtual bool Describe(std::uint32_t prim, ZCollisionPrim& out) = 0;
  // The triangles of a type-8 prim; null when there are none.
  virtual std::unique_ptr<ZPrimTriangleAccess> CreateAccess(std::uint32_t prim) = 0;
  // The surface id of a material's collision entry; 1 for a missing material.
  virtual std::int32_t GetMaterialSurface(std::uint16_t materialId) = 0;
  // The compiled octree a collision octree field names (odd: 1 + its offset in the scene's octree
  // payload); null for none. Its items are byte offsets into the strip table.
  virtual const ZOctreeCompiled* GetMeshOctree(std::uint32_t octreeField) = 0;
};

}  // namespace vq
