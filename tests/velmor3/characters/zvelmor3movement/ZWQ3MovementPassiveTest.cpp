// The passive movement states: each becomes current while its condition holds and gives the
// player back when it ends; the dead body follows the ragdoll smoothly; the table scene exists
// only in its mission and wakes into the hostage scene when the priest stands ready.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassive.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace passivestatestest {

ZMessageId s_GetUp("VelmorGetUp");
ZMessageId s_TriggerShield("TriggerHumanShield");

class PassiveLevelControl final : public ZWQ3LevelControl {
 public:
  void OnControllerMessage(std::uint16_t message) override { heard.push_back(message); }
  std::vector<std::uint16_t> heard;
};

// The dead state with the ragdoll's pelvis given by the test.
class TestDead final : public ZWQ3MovementDead {
 public:
  using ZWQ3MovementDead::ZWQ3MovementDead;
  bool GetRagdollPelvis(ZMat3& rotation, ZVec3& position) override {
    if (!ragdoll) return false;
    ZMat3::SetIdentity(rotation);
    position = pelvis;
    return true;
  }
  bool ragdoll = true;
  ZVec3 pelvis{0.0f, 0.0f, 0.0f};
};

// The table state in a scene of the test's name, counting how often it asks.
class TestOnTable final : public ZWQ3MovementOnTable {
 public:
  TestOnTable(ZVelmor3* player, std::string name) : ZWQ3MovementOnTable(player), scene(std::move(name)) {}
  const char* CurrentSceneName() const override {
    ++asked;
    return scene.c_str();
  }
  std::string scene;
  mutable int asked = 0;
};

class PassiveStatesTest : public PlayerTestScene {
 protected:
  PassiveStatesTest() : PlayerTestScene(false) {
    ZAnimResourceDesc d;
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Hero";
    const char* names[] = {"/_Special/Wake_Up", "/Movement/Ambient/Do_Nothing"};
    std::int16_t slot = 1;
    for (const char* name : names) {
      d.animations.push_back(Plain(name, 26));
      d.nameTable.push_back({name, slot});
      set.slots.push_back({slot, {{0, std::uint16_t(slot - 1)}}});
      ++slot;
    }
    d.sets.push_back(set);
    LoadAnimations(d);
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
    scene->SetMessageRegistry(&messages.names);
    AnswerLevelIntsFromMap();
    ZProfileData::SetCurrentMission(12);
  }
  ~PassiveStatesTest() override {
    g_pGameData = m_pPrevious;
    ZProfileData::SetCurrentMission(0);
  }
  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    PlayerSetup setup;
    setup.feet = feet;
    setup.classConstant = kTestVelmorConstant;
    setup.animationSet = "Sets\\Hero";
    ZVelmor3* player = MakePlayerOf(setup);
    if (player) player->ResolveAnimationIds();
    return player;
  }
  static ZMat3 Identity() {
    ZMat3 m;
    ZMat3::SetIdentity(m);
    return m;
  }

  ZWQ3GameData gameData;
  PassiveLevelControl levelControl;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Each state is current while its condition holds and gives the player back to walking when
// it ends; the dead state weighs him 2 among the crowd.
TEST_F(PassiveStatesTest, EachStateHoldsThePlayerWhileItsConditionHolds) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  struct Case {
    const char* name;
    std::function<void()> enter, leave;
    std::int32_t id;
  };
  const Case kCases[] = {
      {"down", [&] { player->ChangeStateFlags(ZPlayer::kStateDown, 0); },
       [&] { player->ChangeStateFlags(0, ZPlayer::kStateDown); }, wq3movement::kDead},
      {"cut sequence", [&] { player->OnEnterCutSequence(); }, [&] { player->OnLeaveCutSequence(); },
       wq3movement::kCutsequence},
      {"talking", [&] { player->SetTalking(true); }, [&] { player->SetTalking(false); }, wq3movement::kDialog},
      {"talking in a cut sequence", [&] { player->OnEnterCutSequence(); player->SetTalking(true); },
       [&] { player->SetTalking(false); player->OnLeaveCutSequence(); }, wq3movement::kDialog},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Frame(player);
    const std::int32_t walking = player->GetMovementModeId();
    ASSERT_LT(walking, wq3movement::kDead);
    c.enter();
    Frame(player);
    Frame(player);
    EXPECT_EQ(player->GetMovementModeId(), c.id);
    if (c.id == wq3movement::kDead) {
      EXPECT_FLOAT_EQ(player->GetBoidWeight(), ZWQ3MovementDead::kBoidWeight);
    }
    c.leave();
    Frame(player);
    Frame(player);
    EXPECT_EQ(player->GetMovementModeId(), walking);
  }
}

// A talking player does not move; without a ragdoll the dead one does not either.
TEST_F(PassiveStatesTest, DialogAndAStillBodyDoNotMove) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3MovementDialog dialog(player);
  TestDead dead(player);
  dead.ragdoll = false;
  const ZMat3 rotation = Identity();
  const ZVec3 position{10.0f, 0.0f, 20.0f};
  for (ZMovementBase* state : {static_cast<ZMovementBase*>(&dialog), static_cast<ZMovementBase*>(&dead)}) {
    ZMat3 newRotation;
    ZVec3 newPosition{0.0f, 0.0f, 0.0f};
    ZVec3 velocity{5.0f, 5.0f, 5.0f};
    state->Move(rotation, position, newRotation, newPosition, velocity);
    EXPECT_EQ(newPosition.x, position.x);
    EXPECT_EQ(newPosition.z, position.z);
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(velocity.y, 0.0f);
  }
}

// The dead body follows the ragdoll's pelvis: the shown position is the mean of the last (up
// to) three positions the pelvis gave.
TEST_F(PassiveStatesTest, TheDeadBodyFollowsTheRagdollSmoothly) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  TestDead dead(player);
  dead.Enter();
  const float xs[] = {30.0f, 60.0f, 90.0f, 0.0f};
  const float means[] = {30.0f, 45.0f, 60.0f, 50.0f};
  ZMat3 rotation = Identity();
  ZVec3 position{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    dead.pelvis = ZVec3{xs[i], 20.0f, -2.0f * xs[i]};
    ZMat3 newRotation;
    ZVec3 newPosition, velocity{0.0f, 0.0f, 0.0f};
    dead.Move(rotation, position, newRotation, newPosition, velocity);
    EXPECT_NEAR(newPosition.x, means[i], 0.01f);
    EXPECT_NEAR(newPosition.z, -2.0f * means[i], 0.01f);
    EXPECT_EQ(dead.GetSmoothedCount(), i < 2 ? i + 1 : 2);
    rotation = newRotation;
    position = newPosition;
  }
}

// Outside the mission's scenes the table state never wants to be current and asks only once;
// in them it lays the player across the table, 100 above it, and stays until he has woken.
TEST_F(PassiveStatesTest, TheTableSceneExistsOnlyInItsMission) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* table = MakeChild("Table", root);
  table->GetBaseGeom()->SetPosition(ZVec3{200.0f, 50.0f, 0.0f});
  levelInts["M13Table"] = std::int32_t(GetRefFromGeom(table));
  const ZMat3 rotation = Identity();
  const ZVec3 position{0.0f, 0.0f, 0.0f};
  struct Case {
    const char* scene;
    bool active;
  };
  for (const Case& c : {Case{"Levels\\M05_Party", false}, Case{"Levels\\m13_Funeral", true}}) {
    SCOPED_TRACE(c.scene);
    TestOnTable onTable(player, c.scene);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(onTable.IsActive(rotation, position, position), c.active);
    EXPECT_EQ(onTable.asked, 1);
    EXPECT_EQ(onTable.GetMissionState(), c.active ? ZWQ3MovementOnTable::kThisMission : ZWQ3MovementOnTable::kNotThisMission);
    if (!c.active) continue;
    ZMat3 newRotation;
    ZVec3 newPosition, velocity{0.0f, 0.0f, 0.0f};
    onTable.Move(rotation, position, newRotation, newPosition, velocity);
    EXPECT_NEAR(newPosition.x, 200.0f, 0.01f);
    EXPECT_NEAR(newPosition.y, 150.0f, 0.01f);
    EXPECT_NEAR(newRotation.row0.x, 1.0f, 0.001f) << "forward is the table's side";
    EXPECT_NEAR(newRotation.row2.z, -1.0f, 0.001f) << "side is the table's forward, negated";
  }
}

// Waking: with the priest in his place and facing the player the hostage scene follows
// ("TriggerHumanShield" at the end); with the priest elsewhere, or looking away, the player
// only gets up. He is seen again from 0.4 of the waking on, and the state is done at its end.
TEST_F(PassiveStatesTest, WakingTriggersTheHostageSceneOnlyWithThePriestInPlace) {
  struct Case {
    const char* name;
    ZVec3 at;        // in the player's frame (he stands at the origin, unturned)
    bool facing;     // the priest faces the player
    bool hostage;
  };
  const Case kCases[] = {
      {"in place", {-100.0f, 0.0f, 90.0f}, true, true},
      {"too far aside", {-40.0f, 0.0f, 90.0f}, true, false},
      {"too far ahead", {-100.0f, 0.0f, 130.0f}, true, false},
      {"looking away", {-100.0f, 0.0f, 90.0f}, false, false},
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* table = MakeChild("Table", root);
  levelInts["M13Table"] = std::int32_t(GetRefFromGeom(table));
  ZGEOM* priest = MakeChild("M13Priest", root);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A character faces against his forward row: towards the player is a forward row pointing
    // away from him.
    ZVec3 away{c.at.x, 0.0f, c.at.z};
    if (!c.facing) away = ZVec3{-away.x, 0.0f, -away.z};
    ZMat3 priestRotation;
    ZMat3::SetFromDirection(priestRotation, &away, nullptr);
    priest->GetBaseGeom()->SetMatrixAndPosition(priestRotation, c.at);
    levelControl.heard.clear();

    TestOnTable onTable(player, "M13");
    onTable.ResolveAnimationIds();
    const ZMat3 rotation = Identity();
    const ZVec3 position{0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(onTable.IsActive(rotation, position, position));
    onTable.WakeUp();
    EXPECT_EQ(onTable.HostageFollows(), c.hostage);
    const Animation::Header* animation = nullptr;
    std::uint32_t flags = 0;
    float phase = 0.0f;
    int frames = 0;
    bool visibleBefore = false;
    while (!onTable.IsDone() && frames < 60) {
      Frame(player, 1.0f / 25.0f);
      phase = onTable.SelectAnimation(animation, rotation, position, rotation, position, flags);
      if (!onTable.IsDone() && phase <= 0.4f) visibleBefore = visibleBefore || onTable.IsVisibleAgain();
      ++frames;
    }
    EXPECT_TRUE(onTable.IsDone());
    EXPECT_FALSE(visibleBefore) << "not seen before 0.4 of the waking";
    EXPECT_TRUE(onTable.IsVisibleAgain());
    EXPECT_NEAR(frames, 25, 1) << "the wake-up's 25 frames";
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation, player->GetAnimationByName("/Movement/Ambient/Do_Nothing"));
    EXPECT_FALSE(onTable.IsActive(rotation, position, position)) << "done";
    int triggers = 0;
    for (std::uint16_t m : levelControl.heard) triggers += m == s_TriggerShield.Id() ? 1 : 0;
    EXPECT_EQ(triggers, c.hostage ? 1 : 0);
  }
}

}  // namespace passivestatestest
}  // namespace vq::test
