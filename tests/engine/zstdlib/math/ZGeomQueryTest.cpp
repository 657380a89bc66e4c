/*
 * Checks segment, plane, distance, clipping and overlap routines with small tables worked by hand
 * and with seeded random runs. The random runs build float inputs and compute the expected answer
 * with a slower reference, in double precision through Eigen except for one prism run that is
 * compared with the single-plane clipper. The double-precision runs skip inputs close to a
 * decision boundary, where rounding alone could flip the answer, and afterwards require a minimum
 * number of useful cases, so that a run which skips nearly everything fails. The reference helpers
 * stand just before the tests that use them and keep no state between calls.
 */
#include "engine/zstdlib/math/ZGeomQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"

namespace vq {
namespace {

using test::MathRandom;
using test::ToEigen;
using V3d = Eigen::Vector3d;

// ---- segment against box -------------------------------------------------------------

TEST(IntersectSegmentBoxTest, Cases) {
  const ZVec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
  // The delta is the whole displacement, not a unit direction, so t is a fraction of the segment:
  // from x = -3 with delta 8 the face at -1 is met at 2 / 8 = 0.25.
  struct Case {
    const char* name;
    ZVec3 start, delta;
    bool hit;
    float t;  // checked when hit, or when the slab test passes (t >= 0)
  };
  // "Too short" would enter at t = 2, so it misses, yet t is still written. "Passes beside" is
  // inside the x slab for t from 1/3 to 2/3 but inside the y slab only up to 1/6, so the two
  // ranges never meet.
  const Case cases[] = {
      {"inside start", {0.5f, 0, 0}, {10, 0, 0}, true, 0.0f},
      {"on the surface counts as inside", {1, 1, 1}, {1, 0, 0}, true, 0.0f},
      {"enters the x slab", {-3, 0, 0}, {8, 0, 0}, true, 0.25f},
      {"enters from above", {0.2f, 5, -0.3f}, {0, -8, 0}, true, 0.5f},
      {"parallel, outside on that axis", {-3, 2, 0}, {8, 0, 0}, false, -1},
      {"too short", {-3, 0, 0}, {1, 0, 0}, false, 2.0f},
      {"pointing away", {-3, 0, 0}, {-1, 0, 0}, false, -1},
      {"passes beside", {-3, 0, 0}, {6, 6, 0}, false, -1},
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    EXPECT_EQ(IntersectSegmentBox(lo, hi, c.start, c.delta, &t), c.hit) << c.name;
    // A negative expected t marks a case where the output is not compared.
    if (c.t >= 0.0f) {
      EXPECT_FLOAT_EQ(t, c.t) << c.name;
    }
  }
}

TEST(IntersectSegmentBoxTest, AgreesWithADoubleSlabReference) {
  MathRandom rnd(41);
  int hits = 0;
  for (int i = 0; i < 20000; ++i) {
    ZVec3 a = rnd.Vec(4.0f), b = rnd.Vec(4.0f);
    // Two random points are sorted per axis into a low and a high corner, which gives a box with
    // lo <= hi whatever the draw.
    ZVec3 lo = a, hi = a;
    ZVec3::Min(lo, b);
    ZVec3::Max(hi, b);
    const ZVec3 start = rnd.Vec(8.0f), delta = rnd.Vec(12.0f);
    const double s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
    const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    // The interval starts unbounded and each axis can only narrow it. The line is inside the box
    // where all three slab ranges overlap, from tmin to tmax.
    double tmin = -1e300, tmax = 1e300, margin = 1e300;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      inside = inside && s[k] >= l[k] && s[k] <= h[k];
      // This is the smallest gap between a start coordinate and a face plane. When it is tiny,
      // float and double may disagree on whether the start is inside.
      margin = std::min({margin, std::abs(s[k] - l[k]), std::abs(s[k] - h[k])});
      const double t0 = (l[k] - s[k]) / d[k], t1 = (h[k] - s[k]) / d[k];
      tmin = std::max(tmin, std::min(t0, t1));
      tmax = std::min(tmax, std::max(t0, t1));
    }
    // With the start outside, a negative tmin and a non-empty interval mean that the whole box
    // lies behind the start. Only an entry between 0 and 1 is then a hit.
    const bool expected = inside || (tmin <= tmax && tmin >= 0.0 && tmin <= 1.0);
    // Skip cases within rounding of a decision boundary.
    if (margin < 1e-3 || std::abs(tmin - tmax) < 1e-4 || std::abs(tmin) < 1e-4 || std::abs(tmin - 1.0) < 1e-4) continue;
    float t = -1.0f;
    ASSERT_EQ(IntersectSegmentBox(lo, hi, start, delta, &t), expected) << i;
    // Starts inside the box are left out because the routine reports 0 for them, while the
    // reference tmin is negative there.
    if (expected && !inside) {
      EXPECT_NEAR(t, tmin, 1e-4);
      ++hits;
    }
  }
  EXPECT_GT(hits, 200);
}

// ---- segment against triangle --------------------------------------------------------

TEST(IntersectSegmentTriangleTest, SidednessAndLimits) {
  // Front normal (p2 - p0) x (p1 - p0) = (0,1,0) x (1,0,0) = (0,0,-1).
  const ZVec3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0};
  struct Case {
    const char* name;
    ZVec3 start, delta;
    bool twoSided, hit;
    float t;
  };
  // One-sided hits need the delta to run against the normal: (0, 0, 2) dotted with (0, 0, -1) is
  // -2, which is accepted. The result is the plane parameter and is not limited to the segment:
  // from z = -4 with delta 2 it is 2, and from z = 1 it is -0.5. A caller that wants a true
  // segment test must check the range 0 to 1 itself. The edge case lies exactly on x + y = 1.
  const Case cases[] = {
      {"against the normal, one-sided", {0.2f, 0.2f, -1}, {0, 0, 2}, false, true, 0.5f},
      {"against the normal, two-sided", {0.2f, 0.2f, -1}, {0, 0, 2}, true, true, 0.5f},
      {"along the normal, one-sided", {0.2f, 0.2f, 1}, {0, 0, -2}, false, false, 0},
      {"along the normal, two-sided", {0.2f, 0.2f, 1}, {0, 0, -2}, true, true, 0.5f},
      {"t is not limited", {0.2f, 0.2f, -4}, {0, 0, 2}, false, true, 2.0f},
      {"behind the start", {0.2f, 0.2f, 1}, {0, 0, 2}, false, true, -0.5f},
      {"outside the triangle", {0.8f, 0.8f, -1}, {0, 0, 2}, true, false, 0},
      {"parallel", {0.2f, 0.2f, 0}, {1, 0, 0}, true, false, 0},
      {"on an edge, within tolerance", {0.5f, 0.5f, -1}, {0, 0, 2}, false, true, 0.5f},
  };
  for (const Case& c : cases) {
    float t = 99.0f;
    EXPECT_EQ(IntersectSegmentTriangle(c.start, c.delta, p0, p1, p2, &t, c.twoSided), c.hit) << c.name;
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    }
  }
}

TEST(IntersectSegmentTriangleTest, AgreesWithADoubleReference) {
  MathRandom rnd(42);
  int hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const ZVec3 p0 = rnd.Vec(5), p1 = rnd.Vec(5), p2 = rnd.Vec(5);
    const ZVec3 start = rnd.Vec(8), delta = rnd.Vec(10);
    // Odd rounds are two-sided and even rounds one-sided, so both modes get about the same share
    // of the random inputs.
    const bool twoSided = (i & 1) != 0;
    const V3d a = ToEigen(p0), b = ToEigen(p1), c = ToEigen(p2), s = ToEigen(start), d = ToEigen(delta);
    // The order of the factors has to match the routine's front normal. Swapping them would flip
    // the sign of denom and with it the one-sided answer.
    const V3d n = (c - a).cross(b - a);
    const double denom = d.dot(n);
    // Divided by both lengths, denom is the sine of the angle between segment and plane. Below
    // 0.001 the division for t magnifies rounding too much to compare.
    if (std::abs(denom) < 1e-3 * n.norm() * d.norm()) continue;  // nearly parallel
    const double t = (a - s).dot(n) / denom;
    const V3d x = s + t * d;
    // Barycentric coordinates of the plane point.
    const V3d m = -n;  // (b - a) x (c - a): the orientation of a, b, c in order
    const double areaSq = m.squaredNorm();
    // Each weight is a signed sub-triangle area over the whole area. w0 uses the edge from b to c,
    // so it is 1 when x is at a and 0 on that edge.
    const double w0 = (c - b).cross(x - b).dot(m) / areaSq;
    const double w1 = (a - c).cross(x - c).dot(m) / areaSq;
    const double w2 = 1.0 - w0 - w1;
    if (std::min({std::abs(w0), std::abs(w1), std::abs(w2)}) < 1e-3) continue;  // on an edge
    const bool inside = w0 > 0 && w1 > 0 && w2 > 0;
    // A one-sided test accepts only a negative denom, meaning that the segment runs against the
    // normal.
    const bool expected = inside && (twoSided || denom < 0);
    float ft = 0;
    ASSERT_EQ(IntersectSegmentTriangle(start, delta, p0, p1, p2, &ft, twoSided), expected) << i;
    if (expected) {
      // t is not limited and can grow large, so the tolerance grows with it once |t| passes 1.
      EXPECT_NEAR(ft, t, 1e-3 * std::max(1.0, std::abs(t)));
      ++hits;
    }
  }
  EXPECT_GT(hits, 300);
}

// ---- planes, distances ---------------------------------------------------------------

TEST(LinePlaneAndDistancesTest, Cases) {
  ZVec3 out;
  // The plane is y = 2 and the line climbs 4 per unit of t from y = 0, so t = 2 / 4 and the point
  // is (1, 2, 1).
  EXPECT_FLOAT_EQ(IntersectLinePlane(out, ZVec3{0, 2, 0}, ZVec3{0, 1, 0}, ZVec3{1, 0, 1}, ZVec3{0, 4, 0}), 0.5f);
  EXPECT_TRUE(ZVec3::Equals(out, ZVec3{1, 2, 1}));
  // This line has no y component and never meets the plane. The routine returns 1e38 and fills the
  // point with the same value, so callers have to test for it before using either.
  EXPECT_EQ(IntersectLinePlane(out, ZVec3{0, 2, 0}, ZVec3{0, 1, 0}, ZVec3{1, 0, 1}, ZVec3{3, 0, -1}), 1e38f);
  EXPECT_TRUE(ZVec3::Equals(out, ZVec3{1e38f, 1e38f, 1e38f}));

  // Only the offset across the z axis counts: sqrt(9 + 16) = 5, whatever the height of 7.
  EXPECT_FLOAT_EQ(PointLineDistance(ZVec3{3, 4, 7}, ZVec3{0, 0, 1}, ZVec3{0, 0, 1}), 5.0f);

  struct Case {
    ZVec3 p;
    float expected;
  };
  const ZVec3 half = {1, 2, 3};
  // Inside, the result is minus the distance to the nearest face: at (0, 1.9, 0) the faces are 1,
  // 0.1 and 3 away, which gives -0.1. Outside, it is the length of the excess over the half
  // extents: (4, 6, 0) exceeds them by (3, 4, 0), which gives 5.
  const Case cases[] = {
      {{0, 0, 0}, -1.0f},      // centre: nearest face is the x face
      {{0, 1.9f, 0}, -0.1f},   // near the top
      {{0, 0, 2.5f}, -0.5f},   // near the front
      {{0.95f, 1.5f, 0}, -0.05f},
      {{4, 0, 0}, 3.0f},       // outside on one axis
      {{4, 6, 0}, 5.0f},       // on two
      {{2, 4, 5}, 3.0f},       // on three: (1, 2, 2)
  };
  for (const Case& c : cases) EXPECT_NEAR(PointBoxDistance(c.p, half), c.expected, 1e-6f);
}

// ---- polygon clipping ----------------------------------------------------------------

TEST(ClipPolygonTest, ByPlane) {
  const ZVec3 square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  ZVec3 out[8];
  // The side the normal points to is kept. The whole square lies at x >= -1, so it comes back
  // unchanged, while the plane at x = 3 further down removes all of it and returns 0.
  EXPECT_EQ(ClipPolygonByPlane(out, ZVec3{-1, 0, 0}, ZVec3{1, 0, 0}, square, 4), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ZVec3::Equals(out[i], square[i]));
  EXPECT_EQ(ClipPolygonByPlane(out, ZVec3{3, 0, 0}, ZVec3{1, 0, 0}, square, 4), 0);
  // Cutting off the corner (2,2): five vertices.
  const int n = ClipPolygonByPlane(out, ZVec3{1.5f, 2, 0}, ZVec3{-1, -1, 0}, square, 4);
  ASSERT_EQ(n, 5);
  // The cutting line is x + y = 3.5. It crosses x = 2 at y = 1.5 and y = 2 at x = 1.5, and these
  // two points take the place of the corner (2, 2).
  EXPECT_LT(ZVec3::Distance(out[2], ZVec3{2, 1.5f, 0}), 1e-6f);
  EXPECT_LT(ZVec3::Distance(out[3], ZVec3{1.5f, 2, 0}), 1e-6f);
  // Output one slot before the input, as the prism stages use it.
  ZVec3 buf[9];
  std::copy(square, square + 4, buf + 1);
  // Five results go to buf[0] to buf[4] over four inputs held in buf[1] to buf[4], so the clipper
  // must read each input before its write position reaches it.
  ASSERT_EQ(ClipPolygonByPlane(buf, ZVec3{1.5f, 2, 0}, ZVec3{-1, -1, 0}, buf + 1, 4), 5);
  for (int i = 0; i < 5; ++i) EXPECT_LT(ZVec3::Distance(buf[i], out[i]), 1e-6f);
}

// Points on one circle taken in order of angle always form a convex polygon, counter-clockwise
// when seen from +z. Without the sort the edges would cross.
std::vector<ZVec3> RandomConvexPolygon(MathRandom& rnd, int n, float radius, float z) {
  std::vector<float> angles;
  for (int i = 0; i < n; ++i) angles.push_back(rnd.Uniform(0, kTwoPi));
  std::sort(angles.begin(), angles.end());
  const float cx = rnd.Uniform(-1, 1), cy = rnd.Uniform(-1, 1);
  std::vector<ZVec3> poly;
  for (float a : angles) poly.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
  return poly;
}

TEST(ClipPolygonTest, PrismEqualsSequentialPlaneClips) {
  MathRandom rnd(43);
  const ZVec3 dir = {0, 0, 1};
  for (int i = 0; i < 2000; ++i) {
    const std::vector<ZVec3> clip = RandomConvexPolygon(rnd, rnd.Int(3, 7), 2.0f, 0.0f);
    const std::vector<ZVec3> poly = RandomConvexPolygon(rnd, rnd.Int(3, 7), 2.0f, 0.5f);
    const int clipCount = static_cast<int>(clip.size());
    const int count = static_cast<int>(poly.size());
    // Reference: a fresh buffer per plane.
    std::vector<ZVec3> cur = poly;
    for (int k = 0; k < clipCount && !cur.empty(); ++k) {
      ZVec3 edge, normal;
      ZVec3::Sub(edge, clip[k], clip[(k + 1) % clipCount]);
      // For an edge running along +x with dir = +z this normal points along -y, so the side to the
      // right of the edge is kept. Reversing the order of the clip polygon therefore swaps the
      // kept side.
      ZVec3::Cross(normal, dir, edge);
      std::vector<ZVec3> next(cur.size() + 2);
      next.resize(ClipPolygonByPlane(next.data(), clip[k], normal, cur.data(), static_cast<int>(cur.size())));
      cur = next;
    }
    // The room covers the input, one added vertex per clip plane, and clipCount - 1 further slots.
    // Three planes and a triangle give 2 + 3 + 3 = 8.
    const int capacity = clipCount - 1 + count + clipCount;
    // The extra element past the stated capacity is a guard. It must still read 7 after the call,
    // which shows that nothing was written beyond the limit.
    std::vector<ZVec3> buffer(capacity + 1, ZVec3{7, 7, 7});
    const int n = ClipPolygonByPrism(buffer.data(), capacity, clip.data(), clipCount, poly.data(), count, dir);
    ASSERT_EQ(n, static_cast<int>(cur.size())) << i;
    for (int k = 0; k < n; ++k) EXPECT_LT(ZVec3::Distance(buffer[k], cur[k]), 1e-5f);
    EXPECT_TRUE(ZVec3::Equals(buffer[capacity], ZVec3{7, 7, 7}));
  }
}

// Independent reference: the prism clip in double with a fresh vector per plane. Also
// reports the smallest |distance| met, so cases that graze a plane can be skipped.
std::vector<V3d> PrismClipReference(const std::vector<ZVec3>& clip, const std::vector<ZVec3>& poly,
                                    const ZVec3& dir, double* nearest) {
  std::vector<V3d> cur;
  for (const ZVec3& v : poly) cur.push_back(ToEigen(v));
  *nearest = 1e300;
  const V3d d = ToEigen(dir);
  for (std::size_t k = 0; k < clip.size() && !cur.empty(); ++k) {
    const V3d a = ToEigen(clip[k]), b = ToEigen(clip[(k + 1) % clip.size()]);
    const V3d n = d.cross(a - b);
    std::vector<V3d> out;
    for (std::size_t i = 0; i < cur.size(); ++i) {
      const V3d& p = cur[i];
      const V3d& q = cur[(i + 1) % cur.size()];
      // The normal is not normalised, so these values scale with the length of the clip edge. The
      // sign and the ratio used for the crossing point do not depend on that scale.
      const double dp = (p - a).dot(n), dq = (q - a).dot(n);
      *nearest = std::min(*nearest, std::abs(dp));
      if (dp >= 0) out.push_back(p);
      // A crossing is added only where the two ends lie on different sides, so dp - dq cannot be
      // zero. With dp = 1 and dq = -3 the point lies a quarter of the way from p to q.
      if ((dp >= 0) != (dq >= 0)) out.push_back(p + (q - p) * (dp / (dp - dq)));
    }
    cur = out;
  }
  return cur;
}

// Half the absolute sum of the edge cross products, so either winding gives the same area and an
// empty polygon gives 0. Where a clipped non-convex shape is joined by edges running back and
// forth along a cut, their contributions cancel.
double AreaXY(const ZVec3* v, int n) {
  double twice = 0;
  for (int i = 0; i < n; ++i) {
    const ZVec3& p = v[i];
    const ZVec3& q = v[(i + 1) % n];
    twice += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::abs(twice) / 2;
}

// Star-shaped around its centre, so its edges never cross, but far from convex.
std::vector<ZVec3> RandomStarPolygon(MathRandom& rnd, int n, float z) {
  std::vector<float> angles;
  for (int i = 0; i < n; ++i) angles.push_back(rnd.Uniform(0, kTwoPi));
  std::sort(angles.begin(), angles.end());
  const float cx = rnd.Uniform(-1, 1), cy = rnd.Uniform(-1, 1);
  std::vector<ZVec3> poly;
  for (float a : angles) {
    // The radius is drawn anew for each vertex, which makes the dents. Because the angles stay
    // sorted, the edges still do not cross.
    const float r = rnd.Uniform(0.3f, 3.0f);
    poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
  }
  return poly;
}

TEST(ClipPolygonTest, PrismClipsNonConvexPolygons) {
  const ZVec3 dir = {0, 0, 1};
  // The corners run clockwise when seen from +z, so with this dir the inside of the square is
  // kept.
  const std::vector<ZVec3> square = {{-1.5f, -1.5f, 0}, {-1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}, {1.5f, -1.5f, 0}};
  struct Case {
    const char* name;
    std::vector<ZVec3> poly;
    double area;
  };
  // The crown keeps its 2 x 2 body, area 4. Each tooth is cut at half its height and keeps three
  // quarters of its area: 0.1875 + 0.375 + 0.1875 = 0.75, which makes 4.75.
  const Case cases[] = {
      // Three teeth through the top edge: each cut tooth adds a vertex, three in one stage.
      {"crown",
       {{-1, -1, 0}, {-1, 1, 0}, {-0.75f, 2, 0}, {-0.5f, 1, 0}, {0, 2, 0}, {0.5f, 1, 0}, {0.75f, 2, 0}, {1, 1, 0},
        {1, -1, 0}},
       4.75},
      // Arms out of the top, base out of both sides: base 3 x 1 and two arms 0.5 x 1.5.
      {"U", {{-2, -1, 0}, {2, -1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 0, 0}, {-1, 0, 0}, {-1, 2, 0}, {-2, 2, 0}}, 4.5},
  };
  double nearest;
  for (const Case& c : cases) {
    ZVec3 buffer[32];
    const int n = ClipPolygonByPrism(buffer, 32, square.data(), 4, c.poly.data(), int(c.poly.size()), dir);
    const std::vector<V3d> expected = PrismClipReference(square, c.poly, dir, &nearest);
    // The count and the order of the vertices must match the reference, not just the covered area,
    // since the vertices are compared index by index below.
    ASSERT_EQ(n, int(expected.size())) << c.name;
    EXPECT_NEAR(AreaXY(buffer, n), c.area, 1e-5) << c.name;
    for (int k = 0; k < n; ++k) EXPECT_LT((ToEigen(buffer[k]) - expected[k]).norm(), 1e-5) << c.name << " " << k;
  }

  MathRandom rnd(47);
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<ZVec3> clip = RandomConvexPolygon(rnd, rnd.Int(3, 8), 2.0f, 0.0f);
    std::reverse(clip.begin(), clip.end());  // clockwise: the inside is kept
    const std::vector<ZVec3> poly = RandomStarPolygon(rnd, rnd.Int(5, 14), 0.5f);
    const std::vector<V3d> ref = PrismClipReference(clip, poly, dir, &nearest);
    if (nearest < 1e-3) continue;  // a vertex grazes a plane: float and double may differ
    ++checked;
    std::vector<ZVec3> out(200);  // beyond the clipper's own stack scratch
    const int m = ClipPolygonByPrism(out.data(), 200, clip.data(), int(clip.size()), poly.data(),
                                     int(poly.size()), dir);
    ASSERT_EQ(m, int(ref.size())) << i;
    for (int k = 0; k < m; ++k) EXPECT_LT((ToEigen(out[k]) - ref[k]).norm(), 1e-4) << i << " " << k;
  }
  EXPECT_GT(checked, 2000);
}

TEST(ClipPolygonTest, PrismRespectsItsCapacity) {
  const ZVec3 clip[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  // Three corners cut off by the first stages (one vertex more each), then a four-vertex tail
  // below the last plane cut off (two fewer).
  const ZVec3 poly[7] = {{-2, 0, 0}, {0, 2, 0}, {2, 0, 0}, {1, -2, 0}, {0.5f, -3, 0}, {-0.5f, -3, 0}, {-1, -2, 0}};
  const ZVec3 dir = {0, 0, 1};
  // The largest stage, from plane clips into fresh buffers.
  std::vector<ZVec3> cur(poly, poly + 7);
  int largest = 0;
  for (int k = 0; k < 4; ++k) {
    ZVec3 edge, normal;
    ZVec3::Sub(edge, clip[k], clip[(k + 1) % 4]);
    ZVec3::Cross(normal, dir, edge);
    std::vector<ZVec3> next(cur.size() + 2);
    next.resize(ClipPolygonByPlane(next.data(), clip[k], normal, cur.data(), int(cur.size())));
    cur = next;
    largest = std::max(largest, int(cur.size()));
  }
  // Capacity has to cover the largest stage and not only the final polygon. If the last stage were
  // the largest, the checks below could not tell the two rules apart.
  ASSERT_GT(largest, int(cur.size()));  // an inner stage is the largest

  const ZVec3 canary = {5, 5, 5};
  ZVec3 room[16];
  std::fill(room, room + 16, canary);
  // A capacity of exactly the largest stage has to be enough, and the slot right after it must
  // keep its canary value.
  EXPECT_EQ(ClipPolygonByPrism(room, largest, clip, 4, poly, 7, dir), int(cur.size()));
  EXPECT_TRUE(ZVec3::Equals(room[largest], canary));
  std::fill(room, room + 16, canary);
  // One slot less makes the call return -1 instead of a shortened polygon, and still nothing may
  // be written past the stated capacity.
  EXPECT_EQ(ClipPolygonByPrism(room, largest - 1, clip, 4, poly, 7, dir), -1);
  EXPECT_TRUE(ZVec3::Equals(room[largest - 1], canary));
  // With no clip edges the result is 0 and not the unclipped polygon. An empty input polygon also
  // gives 0, so -1 is kept apart from an empty result.
  EXPECT_EQ(ClipPolygonByPrism(room, 16, clip, 0, poly, 7, dir), 0);
  EXPECT_EQ(ClipPolygonByPrism(room, 16, clip, 4, poly, 0, dir), 0);
}

// ---- triangle and box ----------------------------------------------------------------

// Reference: clip the triangle by the six box planes in double; anything left overlaps.
// Also returns how far the nearest decision is, so borderline cases can be skipped.
bool TriangleBoxReference(const V3d& h, std::vector<V3d> poly) {
  for (int axis = 0; axis < 3; ++axis) {
    for (double sign : {1.0, -1.0}) {
      std::vector<V3d> out;
      for (size_t i = 0; i < poly.size(); ++i) {
        const V3d& a = poly[i];
        const V3d& b = poly[(i + 1) % poly.size()];
        // These are distances to one face, positive on the inner side. With h = 1 and a coordinate
        // of -1.5, the positive face gives 2.5 and the negative face gives -0.5, so the point is
        // outside the latter.
        const double da = h[axis] - sign * a[axis], db = h[axis] - sign * b[axis];
        // Zero counts as inside, so a triangle that just touches a face overlaps the box.
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
      }
      poly = out;
      // Once nothing is left, the remaining planes cannot bring anything back, so the triangle is
      // clear of the box.
      if (poly.empty()) return false;
    }
  }
  return true;
}

TEST(TriangleBoxTest, AgreesWithClippingReference) {
  MathRandom rnd(44);
  int overlaps = 0, tested = 0;
  for (int i = 0; i < 20000; ++i) {
    const ZVec3 h = {rnd.Uniform(0.2f, 2), rnd.Uniform(0.2f, 2), rnd.Uniform(0.2f, 2)};
    const ZVec3 a = rnd.Vec(4), b = rnd.Vec(4), c = rnd.Vec(4);
    const bool expected = TriangleBoxReference(ToEigen(h), {ToEigen(a), ToEigen(b), ToEigen(c)});
    // Borderline check: shrinking or growing the box slightly must not change the answer.
    const V3d hd = ToEigen(h);
    if (TriangleBoxReference(hd * 0.999, {ToEigen(a), ToEigen(b), ToEigen(c)}) != expected ||
        TriangleBoxReference(hd * 1.001, {ToEigen(a), ToEigen(b), ToEigen(c)}) != expected)
      continue;
    ++tested;
    overlaps += expected;
    // This routine takes the triangle in the box's own frame with the box centred at the origin.
    // The next test covers the variant that does that transformation first.
    ASSERT_EQ(TriangleBoxOverlap(h, a, b, c), expected) << i;
  }
  // Both answers must turn up often, or a routine that always gave the same one could pass.
  EXPECT_GT(overlaps, 1000);
  EXPECT_GT(tested - overlaps, 1000);
}

TEST(TriangleBoxTest, TakesTheTriangleIntoTheBoxFrame) {
  ZMat3 rot;
  ZMat3::SetAxisAngle(rot, kPi / 4, ZVec3{0, 1, 0});
  // Turned by 45 degrees, the box reaches sqrt(2), about 1.41, from its centre along z, while the
  // unturned box reaches only 1. The triangle sits at 1.3, between the two.
  const ZVec3 centre = {10, 0, 0}, h = {1, 1, 1};
  // A small triangle just outside the axis-aligned box's corner but inside the turned box.
  const ZVec3 p0 = {10, 0, 1.3f}, p1 = {10.05f, 0, 1.3f}, p2 = {10, 0.05f, 1.3f};
  EXPECT_TRUE(TriangleBoxTest(centre, h, rot, p0, p1, p2));
  ZMat3 id;
  ZMat3::SetIdentity(id);
  EXPECT_FALSE(TriangleBoxTest(centre, h, id, p0, p1, p2));
}

// ---- sphere and triangle -------------------------------------------------------------

double PointTriangleDistance(const V3d& p, const V3d& a, const V3d& b, const V3d& c) {
  // Closest point by region tests.
  const V3d ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.dot(ap), d2 = ac.dot(ap);
  // Neither edge direction leads from a towards p, so corner a is the closest point. The tests for
  // the other two corners follow the same idea.
  if (d1 <= 0 && d2 <= 0) return (p - a).norm();
  const V3d bp = p - b;
  const double d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return (p - b).norm();
  // vc, and vb and va below, are unscaled barycentric weights. One that is not positive puts p on
  // or beyond the edge opposite its corner, and the signs beside it check that the projection
  // falls between the ends of that edge.
  const double vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so the quotient is the position along the edge. With
  // length 4 and a projection 1 from a, d1 = 4 and d3 = -12, which gives 4 / 16 = 0.25.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (a + ab * (d1 / (d1 - d3)))).norm();
  const V3d cp = p - c;
  const double d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return (p - c).norm();
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (a + ac * (d2 / (d2 - d6)))).norm();
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).norm();
  // Every corner and edge region has been ruled out, so the closest point is inside the face.
  // Dividing by the sum makes the three weights add up to 1.
  const double denom = 1.0 / (va + vb + vc);
  return (p - (a + ab * (vb * denom) + ac * (vc * denom))).norm();
}

TEST(SphereTriangleTest, AgreesWithClosestPointDistance) {
  MathRandom rnd(45);
  int overlaps = 0;
  for (int i = 0; i < 20000; ++i) {
    const float radius = rnd.Uniform(0.3f, 2.0f);
    const ZVec3 centre = rnd.Vec(1);
    const ZVec3 a = rnd.Vec(3), b = rnd.Vec(3), c = rnd.Vec(3);
    const double dist = PointTriangleDistance(ToEigen(centre), ToEigen(a), ToEigen(b), ToEigen(c));
    // Within 0.001 of touching, float rounding may decide either way, so such cases are not
    // compared.
    if (std::abs(dist - radius) < 1e-3) continue;
    // Matrix mapping offsets onto the unit sphere: a turned frame scaled by 1/radius.
    ZMat3 m = rnd.Rotation();
    // All three rows get the same factor, so the sphere stays round: with radius 2, an offset of
    // length 2 is mapped to length 1. Scaling only some of them would describe an ellipsoid.
    ZVec3::Scale(m.row0, 1 / radius);
    ZVec3::Scale(m.row1, 1 / radius);
    ZVec3::Scale(m.row2, 1 / radius);
    const bool expected = dist < radius;
    overlaps += expected;
    ASSERT_EQ(SphereTriangleOverlap(centre, m, a, b, c), expected) << i << " dist " << dist << " r " << radius;
  }
  EXPECT_GT(overlaps, 1000);
  // A needle-thin triangle is no overlap even through the centre.
  ZMat3 id;
  ZMat3::SetIdentity(id);
  EXPECT_FALSE(SphereTriangleOverlap(ZVec3{0, 0, 0}, id, ZVec3{-5, 0, 0}, ZVec3{5, 0, 0}, ZVec3{5, 1e-6f, 0}));
}

TEST(SmallTestsTest, SegmentSpherePointInTriangleTripleProduct) {
  EXPECT_TRUE(SegmentUnitSphere(ZVec3{0.5f, 0, 0}, ZVec3{5, 5, 5}));   // starts inside
  EXPECT_TRUE(SegmentUnitSphere(ZVec3{-2, 0.5f, 0}, ZVec3{2, 0.5f, 0}));  // passes through
  EXPECT_FALSE(SegmentUnitSphere(ZVec3{-2, 1.5f, 0}, ZVec3{2, 1.5f, 0}));
  EXPECT_FALSE(SegmentUnitSphere(ZVec3{-3, 0, 0}, ZVec3{-2, 0, 0}));  // stops short
  EXPECT_FALSE(SegmentUnitSphere(ZVec3{2, 0, 0}, ZVec3{3, 0, 0}));    // moving away

  // The normal selects the axis to drop, here y, so the test runs in x and z. The long edge is x +
  // z = 2: (1, 1) lies on it and counts as inside, while (1.1, 1.1) adds up to 2.2 and is outside.
  const ZVec3 n = {0, 1, 0};
  const ZVec3 a = {0, 0, 0}, b = {0, 0, 2}, c = {2, 0, 0};
  EXPECT_TRUE(PointInTriangle2D(ZVec3{0.5f, 7, 0.5f}, a, b, c, n));  // y dropped
  EXPECT_TRUE(PointInTriangle2D(ZVec3{1, 0, 1}, a, b, c, n));        // on the long edge
  EXPECT_FALSE(PointInTriangle2D(ZVec3{1.1f, 0, 1.1f}, a, b, c, n));
  EXPECT_TRUE(PointInTriangle2D(ZVec3{0.5f, 0, 0.5f}, a, c, b, n));  // either winding

  // The triple product of the three axes in this order is +1. Swapping the first two, as in the
  // second array, turns it into -1.
  const ZVec3 right[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const ZVec3 left[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  EXPECT_TRUE(TripleProductPositive(right));
  EXPECT_FALSE(TripleProductPositive(left));
}

TEST(TrianglePlanarMapTest, InterpolatesUVs) {
  const ZVec3 p = {0, 0, 0}, q = {4, 0, 0}, r = {0, 0, 2};
  // The array holds one u, v pair per corner in the order p, q, r, so the loop below reads uv[2 *
  // k] and uv[2 * k + 1].
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  TrianglePlanarMap map;
  map.Setup(p, q, r, ZVec3{0, 1, 0}, uv);
  float out[2];
  for (int k = 0; k < 3; ++k) {
    const ZVec3& v = k == 0 ? p : (k == 1 ? q : r);
    map.Evaluate(out, v);
    EXPECT_NEAR(out[0], uv[2 * k], 1e-6f);
    EXPECT_NEAR(out[1], uv[2 * k + 1], 1e-6f);
  }
  // In x and z this point is halfway between q and r, so the result is the mean of (1, 0) and (0,
  // 1).
  map.Evaluate(out, ZVec3{2, 5, 1});  // off-plane height is ignored
  EXPECT_NEAR(out[0], 0.5f, 1e-6f);
  EXPECT_NEAR(out[1], 0.5f, 1e-6f);
  // The third corner now lies on the line through p and q, so the area is zero. Setup stores 1e38
  // in place of the reciprocal, which callers can use to recognise a degenerate triangle.
  map.Setup(p, q, ZVec3{8, 0, 0}, ZVec3{0, 1, 0}, uv);
  EXPECT_EQ(map.invArea, 1e38f);
}

// ---- oriented boxes ------------------------------------------------------------------

// Reference: project the corners of both boxes on the 15 axes in double; the smallest
// gap (positive = separated) is returned.
double BoxSeparation(const ZMat3& ra, const ZVec3& ca, const ZVec3& ha, const ZMat3& rb, const ZVec3& cb,
                     const ZVec3& hb) {
  auto corners = [](const ZMat3& r, const ZVec3& c, const ZVec3& h) {
    std::vector<V3d> out;
    const Eigen::Matrix3d m = ToEigen(r);
    for (int k = 0; k < 8; ++k) {
      // The three bits of k choose the signs: k = 5 sets bits 0 and 2 and gives (+x, -y, +z).
      // Eight values cover all the corners.
      const V3d local((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z);
      out.push_back(ToEigen(c) + m * local);
    }
    return out;
  };
  const auto A = corners(ra, ca, ha), B = corners(rb, cb, hb);
  std::vector<V3d> axes;
  const Eigen::Matrix3d ma = ToEigen(ra), mb = ToEigen(rb);
  // The columns of a rotation are the box axes, the same convention as m * local above. Three axes
  // per box and up to nine cross products make up the 15 candidates.
  for (int i = 0; i < 3; ++i) axes.push_back(ma.col(i));
  for (int i = 0; i < 3; ++i) axes.push_back(mb.col(i));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const V3d c = V3d(ma.col(i)).cross(V3d(mb.col(j)));
      // Nearly parallel edges have a cross product close to zero, and normalising it would mostly
      // amplify rounding. The others are normalised so that gaps on different axes are true
      // distances and can be compared.
      if (c.norm() > 1e-3) axes.push_back(c.normalized());
    }
  double best = -1e300;
  for (const V3d& ax : axes) {
    double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
    for (const V3d& p : A) a0 = std::min(a0, p.dot(ax)), a1 = std::max(a1, p.dot(ax));
    for (const V3d& p : B) b0 = std::min(b0, p.dot(ax)), b1 = std::max(b1, p.dot(ax));
    // Overlapping ranges make both differences negative, and a gap makes one positive: ranges 0 to
    // 2 and 3 to 5 give 3 - 2 = 1. Taking the largest over all axes means that a single separating
    // axis is enough for a positive result.
    best = std::max(best, std::max(b0 - a1, a0 - b1));
  }
  return best;
}

TEST(OrientedBoxesTest, AgreesWithCornerProjections) {
  MathRandom rnd(46);
  int overlaps = 0, separated = 0, faceFalseAlarms = 0;
  for (int i = 0; i < 20000; ++i) {
    const ZMat3 ra = rnd.Rotation(), rb = rnd.Rotation();
    const ZVec3 ca = rnd.Vec(3), cb = rnd.Vec(3);
    const ZVec3 ha = {rnd.Uniform(0.1f, 2), rnd.Uniform(0.1f, 2), rnd.Uniform(0.1f, 2)};
    const ZVec3 hb = {rnd.Uniform(0.1f, 2), rnd.Uniform(0.1f, 2), rnd.Uniform(0.1f, 2)};
    const double gap = BoxSeparation(ra, ca, ha, rb, cb, hb);
    if (std::abs(gap) < 1e-3) continue;
    const bool expected = gap < 0;
    ASSERT_EQ(OrientedBoxesOverlap(ra, ca, ha, rb, cb, hb), expected) << i;
    (expected ? overlaps : separated)++;
    // The face-only test never misses an overlap; it may report separated pairs too.
    const bool faces = BoxFacesOverlapRotated(ra, ca, ha, rb, cb, hb);
    if (expected) {
      ASSERT_TRUE(faces) << i;
    }
    // Here the boxes are apart but no face axis shows it, so only a cross product axis can
    // separate them.
    if (!expected && faces) ++faceFalseAlarms;
  }
  EXPECT_GT(overlaps, 1000);
  EXPECT_GT(separated, 1000);
  EXPECT_GT(faceFalseAlarms, 0);  // edge-edge separations are beyond the face test
}

TEST(OrientedBoxesTest, CornersAndFaceNormalsLayout) {
  ZVec3 out[8];
  // The first three vectors are the half axes and the last is the centre. Corners 0 to 3 go round
  // the +z face with x, y signs ++, -+, -- and +-, and corner 4 starts the -z face at ++ again.
  BoxCorners(out, ZVec3{1, 0, 0}, ZVec3{0, 2, 0}, ZVec3{0, 0, 3}, ZVec3{10, 10, 10});
  EXPECT_TRUE(ZVec3::Equals(out[0], ZVec3{11, 12, 13}));
  EXPECT_TRUE(ZVec3::Equals(out[1], ZVec3{9, 12, 13}));
  EXPECT_TRUE(ZVec3::Equals(out[2], ZVec3{9, 8, 13}));
  EXPECT_TRUE(ZVec3::Equals(out[3], ZVec3{11, 8, 13}));
  EXPECT_TRUE(ZVec3::Equals(out[4], ZVec3{11, 12, 7}));
  float n[18];
  const ZMat3 axes = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  BoxFaceNormals(n, axes);
  // The 18 floats are six normals of three. n[13] lies nine floats after n[4] and must hold its
  // negative, so opposite faces are three normals apart.
  EXPECT_EQ(n[4], 5.0f);
  EXPECT_EQ(n[13], -5.0f);
}

}  // namespace
}  // namespace vq
