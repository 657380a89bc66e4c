// The player's death in play: the death-sequence group placed on him, the first camera giving
// way to the second after 80 frames, the mission failed at the animation's end or at once on
// the death-sequence key, the slow death, and the deaths that cannot be shown. The scene's clock
// drives the animations; a system clock (whose time scale the death sets) is made only where
// nothing needs to play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDieIngame.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace dieingametest {

using Die = ZVelmorActionDieIngame;
constexpr float kDieTick = 1.0f / 25.0f;
constexpr int kDeathFrames = 100;

class DieLevelControl final : public ZWQ3LevelControl {
 public:
  void FailMission(const char* reason) override { failures.emplace_back(reason ? reason : ""); }
  std::vector<std::string> failures;
};

class DieIngameTest : public PlayerTestScene {
 protected:
  DieIngameTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    EXPECT_TRUE(manager.ParseScript("EndDeathSequence=hold(kb,escape);"));
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/Die/Die", kDeathFrames)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
    gameData.m_pOSD = &osd;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.feet = ZVec3{100.0f, 0.0f, 50.0f};
    player = MakePlayerOf(setup);
    if (!player) return;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera = MakeGameCamera("Camera", identity, ZVec3{100.0f, 160.0f, 350.0f});
    // The positional view the death shows (a camera made without its player has no modes).
    if (camera && !camera->m_pCameraPositional)
      camera->m_pCameraPositional = std::make_unique<ZWQ3CameraPositional>(camera);
    player->m_pCamera = camera;
  }
  ~DieIngameTest() override { g_pGameData = m_pPrevious; }

  // The death-sequence group at the origin, its mark for the player at `mark`, its cameras and
  // their targets; the player's.
  ZGROUP* MakeSequence(const ZVec3& mark) {
    ZGROUP* group = MakeGroup("HeroDieSequenceIngame", root);
    for (const char* name : {"Camera01_Box", "Camera02_Box", "CameraTarget01_Box", "CameraTarget02_Box"})
      MakeGroup(name, group)->GetBaseGeom()->SetPosition(ZVec3{0.0f, 150.0f, 200.0f});
    MakeGroup("Pos_Hero", group)->GetBaseGeom()->SetPosition(mark);
    player->m_rDieSequence = GetRefFromGeom(group);
    return group;
  }
  void Press(bool down) {
    ZInputDevice& kb = *input.GetDevice(0);
    kb.SetControlState(kb.FindControl("escape"), down, 0);
  }
  Die* Running() {
    ZLnkAction* action = player->GetActionQueue()->GetCurrentAction();
    return action && action->GetActionId() == Die::kActionId ? static_cast<Die*>(action) : nullptr;
  }
  ZGEOMREF PositionalCarrier() const {
    return camera && camera->m_pCameraPositional ? camera->m_pCameraPositional->m_rCarrier : 0;
  }
  // Ticks until the death ends (at most `limit`); `each` runs after every tick.
  template <class Each>
  int RunToEnd(int limit, Each each) {
    int ticks = 0;
    while (Running() && ticks < limit) {
      Frame(player, kDieTick);
      ++ticks;
      each(ticks);
    }
    return ticks;
  }

  ZSysInput input;
  ZWQ3GameData gameData;
  DieLevelControl levelControl;
  ZOSD osd;
  ZVelmor3* player = nullptr;
  ZWQ3Camera* camera = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Without the key: the group is put on the player, the first camera shows the death for 80
// frames and the second after them; the mission fails once, when the animation ends, and the
// clock, the cut-sequence state and the group are as the death leaves them.
TEST_F(DieIngameTest, CameraSwitchAfter80FramesAndFailureAtTheEnd) {
  ASSERT_NE(player, nullptr);
  ZGROUP* group = MakeSequence(ZVec3{10.0f, 0.0f, -20.0f});
  player->StartDieIngame(false);
  Frame(player, kDieTick);
  ASSERT_NE(Running(), nullptr);
  ZVec3 mark{0.0f, 0.0f, 0.0f};
  for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    if (std::string(child->GetName()) == "Pos_Hero") child->GetGeom()->GetWorldPosition(mark);
  EXPECT_NEAR(mark.x, 100.0f, 1e-3f);
  EXPECT_NEAR(mark.z, 50.0f, 1e-3f);
  EXPECT_FALSE(osd.IsHudEnabled());
  EXPECT_GT(player->GetCutSequenceNesting(), 0);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_POSITIONAL);
  const ZGEOMREF first = PositionalCarrier();
  EXPECT_NE(first, 0u);
  ZGEOMREF second = 0;

  int switchedAt = -1;
  const int ticks = RunToEnd(200, [&](int tick) {
    if (switchedAt < 0 && Running() && Running()->m_nCameraSwitched == 1) {
      switchedAt = tick;
      second = PositionalCarrier();
    }
    if (Running()) {
      EXPECT_TRUE(levelControl.failures.empty()) << "no failure before the end, tick " << tick;
    }
  });
  // More than 80 frames after the begin (a tick of 41/1024 s is a hair over a frame).
  EXPECT_NEAR(switchedAt, 80, 1);
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_NEAR(ticks, kDeathFrames - 1, 2);
  EXPECT_EQ(levelControl.failures, std::vector<std::string>{Die::kMissionFailed});
  EXPECT_NE(group->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  EXPECT_EQ(player->GetCutSequenceNesting(), 0);
}

// The death-sequence key fails the mission in the frame it is pressed, and only once.
TEST_F(DieIngameTest, TheDeathKeyFailsTheMissionAtOnce) {
  ASSERT_NE(player, nullptr);
  MakeSequence(ZVec3{0.0f, 0.0f, 0.0f});
  player->StartDieIngame(false);
  Frame(player, kDieTick);
  ASSERT_NE(Running(), nullptr);
  for (int i = 0; i < 10; ++i) Frame(player, kDieTick);
  EXPECT_TRUE(levelControl.failures.empty());
  Press(true);
  Frame(player, kDieTick);
  EXPECT_EQ(levelControl.failures.size(), 1u);
  RunToEnd(200, [](int) {});
  EXPECT_EQ(levelControl.failures.size(), 1u);
}

// The slow death plays the first 35 frames over the animation's whole length.
TEST_F(DieIngameTest, TheSlowDeathStretchesItsFirst35Frames) {
  ASSERT_NE(player, nullptr);
  MakeSequence(ZVec3{0.0f, 0.0f, 0.0f});
  player->StartDieIngame(true);
  Frame(player, kDieTick);
  ASSERT_NE(Running(), nullptr);
  EXPECT_TRUE(Running()->m_bSlow);
  EXPECT_FLOAT_EQ(Running()->m_fEndFrame, Die::kSlowEndFrame);
  const int ticks = RunToEnd(200, [](int) {});
  EXPECT_NEAR(ticks, kDeathFrames - 1, 2);
  EXPECT_EQ(levelControl.failures.size(), 1u);
}

// A death that cannot be shown (no group, no animation) says why and fails the mission at once;
// the clock the near death slowed runs at its normal speed again either way.
TEST_F(DieIngameTest, AnUnshownDeathFailsAtOnce) {
  ASSERT_NE(player, nullptr);
  std::unique_ptr<ZSysInterface> ownSys;
  if (!g_pSys) ownSys = std::make_unique<ZSysInterface>(nullptr);
  {
    SCOPED_TRACE("no group");
    g_pSys->SetTimeScale(0.2f);
    ScopedLogCapture log;
    player->StartDieIngame(false);
    Frame(player, kDieTick);
    EXPECT_TRUE(log.Contains("no death-sequence group"));
    EXPECT_FLOAT_EQ(g_pSys->GetTimeScale(), 1.0f);
    EXPECT_EQ(Running(), nullptr);
    EXPECT_EQ(levelControl.failures.size(), 1u);
    EXPECT_EQ(player->GetCutSequenceNesting(), 0);
  }
  {
    SCOPED_TRACE("no animation");
    MakeSequence(ZVec3{0.0f, 0.0f, 0.0f});
    ZLnkAction* action = player->CreateAction(Die::kActionId);
    ASSERT_NE(action, nullptr);
    static_cast<Die*>(action)->m_pDeathAnimation = nullptr;
    ScopedLogCapture log;
    player->StartAction(action);
    Frame(player, kDieTick);
    EXPECT_TRUE(log.Contains("is missing"));
    EXPECT_EQ(Running(), nullptr);
    EXPECT_EQ(levelControl.failures.size(), 2u);
  }
}

}  // namespace dieingametest
}  // namespace vq::test
