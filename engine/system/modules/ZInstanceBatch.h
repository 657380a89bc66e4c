// A batch of skinned instances of one mesh, as a geom's CustomDraw queues it through
// ZDrawBufferSimple::AddBatch with render kind kRenderKindInstances (material = the mesh prim,
// flag0 = the level of detail). The geom owns the records and keeps them until the frame is
// drawn; the renderer draws the mesh once per record, placed by the record and skinned with its
// palette: ten bone matrices (rotation and position, the skinning transform of a vertex of the
// bind pose), null for the bind pose itself. The lighting record (null: unlit) is a light
// output record of 28 little-endian floats, as a character's skeleton update gathers one:
// three lights of 8 floats (world direction x, y, z, unused, colour r, g, b, a), then the
// ambient colour r, g, b, a.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

constexpr int kRenderKindInstances = 11;
constexpr int kInstancePaletteMatrices = 10;

struct ZInstanceRecord {
  ZMat3 rotation;
  ZVec3 position;
  const ZMatPos* palette;  // kInstancePaletteMatrices matrices, or null
  const std::uint8_t* lighting;
};

struct ZInstanceBatch {
  std::uint32_t count;
  const ZInstanceRecord* first;
};

}  // namespace vq
