// Cubic segments against a double-precision Bezier with adaptive quadrature
// (tests/support/VqCurveOracle.h), on straight, curved and degenerate segments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/geomsbase/shape/ParametricCurve.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqCurveOracle.h"

namespace vq {
namespace {

using test::BezierD;
using test::Vec3d;

Vec3d D(const ZVec3& v) { return {v.x, v.y, v.z}; }

struct CurveCase {
  const char* name;
  ZVec3 p0, p1, p2, p3;
  // The speed is smooth over [0, 1] (no cusp), so the trapezoid rule's error follows its
  // leading Euler-Maclaurin term.
  bool smoothSpeed;

  BezierD Oracle() const { return {D(p0), D(p1), D(p2), D(p3)}; }
  ParametricCurve Curve() const {
    ParametricCurve c;
    c.SetFromBezier(p0, p1, p2, p3, 0.1f);
    return c;
  }
  double Scale() const { return std::fmax(1.0, test::Norm(D(p3) - D(p0))); }
};

const CurveCase kCurves[] = {
    {"straight", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, true},
    {"gentle arc", {0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {4, 0, 0}, true},
    {"bend in 3d", {0, 0, 0}, {2, 3, 1}, {-1, 2, 4}, {3, -1, 2}, true},
    {"hairpin", {0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, true},
    {"zero-length segment", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, true},
    {"zero end tangents", {0, 0, 0}, {0, 0, 0}, {3, 2, 0}, {3, 2, 0}, true},
    {"coincident controls", {0, 0, 0}, {1, 2, 0}, {1, 2, 0}, {3, 0, 0}, true},
    {"cusp", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, false},  // speed 0 at t = 0.5
    {"shallow bump", {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, true},
    {"tiny hook", {0, 0, 0}, {0.01f, 0.02f, 0}, {0.02f, 0.02f, 0}, {0.03f, 0, 0}, true},
};

bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(ParametricCurve, CoefficientsReproduceTheBezier) {
  for (const CurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    const ParametricCurve curve = c.Curve();
    const BezierD oracle = c.Oracle();
    const double tolerance = 2e-5 * c.Scale();
    for (int i = 0; i <= 20; ++i) {
      const float t = static_cast<float>(i) / 20.0f;
      ZVec3 p, d;
      curve.PointAt(p, t);
      curve.TangentAt(d, t);
      const Vec3d ep = oracle.Point(t), ed = oracle.Derivative(t);
      EXPECT_NEAR(p.x, ep.x, tolerance) << t;
      EXPECT_NEAR(p.y, ep.y, tolerance) << t;
      EXPECT_NEAR(p.z, ep.z, tolerance) << t;
      EXPECT_NEAR(d.x, ed.x, tolerance) << t;
      EXPECT_NEAR(d.y, ed.y, tolerance) << t;
      EXPECT_NEAR(d.z, ed.z, tolerance) << t;
      EXPECT_NEAR(curve.SpeedAt(t), oracle.Speed(t), tolerance) << t;
    }
  }
}

TEST(ParametricCurve, StraightSegmentHasNoBend) {
  ParametricCurve curve;
  curve.SetFromBezier({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.1f);
  EXPECT_TRUE(ZVec3::IsZero(curve.m_vA));
  EXPECT_TRUE(ZVec3::IsZero(curve.m_vB));
  EXPECT_TRUE(ZVec3::Equals(curve.m_vC, ZVec3{3, 0, 0}));
  EXPECT_TRUE(ZVec3::IsZero(curve.m_vD));
  EXPECT_NEAR(curve.m_fLen, 3.0f, 1e-6f);
  EXPECT_EQ(ParametricCurve().m_fLen, -1.0f);
}

// d|P'|/dt of the oracle by central differences (one-sided at the ends).
double SpeedSlope(const BezierD& b, double t) {
  const double h = 1e-6, lo = std::fmax(0.0, t - h), hi = std::fmin(1.0, t + h);
  return (b.Speed(hi) - b.Speed(lo)) / (hi - lo);
}

TEST(ParametricCurve, LengthAgainstAdaptiveQuadrature) {
  for (const CurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    const ParametricCurve curve = c.Curve();
    const BezierD oracle = c.Oracle();
    const double truth = test::ArcLength(oracle);
    ASSERT_TRUE(std::isfinite(curve.m_fLen));
    EXPECT_EQ(curve.m_fLen, curve.ComputeLength(0.1f));
    if (c.smoothSpeed) {
      // Trapezoids of width h over [a, b] overshoot the integral by h^2/12 (f'(b) - f'(a)) plus
      // terms in h^4. The engine step makes two such runs: width 0.1 over [0, 0.8], then one
      // of width 0.2 over [0.8, 1].
      const double overshoot = 0.01 / 12 * (SpeedSlope(oracle, 0.8) - SpeedSlope(oracle, 0.0)) +
                               0.04 / 12 * (SpeedSlope(oracle, 1.0) - SpeedSlope(oracle, 0.8));
      EXPECT_NEAR(curve.m_fLen, truth + overshoot, 1e-4 * truth + 1e-6);
    } else {
      EXPECT_NEAR(curve.m_fLen, truth, 2e-2 * truth);
    }
    // The rule converges: a hundred steps come within 2e-4 of the truth on all of them.
    EXPECT_NEAR(curve.ComputeLength(0.01f), truth, 2e-4 * truth + 1e-6);
  }
}

// P(t) = (t^3, 0, 0): speed 3t^2, true length 1. The float step 0.1 puts nodes at 0 .. 0.8 and
// one last trapezoid over [0.8, 1]: 0.516 + 0.492.
TEST(ParametricCurve, LengthRuleNodesForTheEngineStep) {
  ParametricCurve ramp;
  ramp.SetFromBezier({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0.1f);
  EXPECT_NEAR(ramp.m_fLen, 1.008f, 2e-6f);
  // A step that divides 1 evenly in floats (0.25) ends on the last node without a remainder:
  // 0.25 * (0 + 2 * (0.1875 + 0.75 + 1.6875) + 3) / 2 = 1.03125.
  EXPECT_NEAR(ramp.ComputeLength(0.25f), 1.03125f, 2e-6f);
  // A step above 1 leaves one trapezoid over the whole segment.
  EXPECT_NEAR(ramp.ComputeLength(2.0f), 1.5f, 2e-6f);
}

TEST(ParametricCurve, NearestPointAgainstDenseSampling) {
  const struct {
    int curve;  // index into kCurves
    ZVec3 point;
  } cases[] = {
      {0, {1.5f, 2.0f, 0.0f}},   // beside a straight segment
      {0, {-2.0f, 1.0f, 0.0f}},  // before its start
      {0, {2.25f, 0.0f, 0.0f}},  // on it
      {1, {2.0f, 3.0f, 0.0f}},   // above the arc's top
      {1, {0.5f, -1.0f, 0.0f}},
      {2, {1.0f, 1.0f, 5.0f}},
      {4, {2.0f, 2.0f, 2.0f}},  // a zero-length segment is its one point
      {5, {1.0f, 1.0f, 1.0f}},
      {6, {1.5f, -0.5f, 0.0f}},
  };
  for (const auto& q : cases) {
    const CurveCase& c = kCurves[q.curve];
    SCOPED_TRACE(c.name);
    const ParametricCurve curve = c.Curve();
    ZVec3 onCurve;
    const float distance = curve.NearestPoint(q.point, onCurve, 10);
    const double truth = test::NearestDistance(c.Oracle(), D(q.point));
    ASSERT_TRUE(std::isfinite(distance));
    EXPECT_GE(distance, truth - 1e-5);
    // Ten rounds leave an interval of 1/1024: the point is that close in t.
    EXPECT_LE(distance, truth + 4e-3 * c.Scale());
    EXPECT_NEAR(ZVec3::Distance(onCurve, q.point), distance, 1e-6f);
    EXPECT_NEAR(test::NearestDistance(c.Oracle(), D(onCurve), 8192), 0.0, 1e-5 * c.Scale());
  }
}

// Arc length from t = 0 in the oracle's measure.
double OracleLengthAt(const CurveCase& c, double t) { return test::ArcLength(c.Oracle(), 0.0, t); }

// The walk sums trapezoids up to 0.1 wide in t: their error is at most 0.1^2/12 times the
// integral of |d^2|P'|/dt^2|, about 1% of the length on the most bent of these segments.
constexpr double kWalkTolerance = 1.5e-2;

TEST(ParametricCurve, ParamAtLengthReachesTheTarget) {
  const float fractions[] = {0.05f, 0.25f, 0.5f, 0.8f, 0.97f};
  for (int index : {0, 1, 2, 3, 5, 6, 7}) {
    const CurveCase& c = kCurves[index];
    SCOPED_TRACE(c.name);
    const ParametricCurve curve = c.Curve();
    for (float f : fractions) {
      const float target = f * curve.m_fLen;
      // Forward from the start.
      float length = 0.0f;
      const float ahead = curve.ParamAtLength(f, 0.0f, length, 0.01f);
      EXPECT_EQ(length, target) << f;
      ASSERT_GT(ahead, 0.0f);
      ASSERT_LT(ahead, 1.0f);
      EXPECT_NEAR(OracleLengthAt(c, ahead), target, kWalkTolerance * curve.m_fLen) << f;
      // Backward from the end, starting from the curve's own length.
      length = curve.m_fLen;
      const float behind = curve.ParamAtLength(f, 1.0f, length, 0.01f);
      EXPECT_EQ(length, target) << f;
      EXPECT_NEAR(OracleLengthAt(c, behind), OracleLengthAt(c, 1.0) - (curve.m_fLen - target),
                  kWalkTolerance * curve.m_fLen)
          << f;
    }
    // Stepping in tenths, carrying the length: t rises and each length is its target.
    float t = 0.0f, length = 0.0f;
    for (int k = 1; k <= 9; ++k) {
      const float next = curve.ParamAtLength(0.1f * k, t, length, 0.01f);
      EXPECT_GT(next, t) << k;
      EXPECT_EQ(length, 0.1f * k * curve.m_fLen) << k;
      t = next;
    }
  }
}

TEST(ParametricCurve, ParamAtLengthStopsAtTheEnds) {
  const ParametricCurve arc = kCurves[1].Curve();
  const ParametricCurve point = kCurves[4].Curve();
  const struct {
    const char* name;
    const ParametricCurve* curve;
    float fraction, startT, lengthIn;
    float expectT, expectLength;
  } cases[] = {
      {"past the end", &arc, 1.5f, 0.3f, 0.3f * arc.m_fLen, 1.0f, arc.m_fLen},
      {"before the start", &arc, -0.5f, 0.7f, 0.7f * arc.m_fLen, 0.0f, 0.0f},
      {"already there", &arc, 0.5f, 0.42f, 0.5f * arc.m_fLen, 0.42f, 0.5f * arc.m_fLen},
      {"start outside the curve", &arc, 2.0f, 7.0f, arc.m_fLen, 1.0f, arc.m_fLen},
      {"zero length, nowhere to go", &point, 0.5f, 0.25f, 0.0f, 0.25f, 0.0f},
      {"zero length, length off", &point, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float length = c.lengthIn;
    const float t = c.curve->ParamAtLength(c.fraction, c.startT, length, 0.01f);
    EXPECT_FLOAT_EQ(t, c.expectT);
    EXPECT_FLOAT_EQ(length, c.expectLength);
  }
}

TEST(ParametricCurve, ParamAtLengthWithTinyStepsEnds) {
  // A minimum step far below float spacing still moves t; the walk must come back.
  const ParametricCurve arc = kCurves[1].Curve();
  float length = 0.0f;
  const float t = arc.ParamAtLength(1.0f, 0.0f, length, 1e-30f);
  EXPECT_GT(t, 0.9f);
  EXPECT_LE(t, 1.0f);
}

TEST(ParametricCurve, DegenerateSegmentsStayFinite) {
  for (int index : {4, 5, 6, 7}) {
    const CurveCase& c = kCurves[index];
    SCOPED_TRACE(c.name);
    const ParametricCurve curve = c.Curve();
    ASSERT_TRUE(std::isfinite(curve.m_fLen));
    for (int i = 0; i <= 10; ++i) {
      const float t = i / 10.0f;
      ZVec3 p, d;
      curve.PointAt(p, t);
      curve.TangentAt(d, t);
      EXPECT_TRUE(Finite(p) && Finite(d) && std::isfinite(curve.SpeedAt(t))) << t;
      float length = 0.0f;
      const float at = curve.ParamAtLength(t, 0.0f, length, 0.01f);
      EXPECT_TRUE(std::isfinite(at) && std::isfinite(length)) << t;
      length = curve.m_fLen;
      const float back = curve.ParamAtLength(t, 1.0f, length, 0.01f);
      EXPECT_TRUE(std::isfinite(back) && std::isfinite(length)) << t;
    }
    ZVec3 onCurve;
    EXPECT_TRUE(std::isfinite(curve.NearestPoint({5, 5, 5}, onCurve, 10)));
    ZVec3 points[64];
    const int n = ParametricCurve::Flatten(points, 64, c.p0, c.p1, c.p2, c.p3, 0.01f);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(Finite(points[i])) << i;
  }
}

TEST(ParametricCurve, FlattenKeepsEndsAndFollowsTheCurve) {
  const struct {
    int curve;
    float smoothness;
    int maxCount;
    int minPoints, maxPoints;  // expected count range
  } cases[] = {
      {0, 0.01f, 64, 2, 2},    // arms along the chord: the two end points
      {4, 0.01f, 64, 2, 2},    // zero length: flat at once
      {1, 0.01f, 64, 4, 63},   // the arc needs pieces
      {3, 0.001f, 64, 8, 64},  // the hairpin more of them
      {3, 0.001f, 5, 5, 5},    // cut at the maximum, end point still last
      {3, 0.001f, 1, 1, 1},    // room for the end point only
      {7, 0.01f, 64, 4, 64},   // through the cusp
      // Chord (3,0,0), arms (1,1,0) and (2,1,0): squared cosines 0.5 and 0.8. Smoothness 0.3
      // asks for at least 0.7^2 = 0.49, met by both; 0.2 asks for 0.64, which the first misses.
      {8, 0.3f, 64, 2, 2},
      {8, 0.2f, 64, 3, 64},
      {9, 0.0f, 64, 2, 2},  // chord squared below 0.001: flat however bent
  };
  for (const auto& q : cases) {
    const CurveCase& c = kCurves[q.curve];
    SCOPED_TRACE(testing::Message() << c.name << " max " << q.maxCount);
    std::vector<ZVec3> points(q.maxCount + 1, ZVec3{-99, -99, -99});
    const int n = ParametricCurve::Flatten(points.data(), q.maxCount, c.p0, c.p1, c.p2, c.p3, q.smoothness);
    EXPECT_GE(n, q.minPoints);
    EXPECT_LE(n, q.maxPoints);
    EXPECT_EQ(points[q.maxCount].x, -99.0f);  // nothing written past the maximum
    ASSERT_GE(n, 1);
    EXPECT_TRUE(ZVec3::Equals(points[n - 1], c.p3));
    if (n > 1) {
      EXPECT_TRUE(ZVec3::Equals(points[0], c.p0));
    }
    // Every point is a point of the curve.
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(test::NearestDistance(c.Oracle(), D(points[i]), 8192), 0.0, 1e-5 * c.Scale()) << i;
  }
  // Smoother output needs more points.
  const CurveCase& arc = kCurves[1];
  ZVec3 coarse[256], fine[256];
  EXPECT_LT(ParametricCurve::Flatten(coarse, 256, arc.p0, arc.p1, arc.p2, arc.p3, 0.05f),
            ParametricCurve::Flatten(fine, 256, arc.p0, arc.p1, arc.p2, arc.p3, 0.0005f));
  EXPECT_EQ(ParametricCurve::Flatten(coarse, 0, arc.p0, arc.p1, arc.p2, arc.p3, 0.01f), 0);
}

TEST(ParametricCurve, FlatPiecesFollowTheChordClosely) {
  // Between consecutive points the curve stays near the chord: the flatness test bounds the
  // arms' angle, so the sag is small against the chord.
  const CurveCase& c = kCurves[2];
  ZVec3 points[512];
  const int n = ParametricCurve::Flatten(points, 512, c.p0, c.p1, c.p2, c.p3, 0.001f);
  ASSERT_GT(n, 8);
  const BezierD oracle = c.Oracle();
  double chordSum = 0.0;
  for (int i = 0; i + 1 < n; ++i) chordSum += test::Norm(D(points[i + 1]) - D(points[i]));
  // A fine polyline's length approaches the arc length from below.
  const double truth = test::ArcLength(oracle);
  EXPECT_LE(chordSum, truth + 1e-4);
  EXPECT_GT(chordSum, truth * (1.0 - 2e-3));
}

TEST(ParametricCurve, SerializesUnderItsKeys) {
  const ParametricCurve original = kCurves[2].Curve();
  for (std::uint32_t flags : {3u, 0u, 1u, 15u}) {
    SCOPED_TRACE(flags);
    test::VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, flags, 3, 0);
      ParametricCurve copy = original;
      copy.Serialize(&out);
      ASSERT_TRUE(out.Finish());
    }
    {
      test::VectorSource src(sink.bytes);
      ZPackedInput in(&src, nullptr);
      ParametricCurve back;
      back.Serialize(&in);
      EXPECT_TRUE(in.Finish());
      EXPECT_TRUE(ZVec3::Equals(back.m_vA, original.m_vA));
      EXPECT_TRUE(ZVec3::Equals(back.m_vB, original.m_vB));
      EXPECT_TRUE(ZVec3::Equals(back.m_vC, original.m_vC));
      EXPECT_TRUE(ZVec3::Equals(back.m_vD, original.m_vD));
      EXPECT_EQ(back.m_fLen, original.m_fLen);
    }
    if (flags != 3u) continue;
    // Tagged and keyed: read field by field under the names a reader of saved data uses.
    test::VectorSource src(sink.bytes);
    ZPackedInput in(&src, nullptr);
    const ZVec3* expected[] = {&original.m_vA, &original.m_vB, &original.m_vC, &original.m_vD};
    const char* names[] = {"m_vA", "m_vB", "m_vC", "m_vD"};
    for (int v = 0; v < 4; ++v) {
      const std::int32_t key = in.GetKeyId(names[v]);
      EXPECT_EQ(in.BeginArray(key, 3), 3) << names[v];
      float xyz[3] = {};
      for (float& f : xyz) {
        EXPECT_TRUE(in.BeginField(key, kFieldFloat)) << names[v];
        in.SerializeFloat(f);
        in.EndField(kFieldFloat);
      }
      in.EndArray();
      EXPECT_TRUE(ZVec3::Equals(ZVec3{xyz[0], xyz[1], xyz[2]}, *expected[v])) << names[v];
    }
    float len = 0.0f;
    EXPECT_TRUE(in.BeginField(in.GetKeyId("m_fLen"), kFieldFloat));
    in.SerializeFloat(len);
    in.EndField(kFieldFloat);
    EXPECT_EQ(len, original.m_fLen);
    EXPECT_TRUE(in.Finish());
  }
}

}  // namespace
}  // namespace vq
