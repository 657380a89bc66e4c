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

constexpr float kFunnelTolerance = 0.00001f;
constexpr float kSideSetDistanceSq = 0.01f;

bool SamePoint(const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The signed ground-plane area (p - apex) x (q - apex).
float Cross(const ZVec3& apex, const ZVec3& p, const ZVec3& q) {
  return (p.x - apex.x) * (q.z - apex.z) - (p.z - apex.z) * (q.x - apex.x);
}

}  // namespace

void ZNavSearch::PortalStretch(const ZVec3& a, const ZVec3& b, bool cornerA, bool cornerB, ZVec3& nearEnd,
                               ZVec3& farEnd) {
  nearEnd = a;
  farEnd = b;
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float length = std::sqrt(ex * ex + ez * ez);
  if (!(cornerA || cornerB) || !(length - kPortalMargin > 0.0f)) return;
  const float margin = kPortalCornerShare * std::min(length - kPortalMargin, kPortalMaxStretch);
  float nearMargin = cornerA ? margin : 0.0f, farMargin = cornerB ? margin : 0.0f;
  // Two corners' margins that would leave less than kPortalMinOpen of the portal open keep
  // that much open, centred.
  if (length - nearMargin - farMargin < kPortalMinOpen * length - 1e-3f)
    nearMargin = farMargin = 0.5f * (1.0f - kPortalMinOpen) * length;
  const float dx = ex / length, dz = ez / length;
  nearEnd.x = a.x + nearMargin * dx;
  nearEnd.z = a.z + nearMargin * dz;
  farEnd.x = b.x - farMargin * dx;
  farEnd.z = b.z - farMargin * dz;
}

ZNavSearch::Gate ZNavSearch::GateOf(const ZNavPortal& p) const {
  if (p.m_A == ZNavPortal::kNode) {
    const ZVec3 at = m_Mesh.GetNodePosition(p.m_B);
    const std::uint32_t word = kNavWordNode | std::uint32_t(p.m_B);
    return {at, at, word, word, -1};
  }
  if (p.m_A == ZNavPortal::kSpecial) {
    const ZNavGraphLink link = m_Mesh.GetGraphLink(p.m_B);
    const int target = m_Mesh.GetGraph(link.m_TargetGraph).m_FirstNode + link.m_TargetNode;
    const ZVec3 at = m_Mesh.GetNodePosition(target);
    const std::uint32_t word = kNavWordNode | std::uint32_t(target);
    return {at, at, word, word, p.m_B};
  }
  const ZVec3 a = m_Mesh.GetVertexPosition(p.m_A), b = m_Mesh.GetVertexPosition(p.m_B);
  Gate g{a, b, kNavWordVertex | std::uint32_t(p.m_A), kNavWordVertex | std::uint32_t(p.m_B), -1};
  PortalStretch(a, b, m_Corner[std::size_t(p.m_A)] != 0, m_Corner[std::size_t(p.m_B)] != 0, g.m_vNear, g.m_vFar);
  return g;
}

int ZNavSearch::Funnel(const ZVec3& start, const ZVec3& goal, const Gate* gates, int count, FunnelPoint* out,
                       int keep) const {
  const int room = FunnelRoom(count);
  int points = 0;
  int i = 0;
  // Points beyond the room are dropped: they make a route longer than any route buffer holds.
  auto emit = [&](const ZVec3& pos, std::uint32_t word, int resume) {
    if (points < room) out[points++] = {pos, word, resume, i};
  };
  struct Side {
    ZVec3 m_vPos;
    std::uint32_t m_Word;
  };
  Side apex{start, kNavWordCustom};
  int nearAt = -1, farAt = -1;
  if (keep > 0) {
    points = keep;
    apex = {out[keep - 1].m_vPos, out[keep - 1].m_Word};
    nearAt = farAt = out[keep - 1].m_Resume;
    i = nearAt + 1;
  } else {
    emit(start, kNavWordCustom, -1);
  }
  Side near = apex, far = apex;
  // Each restart resumes past the portal that set a side, and a side is set at the portal a
  // restart resumes at, so the scan ends; the bound only guards against float surprises.
  long long budget = 4LL * (count + 2) * (count + 2) + 64;
  for (; i <= count && budget-- > 0; ++i) {
    Side n, f;
    if (i == count) {
      n = f = {goal, kNavWordCustom};
    } else {
      const Gate& g = gates[i];
      if (g.m_Link >= 0) {
        emit(near.m_vPos, near.m_Word, -1);
        emit(g.m_vNear, kNavWordLink | std::uint32_t(g.m_Link), i);
        apex = near = far = {g.m_vNear, g.m_NearWord};
        nearAt = farAt = i;
        continue;
      }
      n = {g.m_vNear, g.m_NearWord};
      f = {g.m_vFar, g.m_FarWord};
    }
    if (!SamePoint(apex.m_vPos, near.m_vPos) && Cross(apex.m_vPos, f.m_vPos, near.m_vPos) < -kFunnelTolerance) {
      apex = far = near;
      emit(apex.m_vPos, apex.m_Word, nearAt);
      i = nearAt;
      continue;
    }
    if (!SamePoint(apex.m_vPos, far.m_vPos) && Cross(apex.m_vPos, n.m_vPos, far.m_vPos) > kFunnelTolerance) {
      apex = near = far;
      emit(apex.m_vPos, apex.m_Word, farAt);
      i = farAt;
      continue;
    }
    const bool narrowNear =
        SamePoint(apex.m_vPos, near.m_vPos) || Cross(apex.m_vPos, n.m_vPos, near.m_vPos) > kFunnelTolerance;
    const bool narrowFar =
        SamePoint(apex.m_vPos, far.m_vPos) || Cross(apex.m_vPos, f.m_vPos, far.m_vPos) < -kFunnelTolerance;
    if (narrowNear) near = n;
    if (narrowFar) far = f;
    if (narrowNear || ZVec3::DistanceSq(near.m_vPos, n.m_vPos) < kSideSetDistanceSq) nearAt = i;
    if (narrowFar || ZVec3::DistanceSq(far.m_vPos, f.m_vPos) < kSideSetDistanceSq) farAt = i;
  }
  i = count;
  emit(goal, kNavWordCustom, -1);
  return points;
}

namespace {

// Appends funnel points to a route: the two ends as custom points, the rest as waypoints.
template <class Point>
int AppendPoints(const Point* points, int count, ZNavRouteBuffer& route) {
  const int before = route.GetSize();
  for (int i = 0; i < count; ++i) {
    if (i == 0 || i + 1 == count)
      route.AddCustomPoint(points[i].m_vPos);
    else
      route.AppendWaypoint(points[i].m_Word, points[i].m_vPos);
  }
  return route.GetSize() - before;
}

// In double: a bend of a few hundredths of a unit changes a long route's length by less than a
// float resolves.
template <class Point>
double PointsLength(const Point* points, int count) {
  double length = 0.0;
  for (int i = 1; i < count; ++i) {
    const ZVec3 &a = points[i - 1].m_vPos, &b = points[i].m_vPos;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return length;
}

}  // namespace

int ZNavSearch::PullRoute(const ZVec3& start, const ZVec3& goal, const ZNavPortal* portals, int count,
                          ZNavRouteBuffer& route) {
  if (count > m_PortalCapacity) {
    m_Stats.m_End = ZNavSearchEnd::kPortalsFull;
    return 0;
  }
  for (int i = 0; i < count; ++i) m_pGates[i] = GateOf(portals[i]);
  const int points = Funnel(start, goal, m_pGates.get(), count, m_pPoints.get(), 0);
  return AppendPoints(m_pPoints.get(), points, route);
}

int ZNavSearch::PullRefined(const ZVec3& start, const ZVec3& goal, int count, std::uint32_t mask,
                            ZNavRouteBuffer& route) {
  for (int i = 0; i < count; ++i) m_pGates[i] = GateOf(m_pPortals[i]);
  int points = Funnel(start, goal, m_pGates.get(), count, m_pPoints.get(), 0);
  double length = PointsLength(m_pPoints.get(), points);
  auto freeBend = [&](const FunnelPoint& p) {
    return (p.m_Word & kNavWordKindMask) == kNavWordVertex && p.m_Resume >= 0 &&
           !m_Corner[std::size_t(p.m_Word & ~kNavWordKindMask)];
  };
  // Leads the trial corridor (`trial` portals) round every free bend of `pts` (`n` points), from
  // the last, so that the earlier ones' portals keep their places; `first` becomes the first
  // portal changed.
  auto leadRoundFreeBends = [&](const FunnelPoint* pts, int n, int& trial, int& first) {
    for (int b = n - 2; b >= 1; --b) {
      if (!freeBend(pts[b])) continue;
      int from = 0;
      const int changed = LeadRound(m_pTrial.get(), m_pTrialGates.get(), trial, first, pts[b].m_Resume,
                                    int(pts[b].m_Word & ~kNavWordKindMask), mask, from);
      if (changed < 0) continue;
      trial = changed;
      first = from;
    }
  };
  // The points of `pts` (`n` of them) the funnel made before it reached portal `first` stand
  // when a change there is pulled: it goes on from the last of them it restarted at.
  auto pointsKept = [](const FunnelPoint* pts, int n, int first) {
    int keep = 1;
    for (int k = 1; k + 1 < n && pts[k].m_Scan < first; ++k)
      if (pts[k].m_Resume >= 0) keep = k + 1;
    return keep;
  };
  // Pulls the trial corridor from the first point the change at portal `first` could move
  // (with `settle`, then mends the bends for nothing its new corridor makes and pulls again),
  // and keeps it when the route comes out shorter.
  auto tryTrial = [&](int trial, int first, bool settle) {
    ++m_Stats.m_Repulls;
    int keep = pointsKept(m_pPoints.get(), points, first);
    std::copy(m_pPoints.get(), m_pPoints.get() + keep, m_pTrialPoints.get());
    int trialPoints = Funnel(start, goal, m_pTrialGates.get(), trial, m_pTrialPoints.get(), keep);
    int mended = trial;
    if (settle) leadRoundFreeBends(m_pTrialPoints.get(), trialPoints, trial, mended);
    if (mended < trial) {
      ++m_Stats.m_Repulls;
      keep = pointsKept(m_pTrialPoints.get(), trialPoints, mended);
      trialPoints = Funnel(start, goal, m_pTrialGates.get(), trial, m_pTrialPoints.get(), keep);
    }
    const double trialLength = PointsLength(m_pTrialPoints.get(), trialPoints);
    if (!(trialLength < length * (1.0 - 1e-9))) return false;
    std::swap(m_pPortals, m_pTrial);
    std::swap(m_pGates, m_pTrialGates);
    std::swap(m_pPoints, m_pTrialPoints);
    count = trial;
    points = trialPoints;
    length = trialLength;
    return true;
  };
  auto copyToTrial = [&] {
    std::copy(m_pPortals.get(), m_pPortals.get() + count, m_pTrial.get());
    std::copy(m_pGates.get(), m_pGates.get() + count, m_pTrialGates.get());
  };
  // Nearly every bend at a vertex where the floor goes on all round is mended by leading the
  // corridor round the vertex, so first all of those at once (from the last, so that the
  // earlier ones' portals keep their places)...
  int firstChanged = count, trial = count;
  copyToTrial();
  leadRoundFreeBends(m_pPoints.get(), points, trial, firstChanged);
  int pulls = 0;
  if (firstChanged < count) {
    ++pulls;
    tryTrial(trial, firstChanged, false);
  }
  // ...then one at a time, in route order, for those left; after a kept change the scan goes on
  // from the first point the change could move.
  auto mendOneByOne = [&] {
    for (int b = 1; b + 1 < points && pulls < kMaxCorridorRepairs; ++b) {
      const FunnelPoint& bend = m_pPoints[b];
      if (!freeBend(bend)) continue;
      copyToTrial();
      int first = 0;
      const int changed = LeadRound(m_pTrial.get(), m_pTrialGates.get(), count, count, bend.m_Resume,
                                    int(bend.m_Word & ~kNavWordKindMask), mask, first);
      if (changed < 0) continue;
      ++pulls;
      if (!tryTrial(changed, first, false)) continue;
      b = 0;
      while (b + 1 < points && m_pPoints[b + 1].m_Scan < first) ++b;
    }
  };
  mendOneByOne();
  // A route that bends round an island (a pillar) may be shorter round its other side: the
  // search keeps one way into each edge, and where the two ways round are close in length the
  // costs it weighs them by may pick the longer. The other side is led round and pulled (with
  // the bends for nothing its new corridor makes mended), and kept when the route comes out
  // shorter. It is tried only where it may be (OtherSideMayBeShorter): the other side is no
  // shorter than the way through any of the island's corners on that side.
  auto islandOf = [&](const FunnelPoint& p) {
    return (p.m_Word & kNavWordKindMask) == kNavWordVertex && p.m_Resume >= 0
               ? m_Island[std::size_t(p.m_Word & ~kNavWordKindMask)]
               : -1;
  };
  constexpr int kMaxLedRound = 8;
  int ledRound[kMaxLedRound], led = 0;
  auto wasLed = [&](int island) { return std::find(ledRound, ledRound + led, island) != ledRound + led; };
  // Leads the trial corridor round `island` from the bend at point `b` (and, with `second` >= 0,
  // round that island too from the bend at point `b2`, after the first): the first portal
  // changed, or -1 when there is no such way.
  auto leadTrial = [&](int b, int island, int b2, int second, int& trial) {
    copyToTrial();
    int first = 0, unused = 0;
    trial = LeadRound(m_pTrial.get(), m_pTrialGates.get(), count, count, m_pPoints[b].m_Resume,
                      int(m_pPoints[b].m_Word & ~kNavWordKindMask), mask, first, island);
    if (trial < 0) return -1;
    if (second >= 0) {
      // The portals after the first way's end moved by the change in their number.
      const int at = m_pPoints[b2].m_Resume + trial - count;
      if (at <= first) return -1;
      trial = LeadRound(m_pTrial.get(), m_pTrialGates.get(), trial, trial, at,
                        int(m_pPoints[b2].m_Word & ~kNavWordKindMask), mask, unused, second);
      if (trial < 0) return -1;
    }
    return first;
  };
  for (int b = 1; b + 1 < points && pulls < kMaxCorridorRepairs; ++b) {
    const int island = islandOf(m_pPoints[b]);
    if (island < 0) continue;
    int e = b;
    while (e + 2 < points && islandOf(m_pPoints[e + 1]) == island) ++e;
    // An island already led round is not led back.
    int first = -1, trial = 0, ledToo = -1;
    if (!wasLed(island) && OtherSideMayBeShorter(m_pPoints.get(), b, e, island, -1)) {
      first = leadTrial(b, island, -1, -1, trial);
      if (first >= 0) {
        ++pulls;
        if (!tryTrial(trial, first, true)) first = -1;
      }
    }
    // Two islands passed on the same side, one after the other (a row of pillars), may be
    // shorter passed together on their other sides, where either alone is longer.
    const int second = e + 2 < points ? islandOf(m_pPoints[e + 1]) : -1;
    int e2 = e + 1;
    while (second >= 0 && e2 + 2 < points && islandOf(m_pPoints[e2 + 1]) == second) ++e2;
    if (first < 0 && second >= 0 && !wasLed(island) && !wasLed(second) && pulls < kMaxCorridorRepairs &&
        OtherSideMayBeShorter(m_pPoints.get(), b, e2, island, second)) {
      first = leadTrial(b, island, e + 1, second, trial);
      if (first >= 0) {
        ++pulls;
        if (tryTrial(trial, first, true))
          ledToo = second;
        else
          first = -1;
      }
    }
    if (first < 0) {
      b = e;
      continue;
    }
    for (const int i : {island, ledToo})
      if (i >= 0 && led < kMaxLedRound) ledRound[led++] = i;
    b = 0;
    while (b + 1 < points && m_pPoints[b + 1].m_Scan < first) ++b;
  }
  // The new ways' bends for nothing that the first mending left.
  if (led > 0) mendOneByOne();
  return AppendPoints(m_pPoints.get(), points, route);
}

}  // namespace vq
