#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/geomsbase/shape/BasicShape.h"
#include "tests/support/VqCurveOracle.h"

namespace vq {
namespace {

// Three knots, two segments: a gentle arc, then a straight run of length 3 along x.
std::vector<ZSplineKnot> TwoSegments() {
  return {
      {{0, 0, 0}, {1, 1, 0}, {3, 1, 0}},
      {{4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
      {{7, 0, 0}, {0, 0, 0}, {0, 0, 0}},  // the last knot's controls are not used
  };
}

test::BezierD SegmentOracle(const std::vector<ZSplineKnot>& knots, int i) {
  auto d = [](const ZVec3& v) { return test::Vec3d{v.x, v.y, v.z}; };
  return {d(knots[i].position), d(knots[i].control1), d(knots[i].control2), d(knots[i + 1].position)};
}

TEST(BasicShape, BuildSetsSegmentsAndSumsLengths) {
  const auto knots = TwoSegments();
  ParametricCurve curves[2];
  BasicShape shape;
  EXPECT_EQ(shape.m_fLength, -1.0f);
  EXPECT_EQ(shape.m_fMinSegment, 1e38f);
  shape.Build(curves, knots.data(), 2, 0.1f);
  EXPECT_EQ(shape.m_pCurves, curves);
  EXPECT_EQ(shape.m_lNrCurves, 2);
  for (int i = 0; i < 2; ++i) {
    ParametricCurve expected;
    expected.SetFromBezier(knots[i].position, knots[i].control1, knots[i].control2, knots[i + 1].position, 0.1f);
    EXPECT_TRUE(ZVec3::Equals(curves[i].m_vA, expected.m_vA)) << i;
    EXPECT_TRUE(ZVec3::Equals(curves[i].m_vD, expected.m_vD)) << i;
    EXPECT_EQ(curves[i].m_fLen, expected.m_fLen) << i;
    EXPECT_NEAR(curves[i].m_fLen, test::ArcLength(SegmentOracle(knots, i)), 1e-2) << i;
  }
  EXPECT_NEAR(curves[1].m_fLen, 3.0f, 1e-6f);
  EXPECT_EQ(shape.m_fLength, curves[0].m_fLen + curves[1].m_fLen);
  EXPECT_EQ(shape.GetLength(), shape.m_fLength);
  EXPECT_EQ(shape.m_fMinSegment, curves[1].m_fLen);
}

TEST(BasicShape, ParameterPicksSegmentUniformly) {
  const auto knots = TwoSegments();
  ParametricCurve curves[2];
  BasicShape shape;
  shape.Build(curves, knots.data(), 2, 0.1f);
  const struct {
    float u;
    int segment;
    float t;
  } cases[] = {
      {0.0f, 0, 0.0f},   {0.25f, 0, 0.5f}, {0.5f, 1, 0.0f},   {0.75f, 1, 0.5f},
      {1.0f, 1, 1.0f},   // the end of the last segment, not a segment past it
      {1.25f, 1, 1.5f},  // beyond: the last segment extrapolated
      {-0.25f, 0, -0.5f},  // before: the first segment extrapolated
      {-3.0f, 0, -6.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    ZVec3 point, tangent, point2, tangent2, expectPoint, expectTangent;
    shape.PointAt(point, c.u);
    shape.TangentAt(tangent, c.u);
    shape.PointAndTangentAt(point2, tangent2, c.u);
    curves[c.segment].PointAt(expectPoint, c.t);
    curves[c.segment].TangentAt(expectTangent, c.t);
    EXPECT_TRUE(ZVec3::Equals(point, expectPoint));
    EXPECT_TRUE(ZVec3::Equals(tangent, expectTangent));
    EXPECT_TRUE(ZVec3::Equals(point2, expectPoint));
    EXPECT_TRUE(ZVec3::Equals(tangent2, expectTangent));
  }
  ZVec3 last;
  shape.PointAt(last, 1.0f);
  EXPECT_TRUE(ZVec3::Equals(last, knots[2].position));
  // A parameter no segment can be chosen for still picks one.
  ZVec3 p;
  shape.PointAt(p, std::numeric_limits<float>::quiet_NaN());
  shape.PointAt(p, std::numeric_limits<float>::infinity());
  shape.PointAt(p, -std::numeric_limits<float>::infinity());
}

TEST(BasicShape, DegenerateShapesGiveFiniteAnswers) {
  // One knot: no segments. The shape is a point at the local origin.
  const ZSplineKnot one[] = {{{5, 6, 7}, {1, 1, 1}, {2, 2, 2}}};
  BasicShape single;
  single.Build(nullptr, one, 0, 0.1f);
  ZVec3 p{9, 9, 9}, d{9, 9, 9};
  single.PointAndTangentAt(p, d, 0.5f);
  EXPECT_TRUE(ZVec3::IsZero(p));
  EXPECT_TRUE(ZVec3::IsZero(d));
  single.PointAt(p, 1.0f);
  single.TangentAt(d, 0.0f);
  EXPECT_TRUE(ZVec3::IsZero(p) && ZVec3::IsZero(d));
  EXPECT_EQ(single.GetLength(), 0.0f);
  EXPECT_TRUE(single.IsEvenlySegmented());

  // A zero-length segment between two ordinary ones: two knots on the same spot with their
  // controls there too.
  const ZSplineKnot knots[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {{3, 0, 0}, {3, 0, 0}, {3, 0, 0}},
      {{3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
      {{6, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  ParametricCurve curves[3];
  BasicShape shape;
  shape.Build(curves, knots, 3, 0.1f);
  EXPECT_EQ(curves[1].m_fLen, 0.0f);
  EXPECT_EQ(shape.m_fMinSegment, 0.0f);
  EXPECT_NEAR(shape.GetLength(), 6.0f, 1e-5f);
  EXPECT_FALSE(shape.IsEvenlySegmented());
  for (float u = 0.0f; u <= 1.0f; u += 1.0f / 64) {
    shape.PointAndTangentAt(p, d, u);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(d.x)) << u;
  }
  shape.PointAndTangentAt(p, d, 0.5f);  // inside the zero-length segment
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{3, 0, 0}));
  EXPECT_TRUE(ZVec3::IsZero(d));
}

TEST(BasicShape, EvenSegmentationWithinAQuarterOfTheMean) {
  const struct {
    std::vector<float> lengths;
    bool even;
  } cases[] = {
      {{2.0f, 2.0f, 2.0f}, true},
      {{1.0f, 1.2f, 0.8f}, true},   // mean 1, each within 0.25
      {{1.0f, 1.0f, 2.0f}, false},  // mean 4/3: 2 is 2/3 above it
      {{3.0f, 5.0f}, true},         // mean 4: both exactly a quarter away
      {{2.9f, 5.1f}, false},
      {{0.0f, 0.0f}, true},  // all of zero length
      {{0.0f, 1.0f}, false},
  };
  for (const auto& c : cases) {
    std::vector<ParametricCurve> curves(c.lengths.size());
    for (std::size_t i = 0; i < c.lengths.size(); ++i) curves[i].m_fLen = c.lengths[i];
    BasicShape shape;
    shape.Build(curves.data(), nullptr, static_cast<int>(curves.size()), 0.1f);
    EXPECT_EQ(shape.IsEvenlySegmented(), c.even) << testing::PrintToString(c.lengths);
  }
}

TEST(BasicShape, LengthSummedOnFirstRequest) {
  ParametricCurve curves[3];
  curves[0].m_fLen = 1.5f;
  curves[1].m_fLen = 2.0f;
  curves[2].m_fLen = 0.25f;
  BasicShape shape;
  shape.Build(curves, nullptr, 3, 0.1f);
  EXPECT_EQ(shape.m_fLength, -1.0f);
  EXPECT_EQ(shape.GetLength(), 3.75f);
  EXPECT_EQ(shape.m_fLength, 3.75f);
  curves[0].m_fLen = 100.0f;  // kept, not summed again
  EXPECT_EQ(shape.GetLength(), 3.75f);
}

TEST(BasicShape, FreeCurvesReleasesTheArrayOnce) {
  BasicShape shape;
  EXPECT_TRUE(shape.FreeCurves());  // nothing to release
  const auto knots = TwoSegments();
  ParametricCurve* curves = BasicShape::AllocCurves(2);
  EXPECT_EQ(curves[0].m_fLen, -1.0f);
  EXPECT_EQ(curves[1].m_fLen, -1.0f);
  shape.Build(curves, knots.data(), 2, 0.1f);
  EXPECT_GT(shape.GetLength(), 0.0f);
  EXPECT_TRUE(shape.FreeCurves());
  EXPECT_EQ(shape.m_pCurves, nullptr);
  EXPECT_EQ(shape.m_lNrCurves, 0);
  EXPECT_TRUE(shape.FreeCurves());  // a second call finds nothing
  ZVec3 p{1, 1, 1};
  shape.PointAt(p, 0.5f);
  EXPECT_TRUE(ZVec3::IsZero(p));
}

}  // namespace
}  // namespace vq
