// Falling and landing: the landing and the damage by the height fallen, the difficulty's
// falling damage factor, a lethal fall that plays the landing and the dying before he dies, the
// highest point of a fall that rises first, air control, no fall from a ladder, and the saved
// landing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementFall.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace falltest {

using Fall = ZWQ3MovementFall;

// The player with his movement input left to the test and his footsteps counted.
class FallTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(FallTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A0F7;

  void UpdateControls() override {}
  ZSoundInstanceHandle PlayFootstepSound(std::int32_t foot) override {
    footsteps.push_back(foot);
    return ZVelmor3::PlayFootstepSound(foot);
  }

  std::vector<std::int32_t> footsteps;
};

ZGeomClassEntry s_FallTestVelmor3(FallTestVelmor3::kClassConstant,
                                  ZGeomClassInfo("FallTestVelmor3", sizeof(FallTestVelmor3), "ZVelmor3",
                                                 FallTestVelmor3::kClassConstant),
                                  &CreateGeomOfClass<FallTestVelmor3>);

// A climbing state at the ladder's id: holds him where he is while `climbing`; it never asks to
// be current itself and refuses to be left while `holding`.
class HoldingLadder final : public ZMovementBase {
 public:
  explicit HoldingLadder(ZMovementPlayer* player) : ZMovementBase(player, ZVelmor3::kModeLadder) {}
  bool IsActive(const ZMat3&, const ZVec3&, const ZVec3&) override { return false; }
  bool Reset(bool) override { return !holding; }
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override {
    newRotation = rotation;
    newPosition = position;
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
    m_pPlayer->SetOnGround(false);
    return 0;
  }
  bool holding = true;
};

class FallTest : public PlayerTestScene {
 protected:
  static constexpr float kFrame = 1.0f / 50.0f;

  FallTest() : PlayerTestScene(false) {
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    ZProfileData::SetCurrentMission(3);
  }
  ~FallTest() override {
    g_pGameData = m_pPrevious;
    ZProfileData::SetCurrentMission(0);
  }

  FallTestVelmor3* MakePlayer() {
    LoadSet({Fall::kFallAnimation, Fall::kHardLandingAnimation, Fall::kSoftLandingAnimation, Fall::kDyingAnimation});
    PlayerSetup setup;
    setup.classConstant = FallTestVelmor3::kClassConstant;
    setup.animationSet = "Sets\\Hero";
    auto* player = static_cast<FallTestVelmor3*>(MakePlayerOf(setup));
    if (!player) return nullptr;
    player->ResolveAnimationIds();
    // Settled on the floor, where his feet rest a little above it (the collision's skin).
    for (int i = 0; i < 3; ++i) Frame(player, kFrame);
    ZVec3 feet;
    hero->m_pBaseGeom->GetPosition(feet);
    restHeight = feet.y;
    return player;
  }
  static Fall* FallOf(ZVelmor3* player) { return static_cast<Fall*>(player->GetMovementModeById(Fall::kMovementId)); }

  // Lifts him `height` above where his feet rest, full of health, and lets him fall
  // until he touches the ground (at most `limit` frames). The frames it took.
  int DropUntilLanded(FallTestVelmor3* player, float height, int limit = 400) {
    player->m_fHealth = player->m_fMaxHealth;
    player->footsteps.clear();
    hero->m_pBaseGeom->SetPosition(ZVec3{0.0f, restHeight + height, 0.0f});
    player->SetOnGround(false);
    int frames = 0;
    do {
      Frame(player, kFrame);
    } while (++frames < limit && !FallOf(player)->HasLanded());
    return frames;
  }
  // Frames until the fall state has let him go (at most `limit`).
  int PlayOut(ZVelmor3* player, int limit = 200) {
    int frames = 0;
    while (player->GetMovementModeId() == Fall::kMovementId && frames < limit) {
      Frame(player, kFrame);
      ++frames;
    }
    return frames;
  }
  std::string Shown(ZVelmor3* player) const {
    for (const char* name :
         {Fall::kFallAnimation, Fall::kHardLandingAnimation, Fall::kSoftLandingAnimation, Fall::kDyingAnimation})
      if (player->m_pLastAnimation && player->m_pLastAnimation == player->GetAnimationByName(name)) return name;
    return "";
  }

  ZWQ3GameData gameData;
  float restHeight = 0.0f;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// The height fallen picks the landing and the damage (60 health, factor 1: 60 / 230 a unit over
// 400); a fall of more than a unit sets a foot down audibly.
TEST_F(FallTest, TheHeightFallenPicksTheLandingAndTheDamage) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(FallOf(player), nullptr);
  const float perUnit = 60.0f / 230.0f;
  const struct {
    float height;
    Fall::Landing landing;
    const char* shown;  // "" for no landing animation
    float damage;
  } kCases[] = {
      {100.0f, Fall::kLandNone, "", 0.0f},
      {149.0f, Fall::kLandNone, "", 0.0f},
      {150.0f, Fall::kLandSoft, Fall::kSoftLandingAnimation, 0.0f},
      {400.0f, Fall::kLandSoft, Fall::kSoftLandingAnimation, 0.0f},
      {410.0f, Fall::kLandHard, Fall::kHardLandingAnimation, 10.0f * perUnit},
      {600.0f, Fall::kLandHard, Fall::kHardLandingAnimation, 200.0f * perUnit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("a fall of " + std::to_string(c.height));
    const int frames = DropUntilLanded(player, c.height);
    Fall* fall = FallOf(player);
    ASSERT_TRUE(fall->HasLanded()) << "after " << frames << " frames";
    EXPECT_EQ(fall->GetLanding(), c.landing);
    EXPECT_NEAR(player->m_fMaxHealth - player->m_fHealth, c.damage, 0.05f);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->footsteps, std::vector<std::int32_t>{0});
    if (*c.shown) {
      EXPECT_EQ(Shown(player), c.shown);
      EXPECT_EQ(player->GetMovementModeId(), Fall::kMovementId) << "the landing holds him";
      EXPECT_TRUE(fall->IsFallActive());
    } else {
      EXPECT_FALSE(fall->IsFallActive()) << "no landing to play";
    }
    PlayOut(player);
    Frame(player, kFrame);
    EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeMove) << "back on his feet";
    EXPECT_EQ(player->m_nStanceFlags & Fall::kStanceFalling, 0);
  }
  // A fall of a unit or less makes no sound.
  DropUntilLanded(player, 1.0f);
  EXPECT_EQ(FallOf(player)->GetLanding(), Fall::kLandNone);
  EXPECT_TRUE(player->footsteps.empty());
}

// While in the air the stance word carries the falling bit and the fall is the current state.
TEST_F(FallTest, InTheAirHeFallsWithTheFallingBit) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  hero->m_pBaseGeom->SetPosition(ZVec3{0.0f, 800.0f, 0.0f});
  player->SetOnGround(false);
  Frame(player, kFrame);
  Frame(player, kFrame);
  EXPECT_EQ(player->GetMovementModeId(), Fall::kMovementId);
  EXPECT_TRUE(FallOf(player)->IsFalling());
  EXPECT_NE(player->m_nStanceFlags & Fall::kStanceFalling, 0);
  EXPECT_EQ(Shown(player), Fall::kFallAnimation);
  EXPECT_FALSE(player->CanStartGuideMovement()) << "no climb starts while falling";
}

// The difficulty's factor scales the damage per unit (0: no harm, a soft landing); a factor
// below 0 is refused and the player keeps the one he had.
TEST_F(FallTest, TheDifficultysFactorScalesTheDamage) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    float factor;
    float damage;  // of a fall of 500
    Fall::Landing landing;
    bool refused;
  } kCases[] = {
      {0.0f, 0.0f, Fall::kLandSoft, false},
      {2.0f, 200.0f * 60.0f / 230.0f, Fall::kLandHard, false},
      {1.0f, 100.0f * 60.0f / 230.0f, Fall::kLandHard, false},
      {-1.0f, 100.0f * 60.0f / 230.0f, Fall::kLandHard, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor));
    gameData.m_Difficulty.fallingDamageMultiplier = c.factor;
    {
      ScopedLogCapture log;
      player->ApplyDifficultySettings();
      EXPECT_EQ(log.Contains("falling damage factor"), c.refused);
    }
    DropUntilLanded(player, 500.0f);
    EXPECT_EQ(FallOf(player)->GetLanding(), c.landing);
    EXPECT_NEAR(player->m_fMaxHealth - player->m_fHealth, c.damage, 0.05f);
    PlayOut(player);
  }
}

// A fall that would leave no health plays the hard landing with his health untouched, then the
// dying, and kills him once more than 4 frames of it (at 25 a second) have passed.
TEST_F(FallTest, ALethalFallLandsHardThenDiesAFewFramesIntoTheDying) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  DropUntilLanded(player, 700.0f);
  Fall* fall = FallOf(player);
  EXPECT_EQ(fall->GetLanding(), Fall::kLandHard);
  EXPECT_EQ(Shown(player), Fall::kHardLandingAnimation);
  EXPECT_EQ(player->m_fHealth, player->m_fMaxHealth) << "the damage waits";
  EXPECT_NEAR(fall->GetPendingDamage(), 300.0f * 60.0f / 230.0f, 0.05f);

  int frames = 0;
  while (Shown(player) != Fall::kDyingAnimation && frames++ < 100) {
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->GetMovementModeId(), Fall::kMovementId);
    Frame(player, kFrame);
  }
  ASSERT_EQ(Shown(player), Fall::kDyingAnimation);
  EXPECT_EQ(fall->GetLanding(), Fall::kLandDying);
  const EngineTicks dyingSince = scene->now;
  EngineTicks before = dyingSince;
  while (!player->IsDead() && scene->now - dyingSince < 1024) {
    before = scene->now;
    Frame(player, kFrame);
  }
  ASSERT_TRUE(player->IsDead());
  const auto framesAt = [&](EngineTicks t) { return float(t - dyingSince) / 1024.0f * 25.0f; };
  EXPECT_GT(framesAt(scene->now), 4.0f);
  EXPECT_LE(framesAt(before), 4.0f) << "he dies as soon as 4 frames have passed";
  EXPECT_LE(player->m_fHealth, 0.0f);
}

// A fall that rises first counts from its top: lifted by 300 while in the air, a drop from 300
// is a fall of 600.
TEST_F(FallTest, RisingInTheAirRaisesTheHighestPoint) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  hero->m_pBaseGeom->SetPosition(ZVec3{0.0f, 300.0f, 0.0f});
  player->SetOnGround(false);
  Frame(player, kFrame);
  const float first = FallOf(player)->GetHighestPoint();
  ZMat3 rotation;
  ZVec3 at;
  player->GetViewTransform(rotation, at);
  at.y += 300.0f;
  player->MoveToPosition(rotation, at);
  Frame(player, kFrame);
  EXPECT_GT(FallOf(player)->GetHighestPoint(), first + 250.0f);
  for (int i = 0; i < 400 && !FallOf(player)->HasLanded(); ++i) Frame(player, kFrame);
  EXPECT_EQ(FallOf(player)->GetLanding(), Fall::kLandHard);
  EXPECT_GT(player->m_fMaxHealth - player->m_fHealth, 150.0f * 60.0f / 230.0f);
}

// In the air he steers 4 units a tick along his facing.
TEST_F(FallTest, AirControlStepsFourUnitsATick) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  hero->m_pBaseGeom->SetPosition(ZVec3{0.0f, 2000.0f, 0.0f});
  player->SetOnGround(false);
  Frame(player, kFrame);
  ASSERT_TRUE(FallOf(player)->IsFalling());
  ZMat3 rotation;
  ZVec3 before, after;
  player->GetViewTransform(rotation, before);
  player->SetStateFlags(player->GetStateFlags() | 0x1u);
  Frame(player, kFrame);
  player->GetViewTransform(rotation, after);
  ZVec3 moved{after.x - before.x, 0.0f, after.z - before.z};
  const float frameSeconds = float(EngineTicks(kFrame * 1024.0f + 0.5f)) / 1024.0f;
  EXPECT_NEAR(ZVec3::Length(moved), 4.0f * 60.0f * frameSeconds, 1e-3f);
  EXPECT_LT(ZVec3::Dot(moved, rotation.row0), 0.0f) << "forward is along -row 0";
}

// Off the ground while a ladder holds him: no fall begins, no falling bit.
TEST_F(FallTest, NoFallBeginsOnALadder) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  auto* ladder = new HoldingLadder(player);
  player->RegisterMovementMode(ladder);
  hero->m_pBaseGeom->SetPosition(ZVec3{0.0f, 300.0f, 0.0f});
  player->SetMovementMode(ZVelmor3::kModeLadder);
  ladder->Enter();
  for (int i = 0; i < 5; ++i) Frame(player, kFrame);
  EXPECT_EQ(player->GetMovementModeId(), ZVelmor3::kModeLadder);
  EXPECT_FALSE(FallOf(player)->IsFalling());
  EXPECT_EQ(player->m_nStanceFlags & Fall::kStanceFalling, 0);
  ladder->holding = false;
  Frame(player, kFrame);
  Frame(player, kFrame);
  EXPECT_EQ(player->GetMovementModeId(), Fall::kMovementId) << "off the ladder he falls";
}

// The landing and the running fall are saved and loaded back.
TEST_F(FallTest, TheLandingIsSavedWithTheFall) {
  FallTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  DropUntilLanded(player, 300.0f);
  Fall* fall = FallOf(player);
  ASSERT_EQ(fall->GetLanding(), Fall::kLandSoft);
  const std::vector<std::uint8_t> bytes = SaveOf(*fall);
  PlayOut(player);
  DropUntilLanded(player, 50.0f);
  ASSERT_EQ(fall->GetLanding(), Fall::kLandNone);
  EXPECT_TRUE(LoadInto(*fall, bytes));
  EXPECT_EQ(fall->GetLanding(), Fall::kLandSoft);
  EXPECT_TRUE(fall->IsFallActive());
  EXPECT_TRUE(fall->HasLanded());
}

}  // namespace falltest
}  // namespace vq::test

namespace vq::test::falltest {
ZGeomClassEntry& FallTestVelmor3::StaticClassEntry() { return s_FallTestVelmor3; }
}  // namespace vq::test::falltest
