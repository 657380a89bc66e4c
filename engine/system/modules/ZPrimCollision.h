// ZPrimCollision: what the collision world reads of a mesh prim, described by the prim control
// (ZPrimControlBase::DescribeCollisionPrim) so that the collision layer never looks into the
// prim data itself.
//
// Collision flag word: a query's flags are ANDed with it; a prim whose result is 0 takes no
// part (0 on a prim: it never collides). Strip meshes (type 0) and meshes read through a
// triangle access (type 8) carry one.
//
// Collision octree field: strip meshes and plane volumes (types 0 and 6) carry one, models
// (type 7) another; 0 is none, an odd value v names the mesh octree whose record's reserved
// space lies at payload offset v - 1 of the scene's octree data ("oct"). Its items are byte
// offsets of strip entries in the octree data's strip table.
//
// Strip index list (type 0): u16 strip count, then per strip a u16 vertex count and that many
// u16 vertex indices; a strip entry's first index counts 16-bit words from the list start.
// Vertex records are 36 bytes, position (three floats) first.
#pragma once

#include <cstdint>

namespace vq {

namespace collisionprim {
constexpr int kTypeStripMesh = 0;
constexpr int kTypeStripMeshVariant = 6;
constexpr int kTypeList = 7;
constexpr int kTypeAccessMesh = 8;
constexpr std::uint32_t kVertexSize = 36;
constexpr std::uint32_t kAccessChunk = 32;  // triangles read at a time through an access
}  // namespace collisionprim

// A prim's fields as collision reads them. The arrays are the prim data's, valid while the
// prim lives; whoever fills the description has checked that they lie inside the prim data
// (vertexCount records, stripWords words, subPrimCount handles). Every index read through them
// is checked by the collision code.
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

}  // namespace vq
