// The funnel that pulls an unrolled route tight. The apex is the last corner kept; the near
// side follows the portals' first ends, the far side their second ends, each moved in by the
// margin of an end that is a corner. A portal end that
// crosses the other side makes that side the next corner, and the scan resumes after the
// portal at which that side was last set.
#include <algorithm>
#include <cmath>

#include "engine/navigation/search/ZNavSearch.h"

namespace vq {

namespace {

struct FunnelPoint {
  ZVec3 m_vPos;
  std::uint32_t m_Word;
};

constexpr float kFunnelTolerance = 0.00001f;
constexpr float kSideSetDistanceSq = 0.01f;

bool SamePoint(const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The signed ground-plane area (p - apex) x (q - apex).
float Cross(const ZVec3& apex, const ZVec3& p, const ZVec3& q) {
  return (p.x - apex.x) * (q.z - apex.z) - (p.z - apex.z) * (q.x - apex.x);
}

}  // namespace

int ZNavSearch::PullRoute(const ZVec3& start, const ZVec3& goal, const ZNavPortal* portals, int count,
                          ZNavRouteBuffer& route) {
  const int before = route.GetSize();
  route.AddCustomPoint(start);
  FunnelPoint apex{start, kNavWordCustom}, near = apex, far = apex;
  int nearAt = -1, farAt = -1;
  // Each restart resumes past the portal that set a side, and a side is set at the portal a
  // restart resumes at, so the scan ends; the bound only guards against float surprises.
  long long budget = 4LL * (count + 2) * (count + 2) + 64;
  for (int i = 0; i <= count && budget-- > 0; ++i) {
    FunnelPoint n, f;
    if (i == count) {
      n = f = {goal, kNavWordCustom};
    } else {
      const ZNavPortal& p = portals[i];
      if (p.m_A == ZNavPortal::kNode) {
        n = f = {m_Mesh.GetNodePosition(p.m_B), kNavWordNode | std::uint32_t(p.m_B)};
      } else if (p.m_A == ZNavPortal::kSpecial) {
        const ZNavGraphLink link = m_Mesh.GetGraphLink(p.m_B);
        const int target = m_Mesh.GetGraph(link.m_TargetGraph).m_FirstNode + link.m_TargetNode;
        route.AppendWaypoint(near.m_Word, near.m_vPos);
        const ZVec3 at = m_Mesh.GetNodePosition(target);
        route.AppendWaypoint(kNavWordLink | std::uint32_t(p.m_B), at);
        apex = near = far = {at, kNavWordNode | std::uint32_t(target)};
        nearAt = farAt = i;
        continue;
      } else {
        const ZVec3 a = m_Mesh.GetVertexPosition(p.m_A), b = m_Mesh.GetVertexPosition(p.m_B);
        n = {a, kNavWordVertex | std::uint32_t(p.m_A)};
        f = {b, kNavWordVertex | std::uint32_t(p.m_B)};
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float length = std::sqrt(ex * ex + ez * ez);
        const bool cornerA = m_Corner[std::size_t(p.m_A)] != 0, cornerB = m_Corner[std::size_t(p.m_B)] != 0;
        if ((cornerA || cornerB) && length - kPortalMargin > 0.0f) {
          const float margin = kPortalCornerShare * std::min(length - kPortalMargin, kPortalMaxStretch);
          float nearMargin = cornerA ? margin : 0.0f, farMargin = cornerB ? margin : 0.0f;
          // Two corners' margins that would leave less than kPortalMinOpen of the portal open
          // keep that much open, centred.
          if (length - nearMargin - farMargin < kPortalMinOpen * length - 1e-3f)
            nearMargin = farMargin = 0.5f * (1.0f - kPortalMinOpen) * length;
          const float dx = ex / length, dz = ez / length;
          n.m_vPos.x = a.x + nearMargin * dx;
          n.m_vPos.z = a.z + nearMargin * dz;
          f.m_vPos.x = b.x - farMargin * dx;
          f.m_vPos.z = b.z - farMargin * dz;
        }
      }
    }
    if (!SamePoint(apex.m_vPos, near.m_vPos) && Cross(apex.m_vPos, f.m_vPos, near.m_vPos) < -kFunnelTolerance) {
      apex = far = near;
      route.AppendWaypoint(apex.m_Word, apex.m_vPos);
      i = nearAt;
      continue;
    }
    if (!SamePoint(apex.m_vPos, far.m_vPos) && Cross(apex.m_vPos, n.m_vPos, far.m_vPos) > kFunnelTolerance) {
      apex = near = far;
      route.AppendWaypoint(apex.m_Word, apex.m_vPos);
      i = farAt;
      continue;
    }
    if (SamePoint(apex.m_vPos, near.m_vPos) || Cross(apex.m_vPos, n.m_vPos, near.m_vPos) > kFunnelTolerance) near = n;
    if (SamePoint(apex.m_vPos, far.m_vPos) || Cross(apex.m_vPos, f.m_vPos, far.m_vPos) < -kFunnelTolerance) far = f;
    if (ZVec3::DistanceSq(near.m_vPos, n.m_vPos) < kSideSetDistanceSq) nearAt = i;
    if (ZVec3::DistanceSq(far.m_vPos, f.m_vPos) < kSideSetDistanceSq) farAt = i;
  }
  route.AddCustomPoint(goal);
  return route.GetSize() - before;
}

}  // namespace vq
