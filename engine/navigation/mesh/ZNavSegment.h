// The closest point of a segment to a point, shared by the path finder's lookups and the
// spatial queries.
#pragma once

#include <algorithm>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// Squared distance from p to the segment a-b, in the ground plane (x, z) or in 3D; `closest`
// (may be null) gets the nearest point, its y interpolated along the segment.
inline float SegmentDistanceSq(const ZVec3& p, const ZVec3& a, const ZVec3& b, bool ground, ZVec3* closest) {
  const float ex = b.x - a.x, ey = ground ? 0.0f : b.y - a.y, ez = b.z - a.z;
  const float len2 = ex * ex + ey * ey + ez * ez;
  float t = 0.0f;
  if (len2 > 0.0f) t = ((p.x - a.x) * ex + (ground ? 0.0f : (p.y - a.y) * ey) + (p.z - a.z) * ez) / len2;
  t = std::clamp(t, 0.0f, 1.0f);
  const ZVec3 c{a.x + t * ex, a.y + t * (b.y - a.y), a.z + t * ez};
  if (closest) *closest = c;
  const float dx = p.x - c.x, dy = ground ? 0.0f : p.y - c.y, dz = p.z - c.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace vq
