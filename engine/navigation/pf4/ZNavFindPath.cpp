/*
 * Answers a route request in stages: the old output is freed, a truncated request is searched and
 * cut, a crowded goal is moved, and the route is searched again if its end no longer matches the
 * goal. The work is done in a stack buffer, so the output gets waypoints only after the other
 * stages succeed. A length query sends the same request through the path finder and keeps just the
 * cost.
 */
#include "engine/navigation/pf4/ZNavFindPath.h"

#include <cmath>

#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/pf4/ZNavPath.h"

namespace vq::PF4 {

namespace {

// Whether no agent of `around` but the requester stands within the near radius of (x, z).
bool IsSpotFree(const ZNavObjectNear* around, int count, const ZNavAgent* self, float x, float z) {
  for (int i = 0; i < count; ++i) {
    if (!around[i].m_pAgent || around[i].m_pAgent == self) continue;
    const ZVec3& p = around[i].m_pAgent->location.m_vPos;
    // Only the ground distance counts; an agent exactly kNearRadius away leaves the spot free.
    const float dx = p.x - x, dz = p.z - z;
    if (std::sqrt(dx * dx + dz * dz) < crowd::kNearRadius) return false;
  }
  return true;
}

// Moves `goal` to the first free spot around it; false when every candidate is taken.
bool FindFreeGoal(ZInterface& nav, const ZNavAgent& self, ZNavLocation& goal) {
  const std::int32_t key = self.categoryKey;
  ZNavObjectNear near[crowd::kNearCount];
  const int nearCount = nav.FindObjectsNear(goal, near, crowd::kNearCount, crowd::kNearRadius, key);
  if (nearCount == 0 || (nearCount == 1 && near[0].m_pAgent == &self)) return true;

  ZNavObjectNear around[crowd::kAroundCount];
  const int aroundCount = nav.FindObjectsNear(goal, around, crowd::kAroundCount, crowd::kAroundRadius, key);
  const ZNavLocation from = goal;
  for (int k = 0; k < crowd::kDirections; ++k) {
    const double angle = double(k) * (3.14159265358979323846 / 3.0);
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    ZNavCast cast;
    const float free = nav.CastLine(from, from.m_vPos.x + crowd::kCastLength * c, from.m_vPos.z + crowd::kCastLength * s,
                                    crowd::kCastLength, cast, nullptr, false, false);
    // Candidates run outward along one direction before the next is tried. With a wall hit 120
    // out, 50 and 100 are tested while 150 and 200 are skipped.
    for (int i = 1; i <= crowd::kSteps; ++i) {
      const float out = float(i) * crowd::kStep;
      if (cast.wallHit && out > free) continue;
      const ZVec3 candidate{from.m_vPos.x + out * c, from.m_vPos.y, from.m_vPos.z + out * s};
      if (!IsSpotFree(around, aroundCount, &self, candidate.x, candidate.z)) continue;
      nav.Locate(candidate, goal);
      return true;
    }
  }
  return false;
}

}  // namespace

bool RunFindPath(ZInterface& nav, ZRouteSearch& search, const ZNavPathRequest& request) {
  ZNavPath& output = *request.m_pPath;
  nav.FreePath(output);
  output.Clear();
  ZNavLocation goal = *request.m_pGoal;

  ZNavWaypoint buffer[ZNavPath::kBufferWaypoints];
  ZNavPath route;
  route.SetStorage(buffer, ZNavPath::kBufferWaypoints);
  route.SetInterface(&nav);

  if (request.m_fTruncate != 0.0f) {
    if (!search.FindRoute(*request.m_pStart, goal, route, request.m_Mask, request.m_bAppendGoal)) return false;
    // A negative truncation counts back from the end: a route of 500 with -80 keeps 420.
    const float keep = request.m_fTruncate > 0.0f ? request.m_fTruncate : route.GetCost() + request.m_fTruncate;
    route.Truncate(keep);
    ZVec3 end{0.0f, 0.0f, 0.0f};
    route.GetLastPosition(end);
    // The goal becomes the cut end, so the crowd check below looks at where the walk will stop.
    nav.Locate(end, goal);
  }

  if (!request.m_bKeepGoal && request.m_pAgent && !FindFreeGoal(nav, *request.m_pAgent, goal)) return false;

  if (route.GetSize() > 0) {
    ZVec3 end{0.0f, 0.0f, 0.0f};
    route.GetLastPosition(end);
    // The cut route survives only if it still ends exactly on the goal; after the goal has moved
    // aside, the route is dropped and searched anew.
    if (end.x != goal.m_vPos.x || end.y != goal.m_vPos.y || end.z != goal.m_vPos.z) route.Clear();
  }
  if (route.GetSize() == 0 &&
      !search.FindRoute(*request.m_pStart, goal, route, request.m_Mask, request.m_bAppendGoal))
    return false;

  // A route the storage cannot hold is no route: the caller must not walk an empty one as if
  // it had arrived.
  if (!nav.StorePath(route, output)) {
    output.Clear();
    return false;
  }
  if (request.m_pAgent) {
    nav.RemoveAgent(*request.m_pAgent);
    nav.InsertAgent(*request.m_pAgent, goal);
  }
  return true;
}

float RunGetPathLength(ZInterface& nav, const ZNavPathRequest& request) {
  ZNavPath local;
  // The request is copied so that the caller's own output route stays untouched.
  ZNavPathRequest own = request;
  own.m_pPath = &local;
  if (!nav.FindPath(own)) return 0.0f;
  const float length = local.GetSize() > 0 ? local.GetCost() : 0.0f;
  // ZNavPath has no destructor that returns its array, so it is freed here, after the cost has
  // been read.
  nav.FreePath(local);
  return length;
}

}  // namespace vq::PF4
