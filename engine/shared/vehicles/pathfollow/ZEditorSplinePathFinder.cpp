/*
 * Follows an editor spline with a cursor that the spline itself advances; the parameter from 0 to
 * 1 is only derived from the cursor afterwards. SetEditorSpline must come first: it places the
 * cursor, records the ends and measures the length. Points and tangents come out in the space of
 * the spline's base geom, and CursorToWorld carries them into world space. The look-ahead methods
 * advance a copy of the cursor, so asking never moves the vehicle.
 */
#include "engine/shared/vehicles/pathfollow/ZEditorSplinePathFinder.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

// Covers the floating-point parts of the cursor and its curve; the segment index is checked in
// Serialize, which knows the spline.
bool CursorIsFinite(const ZSplineCursor& c) {
  const ParametricCurve& k = c.m_Curve;
  auto IsFinite = [](const ZVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  return std::isfinite(c.t) && std::isfinite(c.fDone) && std::isfinite(c.fLen) && IsFinite(k.m_vA) &&
         IsFinite(k.m_vB) && IsFinite(k.m_vC) && IsFinite(k.m_vD) && std::isfinite(k.m_fLen);
}

}  // namespace

ZEditorSpline* ZEditorSplinePathFinder::GetSpline() const {
  ZGEOM* geom = m_Spline ? GetGeomFromRef(m_Spline) : nullptr;
  return geom && geom->IsKindOf<ZEditorSpline>() ? static_cast<ZEditorSpline*>(geom) : nullptr;
}

bool ZEditorSplinePathFinder::Serialize(ISerializerStream& stream) {
  if (stream.IsWriting()) {
    // The cursor comes first in the saved form, so the load below has to read it before the named
    // fields.
    m_Cursor.Serialize(&stream);
    bool ok = SerializeKeyedFloat(stream, "m_fTotalLength", m_fTotalLength);
    ok = SerializeKeyedFloats(stream, "m_vSplineBegin", &m_vSplineBegin.x, 3) && ok;
    ok = SerializeKeyedFloats(stream, "m_vSplineEnd", &m_vSplineEnd.x, 3) && ok;
    ok = SerializeBase(stream, *this) && ok;
    return ok && !stream.HasError();
  }
  ZEditorSplinePathFinder loaded;
  loaded.m_Cursor.Serialize(&stream);
  bool ok = SerializeKeyedFloat(stream, "m_fTotalLength", loaded.m_fTotalLength);
  ok = SerializeKeyedFloats(stream, "m_vSplineBegin", &loaded.m_vSplineBegin.x, 3) && ok;
  ok = SerializeKeyedFloats(stream, "m_vSplineEnd", &loaded.m_vSplineEnd.x, 3) && ok;
  ok = SerializeBase(stream, loaded) && ok;
  // A length of -1 is accepted because it marks a length not yet measured; GetLength works it out
  // again for anything not above 0.
  ok = ok && CursorIsFinite(loaded.m_Cursor) && std::isfinite(loaded.m_fTotalLength) &&
       (loaded.m_fTotalLength >= 0.0f || loaded.m_fTotalLength == -1.0f) && IsFinite(loaded.m_vSplineBegin) &&
       IsFinite(loaded.m_vSplineEnd);
  // The cursor names a segment of the spline the vehicle follows (one past the last once it
  // reached the end, -1 before the start): another spline's cursor does not fit.
  if (ok) {
    // Checked against this follower's own spline, as `loaded` has none set. With 4 segments the
    // indices -1 to 4 pass; without a spline only -1 and 0 do.
    const ZEditorSpline* spline = GetSpline();
    const int segments = spline ? spline->GetSegmentCount() : 0;
    ok = loaded.m_Cursor.iCurve >= -1 && loaded.m_Cursor.iCurve <= segments;
  }
  if (!ok || stream.HasError()) {
    Log("vehicles: a saved editor-spline path does not load: a field is missing or out of range");
    return false;
  }
  CopyBaseFrom(loaded);
  m_Cursor = loaded.m_Cursor;
  m_fTotalLength = loaded.m_fTotalLength;
  m_vSplineBegin = loaded.m_vSplineBegin;
  m_vSplineEnd = loaded.m_vSplineEnd;
  return true;
}

void ZEditorSplinePathFinder::ToWorld(ZVec3& point) const {
  if (const ZEditorSpline* spline = GetSpline()) spline->m_pBaseGeom->LocalToWorldPoint(point);
}

// Either output may be null when the caller doesn't need it. Without a spline both are left as
// they were, so callers that need a value must check for the spline first.
void ZEditorSplinePathFinder::CursorToWorld(const ZSplineCursor& cursor, ZVec3* position,
                                            ZVec3* direction) const {
  const ZEditorSpline* spline = GetSpline();
  if (!spline) return;
  if (position) {
    spline->GetCursorPosition(cursor, *position);
    spline->m_pBaseGeom->LocalToWorldPoint(*position);
  }
  if (direction) {
    spline->GetCursorTangent(cursor, *direction);
    spline->m_pBaseGeom->LocalToWorldDirection(*direction);
    // Normalized after the transform, so the result has unit length whatever the length of the
    // tangent or the scale of the base geom.
    ZVec3::Normalize(*direction);
  }
}

void ZEditorSplinePathFinder::SetEditorSpline(ZEditorSpline* spline) {
  m_Spline = spline ? GetRefFromGeom(spline) : 0;
  if (!spline) return;
  spline->InitCursorAtStart(m_Cursor);
  CursorToWorld(m_Cursor, &m_vPos, &m_vDir);
  m_vStartDir = m_vDir;
  m_vSplineBegin = m_vPos;
  // Cleared first so that a spline without a last point doesn't keep the end of the previous one.
  m_vSplineEnd = ZVec3{0.0f, 0.0f, 0.0f};
  if (const ZEditorSplinePoint* last = spline->GetPoint(spline->GetPointCount() - 1)) {
    m_vSplineEnd = last->position;
    spline->m_pBaseGeom->LocalToWorldPoint(m_vSplineEnd);
  }
  // GetLength returns a stored length above 0 unchanged, so the previous spline's length has to be
  // dropped before measuring the new one.
  m_fTotalLength = -1.0f;
  m_fTotalLength = GetLength();
}

float ZEditorSplinePathFinder::GetLength() {
  if (m_fTotalLength > 0.0f) return m_fTotalLength;
  const ZEditorSpline* spline = GetSpline();
  const int count = spline ? spline->GetPointCount() : 0;
  if (count < 2) return 0.0f;
  float length = 0.0f;
  // Adds the straight distances between neighbouring points: (0, 0, 0), (30, 0, 0) and (30, 40, 0)
  // give 30 + 40 = 70. The points are taken in the spline's own space, without the base geom's
  // transform.
  for (int i = 1; i < count; ++i)
    length += ZVec3::Distance(spline->GetPoint(i - 1)->position, spline->GetPoint(i)->position);
  m_fTotalLength = length;
  return length;
}

// The cursor holds the place on the spline, so the parameter is ignored and the current point
// comes back unmoved.
ZVec3 ZEditorSplinePathFinder::SetParameter(float /*t*/) { return m_vPos; }

// The route is the whole spline whatever start and destination were requested. The cursor stays
// where it is, and the next Advance that moves takes m_vPos from it again.
void ZEditorSplinePathFinder::ComputeRoute() {
  m_fStartPctPos = 0.0f;
  m_fDestPctPos = 1.0f;
}

void ZEditorSplinePathFinder::UpdateLength() {
  m_fPathLength = GetLength() * std::fabs(m_fDestPctPos - m_fStartPctPos);
}

void ZEditorSplinePathFinder::Advance(float distance) {
  const ZEditorSpline* spline = GetSpline();
  // Written as a negated comparison so that a NaN distance is refused along with zero and negative
  // ones.
  if (!(distance > 0.0f) || !spline) return;
  spline->Advance(m_Cursor, distance);
  CursorToWorld(m_Cursor, &m_vPos, &m_vDir);
  ZVec3::Scale(m_vDir, m_fDirFactor);
  // A spline of one point has no segment to divide by; its cursor never moves.
  const int segments = spline->GetPointCount() - 1;
  // With 5 points there are 4 segments; a cursor on segment 2 with fDone 0.5 gives 2.5 / 4 =
  // 0.625. The clamp keeps a cursor before the start or past the end within 0 to 1. Each segment
  // counts the same, however long it is.
  if (segments > 0)
    m_fPctPos = std::clamp((float(m_Cursor.iCurve) + m_Cursor.fDone) / float(segments), 0.0f, 1.0f);
}

bool ZEditorSplinePathFinder::IsInTurn() {
  ZVec3 ahead{0.0f, 0.0f, 0.0f};
  GetDirectionAhead(ahead, 50.0f);
  // A direction of length 0 has no angle to compare, so it counts as no turn.
  if (ZVec3::LengthSq(ahead) < kTiny || ZVec3::LengthSq(m_vDir) < kTiny) return false;
  return ZVec3::AngleBetween(ahead, m_vDir) > 0.017453292f;
}

void ZEditorSplinePathFinder::GetPointAhead(ZVec3& out, float distance) {
  const ZEditorSpline* spline = GetSpline();
  if (!spline) {
    out = m_vPos;
    return;
  }
  // A copy is advanced, because m_Cursor is the vehicle's real place and must change only in
  // Advance.
  ZSplineCursor ahead = m_Cursor;
  spline->Advance(ahead, distance);
  CursorToWorld(ahead, &out, nullptr);
}

void ZEditorSplinePathFinder::GetDirectionAhead(ZVec3& out, float distance) {
  const ZEditorSpline* spline = GetSpline();
  if (!spline) {
    out = m_vDir;
    return;
  }
  ZSplineCursor ahead = m_Cursor;
  spline->Advance(ahead, distance);
  CursorToWorld(ahead, nullptr, &out);
}

}  // namespace vq
