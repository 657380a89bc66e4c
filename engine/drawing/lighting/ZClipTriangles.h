// Triangles and triangle strips clipped to a convex set of planes.
//
// A plane (normal, d) cuts away what lies in front of it (normal · p + d > 0); what remains is
// kept. Clipped triangles keep the winding of the triangle they come from.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZPrimControlWintel;

// A clipped triangle: three vertices and flags. Bit 0 is always set; in edge mode bits 16, 17
// and 18 mark the edges (v0 v1), (v1 v2), (v2 v0) that clipping made (edges that do not lie on
// an edge of the original triangle).
struct ZClipTriangle {
  ZVec3 v[3];
  std::uint32_t flags = 0;
};

constexpr std::uint32_t kClipTriangleWritten = 0x1u;
constexpr int kClipTriangleEdgeShift = 16;

class IClipTriangleSink {
 public:
  virtual ~IClipTriangleSink() = default;
  virtual void AddTriangle(const ZClipTriangle& triangle) = 0;
};

// The strip's triangles (points 0 1 2, then 2 1 3, 2 3 4, ...: every second one reversed so
// that all share one winding) clipped to the planes (at most 32). A triangle inside all planes
// is written whole, one wholly in front of a plane is dropped, the others are cut. At least
// three points.
void ClipPolygonToPlanes(IClipTriangleSink& sink, const ZPlane* planes, int planeCount, const ZVec3* points,
                         int pointCount, bool edgeMode);

// The triangle clipped by the planes in order. A cut whose edge runs nearly along the plane
// (the two ends' distances differ by less than 2^-13) drops the triangle. `reference` is the
// original triangle the edge flags are measured against.
void ClipTriangleToPlanes(IClipTriangleSink& sink, const ZVec3 triangle[3], const ZPlane* planes, int planeCount,
                          const ZVec3 reference[3], bool edgeMode);

// The triangles of a model prim's meshes (those with triangle data), placed by `rotation` and
// `position`, clipped to the planes; a mesh flagged two-sided (0x80000) also with the opposite
// winding. Nothing for a prim that is not a model.
void ClipPrimTriangles(IClipTriangleSink& sink, int planeCount, const ZPlane* planes, ZPrimControlWintel& prims,
                       std::uint32_t prim, const ZMat3& rotation, const ZVec3& position, bool edgeMode);

}  // namespace vq
