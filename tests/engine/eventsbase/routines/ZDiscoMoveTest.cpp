/*
 * Checks a routine that moves its geom about its starting point, each axis following the mean of
 * two sines. Disco() fills the values, starts the event and sends message 2054 to set it going;
 * message 2053 halts it. The tests then step frames and compare the ball's position with the same
 * formula worked out in Offset(). The other tests read the first matrix row as the facing
 * direction, along the motion or towards a look-at geom.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/eventsbase/routines/ZDiscoMove.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class ZDiscoMoveTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkDiscoMove();
    ball = MakeChild("ball", root);
    ball->SetPosition({100.0f, 50.0f, 0.0f});
  }
  // The values go into consecutive slots from 0: a pair of speeds for x, y and z in turn, then the
  // three amplitudes.
  ZDiscoMove* Disco(std::initializer_list<float> values, bool face = false, ZGEOMREF lookAt = 0) {
    auto* disco = Create<ZDiscoMove>("DiscoMove");
    int i = 0;
    for (float v : values) disco->SetValue(i++, v);
    disco->m_bFaceMotion = face;
    disco->m_rLookAt = lookAt;
    disco = Start(ball, disco);
    ball->HandleMessage(2054, 0, nullptr);
    return disco;
  }
  ZVec3 Position() const {
    ZVec3 p;
    ball->GetBaseGeom()->GetPosition(p);
    return p;
  }
  // The offset of one axis after `seconds`: the mean of the two sines of its phase pair.
  static float Offset(float speedA, float speedB, float seconds) {
    // Speeds count tenfold in radians per second. With speeds 1 and 2 at 0.125 s the phases are
    // 1.25 and 2.5, the mean of the sines is about 0.774, and an amplitude of 10 puts x near
    // 107.74.
    return 0.5f * (std::sin(speedA * 10.0f * seconds) + std::sin(speedB * 10.0f * seconds));
  }
  test::TestGeom* ball = nullptr;
};

TEST_F(ZDiscoMoveTest, BobsAboutItsStartByTheMeanOfTwoSinesPerAxis) {
  ASSERT_NE(Disco({1.0f, 2.0f, 0.5f, 0.0f, 3.0f, 1.0f, 10.0f, 20.0f, 30.0f}), nullptr);
  for (int frame = 1; frame <= 4; ++frame) {
    Frame(128);
    const float t = 0.125f * float(frame);
    const ZVec3 p = Position();
    EXPECT_NEAR(p.x, 100.0f + 10.0f * Offset(1.0f, 2.0f, t), 1e-3f) << frame;
    EXPECT_NEAR(p.y, 50.0f + 20.0f * Offset(0.5f, 0.0f, t), 1e-3f) << frame;
    EXPECT_NEAR(p.z, 30.0f * Offset(3.0f, 1.0f, t), 1e-3f) << frame;
  }
  ball->HandleMessage(2053, 0, nullptr);
  const ZVec3 stopped = Position();
  Frame(128);
  EXPECT_TRUE(ZVec3::Equals(Position(), stopped));
}

TEST_F(ZDiscoMoveTest, FacesTheWayItMoves) {
  ASSERT_NE(Disco({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f}, true), nullptr);
  // Two frames of 64 ticks bring the phase to 1.25 radians, still below a quarter turn (1.57), so
  // x is rising and the facing must be +x.
  Frame(64);
  Frame(64);
  ZMat3 m;
  ball->GetBaseGeom()->GetMatrix(m);
  EXPECT_NEAR(m.row0.x, 1.0f, 1e-5f) << "moving along +x";
}

TEST_F(ZDiscoMoveTest, WithALookAtGeomItFacesItAndKeepsItsBobbingPosition) {
  test::TestGeom* singer = MakeChild("singer", root);
  singer->SetPosition({100.0f, 50.0f, 500.0f});
  // Face-motion is on as well, so this also shows that the look-at geom takes precedence.
  ASSERT_NE(Disco({1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f}, true, Ref(singer)), nullptr);
  Frame(128);
  const ZVec3 p = Position();
  EXPECT_NEAR(p.x, 100.0f + 10.0f * Offset(1.0f, 2.0f, 0.125f), 1e-3f);
  EXPECT_NEAR(p.y, 50.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "not the direction to the look-at geom";
  ZMat3 m;
  ball->GetBaseGeom()->GetMatrix(m);
  // Taken from the ball's displaced position, not its start. The y part is zero because both geoms
  // are at height 50 and the y speeds and amplitude are zero.
  ZVec3 toSinger{100.0f - p.x, 0.0f, 500.0f};
  ZVec3::Normalize(toSinger);
  EXPECT_NEAR(ZVec3::Dot(m.row0, toSinger), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace vq
