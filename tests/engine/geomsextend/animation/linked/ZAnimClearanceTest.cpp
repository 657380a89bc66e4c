#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZAnimClearance.h"
#include "tests/engine/geomsextend/FakeCollisionWorld.h"
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using test::FakeCollisionWorld;
using test::LinkedTest;

ZMat3 Yaw(float degrees) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, degrees * 3.14159265f / 180.0f, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

struct ClearanceCase {
  const char* what;
  float yawDegrees;                     // of the character, whose path runs 100 units along its local -z
  std::vector<test::FakeSolid> solids;  // besides a floor at height 0, 500 units each way
  float floorHalfSize;
  bool clear;
};

TEST(ZAnimClearance, SweepFindsWallsLedgesAndLowCeilings) {
  const ClearanceCase cases[] = {
      {"open floor", 0.0f, {}, 500.0f, true},
      {"wall across the path", 0.0f, {{{-100, 0, -80}, {100, 300, -70}}}, 500.0f, false},
      {"wall behind", 0.0f, {{{-100, 0, 70}, {100, 300, 80}}}, 500.0f, true},
      {"wall behind, turned round", 180.0f, {{{-100, 0, 70}, {100, 300, 80}}}, 500.0f, false},
      {"floor ends", 0.0f, {}, 60.0f, false},
      {"low ceiling where the path ends", 0.0f, {{{-50, 100, -150}, {50, 120, -110}}}, 500.0f, false},
      {"step of 20 up", 0.0f, {{{-100, 0, -200}, {100, 20, -50}}}, 500.0f, true},
      {"step of 40 up", 0.0f, {{{-100, 0, -200}, {100, 40, -50}}}, 500.0f, false},
  };
  for (const ClearanceCase& c : cases) {
    FakeCollisionWorld world;
    world.AddFloor(0.0f, c.floorHalfSize);
    for (const test::FakeSolid& s : c.solids) world.solids.push_back(s);
    EXPECT_EQ(ZAnimClearance::Sweep(world, Yaw(c.yawDegrees), ZVec3{0, 0, 0}, ZVec3{0, 0, -100}), c.clear)
        << c.what;
    EXPECT_FALSE(world.IsQueryActive()) << c.what;
    EXPECT_EQ(world.nestedBegins, 0) << c.what;
  }
}

TEST(ZAnimClearance, GathersOnceAlongThePath) {
  FakeCollisionWorld world;
  world.AddFloor(0.0f, 500.0f);
  ASSERT_TRUE(ZAnimClearance::Sweep(world, Yaw(0.0f), ZVec3{10, 0, 0}, ZVec3{0, 0, -100}));
  EXPECT_EQ(world.lastBufferBytes, ZAnimClearance::kQueryBufferBytes);
  EXPECT_EQ(world.collectFlags, 0x20u);
  // 100 + 30 units in round(130 / 25 + 1) = 6 steps: a box 30 wide, 25 x 6 + 90 high, 65 deep,
  // centred half-way along the path and 90 up, facing along it.
  EXPECT_FLOAT_EQ(world.boxHalf.x, 30.0f);
  EXPECT_FLOAT_EQ(world.boxHalf.y, 240.0f);
  EXPECT_FLOAT_EQ(world.boxHalf.z, 65.0f);
  EXPECT_NEAR(world.boxCentre.x, 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(world.boxCentre.y, 90.0f);
  EXPECT_NEAR(world.boxCentre.z, -65.0f, 1e-4f);
  EXPECT_NEAR(world.boxRotation.row0.z, -1.0f, 1e-6f);
  // Seven ground rays and the ray to the last point; the body box 115 above the ground level.
  EXPECT_EQ(world.rays, 8);
  EXPECT_NEAR(world.lastTestCentre.z, -130.0f, 1e-3f);
  EXPECT_FLOAT_EQ(world.lastTestCentre.y, 25.0f + 115.0f);
  EXPECT_FLOAT_EQ(world.lastTestHalf.y, 65.0f);
}

TEST(ZAnimClearance, BusyQueryNoWorldAndNoDisplacement) {
  {
    FakeCollisionWorld world;
    world.AddFloor(0.0f, 500.0f);
    world.active = true;  // someone else holds the query
    EXPECT_FALSE(ZAnimClearance::Sweep(world, Yaw(0.0f), ZVec3{0, 0, 0}, ZVec3{0, 0, -100}));
    EXPECT_EQ(world.nestedBegins, 0);
    EXPECT_TRUE(world.IsQueryActive());
    EXPECT_FALSE(ZAnimClearance::Sweep(world, Yaw(0.0f), ZVec3{0, 0, 0}, ZVec3{0, 0, 0}));
  }
  // Without a collision world nothing can be checked: not clear. A displacement that is
  // vertical or tiny needs no query at all.
  EXPECT_FALSE(ZAnimClearance::Sweep(GetCollisionWorld(), Yaw(0.0f), ZVec3{0, 0, 0}, ZVec3{0, 0, -100}));
  EXPECT_TRUE(ZAnimClearance::Sweep(GetCollisionWorld(), Yaw(0.0f), ZVec3{0, 0, 0}, ZVec3{0, 300, 0.001f}));
}

// A path as long as a root track can carry is swept; a longer one, or one that is not a
// number, comes from no animation: not clear, and nothing gathered or cast.
TEST(ZAnimClearance, PathsPastARootTracksReachAreNotClear) {
  const float nan = std::nanf("");
  const struct {
    ZVec3 displacement;
    bool clear;
  } cases[] = {
      {{100000.0f, 0.0f, -100000.0f}, true},
      {{0.0f, 0.0f, -1e6f}, false},
      {{0.0f, 0.0f, -4.3e31f}, false},
      {{nan, 0.0f, -100.0f}, false},
      {{0.0f, 0.0f, -INFINITY}, false},
  };
  for (const auto& c : cases) {
    FakeCollisionWorld world;
    world.AddFloor(0.0f, 200000.0f);
    EXPECT_EQ(ZAnimClearance::Sweep(world, Yaw(0.0f), ZVec3{0, 0, 0}, c.displacement), c.clear)
        << c.displacement.x << ", " << c.displacement.z;
    EXPECT_FALSE(world.IsQueryActive());
    if (!c.clear) {
      EXPECT_EQ(world.rays, 0) << c.displacement.z;
    }
  }
}

TEST(ZAnimClearance, DisplacementIsTheFartherOfTotalAndMidway) {
  // Root keys at frames 0, 1, 2: z = 0, -200, -50; the header's total is (20, 0, -50).
  std::vector<std::uint8_t> keys;
  const std::int32_t list[] = {1, Animation::kRootBone};
  keys.resize(sizeof list);
  std::memcpy(keys.data(), list, sizeof list);
  const float raw[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, -200, 0, 0, 0, 1, 0, 0, -50};
  const std::size_t rawAt = keys.size();
  keys.resize(rawAt + sizeof raw);
  std::memcpy(keys.data() + rawAt, raw, sizeof raw);
  Animation::Header h{};
  h.m_nFrames = 3;
  h.m_nSourceRate = 25;
  h.m_Flags = Animation::kFlagRawKeys;
  h.m_Offset16 = 0;
  h.m_Offset20 = std::int32_t(rawAt);
  h.m_RootTrackOffset = h.m_FacialTrackOffset = -1;
  h.m_vRootDisplacement[0] = 20.0f;
  h.m_vRootDisplacement[2] = -50.0f;
  test::SmallAnimDataBase small({h}, keys);
  const Animation::Header& anim = *small.Header(0);

  ZVec3 d = ZAnimClearance::GetDisplacement(anim, &small.db, 0.0f, 2.0f, false);  // midway is frame 1
  EXPECT_EQ(d.z, -200.0f);
  d = ZAnimClearance::GetDisplacement(anim, &small.db, 0.0f, 0.0f, true);  // midway is frame 0
  EXPECT_EQ(d.x, -20.0f);
  EXPECT_EQ(d.z, -50.0f);
  // Frames outside the animation stay inside it.
  d = ZAnimClearance::GetDisplacement(anim, &small.db, 0.0f, 90.0f, false);
  EXPECT_EQ(d.z, -50.0f);
  d = ZAnimClearance::GetDisplacement(anim, &small.db, 0.0f, NAN, false);
  EXPECT_EQ(d.x, 20.0f);
}

// A linked object sweeps its animation's root motion from where it stands: a walk of 50 units
// is clear on an open floor, not with a wall ahead; an animation that does not move is clear.
TEST_F(LinkedTest, ObjectChecksTheClearanceOfItsWalk) {
  ZAnimResourceDesc d;
  d.animations.push_back(test::RootWalk("Walk", 11, 10.0f));
  d.animations.push_back(test::Plain("Stand", 10));
  LoadAnimations(d);
  ZLNKOBJ* body = MakeCharacter();
  hero->SetMatrixAndPosition(Yaw(180.0f), ZVec3{0.0f, 0.0f, 300.0f});
  EXPECT_FALSE(body->CheckAnimationClearance(Anim(0), 0.0f, 10.0f, false));  // no collision world
  FakeCollisionWorld world;
  world.AddFloor(0.0f, 1000.0f);
  // The walk's root moves +z in the object's frame: turned round, towards -z in the world.
  EXPECT_TRUE(body->CheckAnimationClearance(Anim(0), 0.0f, 10.0f, false));
  EXPECT_TRUE(body->CheckAnimationClearance(Anim(1), 0.0f, 9.0f, false));
  world.AddBox(ZVec3{-100.0f, 0.0f, 220.0f}, ZVec3{100.0f, 300.0f, 230.0f});
  EXPECT_FALSE(body->CheckAnimationClearance(Anim(0), 0.0f, 10.0f, false));
  EXPECT_TRUE(body->CheckAnimationClearance(Anim(1), 0.0f, 9.0f, false));
  EXPECT_FALSE(body->CheckAnimationClearance(nullptr, 0.0f, 10.0f, false));
  world.active = true;  // the query is out elsewhere
  EXPECT_FALSE(body->CheckAnimationClearance(Anim(1), 0.0f, 9.0f, false));
}

}  // namespace
}  // namespace vq
