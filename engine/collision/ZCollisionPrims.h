// ZCollisionPrims: what the collision world reads of the renderer's mesh prims. The collision
// layer never looks into the prim data itself: the world is given a ZCollisionPrims that
// describes a prim's collision fields, reads a type-8 mesh through the renderer's triangle
// access and resolves a mesh's collision octree field. Arrays a description points at are the
// prim data's and stay valid while the prim lives; their sizes are checked by whoever fills
// the description, and every index read through them is checked by the collision code.
//
// Strip index list (type 0): u16 strip count, then per strip a u16 vertex count and that many
// u16 vertex indices; a strip entry's first index counts 16-bit words from the list start.
// Vertex records are 36 bytes, position (three floats) first. Strip entries (ZStripEntry) are
// described with the world (ZCollisionWintel.h).
#pragma once

#include <cstdint>
#include <memory>

namespace vq {

class ZOctreeCompiled;
class ZPrimTriangleAccess;

namespace collisionprim {
constexpr int kTypeStripMesh = 0;
constexpr int kTypeStripMeshVariant = 6;
constexpr int kTypeList = 7;
constexpr int kTypeAccessMesh = 8;
constexpr std::uint32_t kVertexSize = 36;
constexpr std::uint32_t kAccessChunk = 32;  // triangles read at a time through an access
}  // namespace collisionprim

// A prim's fields as collision reads them.
struct ZCollisionPrim {
  int type = -1;                      // collisionprim::kType…; -1 unknown
  std::uint32_t next = 0;             // next prim of a chain, 0 = end
  std::uint32_t collisionFlags = 0;   // types 0 and 8
  std::uint32_t octree = 0;           // collision octree field (types 0, 6 and 7), 0 = none
  // Type 0: vertex records and the strip index list.
  const std::uint8_t* vertices = nullptr;
  std::uint32_t vertexCount = 0;
  const std::uint8_t* stripList = nullptr;
  std::uint32_t stripWords = 0;       // u16 words in the list
  // Type 7: its sub-prims.
  const std::uint32_t* subPrims = nullptr;
  std::uint32_t subPrimCount = 0;
  // Type 8: the material that gives the surface id.
  std::uint16_t materialId = 0;
};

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
