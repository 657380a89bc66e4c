// Guided movement: the guidance to a spot (its start, refusals, the walk to the target, its
// end and its save) and the game's guide state (its guided byte and bits, a level without a
// guide list).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuide.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideToMatPos.h"

namespace vq::test {
namespace guidedtest {

using ToSpot = ZWQ3MovementGuideToMatPos;

class GuidedTest : public PlayerTestScene {
 protected:
  static constexpr float kFrame = 1.0f / 25.0f;
  static constexpr const char* kWalk = "/Hero_Generic/PickLockStart";  // a guide animation, 20 frames
  static constexpr const char* kOther = "/Other/Walk";                 // not one of them
  static constexpr const char* kKneel = "/Hero_Generic/PickLockStart_Suitcase";  // 20, in place

  GuidedTest() : PlayerTestScene(false) {}

  ZVelmor3* MakePlayer() {
    LoadAnimations(SetOf("Sets\\Hero", {RootWalk(kWalk, 20, -2.0f), RootWalk(kOther, 20, -2.0f),
                                        Plain(kKneel, 20), Plain("/Turn/Left_90", 10)}));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    ZVelmor3* player = MakePlayerOf(setup);
    if (!player) return nullptr;
    player->ResolveAnimationIds();
    for (int i = 0; i < 3; ++i) Frame(player, kFrame);
    return player;
  }
  static ToSpot* ToSpotOf(ZVelmor3* player) {
    return static_cast<ToSpot*>(player->GetMovementModeById(ToSpot::kMovementId));
  }
  ZVec3 Feet() const {
    ZVec3 at;
    hero->m_pBaseGeom->GetPosition(at);
    return at;
  }
};

// An animation that cannot take him there is refused: the guidance is over at once (reached,
// not active) and the state never becomes current.
TEST_F(GuidedTest, AGuidanceThatCannotPlayIsRefused) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ToSpot* toSpot = ToSpotOf(player);
  ASSERT_NE(toSpot, nullptr);
  ZMat3 facing;
  ZMat3::SetIdentity(facing);
  const struct {
    const char* what;
    const Animation::Header* animation;
    float endFrame;
    const char* message;  // nullptr: refused without a line of its own
  } kCases[] = {
      {"no animation", nullptr, 0.0f, "without an animation"},
      {"an end frame past the last", player->GetAnimationByName(kWalk), 20.0f, "ending at frame 20"},
      {"an end frame far past it", player->GetAnimationByName(kWalk), 500.0f, "ending at frame 500"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedLogCapture log;
    EXPECT_FALSE(toSpot->StartGuide(facing, ZVec3{0.0f, 0.0f, -40.0f}, c.animation, c.endFrame));
    EXPECT_TRUE(toSpot->IsPositionReached());
    EXPECT_FALSE(toSpot->IsGuideActive());
    if (c.message) {
      EXPECT_TRUE(log.Contains(c.message));
    }
    Frame(player, kFrame);
    EXPECT_NE(player->GetMovementModeId(), ToSpot::kMovementId);
  }
}

// A guidance plays its animation and brings his feet to the target; the state is current while
// it plays and lets him go when it ends, the spot reached. An animation without root motion (a
// kneel where he stands) brings him there too, and turns him to the target's facing.
TEST_F(GuidedTest, TheGuidanceWalksHimToTheTargetAndEndsWithItsAnimation) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ToSpot* toSpot = ToSpotOf(player);
  const struct {
    const char* animation;
    int minFrames;  // frames of 1/25 s the guidance lasts at least
    ZVec3 facing;   // a quarter turn from where the case before left him
  } kCases[] = {
      {kWalk, 15, {0.0f, 0.0f, 1.0f}},
      {kKneel, 15, {1.0f, 0.0f, 0.0f}},
  };
  ZVec3 target{0.0f, 0.0f, 0.0f};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.animation);
    const Animation::Header* animation = player->GetAnimationByName(c.animation);
    ASSERT_NE(animation, nullptr);
    // 40 on from where he stands, a quarter turn away.
    const ZVec3 from = Feet();
    target = ZVec3{from.x + 25.0f, from.y, from.z - 40.0f};
    ZMat3 facing;
    ZMat3::SetFromDirection(facing, &c.facing, nullptr);
    ASSERT_TRUE(toSpot->StartGuide(facing, target, animation, 0.0f));
    EXPECT_TRUE(toSpot->IsGuideActive());
    EXPECT_FALSE(toSpot->IsPositionReached());
    Frame(player, kFrame);
    EXPECT_EQ(player->GetMovementModeId(), ToSpot::kMovementId);
    int frames = 0;
    while (player->GetMovementModeId() == ToSpot::kMovementId && frames++ < 60) Frame(player, kFrame);
    EXPECT_GE(frames, c.minFrames) << "it lasts its animation";
    EXPECT_LT(frames, 60);
    EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeMove);
    EXPECT_TRUE(toSpot->IsPositionReached());
    EXPECT_FALSE(toSpot->IsGuideActive());
    EXPECT_NEAR(Feet().x, target.x, 3.0f);
    EXPECT_NEAR(Feet().z, target.z, 3.0f);
    ZMat3 rotation;
    ZVec3 at;
    player->m_pBaseGeom->GetWorldTransform(rotation, at);
    EXPECT_GT(ZVec3::Dot(rotation.row0, facing.row0), 0.99f) << "not turned to the target's facing";
  }
}

// A save taken during the guidance brings back its target, its animation and its active flag;
// an animation that is none of the guide animations saves as -1, and such a guidance loaded
// back ends.
TEST_F(GuidedTest, ASaveDuringTheGuidanceRestoresIt) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ToSpot* toSpot = ToSpotOf(player);
  const Animation::Header* walk = player->GetAnimationByName(kWalk);
  const Animation::Header* other = player->GetAnimationByName(kOther);
  ASSERT_TRUE(walk && other);
  EXPECT_EQ(toSpot->GuideAnimationIndex(walk), 0);
  EXPECT_EQ(toSpot->GuideAnimationIndex(other), -1);
  ZMat3 turned;
  ZMat3::SetIdentity(turned);
  ZMat3::RotateEuler(turned, ZVec3{0.0f, 0.5f, 0.0f});
  const ZVec3 target{10.0f, 0.0f, -70.0f};
  ASSERT_TRUE(toSpot->StartGuide(turned, target, walk, 15.0f));
  Frame(player, kFrame);
  const std::vector<std::uint8_t> bytes = SaveOf(*toSpot);

  player->StopAnimations(false);
  Frame(player, kFrame);
  ASSERT_FALSE(toSpot->IsGuideActive());
  EXPECT_FALSE(toSpot->StartGuide(turned, ZVec3{}, nullptr, 0.0f)) << "the state holds another guidance";
  EXPECT_TRUE(LoadInto(*toSpot, bytes));
  EXPECT_TRUE(toSpot->IsGuideActive());
  EXPECT_FALSE(toSpot->IsPositionReached());
  EXPECT_EQ(toSpot->GetGuideAnimation(), walk);
  EXPECT_NEAR(toSpot->GetTargetPosition().x, target.x, 1e-4f);
  EXPECT_NEAR(toSpot->GetTargetPosition().z, target.z, 1e-4f);
  EXPECT_NEAR(toSpot->GetTargetRotation().row0.x, turned.row0.x, 1e-4f);
  EXPECT_NEAR(toSpot->GetTargetRotation().row2.z, turned.row2.z, 1e-4f);

  ASSERT_TRUE(toSpot->StartGuide(turned, target, other, 0.0f));
  const std::vector<std::uint8_t> otherBytes = SaveOf(*toSpot);
  ScopedLogCapture log;
  EXPECT_TRUE(LoadInto(*toSpot, otherBytes));
  EXPECT_FALSE(toSpot->IsGuideActive());
  EXPECT_TRUE(toSpot->IsPositionReached());
  EXPECT_TRUE(log.Contains("names no guide animation"));
}

// The game's guide state is registered at id 5: entering it sets his guided byte and the
// on-guide bit, leaving clears both; its step takes no side step. A level without the guide
// list says so.
TEST_F(GuidedTest, TheGuideStateMarksHimGuided) {
  ScopedLogCapture log;
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(log.Contains("no guide list"));
  auto* guide = dynamic_cast<ZWQ3MovementGuide*>(player->GetMovementModeById(ZWQ3MovementGuide::kMovementId));
  ASSERT_NE(guide, nullptr);
  guide->Enter();
  EXPECT_TRUE(player->m_bGuided);
  EXPECT_NE(player->GetStateFlags() & 0x400000u, 0u);
  player->SetStateFlags(player->GetStateFlags() | ZWQ3MovementGuide::kStateStrafe);
  ZMat3 rotation, newRotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 position{0.0f, 100.0f, 0.0f}, newPosition, velocity{};
  guide->Move(rotation, position, newRotation, newPosition, velocity);
  EXPECT_EQ(player->GetStateFlags() & ZWQ3MovementGuide::kStateStrafe, 0u);
  EXPECT_TRUE(guide->Reset(false));
  EXPECT_FALSE(player->m_bGuided);
  EXPECT_EQ(player->GetStateFlags() & 0x400000u, 0u);
  EXPECT_FALSE(guide->IsActive(rotation, position, ZVec3{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(guide->GetLastAnswer(), 0);
}

}  // namespace guidedtest
}  // namespace vq::test
