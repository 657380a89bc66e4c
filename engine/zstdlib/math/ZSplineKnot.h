// A knot of a spline as the render prim holds it: the knot's position, then the two control
// points of the segment that starts here. Segment i is the cubic Bezier from knot i's position
// through its two control points to knot i+1's position, so n knots make n - 1 segments.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZSplineKnot {
  ZVec3 position;
  ZVec3 control1;  // first control point of the following segment
  ZVec3 control2;  // second control point of the following segment
};
static_assert(sizeof(ZSplineKnot) == 36);

}  // namespace vq
