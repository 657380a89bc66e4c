// ZSolidBox: an oriented solid box in world space, and the separating-axis tests the box world
// runs between a world-axis box (a mover) and a solid: overlap, penetration and the sweep of
// the mover along a segment. The fifteen candidate axes are the three of each box and their
// nine cross products (a near-zero cross product, from parallel edges, is left out); every
// axis is unit length, so depths and distances are in world units.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;

struct ZSolidBox {
  ZVec3 centre;
  ZVec3 axis[3];  // world directions of the box's own x, y, z (unit)
  ZVec3 half;     // half extents along them (non-negative)
  ZVec3 lo, hi;   // world-axis extent
  ZBaseGeom* record = nullptr;
  std::uint32_t material = 0;

  // From a rotation in the engine's row order (rows forward = z, up = y, right = x).
  static ZSolidBox Make(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, ZBaseGeom* record,
                        std::uint32_t material);
};

// How a mover's sweep meets a solid.
struct ZSolidContact {
  enum Kind { kMiss, kHit, kOverlap };
  Kind kind = kMiss;
  float fraction = 1.0f;           // kHit: where along the sweep the faces first touch, 0..limit
  float depth = 0.0f;              // kOverlap: the smallest push that separates them at the start
  ZVec3 normal{0.0f, 1.0f, 0.0f};  // out of the solid: the face met, or the push's direction
};

// The world-axis box (centre, half extents) moved by `delta` against the solid. A start
// overlap deeper than `touch` answers kOverlap with its depth and push direction; a shallower
// one counts as touching, a hit at fraction 0 when the move goes into the solid and a miss
// when it leaves. Otherwise kHit when the faces meet below `limit` (at most 1).
ZSolidContact SweepBoxAgainstSolid(const ZSolidBox& solid, const ZVec3& centre, const ZVec3& half,
                                   const ZVec3& delta, float limit, float touch);

// The depth by which the world-axis box overlaps the solid (0 or less when apart) and the
// direction of the smallest push out of it.
float BoxPenetration(const ZSolidBox& solid, const ZVec3& centre, const ZVec3& half, ZVec3& outOfSolid);

// Whether two solids overlap (touching faces do not).
bool SolidsOverlap(const ZSolidBox& a, const ZSolidBox& b);

}  // namespace vq
