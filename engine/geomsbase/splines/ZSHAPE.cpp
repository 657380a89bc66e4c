/*
 * Builds Bezier curves from the spline knots of the geom's render primitive and answers questions
 * about them, such as the point at a fraction or the fraction nearest to a point. The curves live
 * in a reference-counted block that CopyFrom shares between shapes, while the knots are fetched
 * from the primitive again through GetKnots. Curve queries send their points through m_pBaseGeom
 * into world space; knot queries compare in the knots' own local space. RebuildCurves or CopyFrom
 * must have supplied curves before the curve queries are of use.
 */
#include "engine/geomsbase/splines/ZSHAPE.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/zstdlib/math/ZSplineKnot.h"

namespace vq {

namespace {

// The length step every shape measures its segments with.
constexpr float kShapeLengthStep = 0.1f;
constexpr float kFirstProbe = 0.001f;
constexpr float kDistanceTolerance = 0.1f;
constexpr float kSmallestProbe = 1e-6f;
constexpr int kNearestRounds = 10;

// NaN fails the first comparison and becomes 0.
float Clamp01(float u) { return u >= 0.0f ? (u <= 1.0f ? u : 1.0f) : 0.0f; }

}  // namespace

// A reference count, then the curves; made and freed here only.
struct ZSHAPE::CurveBlock {
  std::int32_t refs;
  std::int32_t count;
  ParametricCurve* Curves() { return reinterpret_cast<ParametricCurve*>(this + 1); }
};
static_assert(sizeof(ParametricCurve) % alignof(ParametricCurve) == 0);

ZGeomClassEntry& ZSHAPE::StaticClassEntry() { return geomclass::ZSHAPE; }

ZSHAPE::~ZSHAPE() { ReleaseCurveBlock(); }

bool ZSHAPE::PostLoad(ISerializerStream* /*stream*/) {
  RebuildCurves();
  return true;
}

void ZSHAPE::OnInitStage0() {
  // A shape already holding a block, built in PostLoad or shared by CopyFrom, keeps it; one whose
  // knots were not found earlier gets another try.
  if (!m_pCurveBlock) RebuildCurves();
}

void ZSHAPE::UpdateBounds() { m_pBaseGeom->UpdateBoundsFromPrim(true); }

void ZSHAPE::CopyFrom(ZGEOM* other) {
  CopyEventsFrom(other);
  if (!other || !other->IsKindOf<ZSHAPE>()) return;
  auto* source = static_cast<ZSHAPE*>(other);
  if (source == this || !source->m_pCurveBlock) return;
  // If both shapes already share one block, the source's reference keeps it alive through this
  // release.
  ReleaseCurveBlock();
  m_pCurveBlock = source->m_pCurveBlock;
  ++m_pCurveBlock->refs;
  // No knots are passed, because the shape that made the block has already filled its curves.
  m_Shape.Build(m_pCurveBlock->Curves(), nullptr, m_pCurveBlock->count, kShapeLengthStep);
  m_Shape.m_fLength = source->m_Shape.m_fLength;
  m_Shape.m_fMinSegment = source->m_Shape.m_fMinSegment;
}

void ZSHAPE::ReleaseCurveBlock() {
  // The shape forgets the curves first: they may go with the block.
  m_Shape.m_pCurves = nullptr;
  m_Shape.m_lNrCurves = 0;
  m_Shape.m_fLength = -1.0f;
  m_Shape.m_fMinSegment = 1e38f;
  if (!m_pCurveBlock) return;
  VQ_ASSERT(m_pCurveBlock->refs > 0);
  // The memory goes without destructors being run, so ParametricCurve must not come to own
  // anything.
  if (--m_pCurveBlock->refs == 0) SysFree(m_pCurveBlock);
  m_pCurveBlock = nullptr;
}

void ZSHAPE::RebuildCurves() {
  // Drops this shape's reference instead of rewriting the curves in place, so shapes sharing the
  // old block keep theirs. With fewer than 2 knots there is no segment and the shape stays without
  // a block.
  ReleaseCurveBlock();
  int knots = 0;
  const ZSplineKnot* knot = GetKnots(knots);
  if (!knot || knots < 2) return;
  const int count = knots - 1;
  void* memory =
      DebugNew(sizeof(CurveBlock) + sizeof(ParametricCurve) * std::size_t(count), __FILE__, __LINE__);
  m_pCurveBlock = static_cast<CurveBlock*>(memory);
  m_pCurveBlock->refs = 1;
  m_pCurveBlock->count = count;
  ParametricCurve* curves = m_pCurveBlock->Curves();
  for (int i = 0; i < count; ++i) new (&curves[i]) ParametricCurve();
  m_Shape.Build(curves, knot, count, kShapeLengthStep);
}

void ZSHAPE::DescribeSelf(std::string& out) const {
  float length = 0.0f;
  for (int i = 0; i < m_Shape.m_lNrCurves; ++i) length += m_Shape.m_pCurves[i].m_fLen;
  char text[64];
  std::snprintf(text, sizeof(text), "curves=%d length=%g", int(m_Shape.m_lNrCurves), double(length));
  out += text;
}

const ParametricCurve* ZSHAPE::GetCurve(int index) const {
  return index >= 0 && index < m_Shape.m_lNrCurves ? &m_Shape.m_pCurves[index] : nullptr;
}

const ZSplineKnot* ZSHAPE::GetKnots(int& count) const {
  count = 0;
  ZPrimControlBase* prims = FindPrimControl();
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  if (!prims || !prim) return nullptr;
  const ZSplineKnot* knots = prims->GetSplineKnots(prim, count);
  if (!knots || count <= 0) {
    count = 0;
    return nullptr;
  }
  return knots;
}

// --- world space -------------------------------------------------------------------------

void ZSHAPE::GetWorldPoint(ZVec3& out, float u) const {
  m_Shape.PointAt(out, u);
  m_pBaseGeom->LocalToWorldPoint(out);
}

void ZSHAPE::GetWorldTangent(ZVec3& out, float u) const {
  m_Shape.TangentAt(out, u);
  m_pBaseGeom->LocalToWorldDirection(out);
}

void ZSHAPE::GetWorldPointAndTangent(ZVec3& point, ZVec3& tangent, float u) const {
  m_Shape.PointAndTangentAt(point, tangent, u);
  m_pBaseGeom->LocalToWorld(point, tangent);
}

// Tests evenly spaced fractions, so the answer is a multiple of step or 1 and no finer than that.
// A step of 0.3 tests 0, 0.3, 0.6, 0.9 and 1; a step of 0 or less tests just the two ends. On a
// tie the earlier sample wins.
float ZSHAPE::FindNearestFraction(const ZVec3& worldPoint, float step) const {
  float best = 0.0f;
  float bestSq = 0.0f;
  bool any = false;
  auto sample = [&](float u) {
    ZVec3 p;
    GetWorldPoint(p, u);
    const float sq = ZVec3::DistanceSq(p, worldPoint);
    if (!any || sq < bestSq) {
      best = u;
      bestSq = sq;
      any = true;
    }
  };
  if (step > 0.0f) {
    // Samples as multiples of the step: a running sum would stall once u + step rounds to u.
    for (std::int64_t k = 0;; ++k) {
      const float u = float(k) * step;
      if (!(u < 1.0f)) break;
      sample(u);
    }
  } else {
    sample(0.0f);
  }
  sample(1.0f);
  return best;
}

// Finds the fraction whose straight-line distance from the point at u, not its arc length, matches
// the length of worldOffset. The offset's direction just picks the way to search: backward when it
// runs against the tangent, otherwise forward. A zero offset or no room gives u itself.
float ZSHAPE::FindFractionAtDistance(ZVec3& worldPoint, ZVec3& worldTangent, float u,
                                     const ZVec3& worldOffset) const {
  u = Clamp01(u);
  ZVec3 origin, tangent;
  GetWorldPointAndTangent(origin, tangent, u);
  const float wanted = ZVec3::Length(worldOffset);
  const float direction = ZVec3::Dot(tangent, worldOffset) < 0.0f ? -1.0f : 1.0f;
  auto distanceAt = [&](float fraction) {
    ZVec3 p;
    GetWorldPoint(p, fraction);
    return ZVec3::Distance(p, origin);
  };
  // How far u can move in the search's direction.
  const float room = direction > 0.0f ? 1.0f - u : u;
  float result = u;
  if (wanted > 0.0f && room > 0.0f) {
    // Out: double the probe until the chord is longer than wanted. A probe past the end is
    // taken at the end: the end answers when even it falls short; else the search goes on
    // between the last short probe and the end.
    float shortOffset = 0.0f;
    float longOffset = kFirstProbe;
    float distance = 0.0f;
    // From u = 0.5 going forward the probes are 0.001, 0.002 and so on to 0.256; the next, 0.512,
    // exceeds the room and becomes 0.5.
    for (;;) {
      const bool atEnd = longOffset >= room;
      if (atEnd) longOffset = room;
      distance = distanceAt(u + direction * longOffset);
      if (distance > wanted || atEnd) break;
      shortOffset = longOffset;
      longOffset *= 2.0f;
    }
    float offset = longOffset;
    // Back: halve the bracket until the chord matches or the bracket is too small to matter.
    // When even the end fell short, the end answers.
    if (distance > wanted) {
      // The chord at shortOffset is not longer than wanted, the one at longOffset is. With 0.004
      // short and 0.008 long the next probe is 0.006.
      while (std::fabs(distance - wanted) > kDistanceTolerance &&
             longOffset - shortOffset >= kSmallestProbe) {
        offset = 0.5f * (shortOffset + longOffset);
        distance = distanceAt(u + direction * offset);
        if (distance > wanted) {
          longOffset = offset;
        } else {
          shortOffset = offset;
        }
      }
    }
    result = Clamp01(u + direction * offset);
  }
  GetWorldPointAndTangent(worldPoint, worldTangent, result);
  return result;
}

// --- knots -------------------------------------------------------------------------------

int ZSHAPE::KnotIndex(const ZSplineKnot* knot) const {
  int count = 0;
  const ZSplineKnot* knots = GetKnots(count);
  if (!knots || !knot) return -1;
  for (int i = 0; i < count; ++i)
    if (&knots[i] == knot) return i;
  return -1;
}

// Both point and out are in the knots' local space. A knot of another shape gives -1 and leaves
// out untouched; the last knot starts no segment, so the answer is the distance to the knot
// itself.
float ZSHAPE::NearestPointOnSegment(ZVec3& out, const ZSplineKnot* knot, const ZVec3& point) const {
  int count = 0;
  const ZSplineKnot* knots = GetKnots(count);
  const int index = KnotIndex(knot);
  if (index < 0) return -1.0f;
  if (index + 1 >= count) {
    out = knot->position;
    return ZVec3::Distance(out, point);
  }
  ParametricCurve segment;
  segment.SetFromBezier(knot->position, knot->control1, knot->control2, knots[index + 1].position,
                        kShapeLengthStep);
  return segment.NearestPoint(point, out, kNearestRounds);
}

const ZSplineKnot* ZSHAPE::GetKnotAt(float fraction, float& localT) const {
  int count = 0;
  const ZSplineKnot* knots = GetKnots(count);
  localT = 0.0f;
  if (!knots) return nullptr;
  if (count == 1) return knots;
  fraction = Clamp01(fraction);
  const float segments = float(count - 1);
  // Each segment gets an equal share of the fraction whatever its length. With 5 knots, 0.6 * 4 =
  // 2.4 gives index 2 and localT 4 * (0.6 - 0.5) = 0.4. At 1 the index would be 4, which starts no
  // segment, so it drops to 3 with localT 1.
  int index = int(fraction * segments);
  if (index > count - 2) index = count - 2;
  localT = fraction < 1.0f ? segments * (fraction - float(index) / segments) : 1.0f;
  return &knots[index];
}

// Undoes GetKnotAt at localT 0: index 2 of 5 knots gives 2 / 4 = 0.5. A knot not in this shape
// gives 0, the same as the first knot.
float ZSHAPE::GetKnotFraction(const ZSplineKnot* knot) const {
  int count = 0;
  GetKnots(count);
  const int index = KnotIndex(knot);
  if (index < 0 || count < 2) return 0.0f;
  return float(index) / float(count - 1);
}

// A given knot decides the answer and point is ignored. Otherwise each knot competes with its
// position and both controls, but the answer is the winning knot's own fraction, even when a
// control point was the nearest.
float ZSHAPE::FindNearestKnotFraction(const ZVec3& point, const ZSplineKnot* knot) const {
  if (knot) {
    VQ_ASSERT_MSG(KnotIndex(knot) >= 0, "a knot of another shape");
    return GetKnotFraction(knot);
  }
  int count = 0;
  const ZSplineKnot* knots = GetKnots(count);
  if (!knots || count < 2) return 0.0f;
  int best = 0;
  float bestSq = INFINITY;
  for (int i = 0; i < count; ++i) {
    for (const ZVec3* p : {&knots[i].position, &knots[i].control1, &knots[i].control2}) {
      const float sq = ZVec3::DistanceSq(*p, point);
      if (sq < bestSq) {
        best = i;
        bestSq = sq;
      }
    }
  }
  return float(best) / float(count - 1);
}

}  // namespace vq
