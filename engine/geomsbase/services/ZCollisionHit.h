// ZCollisionHit: the answer of a nearest-hit test (the collision world's line tests and the
// collision query's ray casts). A test only takes a hit nearer than `fraction` and then lowers
// it, so a caller starts with a fresh record (fraction 1.0, nothing hit) or sets a smaller
// fraction to look no farther. Memory only: it holds a record pointer and is never stored.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

struct ZCollisionHit {
  float fraction = 1.0f;  // 0 to 1 along the segment; 1.0 = nothing hit
  // start + delta × fraction: world space, the query box's frame for ZCollisionQuery::RayCastLocal.
  ZVec3 point{0.0f, 0.0f, 0.0f};
  ZBaseGeom* record = nullptr;  // the record hit, null = none
  // The hit triangle's corners in the order they were tested: the query box's frame for ray
  // casts over gathered triangles, the hit record's own frame for line tests.
  ZVec3 corners[3]{};
  // Line tests: the triangle's position in its strip index list (strip meshes) or in the
  // 32 triangles read from the mesh (meshes read through a prim access); -1 for ray casts over
  // gathered triangles.
  std::int32_t triangleIndex = -1;
  std::uint32_t bone = 0;        // bone index of a character hit; 0 = none
  // Word 0 of the strip entry hit: for line tests triangle index × 65536 + 3, a one-triangle
  // entry; 0 when the hit came from no strip entry.
  std::uint32_t entryWord0 = 0;
  std::uint32_t prim = 0;        // word 1 of that entry: the render prim hit
  std::int32_t surface = 0;      // surface id of the hit prim (1 when its material has none)
};

}  // namespace vq
