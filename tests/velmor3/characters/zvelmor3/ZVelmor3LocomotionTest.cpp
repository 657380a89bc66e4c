// The player's movement states and locomotion: which states he registers, the locomotion
// animation's sound following the phase (wraps, reversals, standing still), the pose with and
// without a blend partner, and the weapons' part of the frame with its fire lock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsextend/player/ZMovementBase.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq::test::locomotion {

// The walking state's place taken by a state whose animation, phase and partner the test sets.
class ScriptedState final : public ZMovementBase {
 public:
  explicit ScriptedState(ZMovementPlayer* player) : ZMovementBase(player, ZPlayer::kModeMove) {}
  float SelectAnimation(const Animation::Header*& out, const ZMat3&, const ZVec3&, const ZMat3&, const ZVec3&,
                        std::uint32_t& flags) override {
    out = animation;
    flags = 0;
    return phase;
  }
  const Animation::Header* GetBlendPartner() const override { return partner; }

  const Animation::Header* animation = nullptr;
  const Animation::Header* partner = nullptr;
  float phase = 0.0f;
};

// The player with the scripted state and his locomotion sounds recorded.
class LocoVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(LocoVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A0F1;

  struct Sound {
    const Animation::Header* animation;
    float startFrame;  // -1 for a stop
    bool reversed;
  };

  ZMovementBase* CreateMoveMovement() override { return new ScriptedState(this); }
  ScriptedState& Scripted() const { return *static_cast<ScriptedState*>(GetMovementModeById(kModeMove)); }

  std::vector<Sound> sounds;

 protected:
  void PlayLocomotionSound(const Animation::Header* animation, float startFrame, bool reversed) override {
    sounds.push_back({animation, startFrame, reversed});
  }
  void StopLocomotionSound(const Animation::Header* animation) override { sounds.push_back({animation, -1.0f, false}); }
};

ZGeomClassEntry s_LocoVelmor3(LocoVelmor3::kClassConstant,
                              ZGeomClassInfo("LocoVelmor3", sizeof(LocoVelmor3), "ZVelmor3", LocoVelmor3::kClassConstant),
                              &CreateGeomOfClass<LocoVelmor3>);
ZGeomClassEntry& LocoVelmor3::StaticClassEntry() { return s_LocoVelmor3; }

class LocomotionTest : public PlayerTestScene {
 protected:
  LocomotionTest() {
    ZAnimResourceDesc d;
    for (const char* name : {"Loco_A", "Loco_B", "Loco_C"}) d.animations.push_back(Plain(name, 25));
    LoadAnimations(d);
    PlayerSetup setup;
    setup.classConstant = LocoVelmor3::kClassConstant;
    ZVelmor3* made = MakePlayerOf(setup);
    player = made ? static_cast<LocoVelmor3*>(made) : nullptr;
    if (player) player->SetMovementMode(ZPlayer::kModeMove);
  }

  const Animation::Header* Anim(int index) const { return db->GetHeader(index); }
  // The channel holding the animation (a pose or playing); null when none does.
  Animation::ActiveAnimation* ChannelOf(const Animation::Header* animation) const {
    for (Animation::ActiveAnimation& channel : player->GetController()->m_Channels)
      if (channel.GetState() != Animation::kStateFree && channel.m_pHeader == animation) return &channel;
    return nullptr;
  }
  // One frame of locomotion showing `animation` (with `partner`) at `phase`.
  void Show(const Animation::Header* animation, float phase, const Animation::Header* partner = nullptr) {
    player->Scripted().animation = animation;
    player->Scripted().partner = partner;
    player->Scripted().phase = phase;
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    const ZVec3 position{0.0f, 100.0f, 0.0f};
    EXPECT_TRUE(player->UpdateMovement(rotation, position, rotation, position));
  }

  LocoVelmor3* player = nullptr;
};

TEST_F(LocomotionTest, OnlyBuiltStatesAreRegistered) {
  ASSERT_NE(player, nullptr);
  // The engine's states, the walking and guide states, the fall, the guidance to a spot, the
  // human shield, the ladder, the drain pipe, the fence climb, the ledge walk, the kill line-up,
  // the box, obstacle, window and wall climbs, the balcony jump and the passive states (dead, cut
  // sequence, dialog, table); none of the game's other states is built, and no stand-in takes
  // their places.
  for (std::int32_t id = 1; id < wq3movement::kTableSize; ++id) {
    const bool expected = id == 1 || id == 2 || id == 3 || id == 5 || id == wq3movement::kFall ||
                          id == wq3movement::kGuideToMatPos || id == wq3movement::kHumanShield ||
                          id == wq3movement::kClimbLadder || id == wq3movement::kClimbDrainPipe ||
                          id == wq3movement::kClimbWall || id == wq3movement::kHugWall ||
                          id == wq3movement::kKillTargetAnimLineup || id == wq3movement::kClimbBox ||
                          id == wq3movement::kPassObstacle || id == wq3movement::kClimbThroughWindow ||
                          id == wq3movement::kScaleWall || id == wq3movement::kJumpBalcony ||
                          id == wq3movement::kDead || id == wq3movement::kCutsequence ||
                          id == wq3movement::kDialog || id == wq3movement::kOnTable;
    EXPECT_EQ(player->GetMovementModeById(id) != nullptr, expected) << "id " << id;
  }
  EXPECT_NE(player->GetClimbWallMovement(), nullptr);
  EXPECT_NE(player->GetHugWallMovement(), nullptr);
  EXPECT_NE(player->GetKillLineupMovement(), nullptr);
  // Created again (as a load does), the table is the same and the walking state new.
  player->CreateMovementModes();
  EXPECT_NE(player->GetMovementModeById(ZPlayer::kModeMove), nullptr);
  EXPECT_NE(player->GetMovementModeById(wq3movement::kFall), nullptr);
  EXPECT_NE(player->GetMovementModeById(wq3movement::kDead), nullptr);
}

TEST_F(LocomotionTest, TheSoundFollowsThePhase) {
  ASSERT_NE(player, nullptr);
  const Animation::Header* a = Anim(0);
  const Animation::Header* b = Anim(1);
  constexpr float kStop = -1.0f;
  struct Step {
    const Animation::Header* animation;
    float phase;
    // The sound event of the frame: none (startFrame -2), a stop (-1) or a start.
    float startFrame;
    bool reversed;
    const char* what;
  } const steps[] = {
      {a, 0.10f, 2.4f, false, "a new animation starts its sound where the phase is"},
      {a, 0.20f, -2.0f, false, "going on forwards"},
      {a, 0.20f, kStop, false, "the phase stands still: the sound stops"},
      {a, 0.20f, -2.0f, false, "still standing: nothing more"},
      {a, 0.30f, 7.2f, false, "moving again starts it"},
      {a, 0.25f, 6.0f, true, "the phase turns back: started again backwards"},
      {a, 0.20f, -2.0f, true, "going on backwards"},
      {a, 0.90f, 21.6f, true, "a jump of more than half a cycle starts it again, same direction"},
      {a, 0.45f, -2.0f, true, "a step of 0.45 back is no wrap: the sound runs on"},
      {b, 0.45f, 10.8f, true, "another animation at the same phase starts its sound"},
      {b, 0.50f, 12.0f, false, "forwards again"},
  };
  for (const Step& step : steps) {
    player->sounds.clear();
    Show(step.animation, step.phase);
    SCOPED_TRACE(step.what);
    if (step.startFrame == -2.0f) {
      EXPECT_TRUE(player->sounds.empty());
      continue;
    }
    ASSERT_EQ(player->sounds.size(), 1u);
    EXPECT_EQ(player->sounds[0].animation, step.animation);
    EXPECT_NEAR(player->sounds[0].startFrame, step.startFrame, 1e-3f);
    if (step.startFrame >= 0.0f) {
      EXPECT_EQ(player->sounds[0].reversed, step.reversed);
    }
  }
  EXPECT_FLOAT_EQ(player->GetMovementPhase(), 0.5f);
}

TEST_F(LocomotionTest, ThePoseAndTheAnimationItBeganWith) {
  ASSERT_NE(player, nullptr);
  const Animation::Header* a = Anim(0);
  const Animation::Header* b = Anim(1);
  const Animation::Header* c = Anim(2);
  scene->now = 5 * 1024;
  Show(a, 0.5f);
  EXPECT_EQ(player->m_pLastAnimation, a);
  EXPECT_FLOAT_EQ(player->m_fLastAnimationTime, -1000.0f) << "the first animation has none before it";
  Animation::ActiveAnimation* pose = ChannelOf(a);
  ASSERT_NE(pose, nullptr);
  EXPECT_FLOAT_EQ(pose->m_fFrame, 12.0f);

  // A state that shows nothing keeps the last animation, posed at its own phase.
  scene->now = 6 * 1024;
  Show(nullptr, 0.25f);
  EXPECT_EQ(player->m_pLastAnimation, a);
  EXPECT_FLOAT_EQ(pose->m_fFrame, 6.0f);

  // With a partner both are posed at the phase on neighbouring channels.
  Show(b, 0.25f, c);
  EXPECT_EQ(player->m_pLastAnimation, b);
  EXPECT_FLOAT_EQ(player->m_fLastAnimationTime, 6.0f);
  Animation::ActiveAnimation* first = ChannelOf(b);
  Animation::ActiveAnimation* second = ChannelOf(c);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, first + 1);
  EXPECT_FLOAT_EQ(first->m_fFrame, 6.0f);
  EXPECT_FLOAT_EQ(second->m_fFrame, 6.0f);

  // A dead player is not posed.
  player->ChangeStateFlags(ZPlayer::kStateDown, 0);
  Show(a, 0.9f);
  EXPECT_FLOAT_EQ(pose->m_fFrame, 6.0f);
  EXPECT_EQ(player->m_pLastAnimation, b);
}

class FireReadinessTest : public PlayerTestScene {
 protected:
  FireReadinessTest() { player = MakePlayerOf(PlayerSetup{}); }
  ZVelmor3* player = nullptr;
};

TEST_F(FireReadinessTest, TheFireLockAndWhenTheWeaponsAreLeftAlone) {
  ASSERT_NE(player, nullptr);
  enum Situation { kFree, kTalking, kFalling };
  struct Case {
    Situation situation;
    bool lock;
    bool fireHeld;
    bool answer;
    bool lockAfter;
    bool buttonsRead;
  } cases[] = {
      {kFree, false, false, true, false, true},     // no lock to keep
      {kFree, true, true, true, true, true},        // fire still held: the lock stays
      {kFree, true, false, false, false, true},     // fire released: the lock goes
      {kTalking, true, false, true, true, false},   // talking: weapons left alone, lock kept
      {kFalling, true, false, true, true, false},   // falling: the same
      {kFalling, false, true, true, false, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    player->SetTalking(c.situation == kTalking);
    player->m_nStanceFlags = c.situation == kFalling ? ZVelmor3::kStanceFalling : 0;
    player->m_bFireLock = c.lock;
    player->m_nButtons = 0;
    player->m_nFireFlags = c.fireHeld ? ZWQ3InputControl::kFire : 0;
    scene->now += 34;
    EXPECT_EQ(player->UpdateFireReadiness(), c.answer);
    EXPECT_EQ(player->m_bFireLock, c.lockAfter);
    EXPECT_EQ((player->GetButtons() & ZWQ3WeaponsControl::kFireHeld) != 0, c.buttonsRead && c.fireHeld);
  }
}

}  // namespace vq::test::locomotion
