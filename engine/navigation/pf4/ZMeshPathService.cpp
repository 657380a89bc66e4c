/*
 * Translates between the characters' PF4::ZLocation and the path finder's ZNavLocation, so that
 * lookups and walk tests on the first run on the second. Results from the path finder pass through
 * FromNav, which snaps them to the floor, and ToNav relies on this when it marks them inside.
 */
#include "engine/navigation/pf4/ZMeshPathService.h"

#include <algorithm>
#include <cmath>

namespace vq {

PF4::ZLocation ZMeshPathService::FromNav(const ZNavLocation& location) {
  PF4::ZLocation out;
  if (location.m_Component < 0 || location.m_Graph < 0) return out;
  ZNavLocation on;
  if (!m_Nav.Snap(location, on)) return out;
  out.node[0] = on.m_Component;
  out.node[1] = on.m_Graph;
  out.valid = 1;
  out.point = on.m_vPos;
  return out;
}

ZNavLocation ZMeshPathService::ToNav(const PF4::ZLocation& location) {
  ZNavLocation out;
  if (!location.HasNode() || location.node[1] < 0) return out;
  out.m_Component = location.node[0];
  out.m_Graph = location.node[1];
  out.m_Inside = 1;  // the characters' locations are kept on the floor
  out.m_vPos = location.point;
  return out;
}

bool ZMeshPathService::Locate(const ZVec3& position, PF4::ZLocation& out) {
  ZNavLocation at;
  const bool inside = m_Nav.Locate(position, at);
  out = inside ? FromNav(at) : PF4::ZLocation{};
  return inside && out.HasNode();
}

bool ZMeshPathService::LocateNearest(const ZVec3& position, PF4::ZLocation& out) {
  ZNavLocation at;
  // The answer is ignored because false also covers a nearest component off the floor; FromNav
  // returns a default location when there was none.
  m_Nav.Locate(position, at);
  out = FromNav(at);
  return out.HasNode();
}

bool ZMeshPathService::SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int) {
  ZNavLocation at = ToNav(in);
  at.m_Inside = 0;  // clamp the point afresh
  out = FromNav(at);
  return out.HasNode();
}

bool ZMeshPathService::IsOnMesh(const ZVec3& position) { return m_Nav.IsOnMesh(position); }

float ZMeshPathService::TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length,
                                 PF4::ZLocation* reached, bool& blocked) {
  blocked = false;
  const ZNavLocation from = ToNav(start);
  if (from.m_Graph < 0 || length <= 0.0f) {
    if (reached) *reached = start;
    return 0.0f;
  }
  ZNavCast cast;
  ZNavLocation end;
  // The direction needs ground length 1, or the target and the walked distance disagree.
  const float target[2] = {from.m_vPos.x + direction.x * length, from.m_vPos.z + direction.z * length};
  const float hit = m_Nav.CastLine(from, target[0], target[1], length, cast, &end, false, false);
  // With length 300, a hit at 120 walks 120 and is blocked; -1 walks all 300 unblocked.
  const float walked = hit >= 0.0f ? std::min(hit, length) : length;
  blocked = hit >= 0.0f && hit < length;
  if (reached) {
    // Without an end from the cast, the point is worked out from the start and keeps its
    // component, so FromNav clamps it into that polygon.
    if (end.m_Graph < 0) {
      end = from;
      end.m_vPos = ZVec3{from.m_vPos.x + direction.x * walked, from.m_vPos.y, from.m_vPos.z + direction.z * walked};
      end.m_Inside = 0;
    }
    *reached = FromNav(end);
  }
  return walked;
}

}  // namespace vq
