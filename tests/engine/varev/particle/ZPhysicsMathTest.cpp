#include "engine/varev/particle/ZPhysicsMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {

using D3 = std::array<double, 3>;

void ExpectVec(const ZVec3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

ZParticle At(ZVec3 p, float mass = 1.0f) { return ZParticle{p, p, p, ZVec3{0, 0, 0}, mass}; }

// Gaussian elimination with partial pivoting in double: x·r0 + y·r1 + z·r2 = rhs.
bool SolveReference(const ZVec3 rows[3], const ZVec3& rhs, D3& out) {
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = (&rows[0].x)[i];
    m[i][1] = (&rows[1].x)[i];
    m[i][2] = (&rows[2].x)[i];
    m[i][3] = (&rhs.x)[i];
  }
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    if (std::fabs(m[p][c]) < 1e-12) return false;
    std::swap(m[c], m[p]);
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < 4; ++k) m[r][k] -= f * m[c][k];
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = m[i][3] / m[i][i];
  return true;
}

TEST(ZPhysicsMathTest, Solve3x3MatchesADoublePrecisionEliminationAndRefusesSingularRows) {
  // By hand: rows the axes scaled.
  const ZVec3 axes[3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, -1}};
  ZVec3 x;
  ASSERT_TRUE(Solve3x3(axes, ZVec3{2, 8, 3}, x));
  ExpectVec(x, 1, 2, -3);
  const ZVec3 twice[3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}};
  x = ZVec3{7, 7, 7};
  EXPECT_FALSE(Solve3x3(twice, ZVec3{1, 1, 1}, x));
  ExpectVec(x, 7, 7, 7);

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-100.0f, 100.0f);
  for (int i = 0; i < 200; ++i) {
    const ZVec3 rows[3] = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}};
    const ZVec3 rhs{u(rng), u(rng), u(rng)};
    D3 ref;
    if (!SolveReference(rows, rhs, ref)) continue;
    ASSERT_TRUE(Solve3x3(rows, rhs, x));
    // Residual of the float answer against the double system.
    for (int k = 0; k < 3; ++k) {
      const double r = x.x * (&rows[0].x)[k] + x.y * (&rows[1].x)[k] + x.z * (&rows[2].x)[k] - (&rhs.x)[k];
      EXPECT_NEAR(r, 0.0, 2e-2) << i;
    }
    const double scale = std::max({1.0, std::fabs(ref[0]), std::fabs(ref[1]), std::fabs(ref[2])});
    if (scale < 50.0) {
      EXPECT_NEAR(x.x, ref[0], 1e-3 * scale) << i;
      EXPECT_NEAR(x.y, ref[1], 1e-3 * scale) << i;
      EXPECT_NEAR(x.z, ref[2], 1e-3 * scale) << i;
    }
  }
}

TEST(ZPhysicsMathTest, RotationFromAxisAngleTurnsVectorsAsRodriguesFormulaInDouble) {
  ZMat3 m;
  RotationFromAxisAngle(ZVec3{0, 1, 0}, m, 0.0f, 1.0f);  // +90° about y: x goes to -z
  ZVec3 v;
  ZMat3::RotateVec(v, ZVec3{1, 0, 0}, m);
  ExpectVec(v, 0, 0, -1);

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 50; ++i) {
    D3 k{u(rng), u(rng), u(rng)};
    const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    for (double& c : k) c /= len;
    const double angle = u(rng) * 3.0;
    const D3 p{u(rng) * 50, u(rng) * 50, u(rng) * 50};
    // v cos + (k × v) sin + k (k·v)(1 − cos)
    const double c = std::cos(angle), s = std::sin(angle), kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    const D3 kxp{k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
    RotationFromAxisAngle(ZVec3{float(k[0]), float(k[1]), float(k[2])}, m, float(c), float(s));
    ZMat3::RotateVec(v, ZVec3{float(p[0]), float(p[1]), float(p[2])}, m);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR((&v.x)[a], p[a] * c + kxp[a] * s + k[a] * kp * (1 - c), 1e-3) << i;
  }
}

// Closest approach of two segments by a fine search in double.
double ReferenceSegmentDistance(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& d, double& s1) {
  double best = 1e300;
  auto at = [](const ZVec3& p, const ZVec3& q, double t, int k) { return (&p.x)[k] + t * ((&q.x)[k] - (&p.x)[k]); };
  for (int i = 0; i <= 400; ++i) {
    for (int j = 0; j <= 400; ++j) {
      double dd = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double e = at(a, b, i / 400.0, k) - at(c, d, j / 400.0, k);
        dd += e * e;
      }
      if (dd < best) {
        best = dd;
        s1 = i / 400.0;
      }
    }
  }
  return std::sqrt(best);
}

TEST(ZPhysicsMathTest, SegmentSegmentContactFindsTheClosestApproachOfADoubleSearch) {
  test::ScopedFixedRandom random;
  float s1 = 0, s2 = 0, dist = 0;
  ZVec3 n;
  // Crossing segments 10 apart along y; the normal points from a→b towards c→d.
  ASSERT_TRUE(SegmentSegmentContact({-10, 0, 0}, {10, 0, 0}, {0, 10, -10}, {0, 10, 10}, s1, s2, 20, dist, n));
  EXPECT_NEAR(dist, 10.0f, 1e-4f);
  EXPECT_NEAR(s1, 0.5f, 1e-5f);
  EXPECT_NEAR(s2, 0.5f, 1e-5f);
  ExpectVec(n, 0, -1, 0);
  EXPECT_FALSE(SegmentSegmentContact({-10, 0, 0}, {10, 0, 0}, {0, 10, -10}, {0, 10, 10}, s1, s2, 9, dist, n));
  // Parallel segments give no answer.
  EXPECT_FALSE(SegmentSegmentContact({0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, s1, s2, 20, dist, n));

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  int checked = 0;
  for (int i = 0; i < 40; ++i) {
    const ZVec3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)}, c{u(rng), u(rng), u(rng)},
        d{u(rng), u(rng), u(rng)};
    if (!SegmentSegmentContact(a, b, c, d, s1, s2, 1000.0f, dist, n)) continue;
    double refS1 = 0.0;
    const double ref = ReferenceSegmentDistance(a, b, c, d, refS1);
    EXPECT_NEAR(dist, ref, 0.05) << i;
    ++checked;
  }
  EXPECT_GT(checked, 5);
}

TEST(ZPhysicsMathTest, PointSegmentContactsMeasureFromTheRightEnd) {
  test::ScopedFixedRandom random;
  float t = 0, dist = 0;
  ZVec3 n;
  ASSERT_TRUE(PointSegmentContact({5, 3, 0}, {0, 0, 0}, {10, 0, 0}, t, 4, dist, n));
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  EXPECT_NEAR(dist, 3.0f, 1e-6f);
  ExpectVec(n, 0, -1, 0);  // closest − point
  EXPECT_FALSE(PointSegmentContact({12, 0, 0}, {0, 0, 0}, {10, 0, 0}, t, 4, dist, n));  // past the end
  ASSERT_TRUE(PointSegmentContactClamped({12, 0, 0}, {0, 0, 0}, {10, 0, 0}, t, 4, dist, n));
  EXPECT_EQ(t, 1.0f);
  ExpectVec(n, 1, 0, 0);  // point − closest
  // On the segment the normal is random but unit.
  ASSERT_TRUE(PointSegmentContactClamped({5, 0, 0}, {0, 0, 0}, {10, 0, 0}, t, 4, dist, n));
  EXPECT_NEAR(ZVec3::Length(n), 1.0f, 1e-5f);

  ZVec3 push;
  ASSERT_TRUE(SphereCapsulePush(push, {0, 0, 0}, {10, 0, 0}, 2, {5, 3, 0}, 2));
  ExpectVec(push, 0, 1, 0);  // overlap 4 − 3
  EXPECT_FALSE(SphereCapsulePush(push, {0, 0, 0}, {10, 0, 0}, 1, {5, 3, 0}, 2));
  ZVec3 cp;
  ClosestPointOnSegment(cp, {20, 5, 0}, {0, 0, 0}, {10, 0, 0});
  ExpectVec(cp, 10, 0, 0);
  ClosestPointOnSegment(cp, {20, 5, 0}, {3, 3, 3}, {3, 3, 3});
  ExpectVec(cp, 3, 3, 3);
}

// A floor triangle in y = 0 facing up.
struct Floor {
  ZVec3 c[3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
};

TEST(ZPhysicsMathTest, SphereTriangleContactFromFaceAndEdge) {
  const Floor f;
  ZVec3 n;
  float depth = 0;
  ASSERT_TRUE(SphereTriangleContact(f.c, {20, 4, 20}, 10, n, depth));
  ExpectVec(n, 0, -1, 0);
  EXPECT_NEAR(depth, 6.0f, 1e-4f);
  ASSERT_TRUE(SphereTriangleContact(f.c, {20, -4, 20}, 10, n, depth));
  ExpectVec(n, 0, 1, 0);
  EXPECT_NEAR(depth, 6.0f, 1e-4f);
  EXPECT_FALSE(SphereTriangleContact(f.c, {20, 12, 20}, 10, n, depth));
  // Beside the edge x = 0: the normal points from the centre to the edge.
  ASSERT_TRUE(SphereTriangleContact(f.c, {-6, 0, 20}, 10, n, depth));
  ExpectVec(n, 1, 0, 0);
  EXPECT_NEAR(depth, 4.0f, 1e-4f);
}

TEST(ZPhysicsMathTest, CapsuleTriangleContactCases) {
  ZCapsuleTriangle tri;
  ASSERT_TRUE(MakeCapsuleTriangle(tri, {0, 0, 0}, {100, 0, 0}, {0, 0, 100}));
  ExpectVec(tri.normal, 0, 1, 0);
  ZCapsuleContact c{};

  // Lying flat at exactly its radius: a face contact of depth 0.
  ASSERT_TRUE(CapsuleTriangleContact({10, 5, 10}, {30, 5, 10}, 5, tri, c));
  EXPECT_NEAR(c.depth, 0.0f, 1e-5f);
  ExpectVec(c.normal, 0, -1, 0);

  // Lower end closer: q's face contact wins.
  ASSERT_TRUE(CapsuleTriangleContact({10, 4, 10}, {30, 2, 10}, 5, tri, c));
  EXPECT_EQ(c.s, 1.0f);
  EXPECT_NEAR(c.depth, 3.0f, 1e-5f);

  // Piercing from above: s = 1 and pushing takes q back to the front at the radius.
  ZVec3 p{20, 10, 20}, q{20, -8, 20};
  ASSERT_TRUE(CapsuleTriangleContact(p, q, 5, tri, c));
  EXPECT_EQ(c.s, 1.0f);
  ExpectVec(c.normal, 0, -1, 0);
  EXPECT_NEAR(c.depth, 13.0f, 1e-4f);
  ZVec3 pv{0, 0, 0}, qv{0, -10, 0};
  PushSegmentOutOfContact(p, q, pv, qv, c);
  EXPECT_NEAR(q.y, 5.0f, 1e-4f);
  EXPECT_NEAR(p.y, 10.0f, 1e-4f);
  EXPECT_NEAR(qv.y, 0.0f, 1e-4f);  // the approach is gone

  // Across an edge, off the face: the nearest edge gives the normal towards it.
  ASSERT_TRUE(CapsuleTriangleContact({-3, -10, 50}, {-3, 10, 50}, 5, tri, c));
  ExpectVec(c.normal, 1, 0, 0);
  EXPECT_NEAR(c.depth, 2.0f, 1e-4f);
  EXPECT_NEAR(c.s, 0.5f, 1e-4f);

  // Near a corner only: the corner answers.
  ASSERT_TRUE(CapsuleTriangleContact({-3, -4, -3}, {-3, -4, -30}, 6, tri, c));
  EXPECT_GT(c.depth, 0.0f);
  EXPECT_NEAR(c.s, 0.0f, 1e-4f);

  // Far off: nothing.
  EXPECT_FALSE(CapsuleTriangleContact({20, 30, 20}, {40, 30, 20}, 5, tri, c));
  EXPECT_FALSE(CapsuleTriangleContact({200, 0, 200}, {240, 0, 200}, 5, tri, c));
}

TEST(ZPhysicsMathTest, MovingPointHitsTriangleOnlyInsideAndAgainstTheFace) {
  ZTriangleBasis basis;
  const ZVec3 c0{0, 0, 0};
  ASSERT_TRUE(MakeTriangleBasis(basis, c0, {100, 0, 0}, {0, 0, 100}));
  struct Case {
    ZVec3 start, delta;
    bool twoSided, hits;
    float t;
  } cases[] = {
      {{20, 10, 20}, {0, -20, 0}, false, true, 0.5f},    // down through the face
      {{20, -10, 20}, {0, 20, 0}, false, false, 0.0f},   // from behind, one-sided
      {{20, -10, 20}, {0, 20, 0}, true, true, 0.5f},     // from behind, two-sided
      {{20, 5, 20}, {30, 0, 0}, true, false, 0.0f},      // parallel to the plane
      {{90, 10, 90}, {0, -20, 0}, true, false, 0.0f},    // outside the triangle
      {{20, 10, 20}, {0, -5, 0}, true, false, 0.0f},     // stops short
  };
  for (const Case& k : cases) {
    ZVec3 hit{};
    float t = -1.0f;
    EXPECT_EQ(MovingPointHitsTriangle(hit, k.start, k.delta, c0, basis, t, k.twoSided), k.hits)
        << k.start.y << " " << k.delta.x;
    if (k.hits) {
      EXPECT_NEAR(t, k.t, 1e-5f);
      EXPECT_NEAR(hit.y, 0.0f, 1e-4f);
    }
  }
}

TEST(ZPhysicsMathTest, PushSegmentOutOfContactSlidesFastAndSticksSlow) {
  const ZCapsuleContact c{{0, -1, 0}, 0.0f, 2.0f};  // p end pressed 2 into a floor
  ZVec3 p{0, 0, 0}, q{10, 3, 0};
  ZVec3 pv{20, -3, 0}, qv{0, 0, 0};
  PushSegmentOutOfContact(p, q, pv, qv, c);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  ExpectVec(q, 10, 3, 0);
  // Approach 3 removed; slide 20 > 2 × 3 loses 6.
  ExpectVec(pv, 14, 0, 0);
  pv = ZVec3{0.5f, -3, 0};
  PushSegmentOutOfContact(p, q, pv, qv, c);
  ExpectVec(pv, 0, 0, 0);  // sticks
  // Moving away: untouched velocity.
  pv = ZVec3{5, 4, 0};
  PushSegmentOutOfContact(p, q, pv, qv, c);
  ExpectVec(pv, 5, 4, 0);

  ZVec3 pos, vel;
  StopAtSurface(pos, {1, 2, 3}, vel, {4, -1, 0}, {0, 1, 0}, 15);
  ExpectVec(pos, 1, 17, 3);
  ExpectVec(vel, 0, 0, 0);
  StopAtSurface(pos, {1, 2, 3}, vel, {4, 1, 0}, {0, 1, 0}, 15);
  ExpectVec(vel, 4, 1, 0);
}

TEST(ZPhysicsMathTest, DistanceProjectionsMoveThePairAsWeighted) {
  test::ScopedFixedRandom random;
  struct Case {
    const char* name;
    int kind;  // 0 soft, 1 rigid, 2 limit
    float mp, mq, value, start, end;
    float pMove;  // how far p moves along +x
  } cases[] = {
      {"soft", 0, 1, 1, 50, 60, 54, 3},
      {"soft heavy q", 0, 1, 3, 50, 60, 54, 4.5f},
      {"rigid", 1, 1, 1, 50, 60, 50, 5},
      {"rigid heavy p", 1, 3, 1, 50, 60, 50, 2.5f},
      {"max 50 at 60", 2, 1, 1, -50, 60, 54.9f, 2.55f},
      {"max 50 at 40", 2, 1, 1, -50, 40, 40, 0},
      {"min 50 at 40", 2, 1, 1, 50, 40, 45.1f, -2.55f},
      {"min 50 at 60", 2, 1, 1, 50, 60, 60, 0},
      {"massless", 1, 0, 0, 50, 60, 60, 0},
  };
  for (const Case& k : cases) {
    ZVec3 p{0, 0, 0}, q{k.start, 0, 0};
    if (k.kind == 0) SoftDistanceProjection(p, q, k.mp, k.mq, k.value);
    if (k.kind == 1) RigidDistanceProjection(p, q, k.mp, k.mq, k.value);
    if (k.kind == 2) DistanceLimitProjection(p, q, k.mp, k.mq, k.value);
    EXPECT_NEAR(ZVec3::Distance(p, q), k.end, 1e-4f) << k.name;
    EXPECT_NEAR(p.x, k.pMove, 1e-4f) << k.name;
  }
  // Coincident particles separate along some direction by the rest length.
  ZVec3 p{5, 5, 5}, q{5, 5, 5};
  RigidDistanceProjection(p, q, 1, 1, 30);
  EXPECT_NEAR(ZVec3::Distance(p, q), 30.0f, 1e-3f);
  ZVec3 a{5, 5, 5}, b{5, 5, 5};
  DistanceLimitProjection(a, b, 1, 1, 50);
  EXPECT_NEAR(ZVec3::Distance(a, b), 25.5f, 1e-3f);
}

TEST(ZPhysicsMathTest, PlaneLimitKeepsTheSecondParticleOnThePositiveSide) {
  ZVec3 p{0, 0, 0}, q{10, -4, 0};
  PlaneLimitProjection(p, q, 1, 1, ZVec3{0, 1, 0});
  // 75 % of the way back, shared by the equal masses.
  EXPECT_NEAR(p.y, -1.5f, 1e-5f);
  EXPECT_NEAR(q.y, -2.5f, 1e-5f);
  ZVec3 r{0, 0, 0}, s{10, 4, 0};
  PlaneLimitProjection(r, s, 1, 1, ZVec3{0, 1, 0});
  ExpectVec(s, 10, 4, 0);
}

TEST(ZPhysicsMathTest, JointLimitFrameIsOrthonormalAndAimsAtTheMiddleOfTheRanges) {
  ZMat3 f;
  float cotA = 0, cotB = 0;
  BuildJointLimitFrame(f, cotA, cotB, -30, 30, -45, 45);
  ExpectVec(f.row0, 0, 0, 1);
  EXPECT_NEAR(cotA, 1.0f / std::tan(0.5236f), 1e-3f);
  EXPECT_NEAR(cotB, 1.0f, 1e-4f);
  BuildJointLimitFrame(f, cotA, cotB, -15, 65, -30, 10);
  const ZVec3* rows[3] = {&f.row0, &f.row1, &f.row2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ZVec3::Length(*rows[i]), 1.0f, 1e-5f);
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(ZVec3::Dot(*rows[i], *rows[j]), 0.0f, 1e-5f);
  }
  EXPECT_GT(f.row0.x, 0.0f);  // the first range's middle is +25°
}

TEST(ZPhysicsMathTest, ConeAndHingeLimitsPullAChildBackAndLeaveOneInside) {
  ZMat3 frame;
  ZMat3::SetIdentity(frame);  // cone axis +z
  const float cot = 1.0f;     // 45° half angles
  // Heavy joint and references, so the child takes the whole move.
  auto body = [](ZVec3 child, float refMass) {
    return std::array<ZParticle, 4>{At({0, 0, 0}, refMass), At({10, 0, 0}, refMass), At({0, 10, 0}, refMass),
                                    At(child)};
  };
  auto inside = body({1, 1, 10}, 1e6f);
  ConeLimitProjection(0, 1, 2, 3, frame, cot, cot, inside.data());
  ExpectVec(inside[3].ok_x, 1, 1, 10);

  // 20 out along x at z = 10: the surface line x = z; projection (15, 0, 15), 75 % of the way.
  auto outside = body({20, 0, 10}, 1e6f);
  ConeLimitProjection(0, 1, 2, 3, frame, cot, cot, outside.data());
  ExpectVec(outside[3].ok_x, 16.25f, 0, 13.75f, 1e-2f);
  ExpectVec(outside[0].ok_x, 0, 0, 0, 1e-3f);

  // Shared with light particles the child moves less, the others take the rest.
  auto shared = body({20, 0, 10}, 1.0f);
  ConeLimitProjection(0, 1, 2, 3, frame, cot, cot, shared.data());
  EXPECT_GT(shared[3].ok_x.x, 16.3f);
  EXPECT_GT(ZVec3::Length(shared[0].ok_x) + ZVec3::Distance(shared[1].ok_x, ZVec3{10, 0, 0}), 0.01f);
  EXPECT_LT(shared[3].ok_x.x, 20.0f);

  // A massless particle among the four leaves everything finite and unmoved.
  auto massless = body({20, 0, 10}, 0.0f);
  ConeLimitProjection(0, 1, 2, 3, frame, cot, cot, massless.data());
  ExpectVec(massless[3].ok_x, 20, 0, 10);

  // Hinge X: a child past the wedge x·k > z is moved onto it, one inside stays.
  auto bent = body({20, 3, 10}, 1e6f);
  HingeLimitProjectionX(0, 1, 2, 3, frame, cot, bent.data());
  EXPECT_LT(bent[3].ok_x.x, 20.0f);
  EXPECT_GT(bent[3].ok_x.z, 10.0f);
  EXPECT_NEAR(bent[3].ok_x.y, 3.0f, 1e-2f);
  auto straight = body({3, 20, 10}, 1e6f);
  HingeLimitProjectionX(0, 1, 2, 3, frame, cot, straight.data());
  ExpectVec(straight[3].ok_x, 3, 20, 10);
  auto bentY = body({3, 20, 10}, 1e6f);
  HingeLimitProjectionY(0, 1, 2, 3, frame, cot, bentY.data());
  EXPECT_LT(bentY[3].ok_x.y, 20.0f);
}

}  // namespace
}  // namespace vq
