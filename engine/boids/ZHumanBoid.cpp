/*
 * Steers a walker along its route on the navigation mesh, round obstacles and other walkers. In
 * Update, CheckCorner and Avoid may put a sub-target before the current waypoint, and Advance
 * steps towards whichever point Aim returns. PostUpdate then computes the push from neighbours,
 * moves the position out of obstacles and ties it to the agent's mesh location. The route is only
 * two waypoints deep: SetNextWaypoint shifts it along, and GetArrivalState tells when the next one
 * is due. The tracker follows the position through MoveTracker or PullTracker.
 */
#include "engine/boids/ZHumanBoid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/boids/ZBoidList.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace {

ZMessageId s_PutThisBoidInPassivePushableMode("PutThisBoidInPassivePushableMode");
ZMessageId s_IHaveBeenHitByASolidDynamicObstacle("IHaveBeenHitByASolidDynamicObstacle");

constexpr float kTiny = 1.0f / 8192.0f;

float Ground(const ZVec3& a, const ZVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
float Dist3(const ZVec3& a, const ZVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// A zero vector stays zero instead of causing a division by zero. The z part is returned in the
// result's y, as in the other ZVec2 ground vectors here.
ZVec2 Unit(float x, float z) {
  const float l = std::hypot(x, z);
  return l > 0.0f ? ZVec2{x / l, z / l} : ZVec2{0.0f, 0.0f};
}
// Distance from q to the ground line through a in direction (dx, dz).
float LineDistance(const ZVec3& q, const ZVec3& a, float dx, float dz) {
  const float l = std::hypot(dx, dz);
  if (l <= 0.0f) return std::hypot(q.x - a.x, q.z - a.z);
  // The cross product over the direction's length gives the distance to the endless line, behind a
  // as well. With a at the origin, direction (0, 10) and q at x 3, z 4 it is |3 * 10 - 4 * 0| / 10
  // = 3.
  return std::fabs((q.x - a.x) * dz - (q.z - a.z) * dx) / l;
}

}  // namespace

ZHumanBoid::ZHumanBoid(std::int32_t id, PF4::ZInterface* pathFinder, ZNavAgent* agent, ZGEOM* owner)
    : ZBoid(id, 0.0f, 0.0f, 0.0f, agent), m_pPathFinder(pathFinder) {
  m_pOwner = owner;
  // This back link is how Avoid and ComputePush get from an agent found nearby to its boid.
  if (m_pAgent) m_pAgent->boid = this;
  // Two random values of 0.5 give x -110 and z 0. The spread makes it unlikely that boids not yet
  // placed share one point.
  const float x = MathRandomUnit() * 20.0f - 120.0f;
  const float z = MathRandomUnit() * 20.0f - 10.0f;
  m_kPosition = {x, 0.0f, z};
  m_Tracker = m_kPosition;
  m_eState = kConstructed;
  // Each pass first shifts m_Next into m_Current, so it takes two passes until both waypoints are
  // final ones.
  for (int i = 0; i < 2; ++i) {
    TakeNextAsCurrent();
    m_Next = ZBoidWaypoint{};
    m_Next.final = 1;
    if (m_pPathFinder) m_pPathFinder->Locate(m_Next.position, m_Next.location);
  }
}

// Update and PostUpdate leave early when this is false, which is why CheckCorner, Advance and
// ComputePush use the path finder and the agent without a test of their own.
bool ZHumanBoid::IsLocated() const { return m_pPathFinder && m_pAgent && m_pAgent->IsRegistered(); }

void ZHumanBoid::TakeNextAsCurrent() {
  m_Current = m_Next;
  // Both flags were worked out for the old waypoint and say nothing about the new one.
  m_Flags &= static_cast<std::uint8_t>(~(kFollowSubTarget | kPathEndsInObstacle));
}

ZVec3 ZHumanBoid::Aim() const { return IsFollowingSubTarget() ? m_SubTarget : m_Current.position; }

// The owner's body is drawn when its record has a render entry; a boid without an owner (a
// crowd walker, a test) counts as drawn.
static bool OwnerDrawn(const ZGEOM* owner) {
  if (!owner) return true;
  const ZBaseGeom* record = owner->GetBaseGeom();
  return record && record->m_RenderEntry != 0;
}

// Frame update ---------------------------------------------------------------------------

void ZHumanBoid::Update(ZBoidList& list, float dt) {
  m_Push = {0.0f, 0.0f};
  m_Mask &= ~0xC;
  if (m_eState == kConstructed) m_Mask |= kMaskStateFour;
  if (!IsLocated()) return;
  // The look-ahead is limited to the route left: with a top speed of 150, 40 units to the waypoint
  // and 60 after it, it is 100. At the end of the route it reaches 0, which makes Avoid return at
  // once.
  m_fLookAhead = m_eState != kSteering
                     ? 0.0f
                     : std::min(m_fMaxSpeed, Ground(m_kPosition, m_Current.position) + m_Current.remaining);
  // A pause distance of exactly 0 means the pause point is reached and the boid stands. A negative
  // one means no pause is set, a positive one is still to be walked.
  m_fSpeedMultiplier = m_fPauseMovementAtDistance == 0.0f ? 0.0f : 1.0f;
  if (m_pOwner) {
    ZNavObstacle* at[20];
    const int n = m_pPathFinder->GetObstaclesAt(m_pAgent->location, at, 20);
    // The categories of all obstacles found are joined first, so each message goes out at most
    // once a frame. This happens before the state test below, so idle boids are told too.
    std::int32_t mask = 0;
    for (int i = 0; i < n; ++i) mask |= at[i]->categoryMask;
    if (mask & 2) m_pOwner->SendMessageTo(m_pOwner, s_PutThisBoidInPassivePushableMode.Id(), 0);
    if (mask & 1) m_pOwner->SendMessageTo(m_pOwner, s_IHaveBeenHitByASolidDynamicObstacle.Id(), 0);
  }
  if (m_eState != kSteering) return;
  CheckCorner();
  // Avoid measures meeting times in look-ahead vectors, so starting at 1 leaves out meetings
  // beyond the vector's tip.
  float time = 1.0f;
  Avoid(list, dt, time);
  Advance(dt);
}

// Casts a line to the waypoint and reacts to an obstacle in between. When the waypoint itself lies
// in an obstacle, or the corner cannot be reached, kPathEndsInObstacle is set and no corner is
// sought until the waypoint changes or the boid is placed anew. Otherwise the first end of the
// edge that was hit becomes the sub-target.
void ZHumanBoid::CheckCorner() {
  if (!m_pPathFinder->HasObstacles() || m_eState != kSteering) return;
  const ZNavLocation& at = m_pAgent->location;
  const float d = Ground(at.m_vPos, m_Current.position);
  ZNavCast cast;
  const float h = m_pPathFinder->CastLine(at, m_Current.position.x, m_Current.position.z, d, cast, nullptr, false, false);
  // A hit counts up to 1 unit past the waypoint and only when nearer than 400. For d = 300 a hit
  // at 250 counts, one at 301 does not.
  if (!cast.wallHit && h > 0.0f && h < d + 1.0f && h < 400.0f) {
    ZNavObstacle* found[1];
    if (m_pPathFinder->GetObstaclesAt(m_Current.location, found, 1) > 0) m_Flags |= kPathEndsInObstacle;
  }
  if ((m_Flags & kPathEndsInObstacle) || cast.wallHit) return;
  // Within 10 units of the edge no new corner is chosen. A negative distance, which the other
  // casts treat as no hit, also ends here.
  if (!(h > 10.0f && h < d + 1.0f)) return;
  const ZVec3 e = cast.edge[0];
  // The corner is shifted by the gap between the steering position and the agent's mesh location,
  // so the test line from the agent runs parallel to the walker's own way to the corner.
  const float tx = at.m_vPos.x + (e.x - m_kPosition.x), tz = at.m_vPos.z + (e.z - m_kPosition.z);
  const float length = std::hypot(tx - at.m_vPos.x, tz - at.m_vPos.z) - 0.1f;
  auto passes = [&](bool skip) {
    ZNavCast test;
    const float s = m_pPathFinder->CastLine(at, tx, tz, length, test, nullptr, false, skip);
    // Only a wall inside the tested length blocks the way; the length stops 0.1 short of the
    // corner.
    return !test.wallHit || s < 0.0f || s > length;
  };
  if (passes(true) && passes(false)) {
    m_SubTarget = {e.x, m_kPosition.y, e.z};
    m_Flags |= kFollowSubTarget;
    SayStepsAside("turns round its corner");
  } else {
    m_Flags |= kPathEndsInObstacle;
  }
}

// Looks for a neighbour in the way and leaves its results in members: a sub-target beside that
// neighbour, the side chosen, or a speed multiplier of 0 to queue for this frame. It first cuts
// the way to the aim down to a look-ahead vector, then goes through the neighbours, and last tests
// the left and right candidates against the mesh.
ZVec3 ZHumanBoid::Avoid(ZBoidList&, float, float& time) {
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  if (m_eState != kSteering || m_fLookAhead == 0.0f || !IsLocated()) return zero;
  const float D = Ground(m_kPosition, m_Current.position);
  const ZVec3 aim = Aim();
  float vx = aim.x - m_kPosition.x, vz = aim.z - m_kPosition.z;
  float la = std::hypot(vx, vz);
  if (la == 0.0f) {
    m_fLookAhead = 0.0f;
    return zero;
  }
  // The cap is 0.6 seconds of top speed but at least 150: a top speed of 200 gives 150, one of 300
  // gives 180. A nearer aim shortens the vector further.
  const float capped = std::min(la, std::max(0.6f * m_fMaxSpeed, 150.0f));
  vx *= capped / la;
  vz *= capped / la;
  la = capped;
  m_fLookAhead = la;

  ZNavObjectNear found[15];
  const int n = m_pPathFinder->FindObjectsNear(m_pAgent->location, found, 15, la + 100.0f, -1);
  // The search is centred on the boid's own agent, which can be among the results, so a single
  // result is taken as nobody else being near.
  if (n <= 1) {
    m_AvoidanceSide = 0;
    return zero;
  }
  if (m_fSpeedMultiplier == 0.0f) return zero;

  bool haveCandidates = false;
  ZVec3 cand[2];   // 0 left, 1 right
  bool bad[2] = {false, false};
  for (int k = 0; k < n; ++k) {
    ZHumanBoid* o = found[k].m_pAgent->boid;
    if (!o || o == this || o->m_eState == kInactive) continue;
    m_Flags |= kNeighbourNear;
    const float r = Dist3(o->m_kPosition, m_kPosition);
    // On the last waypoint, walkers within 80 units of it are ignored; otherwise the boid would be
    // steered round those standing at its goal.
    if (m_Current.final && Dist3(o->m_kPosition, m_Current.position) <= 80.0f) continue;
    if (r < kTiny) {
      // Two walkers on one point: a small random step parts them.
      MathRandomSigned();
      MathRandomSigned();
      const float z = MathRandomSigned() * 10.0f;
      const float x = MathRandomSigned() * 10.0f;
      return {x, 0.0f, z};
    }
    if (r <= kQueueRadius) {
      if (o->m_eState == kSteering && o->m_fSpeed > 0.0f && o->m_fSpeedMultiplier > 0.0f) {
        const ZVec3 oa = o->Aim();
        const float ox = oa.x - o->m_kPosition.x, oz = oa.z - o->m_kPosition.z;
        // Projecting both positions on the sum of the two directions shows who is ahead. If both
        // head along +x with vectors of 100 and 50, the sum is 150; a neighbour at x 30 scores
        // 4500 against 0 for a boid at the origin, so the boid waits. A neighbour that is standing
        // or waiting itself holds nobody up.
        const float sx = vx + ox, sz = vz + oz;
        if (vx * ox + vz * oz > 0.0f &&
            sx * o->m_kPosition.x + sz * o->m_kPosition.z > sx * m_kPosition.x + sz * m_kPosition.z) {
          // A walker ahead going our way: queue behind it this frame.
          m_fSpeedMultiplier = 0.0f;
          return zero;
        }
      }
      continue;
    }
    if (r <= kAvoidRadius + 0.5f) continue;
    float ux = 0.0f, uz = 0.0f;
    if (o->m_eState == kSteering && o->m_fSpeedMultiplier > 0.0f) {
      const ZVec3 oa = o->Aim();
      const ZVec2 u = Unit(oa.x - o->m_kPosition.x, oa.z - o->m_kPosition.z);
      ux = u.x * o->m_fMaxSpeed;
      uz = u.y * o->m_fMaxSpeed;
    }
    // Meeting time: when the two come within the avoidance radius, in look-ahead vectors.
    const float qx = m_kPosition.x - o->m_kPosition.x, qz = m_kPosition.z - o->m_kPosition.z;
    const float wx = vx - ux, wz = vz - uz;
    float t = -1.0f;
    const float q2 = qx * qx + qz * qz;
    if (q2 <= kAvoidRadius * kAvoidRadius) {
      t = 0.0f;
    } else {
      // Solves |q + w * t| = radius for the smaller root, the moment of first contact. With q =
      // (-100, 0), w = (150, 0) and a radius of 40, a is 22500, b -30000 and c 8400; the root is
      // (30000 - 12000) / 45000 = 0.4, when 60 of the 100 units are covered. A negative
      // discriminant means the two pass clear of each other, a negative root that the contact lies
      // in the past.
      const float a = wx * wx + wz * wz, b = 2.0f * (qx * wx + qz * wz), c = q2 - kAvoidRadius * kAvoidRadius;
      const float disc = b * b - 4.0f * a * c;
      if (a > 0.0f && disc >= 0.0f) {
        const float root = (-b - std::sqrt(disc)) / (2.0f * a);
        if (root >= 0.0f) t = root;
      }
    }
    if (t == -1.0f || t > time) continue;
    time = t;
    // A meeting in the last 5 units of the look-ahead is left for a later frame.
    if (!(la * t + 5.0f < la)) continue;
    // Q is where the neighbour will be at the meeting, and the side step is planned round that
    // point instead of its present place.
    const ZVec3 Q{o->m_kPosition.x + ux * t, o->m_kPosition.y, o->m_kPosition.z + uz * t};
    float dx = Q.x - m_kPosition.x, dz = Q.z - m_kPosition.z;
    const float N = std::hypot(dx, dz);
    // From inside the radius there is no tangent to walk along. Candidates are built for the first
    // neighbour that gets this far; later ones can still make the boid queue.
    if (N < kAvoidRadius + 0.5f || haveCandidates) continue;
    dx /= N;
    dz /= N;
    // Aims a little outside the tangent to the circle round Q. With a radius of 60 and N = 100 the
    // tangent length O is 80, the tangent point lies 48 sideways and 36 short of Q, and the
    // tangent carried on to 0.6 N is 48 * 60 / 64 = 45 sideways. Together with 50 forward this is
    // 67 units away, under the limit of 120, to which longer steps are scaled down.
    const float O = std::sqrt(N * N - kAvoidRadius * kAvoidRadius);
    float lateral = kAvoidRadius * O / N;
    const float back = std::sqrt(std::max(0.0f, kAvoidRadius * kAvoidRadius - lateral * lateral));
    lateral = lateral * N * 0.6f / (N - back);
    float forward = std::clamp(N * 0.5f, 0.0f, 100.0f);
    const float len2 = lateral * lateral + forward * forward;
    if (len2 > 120.0f * 120.0f) {
      const float s = 120.0f / std::sqrt(len2);
      lateral *= s;
      forward *= s;
    }
    const float px = -dz, pz = dx;
    cand[0] = {m_kPosition.x + px * lateral + dx * forward, m_kPosition.y, m_kPosition.z + pz * lateral + dz * forward};
    cand[1] = {m_kPosition.x - px * lateral + dx * forward, m_kPosition.y, m_kPosition.z - pz * lateral + dz * forward};
    haveCandidates = true;
    const float wpx = m_Current.position.x - m_kPosition.x, wpz = m_Current.position.z - m_kPosition.z;
    const float wpLen = std::hypot(wpx, wpz);
    const float wayLine = LineDistance(Q, m_kPosition, wpx, wpz);
    for (int s = 0; s < 2; ++s) {
      const float cx = cand[s].x - m_kPosition.x, cz = cand[s].z - m_kPosition.z;
      const float cl = std::hypot(cx, cz);
      // A zero direction to the waypoint counts as straight up, square to any candidate.
      const float cosine = wpLen > 0.0f && cl > 0.0f ? (cx * wpx + cz * wpz) / (cl * wpLen) : 0.0f;
      // Drops a candidate more than about 81 degrees off the way to the waypoint, and one whose
      // line passes nearer to Q than the straight way does.
      if (cosine <= 0.15f || LineDistance(Q, m_kPosition, cx, cz) < wayLine) bad[s] = true;
    }
  }
  if (!haveCandidates) return zero;

  const ZNavLocation& at = m_pAgent->location;
  for (int s = 0; s < 2; ++s) {
    if (bad[s]) continue;
    float cd = std::hypot(cand[s].x - at.m_vPos.x, cand[s].z - at.m_vPos.z);
    ZNavCast cast;
    const float h = m_pPathFinder->CastLine(at, cand[s].x, cand[s].z, cd, cast, nullptr, false, false);
    // With a hit this close there is no room for a side step. After a farther one the candidate is
    // pulled back to 1 unit before the hit: for cd = 100 and h = 61 the factor is 0.6.
    if (h >= 0.0f && h < 30.0f) {
      bad[s] = true;
      continue;
    }
    if (cast.wallHit || (h >= 0.0f && h < cd)) {
      const float f = (h - 1.0f) / cd;
      cand[s].x = at.m_vPos.x + (cand[s].x - at.m_vPos.x) * f;
      cand[s].z = at.m_vPos.z + (cand[s].z - at.m_vPos.z) * f;
    }
    // The second cast, from the waypoint back to the candidate, makes sure the route can be picked
    // up again from there.
    const float back = Ground(m_Current.position, cand[s]) - 1.0f;
    ZNavCast fromWaypoint;
    const float h2 =
        m_pPathFinder->CastLine(m_Current.location, cand[s].x, cand[s].z, back, fromWaypoint, nullptr, false, false);
    if ((h2 >= 0.0f && h2 < back) || fromWaypoint.wallHit) bad[s] = true;
  }
  const float left = Ground(cand[0], m_kPosition) + Ground(m_Current.position, cand[0]);
  const float right = Ground(cand[1], m_kPosition) + Ground(m_Current.position, cand[1]);
  // A detour of more than twice the direct way is refused: with D = 100, a way of 201 through the
  // candidate is too long.
  if (left > 2.0f * D) bad[0] = true;
  if (right > 2.0f * D) bad[1] = true;
  if (bad[0] && bad[1]) {
    // With neither side usable an older sub-target goes as well, including one CheckCorner set
    // earlier in this frame, and the boid heads for the waypoint.
    m_Flags &= static_cast<std::uint8_t>(~kFollowSubTarget);
    return zero;
  }
  // The shorter way wins when both sides are open; equal lengths go to side 1.
  std::int8_t side;
  if (bad[0])
    side = 1;
  else
    side = (bad[1] || left < right) ? -1 : 1;
  m_AvoidanceSide = side;
  m_SubTarget = side > 0 ? cand[1] : cand[0];
  m_Flags |= kFollowSubTarget;
  return zero;
}

// Moves the position over the ground by at most step, without passing the aim or leaving the
// circle of m_TrackerDist round the tracker. Returns the distance really moved, which Advance
// needs to spend the rest of a step.
float ZHumanBoid::StepTowards(const ZVec3& aim, float step) {
  if (step <= 0.0f) return 0.0f;
  float ex = aim.x - m_kPosition.x, ez = aim.z - m_kPosition.z;
  const float toAim = std::hypot(ex, ez);
  if (toAim <= 0.0f) return 0.0f;
  ex /= toAim;
  ez /= toAim;
  // The largest s keeping |position + e s - tracker| within the tracker distance.
  const float dx = m_kPosition.x - m_Tracker.x, dz = m_kPosition.z - m_Tracker.z;
  const float b = ex * dx + ez * dz;
  const float c = dx * dx + dz * dz - m_TrackerDist * m_TrackerDist;
  // With a tracker distance of 50 and a position 30 units ahead along the step, b is 30, c is
  // -1600 and disc 2500, so the root is 20: just what is left to the circle's edge.
  const float disc = b * b - c;
  if (disc <= 0.0f) return 0.0f;
  float root = -b + std::sqrt(disc);
  if (root <= 0.0f) root = -b - std::sqrt(disc);
  if (root <= 0.0f) return 0.0f;
  const float s = std::min({step, toAim, root});
  m_kPosition.x += ex * s;
  m_kPosition.z += ez * s;
  return s;
}

void ZHumanBoid::Advance(float dt) {
  // The position may run at twice the top speed, since the tracker distance holds it near the
  // body: a top speed of 120 and a frame of 0.05 seconds allow 12 units. A pause point 8 units
  // away cuts that to 8.
  float step = 2.0f * m_fSpeedMultiplier * m_fMaxSpeed * dt;
  if (m_fPauseMovementAtDistance >= 0.0f && step >= m_fPauseMovementAtDistance) step = m_fPauseMovementAtDistance;
  float moved = StepTowards(Aim(), step);
  if (IsFollowingSubTarget() && Ground(m_kPosition, m_SubTarget) <= 0.1f) {
    m_Flags &= static_cast<std::uint8_t>(~kFollowSubTarget);
    // What is left of the step after reaching the sub-target goes towards the waypoint, so turning
    // a corner costs no movement.
    if (step - moved > 0.0f) moved += StepTowards(m_Current.position, step - moved);
  }
  if (m_fPauseMovementAtDistance > 0.0f) {
    m_fPauseMovementAtDistance -= moved;
    // Remainders up to 0.1 count as reached. The value must become exactly 0, because Update
    // compares it with 0 to stop the boid.
    if (m_fPauseMovementAtDistance <= 0.1f) m_fPauseMovementAtDistance = 0.0f;
  }
}

void ZHumanBoid::PostUpdate(ZBoidList& list, float) {
  if (!IsLocated()) return;
  // The push is computed before the state test, so boids that skip the mesh clamp get one too. It
  // reads only trackers on the ground plane, which this pass leaves alone, so list order does not
  // matter.
  ComputePush(list);
  if (m_eState == kNoClamp) return;
  ZVec3 p = m_kPosition;
  m_pPathFinder->PushOutOfObstacles(*m_pAgent, 1, p);
  if (p.x != m_kPosition.x || p.z != m_kPosition.z) SayStepsAside("is pushed out of it");
  if (p.x != m_pAgent->location.m_vPos.x || p.z != m_pAgent->location.m_vPos.z) m_pPathFinder->MoveAgent(*m_pAgent, p);
  // Wherever the agent ended up becomes the steering point, so the two cannot drift apart. The
  // tracker takes over the height only, since its x and z follow the body.
  m_kPosition = m_pAgent->location.m_vPos;
  m_Tracker.y = m_kPosition.y;
}

void ZHumanBoid::SayStepsAside(const char* how) {
  // One line per boid is enough; a walker beside an obstacle would otherwise log every frame.
  if (m_bSaidStepsAside) return;
  m_bSaidStepsAside = true;
  std::string name = "<no owner>";
  if (m_pOwner) m_pOwner->GetPathName(name, false);
  Log("Boid of \"%s\": steps out of an obstacle's way (%s) at (%.0f, %.0f, %.0f)\n", name.c_str(), how,
      double(m_kPosition.x), double(m_kPosition.y), double(m_kPosition.z));
}

// Adds up the pushes from bodies nearer than 50 units, measured between trackers, and stores the
// sum in m_Push without moving anything itself.
void ZHumanBoid::ComputePush(ZBoidList&) {
  if (m_eState == kNotPushed || m_eState == kInactive || (!m_bPushedUndrawn && !OwnerDrawn(m_pOwner))) return;
  if (m_Weight == 0.0f || m_Weight == 2.0f) return;
  ZNavObjectNear found[10];
  const int n = m_pPathFinder->FindObjectsNear(m_pAgent->location, found, 10, 100.0f, -1);
  float px = 0.0f, pz = 0.0f;
  bool heavy = false;
  for (int k = 0; k < n; ++k) {
    const ZHumanBoid* o = found[k].m_pAgent->boid;
    if (!o || o == this || o->m_eState == kInactive || o->m_eState == kNotPushed || o->m_Weight == 0.0f) continue;
    float dx = m_Tracker.x - o->m_Tracker.x, dz = m_Tracker.z - o->m_Tracker.z;
    float l = std::hypot(dx, dz);
    // Bodies on one point have no direction between them, so a fixed one replaces a division by
    // nearly zero.
    if (l < 0.01f) {
      dx = 1.0f;
      dz = 0.0f;
      l = 1.0f;
    } else {
      dx /= l;
      dz /= l;
    }
    if (l >= 50.0f) continue;
    // Two walkers 30 apart each get (50 - 30) * 0.5 = 10, which together opens the gap to 50. A
    // neighbour of weight 2.0 does not give way, so the other takes the full 20.
    const float scale = (50.0f - l) * (o->m_Weight == 2.0f ? 1.0f : 0.5f);
    px += dx * scale;
    pz += dz * scale;
    heavy = heavy || o->m_Weight == 2.0f;
  }
  // The limit equals the strongest push a single neighbour can give, so a crowd cannot throw a
  // walker farther than one body would.
  const float limit = heavy ? 50.0f : 25.0f;
  const float len = std::hypot(px, pz);
  if (len > limit) {
    px *= limit / len;
    pz *= limit / len;
  }
  m_Push = {px, pz};
}

// Placement and waypoints ----------------------------------------------------------------

void ZHumanBoid::SetSpeed(float speed) {
  m_fSpeed = speed;
  m_ActualSpeed = speed;
}

void ZHumanBoid::MoveTo(const ZVec3& position) {
  // An unchanged position returns before the tracker is touched, so a body that lags behind stays
  // where it is.
  if (position.x == m_kPosition.x && position.y == m_kPosition.y && position.z == m_kPosition.z) return;
  m_kPosition = position;
  m_Tracker = position;
  if (IsLocated()) {
    m_pPathFinder->MoveAgent(*m_pAgent, position);
    m_kPosition = m_pAgent->location.m_vPos;
  }
}

bool ZHumanBoid::PlaceAt(const ZVec3& position) {
  // Has to be worked out before SetPosition changes m_kPosition. SetPosition runs in either case,
  // because it also drops the route.
  const bool placed = (position.x != m_kPosition.x || position.y != m_kPosition.y || position.z != m_kPosition.z);
  SetPosition(position);
  if (placed) m_Tracker = m_kPosition;
  return m_pAgent && m_pAgent->IsRegistered() && m_pAgent->location.m_Inside;
}

// Unlike MoveTo, this leaves the tracker alone and also hands an unregistered agent to the path
// finder. The route is reset even when the position is the same.
void ZHumanBoid::SetPosition(const ZVec3& position) {
  if (position.x != m_kPosition.x || position.y != m_kPosition.y || position.z != m_kPosition.z) {
    m_kPosition = position;
    if (m_pPathFinder && m_pAgent) {
      m_pPathFinder->UpdateAgent(*m_pAgent, position);
      if (m_pAgent->IsRegistered()) m_kPosition = m_pAgent->location.m_vPos;
    }
  }
  // After two shifts both waypoints are final ones at the position, so the boid has nowhere to go
  // until a new route is set.
  for (int i = 0; i < 2; ++i) {
    TakeNextAsCurrent();
    m_Next = ZBoidWaypoint{};
    m_Next.position = m_kPosition;
    m_Next.final = 1;
    if (m_pPathFinder) m_pPathFinder->Locate(m_Next.position, m_Next.location);
  }
  m_Flags &= static_cast<std::uint8_t>(~(kFollowSubTarget | kPathEndsInObstacle));
  m_Mask &= ~kMaskNewWaypoint;
}

// The given point becomes the next waypoint and the former next one the current. The boid
// therefore heads for the new point only after one more shift, by another call or by
// AdvanceWaypoint.
void ZHumanBoid::SetNextWaypoint(const ZVec3& position, const ZVec3& direction, float remaining, bool final) {
  TakeNextAsCurrent();
  if (final) m_Mask &= ~kMaskNewWaypoint;
  m_Next = ZBoidWaypoint{};
  m_Next.position = position;
  m_Next.direction = direction;
  m_Next.final = final ? 1 : 0;
  m_Next.remaining = remaining;
  if (m_pPathFinder) m_pPathFinder->Locate(position, m_Next.location);
}

// m_Next is kept, so current and next are the same point until a new one is set.
void ZHumanBoid::AdvanceWaypoint() { TakeNextAsCurrent(); }

// At an intermediate waypoint it is enough that the steering point is within 1 unit. At the final
// one the tracker must have come that near as well, so arrival waits for the body.
int ZHumanBoid::GetArrivalState() {
  const float d = Ground(m_kPosition, m_Current.position);
  if (d <= 1.0f) {
    if (!m_Current.final) return kTakeNext;
    return Ground(m_Tracker, m_Current.position) <= 1.0f ? kArrived : kKeepGoing;
  }
  if (m_Current.final) return kKeepGoing;
  // A drawn boid that was diverted or has met neighbours may skip a waypoint within 200 units when
  // the line to the next one is clear. Without this it would have to walk back to a point it was
  // steered past.
  if (OwnerDrawn(m_pOwner) && d <= 200.0f && (m_Flags & (kFollowSubTarget | kNeighbourNear)) && IsLocated() &&
      m_Next.location.m_Component >= 0) {
    const ZNavLocation& at = m_pAgent->location;
    const float length = Ground(at.m_vPos, m_Next.position) - 0.1f;
    ZNavCast cast;
    ZNavLocation end;
    const float h = m_pPathFinder->CastLine(at, m_Next.position.x, m_Next.position.z, length, cast, &end, false, false);
    const bool blocked = cast.wallHit && h >= 0.0f && h <= length;
    if (!blocked && end.m_Component >= 0) {
      const float floor =
          m_pPathFinder->GetFloorHeight(m_Next.location.m_Component, m_Next.position.x, m_Next.position.z);
      // Equal floor heights show that the line ended on the level of the next waypoint, not on
      // another storey at the same x and z.
      if (std::fabs(floor - end.m_vPos.y) <= 1.0f) return kTakeNext;
    }
  }
  // Avoid sets the flag again when it still finds a neighbour.
  m_Flags &= static_cast<std::uint8_t>(~kNeighbourNear);
  return kKeepGoing;
}

// Measured from the tracker, thus from the body, by way of the sub-target when there is one.
// GetDistanceToTargetFromPosition does the same from the steering point. Any state but steering
// gives 0.
float ZHumanBoid::GetDistanceToTarget() const {
  if (m_eState != kSteering) return 0.0f;
  const float via = IsFollowingSubTarget() ? Ground(m_Tracker, m_SubTarget) + Ground(m_SubTarget, m_Current.position)
                                           : Ground(m_Tracker, m_Current.position);
  return via + m_Current.remaining;
}

float ZHumanBoid::GetDistanceToTargetFromPosition() const {
  if (m_eState != kSteering) return 0.0f;
  const float via = IsFollowingSubTarget()
                        ? Ground(m_kPosition, m_SubTarget) + Ground(m_SubTarget, m_Current.position)
                        : Ground(m_kPosition, m_Current.position);
  return via + m_Current.remaining;
}

void ZHumanBoid::GetMovementInfo(MovementInfo& out) const {
  out = MovementInfo{};
  out.speed = m_ActualSpeed;
  const float bodyDistance = Ground(m_kPosition, m_Tracker);
  out.bodyDirection = Unit(m_kPosition.x - m_Tracker.x, m_kPosition.z - m_Tracker.z);
  // A boid that waits or does not steer only has to close the gap between body and steering point.
  if (m_fSpeedMultiplier <= 0.0f || m_eState != kSteering) {
    out.moveDirection = out.bodyDirection;
    out.distance = bodyDistance;
    return;
  }
  const ZVec2 aim = GetAimVector();
  // An aim within 1 unit gives no steady direction, so the body's direction is used.
  out.moveDirection = aim.x * aim.x + aim.y * aim.y > 1.0f ? Unit(aim.x, aim.y) : out.bodyDirection;
  const float ahead = IsFollowingSubTarget()
                          ? Ground(m_kPosition, m_SubTarget) + Ground(m_SubTarget, m_Current.position)
                          : Ground(m_kPosition, m_Current.position);
  out.distance = bodyDistance + ahead + m_Current.remaining;
  out.endSpeed = m_fEndSpeed;
  out.endDirection = m_vEndDir;
  // A pause before the target becomes the end of the movement: a pause 30 ahead, a body 20 behind
  // and 200 units in all give a distance of 50 with end speed 0.
  if (m_fPauseMovementAtDistance >= 0.0f && m_fPauseMovementAtDistance + bodyDistance <= out.distance) {
    out.distance = m_fPauseMovementAtDistance + bodyDistance;
    out.endSpeed = 0.0f;
  }
}

void ZHumanBoid::MoveTracker(float speed, float dx, float dz, float dt) {
  // A speed of exactly -1 makes dx and dz the tracker's own displacement; with other speeds both
  // are ignored. dt must not be 0, as the speed is divided by it.
  if (speed == -1.0f) {
    m_Tracker.x += dx;
    m_Tracker.z += dz;
    m_fSpeed = m_ActualSpeed = std::hypot(dx, dz) / dt;
    return;
  }
  const float d = Ground(m_kPosition, m_Tracker);
  // The tracker does not overshoot: at speed 100 and dt 0.1 with a gap of 6 it moves 6, and the
  // speed recorded is 60.
  const float m = std::min(speed * dt, d);
  if (d > 0.0f) {
    m_Tracker.x += (m_kPosition.x - m_Tracker.x) * (m / d);
    m_Tracker.z += (m_kPosition.z - m_Tracker.z) * (m / d);
  }
  m_fSpeed = m_ActualSpeed = m / dt;
}

void ZHumanBoid::PullTracker(float maxStep, float speed, float dt) {
  const float d = Ground(m_kPosition, m_Tracker);
  const float m = std::min(std::max(0.0f, maxStep), d);
  if (d > 0.0f) {
    m_Tracker.x += (m_kPosition.x - m_Tracker.x) * (m / d);
    m_Tracker.z += (m_kPosition.z - m_Tracker.z) * (m / d);
  }
  // The two speeds may differ here: m_fSpeed takes the caller's value, which Avoid reads to see
  // whether a neighbour moves, and m_ActualSpeed the distance really covered.
  m_fSpeed = speed;
  m_ActualSpeed = m / dt;
}

void ZHumanBoid::SyncToPosition(const ZVec3& position, float dt) {
  // The speed comes from the distance to the old position, so it must be taken before the position
  // is overwritten. With a dt of 0 the last speed stays.
  if (dt != 0.0f) SetSpeed(Dist3(position, m_kPosition) / dt);
  m_kPosition = position;
  m_Tracker = position;
}

ZVec2 ZHumanBoid::GetOffsetFromTracker() const {
  return {m_kPosition.x - m_Tracker.x, m_kPosition.z - m_Tracker.z};
}

ZVec2 ZHumanBoid::GetAimVector() const {
  const ZVec3 aim = Aim();
  return {aim.x - m_kPosition.x, aim.z - m_kPosition.z};
}

// Saved state ----------------------------------------------------------------------------

bool ZHumanBoid::RestoreAgentLocation(const ZNavLocation& location) {
  // Without a path finder or an agent, only a save without a mesh location (component -1) fits.
  if (!m_pPathFinder || !m_pAgent) return location.m_Component == -1;
  const ZNavLocation before = m_pAgent->location;
  m_pPathFinder->RemoveAgent(*m_pAgent);
  if (location.m_Component == -1) return true;
  // The path finder registers only a location that fits its mesh.
  m_pPathFinder->InsertAgent(*m_pAgent, location);
  if (m_pAgent->IsRegistered()) return true;
  // Puts the agent back where it was registered, so that a refused load leaves it as before.
  if (before.m_Component >= 0) m_pPathFinder->InsertAgent(*m_pAgent, before);
  return false;
}

bool ZHumanBoid::Serialize(ISerializerStream& stream, bool saving) {
  if (saving) {
    ZBoid::Serialize(stream, true);
    bool ends = (m_Flags & kPathEndsInObstacle) != 0;
    SerializeKeyedFloat(stream, "m_ActualSpeed", m_ActualSpeed);
    SerializeKeyedFloat(stream, "m_fMaxSpeed", m_fMaxSpeed);
    SerializeKeyedFloat(stream, "m_PathRemaining", m_PathRemaining);
    SerializeKeyedFloat(stream, "m_fSpeedMultiplier", m_fSpeedMultiplier);
    SerializeKeyedFloat(stream, "m_fEndSpeed", m_fEndSpeed);
    SerializeKeyedFloats(stream, "m_vEndDir", &m_vEndDir.x, 2);
    SerializeKeyedBool(stream, "m_PathEndsInObstacle", ends);
    SerializeKeyedFloat(stream, "m_fPauseMovementAtDistance", m_fPauseMovementAtDistance);
    return true;
  }
  // The base class writes its fields and moves the agent before the steering fields are read.
  // These copies allow both to be undone if a later field fails.
  const ZNavLocation before = m_pAgent ? m_pAgent->location : ZNavLocation{};
  const ZVec3 position = m_kPosition, tracker = m_Tracker;
  const std::int32_t state = m_eState, mask = m_Mask;
  const float speed = m_fSpeed, trackerDist = m_TrackerDist, weight = m_Weight, pushRadius = m_PushRadius;
  // No undo is needed here, because a refused base load has changed nothing.
  if (!ZBoid::Serialize(stream, false)) return false;
  float actual = m_ActualSpeed, maxSpeed = m_fMaxSpeed, remaining = m_PathRemaining, multiplier = m_fSpeedMultiplier;
  float endSpeed = m_fEndSpeed, pause = m_fPauseMovementAtDistance;
  ZVec2 endDir = m_vEndDir;
  bool ends = false;
  bool ok = SerializeFiniteFloat(stream, "m_ActualSpeed", actual);
  ok = SerializeFiniteFloat(stream, "m_fMaxSpeed", maxSpeed) && ok;
  ok = SerializeFiniteFloat(stream, "m_PathRemaining", remaining) && ok;
  ok = SerializeFiniteFloat(stream, "m_fSpeedMultiplier", multiplier) && ok;
  ok = SerializeFiniteFloat(stream, "m_fEndSpeed", endSpeed) && ok;
  ok = SerializeKeyedFloats(stream, "m_vEndDir", &endDir.x, 2) && std::isfinite(endDir.x) && std::isfinite(endDir.y) && ok;
  ok = SerializeKeyedBool(stream, "m_PathEndsInObstacle", ends) && ok;
  ok = SerializeFiniteFloat(stream, "m_fPauseMovementAtDistance", pause) && ok;
  if (!ok) {
    Log("Boid %d: saved steering fields missing or not finite; load refused\n", m_nId);
    // Put the boid and its agent back as they were before the load began.
    if (m_pPathFinder && m_pAgent) {
      m_pPathFinder->RemoveAgent(*m_pAgent);
      if (before.m_Component >= 0) m_pPathFinder->InsertAgent(*m_pAgent, before);
    }
    m_kPosition = position;
    m_Tracker = tracker;
    m_eState = state;
    m_Mask = mask;
    m_fSpeed = speed;
    m_TrackerDist = trackerDist;
    m_Weight = weight;
    m_PushRadius = pushRadius;
    return false;
  }
  m_ActualSpeed = actual;
  m_fMaxSpeed = maxSpeed;
  m_PathRemaining = remaining;
  m_fSpeedMultiplier = multiplier;
  m_fEndSpeed = endSpeed;
  m_vEndDir = endDir;
  m_fPauseMovementAtDistance = pause;
  if (ends) m_Flags |= kPathEndsInObstacle;
  // The loaded walker stands: both waypoints at its position. (Taking them clears the flag.)
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  // The first call still makes an old waypoint the current one; the second pushes it out.
  SetNextWaypoint(m_kPosition, zero, 0.0f, true);
  SetNextWaypoint(m_kPosition, zero, 0.0f, true);
  return true;
}

// On a load this must run after Serialize, whose waypoint reset clears kFollowSubTarget. A refused
// load leaves both the flag and the point as they were.
bool ZHumanBoid::SerializeSubTarget(ISerializerStream& stream, bool saving) {
  bool follow = IsFollowingSubTarget();
  ZVec3 sub = m_SubTarget;
  bool ok = SerializeKeyedBool(stream, "m_bFollowSubTarget", follow);
  ok = SerializeFiniteVec3(stream, "m_SubTarget", sub) && ok;
  if (saving) return true;
  if (!ok) {
    Log("Boid %d: saved sub-target missing or not finite; load refused\n", m_nId);
    return false;
  }
  m_SubTarget = sub;
  if (follow)
    m_Flags |= kFollowSubTarget;
  else
    m_Flags &= static_cast<std::uint8_t>(~kFollowSubTarget);
  return true;
}

}  // namespace vq
