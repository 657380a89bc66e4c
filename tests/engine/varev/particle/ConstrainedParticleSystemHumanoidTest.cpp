/*
 * Checks the sixteen-particle humanoid body, from the pose it is built in to its coming to rest on
 * a floor. The stepping tests build the special constraints first, then raise the body, then call
 * StepHumanoid and read the result from the ok_x positions. A fixed random source is held for the
 * length of each test that makes a body. Single particles shift while constraints are projected,
 * so whole-body motion is judged by the centroid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "tests/support/VqFloorTriangles.h"
#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {

// Plain mean of the ok_x positions; masses play no part, so a heavy particle counts no more than a
// light one.
ZVec3 Centroid(const ConstrainedParticleSystem& s) {
  ZVec3 c{0, 0, 0};
  for (int i = 0; i < s.GetParticleCount(); ++i) ZVec3::AddScaledTo(c, s.GetOkX(i), 1.0f / float(s.GetParticleCount()));
  return c;
}

// Shifts all three stored positions by the same amount. Moving ok_x without oldx would read as
// Verlet velocity in the next step, and the body would no longer start at rest.
void Lift(ConstrainedParticleSystem& s, float dy) {
  for (int i = 0; i < s.GetParticleCount(); ++i) {
    ZParticle& p = s.GetParticle(i);
    p.x.y += dy;
    p.ok_x.y += dy;
    p.oldx.y += dy;
  }
}

using FloorProvider = test::ScopedFloorTriangles;  // a floor at y = 0

TEST(ConstrainedParticleSystemHumanoidTest, TheBodyStandsInItsPoseWithSharedLimitFrames) {
  test::ScopedFixedRandom random;
  ConstrainedParticleSystem a{ConstrainedParticleSystem::Humanoid{}};
  ConstrainedParticleSystem b{ConstrainedParticleSystem::Humanoid{}};
  int builds = 0;
  // Two bodies exist by now, yet one build is reported: the limit frames are made once and shared.
  const ZMat3* frames = ConstrainedParticleSystem::GetLimitFrames(builds);
  EXPECT_EQ(builds, 1);
  EXPECT_NEAR(ZVec3::Length(frames[3].row0), 1.0f, 1e-5f);
  EXPECT_TRUE(a.IsHumanoid());
  EXPECT_EQ(a.GetParticleCount(), 16);
  EXPECT_EQ(a.GetConstraintCount(), 24);
  EXPECT_EQ(a.GetOkX(0).y, 260.0f);
  EXPECT_EQ(a.GetX(14).x, -30.0f);
  EXPECT_FLOAT_EQ(a.GetDistanceConstraint(12).value, 60.0f);  // right elbow to hand

  a.BuildSpecialConstraints();
  EXPECT_EQ(a.GetSpecialConstraintCount(), 15);
  const float d28 = ZVec3::Distance(a.GetOkX(2), a.GetOkX(8));
  // A positive value is a minimum distance, a negative one a maximum. This pair may close to 95
  // percent of its distance in the pose.
  EXPECT_NEAR(a.GetSpecialConstraint(0).value, 0.95f * d28, 1e-3f);
  EXPECT_NEAR(a.GetSpecialConstraint(12).value, -120.0f, 1e-3f);  // the right arm's reach, a maximum
  EXPECT_NEAR(a.GetSpecialConstraint(6).value, 12.0f, 1e-3f);

  // Projection keeps the bones near their lengths and the body where it stands.
  a.ProjectHumanoidConstraints(3);
  for (int i = 0; i < 24; ++i) {
    const auto& c = a.GetDistanceConstraint(i);
    EXPECT_NEAR(ZVec3::Distance(c.a->ok_x, c.b->ok_x), c.value, 0.1f * c.value) << i;
  }
  // Body b is never projected, so it still holds the starting pose to compare against.
  for (int i = 0; i < 16; ++i) EXPECT_LT(ZVec3::Distance(a.GetOkX(i), b.GetOkX(i)), 8.0f) << i;
}

TEST(ConstrainedParticleSystemHumanoidTest, InversionCorrectionLowersOnlyAPositiveVolume) {
  // Six times the signed volume, as (P1-P0) x (P2-P0) . (P3-P0). The three sets below give 0 for
  // flat, -1000 for negative and 1000 for positive.
  auto volume = [](const ZParticle* P) {
    ZVec3 u, s, t, g;
    ZVec3::Sub(u, P[1].ok_x, P[0].ok_x);
    ZVec3::Sub(s, P[2].ok_x, P[0].ok_x);
    ZVec3::Sub(t, P[3].ok_x, P[0].ok_x);
    ZVec3::Cross(g, u, s);
    return ZVec3::Dot(g, t);
  };
  auto at = [](ZVec3 p) { return ZParticle{p, p, p, ZVec3{0, 0, 0}, 1.0f}; };
  ZParticle flat[4] = {at({0, 0, 0}), at({10, 0, 0}), at({0, 10, 0}), at({5, 5, 0})};
  ZParticle negative[4] = {at({0, 0, 0}), at({10, 0, 0}), at({0, 10, 0}), at({0, 0, -10})};
  ZParticle positive[4] = {at({0, 0, 0}), at({10, 0, 0}), at({0, 10, 0}), at({0, 0, 10})};
  ConstrainedParticleSystem::InversionCorrection(flat, 0, 1, 2, 3);
  ConstrainedParticleSystem::InversionCorrection(negative, 0, 1, 2, 3);
  EXPECT_EQ(flat[3].ok_x.x, 5.0f);
  EXPECT_EQ(negative[3].ok_x.z, -10.0f);
  float v = volume(positive);
  ASSERT_GT(v, 0.0f);
  // Each call has to lower the volume strictly; the test does not ask that one call brings it to
  // zero.
  for (int i = 0; i < 3; ++i) {
    ConstrainedParticleSystem::InversionCorrection(positive, 0, 1, 2, 3);
    const float next = volume(positive);
    EXPECT_LT(next, v);
    v = next;
  }
}

TEST(ConstrainedParticleSystemHumanoidTest, SubStepsShareOneGravity) {
  test::ScopedFixedRandom random;
  // From rest a free fall of n sub-steps drops dt² × 1000 × (n + 1) / n (damping aside).
  for (bool fewer : {true, false}) {
    ConstrainedParticleSystem s{ConstrainedParticleSystem::Humanoid{}};
    s.BuildSpecialConstraints();
    s.SetDamping(0.0f);
    Lift(s, 1000.0f);
    const ZVec3 before = Centroid(s);
    ZHumanoidStepReport report;
    s.StepHumanoid(report, 0.04f, fewer);
    // With dt 0.04 the expected drop is 1.6 x 4/3 = 2.13 for three sub-steps and 1.6 x 5/4 = 2.0
    // for four, far enough apart for the 0.02 tolerance to tell them.
    const float n = fewer ? 3.0f : 4.0f;
    EXPECT_NEAR(before.y - Centroid(s).y, 0.04f * 0.04f * 1000.0f * (n + 1.0f) / n, 0.02f) << n;
    EXPECT_FALSE(report.inWater);
  }
}

TEST(ConstrainedParticleSystemHumanoidTest, ABodyDroppedOnAFloorStaysAboveItAndComesToRest) {
  test::ScopedFixedRandom random;
  FloorProvider floor;
  ConstrainedParticleSystem s{ConstrainedParticleSystem::Humanoid{}};
  s.BuildSpecialConstraints();
  Lift(s, 150.0f);
  // A push sideways tips it over.
  for (int i = 0; i < 4; ++i) s.GetParticle(i).v = ZVec3{3, 0, 0};
  ZHumanoidStepReport report;
  ZVec3 settled{0, 0, 0};
  for (int frame = 0; frame < 240; ++frame) {
    s.StepHumanoid(report, 1.0f / 60.0f, false);
    // The 59 frames after this one, about a second, may move the centroid by less than 3 in all.
    if (frame == 180) settled = Centroid(s);
    // The head particle itself meets nothing: the capsule from the waist past the neck holds it.
    for (int i = 1; i < 16; ++i) ASSERT_GT(s.GetOkX(i).y, -2.0f) << "frame " << frame << " particle " << i;
  }
  // Lying down: the waist's capsule holds it a radius above the floor, and it has stopped.
  EXPECT_GE(s.GetOkX(5).y, 12.5f);
  EXPECT_LT(Centroid(s).y, 30.0f);
  EXPECT_LT(ZVec3::Distance(Centroid(s), settled), 3.0f);
  bool touched = false;
  for (const auto& c : report.contacts) touched |= c.touched && c.surface == 7;
  EXPECT_TRUE(touched);
  // Takes in particle 0, which the height check in the loop leaves out.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(ZVec3::IsFinite(s.GetOkX(i)));
}

}  // namespace
}  // namespace vq
