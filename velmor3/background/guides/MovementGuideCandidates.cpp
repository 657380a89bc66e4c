/*
 * Keeps a short list of the movement guides near the player and picks the nearest from it. Build
 * walks the scene's guide list, filters the guides by range and by where the player stands to
 * them, and passes the rest to Insert, which holds them farthest first. FindNearestMovementGuide
 * scans those entries with its own limits on kind, angle and distance. It relies on angles from
 * the last Build, so that must run first.
 */
#include "velmor3/background/guides/MovementGuideCandidates.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/groups/ZLIST.h"

namespace vq {

namespace guidecandidates {

constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr float kRadToDeg = 57.29577951f;
// Boxes and obstacles: their point must lie more than this above the feet.
constexpr float kBoxAbove = 25.0f;
// Ladders and drain pipes: below their top by more than this, the player must not stand more
// than kBehind behind them.
constexpr float kLadderTopMargin = 5.0f;
constexpr float kPipeTopMargin = 30.0f;
constexpr float kBehind = 30.0f;

bool MeasuresHeight(std::int32_t kind) { return kind != eClimbBox && kind != ePassObstacle; }

// The horizontal angle between two directions in degrees, 0 when either is flat zero.
float FlatAngle(const ZVec3& a, const ZVec3& b) {
  ZVec3 fa{a.x, 0.0f, a.z}, fb{b.x, 0.0f, b.z};
  // The negated comparisons send a NaN length down the same path as a zero one. Clamping the dot
  // product below matters because rounding can push it just past 1, where acos gives NaN.
  if (!(ZVec3::Normalize(fa) > kEpsilon) || !(ZVec3::Normalize(fb) > kEpsilon)) return 0.0f;
  return std::acos(std::clamp(ZVec3::Dot(fa, fb), -1.0f, 1.0f)) * kRadToDeg;
}

}  // namespace guidecandidates

ZWQ3VelmorMovementGuide* MovementGuideCandidates::GuideOf(const Entry& entry) {
  ZGEOM* geom = GetGeomFromRef(entry.guide);
  return geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>() ? static_cast<ZWQ3VelmorMovementGuide*>(geom) : nullptr;
}

void MovementGuideCandidates::Insert(const Entry& entry) {
  if (m_nCount == kCapacity) {
    // The farthest entry sits at index 0, so a full list compares with that one alone; an equally
    // far newcomer is dropped.
    if (!(entry.distance < m_Entries[0].distance)) return;
    std::copy(m_Entries + 1, m_Entries + kCapacity, m_Entries);
    --m_nCount;
  }
  // Farthest first: the new entry goes before the first one nearer than itself.
  int at = 0;
  while (at < m_nCount && m_Entries[at].distance >= entry.distance) ++at;
  // Copying from the back keeps the overlapping move from overwriting entries not yet copied.
  // Inserting 60 into 90, 60, 20 gives at = 2 and the list 90, 60, 60, 20.
  std::copy_backward(m_Entries + at, m_Entries + m_nCount, m_Entries + m_nCount + 1);
  m_Entries[at] = entry;
  ++m_nCount;
}

void MovementGuideCandidates::Build(ZGEOM* list, const ZVec3& position, float feetHeight, const ZVec3& facing,
                                    std::int32_t movementId) {
  m_nCount = 0;
  if (!list || !list->IsKindOf<ZLIST>()) return;
  const auto* members = static_cast<const ZLIST*>(list);
  const int count = members->GetCount();
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = GetGeomFromRef(members->GetRefAt(i));
    if (!geom || !geom->IsKindOf<ZWQ3VelmorMovementGuide>()) continue;
    auto* guide = static_cast<ZWQ3VelmorMovementGuide*>(geom);
    const std::int32_t kind = guide->GetKind();

    const ZVec3 point = guide->ClampToBox(position);
    ZVec3 d;
    ZVec3::Sub(d, point, position);
    // For an offset of (30, 220, 40) a box counts as 50 away and stays in, while a ladder counts
    // as about 226 and falls outside kRange.
    if (!guidecandidates::MeasuresHeight(kind)) d.y = 0.0f;
    const float distance = ZVec3::Length(d);
    if (distance > kRange) continue;

    const ZVec3 local = guide->WorldToLocal(position);
    if (kind == eLedge && local.z < 0.0f && movementId != kHugWallMode) continue;
    if ((kind == eClimbBox || kind == ePassObstacle) && !(point.y > feetHeight + guidecandidates::kBoxAbove))
      continue;
    if (kind == eLadder || kind == eDrainPipe) {
      const float margin = kind == eLadder ? guidecandidates::kLadderTopMargin : guidecandidates::kPipeTopMargin;
      // For a ladder 300 high the limit is 295: with the player 40 behind it, it is left out at
      // local height 290 and stays at 296.
      if (local.y < guide->m_fExtents[3] - margin && local.z < -guidecandidates::kBehind) continue;
    }
    ZVec3 toPoint;
    ZVec3::Sub(toPoint, point, position);
    // When position lies inside the guide's box, the two points coincide and FlatAngle gives 0, so
    // the guide passes an angle limit of 0 or more.
    Insert(Entry{members->GetRefAt(i), distance, guidecandidates::FlatAngle(facing, toPoint), point});
  }
}

ZWQ3VelmorMovementGuide* FindNearestMovementGuide(const MovementGuideCandidates& candidates, const ZVec3& position,
                                                  std::int32_t kind, float maxDistance, float maxAngle,
                                                  ZVec3* outPoint, const ZWQ3VelmorMovementGuide* excluded) {
  ZWQ3VelmorMovementGuide* best = nullptr;
  float bestDistance = 0.0f;
  ZVec3 bestPoint{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < candidates.GetCount(); ++i) {
    const MovementGuideCandidates::Entry& entry = candidates.GetEntry(i);
    ZWQ3VelmorMovementGuide* guide = MovementGuideCandidates::GuideOf(entry);
    if (!guide || guide == excluded) continue;
    const std::int32_t guideKind = guide->GetKind();
    if (kind != eAnyGuide && guideKind != kind) continue;
    if (entry.angle > maxAngle) continue;
    float distance = entry.distance;
    ZVec3 point = entry.point;
    if (guideKind == eClimbWall || guideKind == eLedge || guideKind == eDrainPipe) {
      // Measured again because position may differ from the one given to Build; the angle tested
      // above is still Build's.
      point = guide->ClampToBox(position);
      distance = ZVec3::Distance(point, position);
    }
    if (distance > maxDistance) continue;
    if (!best || distance <= bestDistance) {
      best = guide;
      bestDistance = distance;
      bestPoint = point;
    }
  }
  if (best && outPoint) *outPoint = bestPoint;
  return best;
}

}  // namespace vq
