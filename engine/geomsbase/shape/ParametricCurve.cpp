#include "engine/geomsbase/shape/ParametricCurve.h"

#include <cmath>
#include <cstdint>

#include "common/basic/ZAssert.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

// Below this squared length a chord or arm has no direction worth testing.
constexpr float kFlatShortSq = 0.001f;
// A piece 2^-40 of the curve is far below float resolution: subdivision stops there whatever
// the flatness test says, so input it cannot judge (infinities) still ends.
constexpr int kFlattenMaxDepth = 40;
// Keeps the bend-scaled step finite on a straight stretch, where P'' vanishes.
constexpr float kBendFloor = 1.0f / 8192.0f;
constexpr float kMaxWalkStep = 0.1f;
// The smallest step that still moves t anywhere in [0, 1] (twice the spacing of floats at 1).
constexpr float kMinWalkStep = 1.0f / 4194304.0f;

bool IsFlat(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, const ZVec3& p3, float cosSqMin) {
  ZVec3 chord;
  ZVec3::Sub(chord, p3, p0);
  const float chordSq = ZVec3::LengthSq(chord);
  if (chordSq < kFlatShortSq) return true;
  for (const ZVec3* end : {&p1, &p2}) {
    ZVec3 arm;
    ZVec3::Sub(arm, *end, p0);
    const float armSq = ZVec3::LengthSq(arm);
    if (armSq < kFlatShortSq) continue;
    // cos^2 = dot^2 / (|chord|^2 |arm|^2), compared without dividing.
    const float dot = ZVec3::Dot(chord, arm);
    if (dot * dot < cosSqMin * chordSq * armSq) return false;
  }
  return true;
}

struct FlattenOutput {
  ZVec3* points;
  int room;  // start points that fit before the end point
  int count;
};

void FlattenPiece(FlattenOutput& out, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, const ZVec3& p3,
                  float cosSqMin, int depth) {
  if (out.count >= out.room) return;
  if (depth >= kFlattenMaxDepth || IsFlat(p0, p1, p2, p3, cosSqMin)) {
    out.points[out.count++] = p0;
    return;
  }
  ZVec3 m01, m12, m23, m012, m123, mid;
  ZVec3::Lerp(m01, p0, p1, 0.5f);
  ZVec3::Lerp(m12, p1, p2, 0.5f);
  ZVec3::Lerp(m23, p2, p3, 0.5f);
  ZVec3::Lerp(m012, m01, m12, 0.5f);
  ZVec3::Lerp(m123, m12, m23, 0.5f);
  ZVec3::Lerp(mid, m012, m123, 0.5f);
  FlattenPiece(out, p0, m01, m012, mid, cosSqMin, depth + 1);
  FlattenPiece(out, mid, m123, m23, p3, cosSqMin, depth + 1);
}

}  // namespace

void ParametricCurve::SetFromBezier(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, const ZVec3& p3,
                                    float step) {
  ZVec3 t0, t1;
  ZVec3::Sub(t0, p1, p0);
  ZVec3::Scale(t0, 3.0f);
  ZVec3::Sub(t1, p3, p2);
  ZVec3::Scale(t1, 3.0f);
  SetFromHermite(p0, p3, t0, t1, step);
}

void ParametricCurve::SetFromHermite(const ZVec3& p0, const ZVec3& p1, const ZVec3& t0, const ZVec3& t1,
                                     float step) {
  ZVec3 d;
  ZVec3::Sub(d, p0, p1);
  m_vA.x = 2.0f * d.x + t0.x + t1.x;
  m_vA.y = 2.0f * d.y + t0.y + t1.y;
  m_vA.z = 2.0f * d.z + t0.z + t1.z;
  m_vB.x = -3.0f * d.x - 2.0f * t0.x - t1.x;
  m_vB.y = -3.0f * d.y - 2.0f * t0.y - t1.y;
  m_vB.z = -3.0f * d.z - 2.0f * t0.z - t1.z;
  m_vC = t0;
  m_vD = p0;
  m_fLen = ComputeLength(step);
}

void ParametricCurve::PointAt(ZVec3& out, float t) const {
  // Horner: ((A t + B) t + C) t + D.
  out.x = ((m_vA.x * t + m_vB.x) * t + m_vC.x) * t + m_vD.x;
  out.y = ((m_vA.y * t + m_vB.y) * t + m_vC.y) * t + m_vD.y;
  out.z = ((m_vA.z * t + m_vB.z) * t + m_vC.z) * t + m_vD.z;
}

void ParametricCurve::TangentAt(ZVec3& out, float t) const {
  out.x = (3.0f * m_vA.x * t + 2.0f * m_vB.x) * t + m_vC.x;
  out.y = (3.0f * m_vA.y * t + 2.0f * m_vB.y) * t + m_vC.y;
  out.z = (3.0f * m_vA.z * t + 2.0f * m_vB.z) * t + m_vC.z;
}

float ParametricCurve::SpeedAt(float t) const {
  ZVec3 tangent;
  TangentAt(tangent, t);
  return ZVec3::Length(tangent);
}

float ParametricCurve::ComputeLength(float step) const {
  VQ_ASSERT(step > 0.0f);
  float length = 0.0f;
  float lastNode = 0.0f;
  float lastSpeed = SpeedAt(0.0f);
  // Nodes as multiples of the step: a sum of steps would stall once t + s rounds to t.
  for (std::int64_t j = 1;; ++j) {
    const float t = static_cast<float>(j) * step;
    if (!(t <= 1.0f - step)) break;
    const float speed = SpeedAt(t);
    length += step * (speed + lastSpeed) * 0.5f;
    lastSpeed = speed;
    lastNode = t;
  }
  return length + (1.0f - lastNode) * (SpeedAt(1.0f) + lastSpeed) * 0.5f;
}

float ParametricCurve::NearestPoint(const ZVec3& point, ZVec3& curvePoint, int rounds) const {
  float lo = 0.0f, hi = 1.0f;
  ZVec3 atLo, atHi;
  PointAt(atLo, lo);
  PointAt(atHi, hi);
  for (int i = 0; i < rounds; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (ZVec3::DistanceSq(atHi, point) > ZVec3::DistanceSq(atLo, point)) {
      hi = mid;
      PointAt(atHi, hi);
    } else {
      lo = mid;
      PointAt(atLo, lo);
    }
  }
  PointAt(curvePoint, 0.5f * (lo + hi));
  return ZVec3::Distance(curvePoint, point);
}

float ParametricCurve::ParamAtLength(float targetFraction, float startT, float& length, float minStep) const {
  VQ_ASSERT(m_fLen >= 0.0f);
  VQ_ASSERT(minStep > 0.0f);
  const float target = targetFraction * m_fLen;
  if (target == length) return startT;
  // Outside [0, 1] (or NaN) the walk would have no end to stop at.
  float t = startT >= 0.0f ? (startT <= 1.0f ? startT : 1.0f) : 0.0f;
  const bool forward = target > length;
  const float stepCeiling = minStep * m_fLen * 40.0f;
  float walked = length;
  float speed = SpeedAt(t);
  for (;;) {
    const float remaining = forward ? target - walked : walked - target;
    ZVec3 bend;  // P''(t)
    bend.x = 6.0f * m_vA.x * t + 2.0f * m_vB.x;
    bend.y = 6.0f * m_vA.y * t + 2.0f * m_vB.y;
    bend.z = 6.0f * m_vA.z * t + 2.0f * m_vB.z;
    const float wanted = remaining * 0.5f < stepCeiling ? remaining * 0.5f : stepCeiling;
    float step = wanted / (ZVec3::Length(bend) + kBendFloor);
    if (!(step >= minStep)) step = minStep;  // NaN too: the walk always moves
    if (step < kMinWalkStep) step = kMinWalkStep;
    if (step > kMaxWalkStep) step = kMaxWalkStep;

    float next = forward ? t + step : t - step;
    const bool atEnd = forward ? next >= 1.0f : next <= 0.0f;
    if (atEnd) next = forward ? 1.0f : 0.0f;
    const float nextSpeed = SpeedAt(next);
    const float piece = std::fabs(next - t) * (speed + nextSpeed) * 0.5f;
    if (piece >= remaining) {
      // A remaining length rounded to 0 on a stretch of zero speed stops where it is.
      const float result = piece > 0.0f ? t + (next - t) * (remaining / piece) : t;
      length = target;
      return result;
    }
    if (atEnd) {
      length = forward ? m_fLen : 0.0f;
      return next;
    }
    walked = forward ? walked + piece : walked - piece;
    t = next;
    speed = nextSpeed;
  }
}

int ParametricCurve::Flatten(ZVec3* out, int maxCount, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                             const ZVec3& p3, float smoothness) {
  if (maxCount < 1) return 0;
  const float keep = 1.0f - smoothness;
  FlattenOutput output{out, maxCount - 1, 0};
  FlattenPiece(output, p0, p1, p2, p3, keep * keep, 0);
  out[output.count++] = p3;
  return output.count;
}

void ParametricCurve::Serialize(ISerializerStream* stream) {
  static ZSerializerKey s_a("m_vA");
  static ZSerializerKey s_b("m_vB");
  static ZSerializerKey s_c("m_vC");
  static ZSerializerKey s_d("m_vD");
  static ZSerializerKey s_len("m_fLen");
  stream->SerializeFloatArray(s_a.Id(stream), &m_vA.x, 3);
  stream->SerializeFloatArray(s_b.Id(stream), &m_vB.x, 3);
  stream->SerializeFloatArray(s_c.Id(stream), &m_vC.x, 3);
  stream->SerializeFloatArray(s_d.Id(stream), &m_vD.x, 3);
  stream->BeginField(s_len.Id(stream), kFieldFloat);
  stream->SerializeFloat(m_fLen);
  stream->EndField(kFieldFloat);
}

}  // namespace vq
