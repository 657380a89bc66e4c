// A path made of cubic segments, one ParametricCurve each, with their summed arc length.
//
// The parameter u runs over [0, 1] across the whole path and is uniform per segment, not per
// length: with n segments, u in [i/n, (i+1)/n] maps linearly onto t in [0, 1] of segment i
// (u = 1 is the end of the last segment). u outside [0, 1] extrapolates the first or last
// segment; it never picks a segment that does not exist.
//
// The curve array is borrowed: whoever hands it to Build keeps it alive. FreeCurves releases
// an array from AllocCurves for owners that let the shape hold it. A shape without segments
// (a spline of one knot) is a point at the local origin: length 0, zero tangent.
#pragma once

#include <cstdint>

#include "engine/geomsbase/shape/ParametricCurve.h"
#include "engine/zstdlib/math/ZSplineKnot.h"

namespace vq {

class BasicShape {
 public:
  // Takes `count` curves. With knots as well (count + 1 of them), sets curve i from the
  // Bezier of segment i with the length step, sums m_fLength and keeps the shortest segment
  // in m_fMinSegment; without knots the curves are taken as they are and the length is summed
  // on first request.
  void Build(ParametricCurve* curves, const ZSplineKnot* knots, int count, float step);

  void PointAt(ZVec3& out, float u) const;
  void TangentAt(ZVec3& out, float u) const;
  void PointAndTangentAt(ZVec3& point, ZVec3& tangent, float u) const;

  // m_fLength, summed from the curves' lengths while still -1.
  float GetLength();
  // True when no segment's length differs from the mean segment length by more than a
  // quarter of that mean (true for a shape without segments).
  bool IsEvenlySegmented();

  // An array of `count` curves (lengths -1) for FreeCurves to release.
  static ParametricCurve* AllocCurves(int count);
  // Releases the curve array, if any, and empties the shape. Answers true.
  bool FreeCurves();

  float m_fLength = -1.0f;         // total arc length; -1 until computed
  float m_fMinSegment = 1e38f;     // shortest segment's length; 1e38 until Build sums them
  ParametricCurve* m_pCurves = nullptr;
  std::int32_t m_lNrCurves = 0;

 private:
  // The segment of u and the parameter within it; null for a shape without segments.
  const ParametricCurve* Locate(float u, float& t) const;
};

}  // namespace vq
