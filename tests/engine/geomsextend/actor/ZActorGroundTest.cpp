// Ground contact: which of the three line tests finds a floor, the contact plane followed
// between tests on slopes, and a sudden drop smoothed away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"

namespace vq {
namespace {

using test::ActorTest;

// A level of its own whose collision world counts the scene line tests asked of it; installed
// from the first floor on, while it lives.
class CountingGroundWorld final : public ZCollisionBase {
 public:
  CountingGroundWorld(ZGROUP* root, std::function<ZGEOM*(std::int32_t, const char*)> make)
      : level(root, std::move(make)) {}
  ~CountingGroundWorld() override {
    if (m_bInstalled) SetCollisionWorld(m_pPrevious);
  }
  bool LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t flags, int mode,
                std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) override {
    ++tests;
    return level.world.LineTest(first, start, delta, flags, mode, flag, last, hit);
  }
  // A slab whose top face (half size 1000) passes through `top`, tilted by `angle` about x.
  void AddFloor(const ZVec3& top, float angle = 0.0f, float halfZ = 1000.0f, float centreZ = 0.0f) {
    ZMat3 m;
    ZMat3::SetAxisAngle(m, angle, ZVec3{1.0f, 0.0f, 0.0f});
    const ZVec3 up = m.row1;
    const ZVec3 centre{top.x - up.x * 10.0f, top.y - up.y * 10.0f, centreZ + top.z - up.z * 10.0f};
    level.AddBox(m, centre, ZVec3{1000.0f, 10.0f, halfZ}, 5);
    EXPECT_TRUE(level.Build());
    if (!m_bInstalled) m_pPrevious = SetCollisionWorld(this);
    m_bInstalled = true;
  }
  test::CollisionBoxLevel level;
  int tests = 0;

 private:
  ZCollisionBase* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};

class ActorGroundTest : public ActorTest {
 protected:
  std::function<ZGEOM*(std::int32_t, const char*)> Make() {
    return [this](std::int32_t classConstant, const char* name) { return MakeGeomOf(classConstant, name); };
  }
};

TEST_F(ActorGroundTest, TheNearTestFindsNearFloorsAndTheFarTestFarOnes) {
  ZActor* a = MakeActor();
  struct Case {
    float floor;  // height of the floor's top; the actor stands at 0
    int tests;
    bool found;
  };
  const Case cases[] = {{-149.0f, 1, true}, {99.0f, 1, true},    {0.0f, 1, true},
                        {-160.0f, 3, true}, {-2000.0f, 3, true}, {-6000.0f, 3, false}};
  for (const Case& c : cases) {
    CountingGroundWorld world(root, Make());
    world.AddFloor(ZVec3{0.0f, c.floor, 0.0f});
    ZVec3 p{0.0f, 0.0f, 0.0f};
    a->UpdateGroundContact(p, true, false);
    EXPECT_EQ(world.tests, c.tests) << c.floor;
    EXPECT_EQ((a->m_Mask1 & ZActor::kMask1NoGround) == 0, c.found) << c.floor;
    EXPECT_NEAR(p.y, c.found ? c.floor : 0.0f, 1e-3f) << c.floor;
    EXPECT_NEAR(a->m_ContactNormal.y, c.found ? 1.0f : 0.0f, 1e-5f) << c.floor;
    EXPECT_FLOAT_EQ(a->m_fGroundHeight, p.y);
    EXPECT_EQ(a->GetGroundMaterial(), 1);  // the box's material is not asked for without a room update
  }
  CountingGroundWorld world(root, Make());
  world.AddFloor(ZVec3{0.0f, -20.0f, 0.0f});
  ZVec3 p{0.0f, 0.0f, 0.0f};
  a->UpdateGroundContact(p, true, true);
  EXPECT_EQ(a->GetGroundMaterial(), 5);
  // Without path movement nothing is tested; out of view an unforced test does nothing.
  a->EnablePathMovement(false);
  a->UpdateGroundContact(p, true, false);
  a->EnablePathMovement(true);
  a->UpdateGroundContact(p, false, false);
  EXPECT_EQ(world.tests, 1);
}

TEST_F(ActorGroundTest, SlopesAreFollowedOnTheContactPlaneUntilFourteenUnits) {
  struct Case {
    float degrees;
    int retests;  // over 20 steps of 2 units
  };
  const Case cases[] = {{45.0f, 2}, {60.0f, 20}};  // 60 degrees: normal y 0.5 < 0.6, every step
  for (const Case& c : cases) {
    ZActor* a = MakeActor();
    CountingGroundWorld world(root, Make());
    const float angle = c.degrees * 3.14159265f / 180.0f;
    world.AddFloor(ZVec3{0.0f, 50.0f, 0.0f}, angle);
    ZVec3 p{0.0f, 50.0f, 0.0f};
    a->UpdateGroundContact(p, true, false);
    world.tests = 0;
    for (int step = 1; step <= 20; ++step) {
      p.z = 2.0f * float(step);
      a->FollowGround(p, true, false, 0.0f);
      const float expected = 50.0f - std::tan(angle) * p.z;  // the plane falls towards +z
      EXPECT_NEAR(p.y, expected, 0.05f) << c.degrees << " step " << step;
    }
    // The three tests of each retest find the near floor at once: one test each.
    EXPECT_EQ(world.tests, c.retests) << c.degrees;
  }
}

TEST_F(ActorGroundTest, ASuddenDropIsSmoothedAwayAtFortyUnitsASecond) {
  ZActor* a = MakeActor();
  CountingGroundWorld world(root, Make());
  world.AddFloor(ZVec3{0.0f, 10.0f, -900.0f}, 0.0f, 1000.0f);   // up to z = 100
  world.AddFloor(ZVec3{0.0f, -40.0f, 1100.0f}, 0.0f, 1000.0f);  // from z = 100
  ZVec3 p{0.0f, 0.0f, 90.0f};
  a->UpdateGroundContact(p, true, false);
  ASSERT_FLOAT_EQ(p.y, 10.0f);
  // 15 units on: a test finds the lower floor; the 50 drop becomes an offset of 30 (the
  // limit), 4 of which go in this 0.1 s.
  p.z = 105.0f;
  a->FollowGround(p, true, false, 0.1f);
  EXPECT_NEAR(a->m_fGroundOffset, 26.0f, 1e-4f);
  EXPECT_NEAR(p.y, -14.0f, 1e-3f);
  const float expected[] = {-18.0f, -22.0f, -26.0f, -30.0f, -34.0f, -38.0f, -40.0f, -40.0f};
  for (float y : expected) {
    p.z += 1.0f;
    a->FollowGround(p, true, false, 0.1f);
    EXPECT_NEAR(p.y, y, 1e-3f);
  }
}

}  // namespace
}  // namespace vq
