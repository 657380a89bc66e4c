#include <gtest/gtest.h>

#include "engine/shared/vehicles/suspension/CParticle1D.h"
#include "engine/shared/vehicles/suspension/CSpring1D.h"

namespace vq {
namespace {

TEST(CParticle1DTest, MassAndInverseMass) {
  struct Case {
    float mass, inverse, back;
  } cases[] = {
      {CParticle1D::kInfiniteMass, 0.0f, CParticle1D::kInfiniteMass},  // pinned
      {20.0f, 0.05f, 20.0f},
      {0.0f, CParticle1D::kInfiniteMass, 1.0f / CParticle1D::kInfiniteMass},  // massless
  };
  for (const Case& c : cases) {
    CParticle1D p;
    p.SetMass(c.mass);
    EXPECT_FLOAT_EQ(p.m_fInvMass, c.inverse) << c.mass;
    EXPECT_FLOAT_EQ(p.GetMass(), c.back) << c.mass;
  }
}

// Verlet: a force moves the particle by dt^2 F / m, never more than 1.5 a step; the velocity
// carries on in the next step.
TEST(CParticle1DTest, AStepMovesAtMostOneAndAHalf) {
  struct Case {
    float force, expected;
  } cases[] = {{100.0f, 1.0f}, {300.0f, 1.5f}, {-300.0f, -1.5f}};
  for (const Case& c : cases) {
    CParticle1D p;
    p.SetMass(1.0f);
    p.Reset(10.0f);
    p.m_fMinPos = CParticle1D::kNoFloor;
    p.m_fForce = c.force;
    p.Integrate(0.1f);
    EXPECT_FLOAT_EQ(p.m_fPos, 10.0f + c.expected) << c.force;
    EXPECT_FLOAT_EQ(p.m_fPrePos, 10.0f) << c.force;
    p.m_fForce = 0.0f;
    p.Integrate(0.1f);
    EXPECT_FLOAT_EQ(p.m_fPos, 10.0f + 2.0f * c.expected) << c.force;
  }
}

// Falling 1 through a floor 0.6 below: the particle ends on the floor, and the previous position
// is set so that half the overshoot (0.4 / 2) becomes upward motion.
TEST(CParticle1DTest, AFloorCatchesTheParticleAndThrowsHalfTheOvershootBack) {
  CParticle1D p;
  p.SetMass(1.0f);
  p.m_fPos = 10.0f;
  p.m_fPrePos = 11.0f;  // falling 1 a step
  p.m_fMinPos = 9.4f;
  p.m_fForce = 0.0f;
  p.Integrate(0.01f);
  EXPECT_FLOAT_EQ(p.m_fPos, 9.4f);
  EXPECT_FLOAT_EQ(p.m_fPrePos, 10.0f + (9.4f - 9.0f) * 0.5f);
  // A floor just below where the particle lands does not catch it.
  CParticle1D q;
  q.SetMass(1.0f);
  q.m_fPos = 10.0f;
  q.m_fPrePos = 11.0f;
  q.m_fMinPos = 9.0f - 1.0f / 16384.0f;
  q.Integrate(0.01f);
  EXPECT_FLOAT_EQ(q.m_fPos, 9.0f);
  EXPECT_FLOAT_EQ(q.m_fPrePos, 10.0f);
}

TEST(CSpring1DTest, PushesApartWhenCompressedAndPullsTogetherWhenStretched) {
  struct Case {
    float bodyHeight, wheelForce, bodyForce;
  } cases[] = {
      {70.0f, -250000.0f, 250000.0f},  // 10 short of rest: wheel pushed down, body up
      {90.0f, 250000.0f, -250000.0f},  // 10 long: pulled together
      {80.0f, 0.0f, 0.0f},             // at rest
  };
  for (const Case& c : cases) {
    CParticle1D wheel, body;
    wheel.Reset(0.0f);
    body.Reset(c.bodyHeight);
    wheel.m_fForce = body.m_fForce = 0.0f;
    CSpring1D spring;
    spring.Init(0.0f);  // the default rest length
    EXPECT_EQ(spring.m_fRestLen, 80.0f);
    spring.Attach(&wheel, &body);
    spring.Step(0.005f);
    EXPECT_FLOAT_EQ(wheel.m_fForce, c.wheelForce) << c.bodyHeight;
    EXPECT_FLOAT_EQ(body.m_fForce, c.bodyForce) << c.bodyHeight;
  }
}

// The damping acts on the rate the length changes at; a step of no time has no rate and leaves
// the speed at 0 instead of dividing by zero.
TEST(CSpring1DTest, SpeedFollowsTheLengthAndAStepOfNoTimeHasNone) {
  CParticle1D wheel, body;
  wheel.Reset(0.0f);
  body.Reset(80.0f);
  CSpring1D spring;
  spring.Init(80.0f);
  spring.Attach(&wheel, &body);
  body.m_fPos = 81.0f;
  spring.Step(0.01f);
  EXPECT_FLOAT_EQ(spring.m_fCurSpd, 100.0f);
  body.m_fPos = 82.0f;
  spring.Step(0.0f);
  EXPECT_EQ(spring.m_fCurSpd, 0.0f);
  EXPECT_FLOAT_EQ(spring.m_fPreLen, 82.0f);
  // Coincident particles: no direction, no force.
  wheel.m_fForce = body.m_fForce = 0.0f;
  body.m_fPos = 0.0f;
  spring.Step(0.01f);
  EXPECT_EQ(wheel.m_fForce, 0.0f);
  EXPECT_EQ(body.m_fForce, 0.0f);
}

}  // namespace
}  // namespace vq
