/*
 * Follows a curve shape by keeping a fraction of its length as the current parameter and asking
 * the shape for the world point and tangent there. SetShape must come first: it measures the
 * length and sets the sampling step that ComputeRoute's nearest-point searches use. Advance and
 * the look-ahead methods turn units into fractions by dividing by that length, and the direction
 * factor gives the sign. The shape is looked up from its reference at each use.
 */
#include "engine/shared/vehicles/pathfollow/SplinePathFinder.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

// How far apart, in units, FindClosest samples a shape.
constexpr float kClosestSampleDistance = 25.0f;

// The unit tangent of the shape at u, scaled by the direction factor ((0, 0, 0) where the
// shape has no tangent).
ZVec3 UnitTangent(const ZSHAPE& shape, float u, float factor) {
  ZVec3 t{0.0f, 0.0f, 0.0f};
  shape.GetWorldTangent(t, u);
  ZVec3::Normalize(t);
  ZVec3::Scale(t, factor);
  return t;
}

}  // namespace

ZSHAPE* SplinePathFinder::GetShape() const {
  // Resolved anew on each call and checked for its kind before the cast, so callers must handle
  // null every time and should not keep the pointer.
  ZGEOM* geom = m_Shape ? GetGeomFromRef(m_Shape) : nullptr;
  return geom && geom->IsKindOf<ZSHAPE>() ? static_cast<ZSHAPE*>(geom) : nullptr;
}

bool SplinePathFinder::HasLength() const { return m_fTotalLength >= kTiny && GetShape(); }

bool SplinePathFinder::Serialize(ISerializerStream& stream) {
  if (stream.IsWriting()) {
    bool ok = SerializeKeyedFloat(stream, "m_fTotalLength", m_fTotalLength);
    ok = SerializeKeyedFloat(stream, "m_fFindClosestStepSize", m_fFindClosestStepSize) && ok;
    ok = SerializeKeyedFloats(stream, "m_vSplineBegin", &m_vSplineBegin.x, 3) && ok;
    ok = SerializeKeyedFloats(stream, "m_vSplineEnd", &m_vSplineEnd.x, 3) && ok;
    ok = SerializeBase(stream, *this) && ok;
    return ok && !stream.HasError();
  }
  // Read into a temporary so that a load which fails halfway leaves this follower's route
  // untouched.
  SplinePathFinder loaded;
  bool ok = SerializeKeyedFloat(stream, "m_fTotalLength", loaded.m_fTotalLength);
  ok = SerializeKeyedFloat(stream, "m_fFindClosestStepSize", loaded.m_fFindClosestStepSize) && ok;
  ok = SerializeKeyedFloats(stream, "m_vSplineBegin", &loaded.m_vSplineBegin.x, 3) && ok;
  ok = SerializeKeyedFloats(stream, "m_vSplineEnd", &loaded.m_vSplineEnd.x, 3) && ok;
  ok = SerializeBase(stream, loaded) && ok;
  // The step must be above 0 because FindClosest walks the shape by it; a length of 0 is accepted,
  // as HasLength guards the divisions.
  ok = ok && std::isfinite(loaded.m_fTotalLength) && loaded.m_fTotalLength >= 0.0f &&
       std::isfinite(loaded.m_fFindClosestStepSize) && loaded.m_fFindClosestStepSize > 0.0f &&
       IsFinite(loaded.m_vSplineBegin) && IsFinite(loaded.m_vSplineEnd);
  if (!ok || stream.HasError()) {
    Log("vehicles: a saved shape path does not load: a field is missing or out of range");
    return false;
  }
  // The shape itself is the vehicle's path object, set again before the load.
  CopyBaseFrom(loaded);
  m_fTotalLength = loaded.m_fTotalLength;
  m_fFindClosestStepSize = loaded.m_fFindClosestStepSize;
  m_vSplineBegin = loaded.m_vSplineBegin;
  m_vSplineEnd = loaded.m_vSplineEnd;
  return true;
}

float SplinePathFinder::FindClosest(const ZVec3& point) const {
  const ZSHAPE* shape = GetShape();
  // Without a shape both ends of a route come out as 0, so ComputeRoute yields an empty route with
  // factor 1.
  return shape ? shape->FindNearestFraction(point, m_fFindClosestStepSize) : 0.0f;
}

void SplinePathFinder::SetShape(ZSHAPE* shape) {
  m_Shape = shape ? GetRefFromGeom(shape) : 0;
  if (!shape) return;
  m_fStartPctPos = 0.0f;
  m_fDestPctPos = 1.0f;
  // Set before the SetParameter calls below, which scale the tangent by it; a factor of -1 left
  // from an earlier route would turn the direction round.
  m_fDirFactor = 1.0f;
  m_vStartPos = SetParameter(0.0f);
  m_vDestPos = SetParameter(1.0f);
  // SetParameter(1) has just moved the current point to the far end, so parameter, point and
  // direction are put back to the start.
  m_fPctPos = 0.0f;
  m_vPos = m_vStartPos;
  m_vDir = UnitTangent(*shape, 0.0f, 1.0f);
  m_fTotalLength = shape->GetLength();
  // A shape of length 0 keeps the default step: 25 / 0 would sample nothing but NaN.
  if (m_fTotalLength >= kTiny) m_fFindClosestStepSize = kClosestSampleDistance / m_fTotalLength;
  m_vSplineBegin = m_vStartPos;
  m_vSplineEnd = m_vDestPos;
}

void SplinePathFinder::ComputeRoute() {
  m_fStartPctPos = FindClosest(m_vStartPos);
  m_fDestPctPos = FindClosest(m_vDestPos);
  // The factor has to be known before SetParameter, which uses it to point m_vDir along the route.
  // Start 0.8 and destination 0.3 give -1; equal fractions give 1.
  m_fDirFactor = m_fDestPctPos < m_fStartPctPos ? -1.0f : 1.0f;
  SetParameter(m_fStartPctPos);
}

void SplinePathFinder::UpdateLength() {
  // With fractions 0.8 and 0.3 on a shape of length 400 the route is 200 long, whichever way it
  // runs.
  m_fPathLength = std::fabs(m_fDestPctPos - m_fStartPctPos) * m_fTotalLength;
}

ZVec3 SplinePathFinder::SetParameter(float t) {
  t = Clamp01(t);
  // The parameter is stored even without a shape, while the point and direction then keep their
  // last values.
  m_fPctPos = t;
  const ZSHAPE* shape = GetShape();
  if (!shape) return m_vPos;
  ZVec3 tangent{0.0f, 0.0f, 0.0f};
  shape->GetWorldPointAndTangent(m_vPos, tangent, t);
  ZVec3::Normalize(tangent);
  ZVec3::ScaleTo(m_vDir, tangent, m_fDirFactor);
  return m_vPos;
}

void SplinePathFinder::Advance(float distance) {
  if (!HasLength()) return;
  // 50 units on a shape of length 500, running backwards from 0.5, lead to 0.4. SetParameter
  // clamps at the ends of the shape, not at the destination, so a vehicle can pass its
  // destination.
  SetParameter(m_fPctPos + distance / m_fTotalLength * m_fDirFactor);
}

float SplinePathFinder::GetParameterAhead(float distance) {
  if (!GetShape()) return 0.0f;
  if (!HasLength()) return m_fPctPos;
  return Clamp01(m_fPctPos + distance / m_fTotalLength * m_fDirFactor);
}

void SplinePathFinder::GetPointAhead(ZVec3& out, float distance) {
  const ZSHAPE* shape = GetShape();
  if (!shape) {
    out = m_vPos;
    return;
  }
  shape->GetWorldPoint(out, std::max(GetParameterAhead(distance), 0.0f));
}

void SplinePathFinder::GetDirectionAhead(ZVec3& out, float distance) {
  const ZSHAPE* shape = GetShape();
  if (!shape) {
    out = m_vDir;
    return;
  }
  // Scaled by the same factor as m_vDir, so IsInTurn compares two directions along the route even
  // when it runs backwards.
  out = UnitTangent(*shape, GetParameterAhead(distance), m_fDirFactor);
}

bool SplinePathFinder::IsInTurn() {
  ZVec3 ahead{0.0f, 0.0f, 0.0f};
  // Near the end of the shape the look-ahead is clamped; at the end itself both directions come
  // from the same fraction and no turn is reported.
  GetDirectionAhead(ahead, kTurnLookAhead);
  // A point without a tangent has no direction to compare.
  if (ZVec3::LengthSq(ahead) < kTiny || ZVec3::LengthSq(m_vDir) < kTiny) return false;
  return ZVec3::AngleBetween(ahead, m_vDir) > kTurnAngle;
}

}  // namespace vq
