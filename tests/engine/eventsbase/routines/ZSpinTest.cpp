/*
 * Checks a routine that turns its geom about its own axes, with the speed given in degrees per
 * sixtieth of a second. The tests start it by message 2054 or MSG_StartAnimation, step frames and
 * measure the matrix rows. Message 2053 halts it at once, while MSG_StopAnimation lets it turn on
 * for two seconds before its frame updates end. Besides the angle, they check that many small
 * steps keep the matrix orthonormal and the axis in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class ZSpinTest : public test::EventSceneTest {
 protected:
  void SetUp() override { LinkSpin(); }
  ZSpin* Spin(ZGEOM* geom, ZVec3 degrees) {
    auto* spin = Create<ZSpin>("ZGEOM_Spin");
    spin->m_vSpin = degrees;
    return Start(geom, spin);
  }
  static ZMat3 Matrix(const ZGEOM* geom) {
    ZMat3 m;
    geom->GetBaseGeom()->GetMatrix(m);
    return m;
  }
  static float AngleDeg(const ZVec3& a, const ZVec3& b) {
    // Expects unit vectors. The clamp is needed because rounding can push the dot product just
    // past 1, where acos gives NaN. The divisor is the number of radians in a degree.
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, ZVec3::Dot(a, b)))) / 0.017453292f;
  }
};

TEST_F(ZSpinTest, TurnsAboutItsAxisByDegreesPerSixtiethOfASecond) {
  test::TestGeom* fan = MakeChild("fan", root);
  ZSpin* spin = Spin(fan, {0.0f, 90.0f, 0.0f});
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->m_ListFlags & kEventFrameUpdate, 0u) << "messages only until a render entry exists";
  fan->HandleMessage(2054, 0, nullptr);
  // 17 ticks are 0.996 of 1/60 s: a turn of 89.65 degrees about y.
  Frame(17);
  const ZMat3 m = Matrix(fan);
  EXPECT_NEAR(AngleDeg(m.row0, {0.0f, 0.0f, 1.0f}), 90.0f * 17.0f * 60.0f / 1024.0f, 0.05f);
  EXPECT_NEAR(m.row0.y, 0.0f, 1e-5f);
  EXPECT_NEAR(m.row1.y, 1.0f, 1e-5f) << "the axis row stays put";
  fan->HandleMessage(2053, 0, nullptr);
  Frame(17);
  EXPECT_TRUE(ZVec3::Equals(Matrix(fan).row0, m.row0)) << "2053 stops the turning";
}

TEST_F(ZSpinTest, ManySmallStepsStayOnTheTiltedAxis) {
  // A geom tilted 30 degrees about x, spinning about its own y: in the parent's frame the axis
  // is the tilted up row, and every row keeps its angle to it however many steps run.
  test::TestGeom* top = MakeChild("top", root);
  ZMat3 tilted;
  ZMat3::SetIdentity(tilted);
  ZMat3::RotateEuler(tilted, {0.5235988f, 0.0f, 0.0f});
  top->SetMatrix(tilted);
  ASSERT_NE(Spin(top, {0.0f, 7.0f, 0.0f}), nullptr);
  top->HandleMessage(2054, 0, nullptr);
  // 2000 frames of 16 ticks are 31.25 s. One frame turns 7 * 16 * 60 / 1024 = 6.5625 degrees,
  // about 36 full turns in all, enough for rounding errors to add up if they were not held in
  // check.
  for (int i = 0; i < 2000; ++i) Frame(16);
  const ZMat3 m = Matrix(top);
  EXPECT_NEAR(AngleDeg(m.row1, tilted.row1), 0.0f, 0.05f);
  // An equal dot product means row0 still makes its starting angle with the axis; the two checks
  // below catch stretching and skew.
  EXPECT_NEAR(ZVec3::Dot(m.row0, tilted.row1), ZVec3::Dot(tilted.row0, tilted.row1), 1e-4f);
  EXPECT_NEAR(ZVec3::Length(m.row2), 1.0f, 1e-5f);
  EXPECT_NEAR(ZVec3::Dot(m.row0, m.row2), 0.0f, 1e-5f);
}

TEST_F(ZSpinTest, StoppingTurnsOnForTwoSecondsThenStops) {
  test::TestGeom* fan = MakeChild("fan", root);
  ZSpin* spin = Spin(fan, {0.0f, 1.0f, 0.0f});
  ASSERT_NE(spin, nullptr);
  // Set before the start message, which is expected to switch on frame updates for a geom that
  // carries this flag.
  fan->GetBaseGeom()->ChangeFlags(0x1000, 0);
  fan->HandleMessage(Id("MSG_StartAnimation"), 0, nullptr);
  EXPECT_TRUE(spin->m_bRunning && spin->m_bStarting);
  EXPECT_NE(spin->m_ListFlags & kEventFrameUpdate, 0u) << "a record with flag 0x1000 starts its updates";
  // 1.5 s is 1536 ticks, well past the start phase.
  RunFor(1.5f);
  EXPECT_FALSE(spin->m_bStarting) << "the start phase lasts 1024 ticks";
  // The running flag drops at once, but frame updates stay on, since the turn still has to run
  // out.
  fan->HandleMessage(Id("MSG_StopAnimation"), 0, nullptr);
  EXPECT_FALSE(spin->m_bRunning);
  ZMat3 before = Matrix(fan);
  // This and the next 0.25 s fall on either side of the two-second limit: 1.875 s after the stop
  // it still turns, at 2.125 s it has ended.
  RunFor(1.875f);
  EXPECT_GT(AngleDeg(Matrix(fan).row0, before.row0), 1.0f) << "still turning 1.9 s after the stop";
  EXPECT_NE(spin->m_ListFlags & kEventFrameUpdate, 0u);
  RunFor(0.25f);
  EXPECT_EQ(spin->m_ListFlags & kEventFrameUpdate, 0u) << "stopped 2 s after the stop";
  EXPECT_FALSE(spin->m_bStopping);
  // Read again because the fan turned on after the first reading; from here a further second must
  // change nothing.
  before = Matrix(fan);
  RunFor(1.0f);
  EXPECT_TRUE(ZVec3::Equals(Matrix(fan).row0, before.row0));
}

}  // namespace
}  // namespace vq
