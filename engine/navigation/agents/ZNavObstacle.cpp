/*
 * Tests ground points against an obstacle's outline by moving them into its local frame, where
 * MakeBox laid the corners out.
 */
#include "engine/navigation/agents/ZNavAgent.h"

#include <cmath>

namespace vq {

void ZNavObstacle::MakeBox(float hx, float hz, std::int32_t mask) {
  pointCount = 4;
  // Contains relies on this turning order; reversed, it would reject the inside.
  outline[0] = {hz, hx};
  outline[1] = {-hz, hx};
  outline[2] = {-hz, -hx};
  outline[3] = {hz, -hx};
  categoryMask = mask;
  radius = 1.5f * std::sqrt(hx * hx + hz * hz);
  // This drops the registration but unlinks no node, so a listed obstacle has to be removed first.
  location = ZNavLocation{};
  componentCount = 0;
}

void ZNavObstacle::Reset() {
  MakeBox(0.0f, 0.0f, 0);
  pointCount = 0;
  radius = 0.0f;
}

ZVec2 ZNavObstacle::ToLocal(float x, float z) const {
  const float dx = x - location.m_vPos.x, dz = z - location.m_vPos.z;
  return {dx * c + dz * s, dz * c - dx * s};
}

ZVec2 ZNavObstacle::ToWorld(const ZVec2& local) const {
  return {location.m_vPos.x + local.x * c - local.y * s, location.m_vPos.z + local.x * s + local.y * c};
}

bool ZNavObstacle::Contains(float x, float z) const {
  // An outline of fewer than three points has no inside; every edge test would pass vacuously.
  if (pointCount < 3) return false;
  const ZVec2 p = ToLocal(x, z);
  const int n = pointCount < kMaxPoints ? pointCount : kMaxPoints;
  for (int i = 0; i < n; ++i) {
    const ZVec2& a = outline[i];
    const ZVec2& b = outline[(i + 1) % n];
    // Positive means beyond this edge. With hx 1 and hz 2, local (3, 0) gives 2 * (3 - 2) = 2 at
    // the last edge: outside.
    if ((a.x - b.x) * (p.y - a.y) + (b.y - a.y) * (p.x - a.x) > 0.0f) return false;
  }
  return true;
}

}  // namespace vq
