#include "engine/zstdlib/math/ZSegmentTriangleLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"

namespace vq {
namespace {

using test::MathRandom;

// A corner of one of a few kinds: random, on a coarse grid (so that segments run exactly
// through edges and corners and hit the test's tolerance), shared with another corner (a
// degenerate triangle), or, rarely, not a number.
ZVec3 Corner(MathRandom& rnd, int kind, const ZVec3& other) {
  switch (kind) {
    case 0:
      return rnd.Vec(5);
    case 1: {
      const ZVec3 v = rnd.Vec(3);
      return {std::round(v.x), std::round(v.y), std::round(v.z)};
    }
    case 2:
      return other;
    default:
      return {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  }
}

// Four triangles at once give, lane by lane, exactly what IntersectSegmentTriangle gives: the
// same hits and the same t to the bit, for one- and two-sided tests, segments through edges
// and corners, along a triangle's plane, of zero length, degenerate triangles and NaN corners;
// the strip form takes v[k], v[k + 1], v[k + 2] with the last two swapped on the lanes it names.
TEST(ZSegmentTriangleLanesTest, EveryLaneIsTheOneTriangleTest) {
  MathRandom rnd(7);
  int hits = 0, edgeHits = 0;
  for (int i = 0; i < 20000; ++i) {
    const int kind = i % 16 == 15 ? 3 : i % 8 < 5 ? 0 : i % 8 < 7 ? 1 : 2;
    float p[3][3][4];  // [corner][axis][lane]
    for (int k = 0; k < 4; ++k) {
      const ZVec3 a = Corner(rnd, kind == 3 ? 0 : kind, {}), b = Corner(rnd, kind == 2 ? 0 : kind, a),
                  c = Corner(rnd, kind == 2 ? 2 : kind == 3 && k == 2 ? 3 : kind, a);
      const ZVec3 corners[3] = {a, b, c};
      for (int n = 0; n < 3; ++n) p[n][0][k] = corners[n].x, p[n][1][k] = corners[n].y, p[n][2][k] = corners[n].z;
    }
    ZVec3 start = kind == 1 ? ZVec3{std::round(rnd.Vec(3).x), -6.0f, std::round(rnd.Vec(3).z)} : rnd.Vec(8);
    ZVec3 delta = kind == 1 ? ZVec3{0.0f, 12.0f, 0.0f} : rnd.Vec(10);
    if (i % 97 == 0) delta = {0.0f, 0.0f, 0.0f};
    if (i % 89 == 0) {
      // Along the first triangle's plane.
      ZVec3::Sub(delta, {p[1][0][0], p[1][1][0], p[1][2][0]}, {p[0][0][0], p[0][1][0], p[0][2][0]});
      start = {p[0][0][0] - delta.x, p[0][1][0] - delta.y, p[0][2][0] - delta.z};
    }
    const bool twoSided = (i & 1) != 0;
    const ZSegmentTriangleLanes lanes(start, delta, twoSided);
    const float* const p0[3] = {p[0][0], p[0][1], p[0][2]};
    const float* const p1[3] = {p[1][0], p[1][1], p[1][2]};
    const float* const p2[3] = {p[2][0], p[2][1], p[2][2]};
    float t[4];
    const int mask = lanes.Test(p0, p1, p2, t);
    for (int k = 0; k < 4; ++k) {
      const ZVec3 a{p[0][0][k], p[0][1][k], p[0][2][k]}, b{p[1][0][k], p[1][1][k], p[1][2][k]},
          c{p[2][0][k], p[2][1][k], p[2][2][k]};
      float want = 0.0f;
      const bool hit = IntersectSegmentTriangle(start, delta, a, b, c, &want, twoSided);
      ASSERT_EQ((mask >> k) & 1, hit ? 1 : 0) << "case " << i << " lane " << k;
      if (!hit) continue;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(t[k]), std::bit_cast<std::uint32_t>(want))
          << "case " << i << " lane " << k << ": " << t[k] << " against " << want;
      ++hits;
      edgeHits += kind == 1;
    }

    // The strip form over the first six first corners as vertices.
    float v[3][8] = {};
    for (int j = 0; j < 6; ++j)
      for (int axis = 0; axis < 3; ++axis) v[axis][j] = j < 4 ? p[0][axis][j] : p[1][axis][j - 4];
    const float* const rows[3] = {v[0], v[1], v[2]};
    for (const bool evenSwapped : {false, true}) {
      const int strip = lanes.TestStrip(rows, 0, evenSwapped, t);
      for (int k = 0; k < 4; ++k) {
        const ZVec3 a{v[0][k], v[1][k], v[2][k]}, b{v[0][k + 1], v[1][k + 1], v[2][k + 1]},
            c{v[0][k + 2], v[1][k + 2], v[2][k + 2]};
        const bool swapped = (k % 2 == 0) == evenSwapped;
        float want = 0.0f;
        const bool hit = IntersectSegmentTriangle(start, delta, a, swapped ? c : b, swapped ? b : c, &want, twoSided);
        ASSERT_EQ((strip >> k) & 1, hit ? 1 : 0) << "strip case " << i << " lane " << k;
        if (hit) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(t[k]), std::bit_cast<std::uint32_t>(want));
        }
      }
    }
  }
  // The cases reach hits, and hits on the grid where edges and the tolerance count.
  EXPECT_GT(hits, 2000);
  EXPECT_GT(edgeHits, 300);
}

// Four boxes at once: a box is touched exactly when some point of the segment (t from 0 to 1,
// or to the limit given) lies in it, worked out in double; segments along and against every
// axis, not moving along some (a flat axis checks the start alone), starting inside boxes;
// boxes with a minimum above their maximum are touched by nothing. Cases within rounding of
// touching are left out.
TEST(ZSegmentTriangleLanesTest, BoxesAreTouchedWhereTheSegmentRunsThroughThem) {
  MathRandom rnd(23);
  int touched = 0, missed = 0;
  for (int i = 0; i < 3000; ++i) {
    ZVec3 start = rnd.Vec(10), delta = rnd.Vec(15);
    if (i % 5 == 1) delta.x = 0.0f;
    if (i % 7 == 2) delta.y = 0.0f, delta.z = 0.0f;
    if (i % 11 == 3) delta = {0.0f, 0.0f, 0.0f};
    const ZSegmentTriangleLanes lanes(start, delta, true);
    float lo[3][4], hi[3][4];
    for (int k = 0; k < 4; ++k) {
      const ZVec3 c = (i + k) % 6 == 0 ? start : rnd.Vec(10), h = rnd.Vec(4);
      const float cc[3] = {c.x, c.y, c.z}, hh[3] = {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)};
      for (int a = 0; a < 3; ++a) lo[a][k] = cc[a] - hh[a], hi[a][k] = cc[a] + hh[a];
      if ((i + k) % 13 == 0) std::swap(lo[1][k], hi[1][k]);  // inverted on one axis
    }
    // Two cases in three end the segment early.
    const float until = i % 3 == 0 ? 1.0f : 0.1f * float(1 + i % 9);
    const int got = i % 3 == 0 ? lanes.TouchBoxes(lo, hi) : lanes.TouchBoxes(lo, hi, until);
    const double s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
    for (int k = 0; k < 4; ++k) {
      // The segment's part inside the box, [enter, leave] within [0, until]; `margin` how far
      // the answer is from changing.
      double enter = 0.0, leave = until, margin = 1e9;
      bool inside = true;
      for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0) {
          inside = inside && s[a] >= lo[a][k] && s[a] <= hi[a][k];
          margin = std::min({margin, std::fabs(s[a] - lo[a][k]), std::fabs(s[a] - hi[a][k])});
          continue;
        }
        const double t0 = (lo[a][k] - s[a]) / d[a], t1 = (hi[a][k] - s[a]) / d[a];
        enter = std::max(enter, d[a] > 0 ? t0 : t1);
        leave = std::min(leave, d[a] > 0 ? t1 : t0);
      }
      const bool want = inside && enter <= leave;
      margin = std::min(margin, std::fabs(leave - enter));
      if (margin < 1e-4) continue;
      ASSERT_EQ((got >> k) & 1, want ? 1 : 0) << "case " << i << " box " << k;
      (want ? touched : missed) += 1;
    }
  }
  EXPECT_GT(touched, 1000);
  EXPECT_GT(missed, 1000);
}

}  // namespace
}  // namespace vq
