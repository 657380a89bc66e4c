#include <gtest/gtest.h>

#include "engine/shared/vehicles/suspension/CDamper.h"
#include "tests/engine/shared/vehicles/VehicleTestScene.h"

namespace vq::test {
namespace {

// Without a scene the probe finds nothing: the wheel stays on its floor (0 after placing).
// Body mass 200 under gravity 1,000 on a spring of K 25,000 hangs d = 8 below rest length, and
// stepping keeps it there: the static deflection is the spring's equilibrium.
TEST(CDamperTest, PlacedBodyHangsAtTheStaticDeflectionAndStaysThere) {
  CDamper damper(3, CDamper::kFront, CDamper::kRight, 80.0f);
  EXPECT_EQ(damper.m_fMinLen, 40.0f);
  EXPECT_EQ(damper.m_fMaxLen, 120.0f);
  damper.Place(ZVec3{10.0f, 500.0f, 20.0f});
  EXPECT_EQ(damper.GetWheelHeight(), 0.0f);
  EXPECT_FLOAT_EQ(damper.GetBodyHeight(), 72.0f);
  EXPECT_FLOAT_EQ(damper.m_vPos.y, 72.0f);
  EXPECT_EQ(damper.m_vPos.x, 10.0f);
  for (int i = 0; i < 400; ++i) damper.Step(0.005f);
  EXPECT_NEAR(damper.GetBodyHeight(), 72.0f, 0.5f);
  EXPECT_EQ(damper.GetWheelHeight(), 0.0f);
  EXPECT_FALSE(damper.m_bDamperAtMinLen);
  // Twice the load sinks the body twice as far.
  damper.m_fLoadFactor = 2.0f;
  for (int i = 0; i < 400; ++i) damper.Step(0.005f);
  EXPECT_NEAR(damper.GetBodyHeight(), 64.0f, 0.5f);
}

// A short damper (a car's, length 2) cannot carry the body: it sinks onto its stop one unit above
// the wheel and reports itself at its minimum length.
TEST(CDamperTest, AShortDamperRestsOnItsStop) {
  CDamper damper(3, CDamper::kBack, CDamper::kLeft, 2.0f);
  damper.Place(ZVec3{0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(damper.GetBodyHeight(), 0.0f);  // deflection clamped to the rest length
  for (int i = 0; i < 50; ++i) damper.Step(0.005f);
  EXPECT_FLOAT_EQ(damper.GetBodyHeight(), damper.GetWheelHeight() + 1.0f);
  EXPECT_TRUE(damper.m_bDamperAtMinLen);
}

TEST(CDamperTest, KickMovesWheelAndBodyButNotTheirPastPositions) {
  CDamper damper(3, CDamper::kFront, CDamper::kLeft, 80.0f);
  damper.Place(ZVec3{0.0f, 0.0f, 0.0f});
  damper.Kick(2.0f);
  EXPECT_FLOAT_EQ(damper.m_Wheel.m_fPos, 20.0f);
  EXPECT_FLOAT_EQ(damper.m_Body.m_fPos, 82.0f);
  EXPECT_FLOAT_EQ(damper.m_Wheel.m_fPrePos, 0.0f);
  EXPECT_FLOAT_EQ(damper.m_Body.m_fPrePos, 72.0f);
}

// A copy's spring joins the copy's own particles.
TEST(CDamperTest, ACopyKeepsItsSpringOnItsOwnParticles) {
  CDamper a(3, CDamper::kFront, CDamper::kLeft, 80.0f);
  a.Place(ZVec3{0.0f, 0.0f, 0.0f});
  CDamper b(a);
  EXPECT_EQ(b.m_Spring.m_pA, &b.m_Wheel);
  EXPECT_EQ(b.m_Spring.m_pB, &b.m_Body);
  b.Step(0.005f);
  EXPECT_FLOAT_EQ(a.GetBodyHeight(), 72.0f);
}

TEST(CDamperTest, SavedStateLoadsBackAndAStateThatDoesNotFitFails) {
  CDamper a(4, CDamper::kBack, CDamper::kRight, 80.0f);
  a.Place(ZVec3{5.0f, 0.0f, 6.0f});
  for (int i = 0; i < 7; ++i) a.Step(0.005f);
  a.Kick(0.5f);
  StateProbe save([&](ISerializerStream& s) { return a.Serialize(s); });
  const std::vector<std::uint8_t> bytes = SaveObjectState(save);
  ASSERT_TRUE(save.ok);

  CDamper b(1, CDamper::kFront, CDamper::kLeft, 2.0f);
  StateProbe load([&](ISerializerStream& s) { return b.Serialize(s); });
  ASSERT_TRUE(LoadObjectState(load, bytes));
  EXPECT_TRUE(load.ok);
  EXPECT_EQ(b.m_iBoneWheelID, 4);
  EXPECT_EQ(b.m_eCarEnd, CDamper::kBack);
  EXPECT_EQ(b.m_eCarSide, CDamper::kRight);
  EXPECT_EQ(b.m_Spring.m_fRestLen, 80.0f);
  EXPECT_EQ(b.m_Wheel.m_fPos, a.m_Wheel.m_fPos);
  EXPECT_EQ(b.m_Body.m_fPrePos, a.m_Body.m_fPrePos);
  EXPECT_EQ(b.m_fMinLen, 40.0f);
  EXPECT_EQ(b.m_vPos.z, 6.0f);
  // The loaded damper goes on exactly as the saved one.
  a.Step(0.005f);
  b.Step(0.005f);
  EXPECT_EQ(a.GetBodyHeight(), b.GetBodyHeight());

  // A particle's saved form is no damper's.
  CParticle1D particle;
  StateProbe other([&](ISerializerStream& s) { return particle.Serialize(s); });
  const std::vector<std::uint8_t> wrong = SaveObjectState(other);
  CDamper c(1, CDamper::kFront, CDamper::kLeft, 2.0f);
  StateProbe refuse([&](ISerializerStream& s) { return c.Serialize(s); });
  LoadObjectState(refuse, wrong);
  EXPECT_FALSE(refuse.ok);
}

// In a scene the wheel stands on what the probe hits below it; where it hits nothing the wheel
// keeps its floor.
class DamperGroundTest : public VehicleTest {};

TEST_F(DamperGroundTest, TheWheelFindsTheGroundBelowIt) {
  world.AddBox(ZVec3{100.0f, -10.0f, -50.0f}, ZVec3{200.0f, 25.0f, 50.0f});
  CDamper damper(3, CDamper::kFront, CDamper::kRight, 80.0f);
  damper.Place(ZVec3{150.0f, 100.0f, 0.0f});
  EXPECT_FLOAT_EQ(damper.GetWheelHeight(), 25.0f);
  EXPECT_FLOAT_EQ(damper.GetBodyHeight(), 25.0f + 72.0f);
  // Rolled off the box, the wheel drops to the floor once the probe runs.
  damper.SetPosition(ZVec3{300.0f, 999.0f, 0.0f});
  damper.FollowGround(0.005f, false);
  EXPECT_FLOAT_EQ(damper.m_Wheel.m_fMinPos, 25.0f);
  damper.FollowGround(0.005f, true);
  EXPECT_FLOAT_EQ(damper.m_Wheel.m_fMinPos, 0.0f);
  // Nothing below at all: the floor stays.
  world.solids.clear();
  damper.FollowGround(0.005f, true);
  EXPECT_FLOAT_EQ(damper.m_Wheel.m_fMinPos, 0.0f);
}

}  // namespace
}  // namespace vq::test
