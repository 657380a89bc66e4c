// Segment query record filled by a caller and answered by the collision world.
//
// The segment runs from start to start + segment. The collision world writes the hit
// point, the hit fraction (1.0 = no hit), its own result words, the hit geom reference
// (0 = none) and the hit triangle's corners; the triangle faces the side of
// (corner2 - corner0) x (corner1 - corner0).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZLineTest {
  ZVec3 start;
  ZVec3 segment;          // direction times length
  ZVec3 hitPoint;
  float fraction;         // 1.0 = no hit
  std::uint32_t result[5];  // owned by the collision world
  std::uint32_t hitGeom;  // geom reference of the hit, 0 = none
  ZVec3 corners[3];       // the hit triangle
  std::uint8_t flags;

  // Fraction 1.0, hit geom 0, flag byte 1; everything else is the caller's to fill.
  ZLineTest() : fraction(1.0f), hitGeom(0), flags(1) {}

  // The hit triangle's unit front normal.
  void GetTriangleNormal(ZVec3& out) const {
    ZVec3 e1, e2;
    ZVec3::Sub(e1, corners[1], corners[0]);
    ZVec3::Sub(e2, corners[2], corners[0]);
    ZVec3::Cross(out, e2, e1);
    ZVec3::Normalize(out);
  }
};

}  // namespace vq
