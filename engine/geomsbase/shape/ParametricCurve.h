// One cubic segment of a path, in polynomial form over t in [0, 1]:
//   P(t)  = A t^3 + B t^2 + C t + D      (D is the start point, C the start tangent)
//   P'(t) = 3A t^2 + 2B t + C            (tangent; its length is the speed)
//   P''(t) = 6A t + 2B
// Lengths are arc lengths in world units, integrated from the speed with the trapezoid rule;
// m_fLen is -1 until computed. Parameters are uniform in t, not in length: ParamAtLength
// converts between the two.
//
// Degenerate segments are valid input and give finite results: a segment whose four points
// coincide has length 0 and answers its one point everywhere, with a zero tangent; arms of
// zero length (a control point on its end point) make the speed vanish at that end but
// nothing divides by it.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;

class ParametricCurve {
 public:
  // Sets the polynomial of the cubic Bezier p0..p3 and its length with ComputeLength(step).
  void SetFromBezier(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, const ZVec3& p3, float step);
  // Sets the cubic Hermite segment from p0 to p1 with the tangents t0 at p0 and t1 at p1
  // (P'(0) = t0, P'(1) = t1) and its length with ComputeLength(step). The Bezier p0..p3 is the
  // Hermite segment with t0 = 3 (p1 - p0) and t1 = 3 (p3 - p2).
  void SetFromHermite(const ZVec3& p0, const ZVec3& p1, const ZVec3& t0, const ZVec3& t1, float step);

  void PointAt(ZVec3& out, float t) const;
  void TangentAt(ZVec3& out, float t) const;
  float SpeedAt(float t) const;

  // Trapezoid sum of the speed over the nodes 0, s, 2s, ... while a node stays at or below
  // 1 - s, then one last trapezoid from the last node to 1. The engine uses s = 0.1: as a
  // float that is a hair above a tenth, so the nodes stop at 0.8 and the last trapezoid spans
  // 0.2 (ten speed evaluations in all). s must be above 0.
  float ComputeLength(float step) const;

  // Bisection over [0, 1]: each round the end of the interval farther from `point` (the lower
  // end on a tie) moves to the middle. Writes the curve point at the middle of the final
  // interval and returns its distance to `point`. Finds the nearest point when the distance
  // along the curve has one minimum; on a curve that comes near the point twice it may settle
  // on the farther approach.
  float NearestPoint(const ZVec3& point, ZVec3& curvePoint, int rounds) const;

  // Walks from startT (clamped to [0, 1]) toward the parameter whose arc length from t = 0 is
  // targetFraction * m_fLen; `length` holds the arc length at startT on entry and at the
  // result on return. Each step's trapezoid is added to the length; the step shrinks where the
  // curve bends, (min(minStep * m_fLen * 40, remaining / 2)) / (|P''(t)| + 2^-13), held within
  // [minStep, 0.1]. Passing the target interpolates t linearly back to it and sets `length`
  // to the target exactly; reaching t = 1 forward answers 1 with length m_fLen, reaching 0
  // backward answers 0 with length 0. A target equal to `length` answers startT unchanged.
  // Needs the length computed and minStep above 0; a step never falls below 2^-22, the
  // smallest that still moves t.
  float ParamAtLength(float targetFraction, float startT, float& length, float minStep) const;

  // Flattens the Bezier p0..p3 into at most maxCount points by halving it (de Casteljau) until
  // each piece is flat: the squared cosine between its chord and each arm (p1 - p0, p2 - p0)
  // is at least (1 - smoothness)^2, where a chord or arm whose squared length is below 0.001
  // counts as flat. Each flat piece adds its start point while fewer than maxCount - 1 points
  // are out; p3 always comes last. Answers the number of points written (0 when maxCount < 1).
  static int Flatten(ZVec3* out, int maxCount, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                     const ZVec3& p3, float smoothness);

  // "m_vA", "m_vB", "m_vC", "m_vD" as arrays of three floats, then "m_fLen" as a float field.
  void Serialize(ISerializerStream* stream);

  ZVec3 m_vA = {0.0f, 0.0f, 0.0f};  // cubic coefficient
  ZVec3 m_vB = {0.0f, 0.0f, 0.0f};  // square coefficient
  ZVec3 m_vC = {0.0f, 0.0f, 0.0f};  // linear coefficient: the start tangent
  ZVec3 m_vD = {0.0f, 0.0f, 0.0f};  // the start point
  float m_fLen = -1.0f;             // arc length; -1 until computed
};

}  // namespace vq
