// The player's stance from frame to frame (crouch-sneak, sneak-walk, the forced crouch, the
// walking state's crouch modes, the histories), what his view and modes answer, the forced
// follow view, the view lock, his eye, the forced transform and the eased aim offset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPrimaryMove.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

class StanceTest : public PlayerTestScene {
 protected:
  StanceTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    EXPECT_TRUE(manager.ParseScript(
        "MoveUp=hold(kb,w);MoveDown=hold(kb,s);MoveLeft=hold(kb,a);MoveRight=hold(kb,d);Run=hold(kb,lshift);"
        "MoveHor=- get(MoveRight) get(MoveLeft);MoveVer=- get(MoveUp) get(MoveDown);CrouchSneak=hold(kb,lctrl);"));
    m_pPreviousData = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pGui = &gui;
  }
  ~StanceTest() override { g_pGameData = m_pPreviousData; }

  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    PlayerSetup setup;
    setup.feet = feet;
    return MakePlayerOf(setup);
  }
  void Hold(const std::vector<const char*>& keys) {
    ZInputDevice& kb = *input.GetDevice(0);
    for (const char* name : {"w", "s", "a", "d", "lshift", "lctrl"}) {
      bool down = false;
      for (const char* k : keys) down = down || std::string(k) == name;
      kb.SetControlState(kb.FindControl(name), down, 0);
    }
  }
  // A game camera for the player, in `mode` (1 follow view at the start).
  ZWQ3Camera* GiveCamera(ZVelmor3* player, std::int32_t mode) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    if (!camera) return nullptr;
    player->m_pCamera = camera;
    if (mode != WQ3CAM_FOLLOW) camera->SetCameraMode(mode);
    return camera;
  }

  ZSysInput input;
  ZWQ3GameData gameData;
  ZGui gui;

 private:
  ZGameData* m_pPreviousData = nullptr;
};

// A frame's stance from the held keys and what holds him: crouch-sneaking crouches him unless
// he moves fast enough to sneak-walk or runs with crouch held; locked controls keep him low
// only with the forced crouch; a hostage or a dragged body keeps him up; blocked interaction
// clears the stance's frame bits.
TEST_F(StanceTest, TheFramesStanceFollowsTheInputAndWhatHoldsHim) {
  const struct {
    const char* what;
    std::vector<const char*> keys;
    int frames;
    bool lock, forceCrouch, hostage, hidden;
    std::int32_t stanceBefore;
    std::int32_t stance;    // stance bits 0x83C afterwards
    std::uint32_t state;    // state bits 0x580 afterwards
  } kCases[] = {
      {"standing", {}, 1, false, false, false, false, 0, 0, 0x100},
      {"crouch key standing", {"lctrl"}, 1, false, false, false, false, 0, 0x820, 0x100},
      {"crouch key, slow walk", {"lctrl", "w"}, 1, false, false, false, false, 0, 0x820, 0},
      {"crouch key, walking on", {"lctrl", "w"}, 20, false, false, false, false, 0, 0x800, 0x400},
      {"locked, forced crouch", {}, 1, true, true, false, false, 0, 0x820, 0},
      {"locked, crouch key", {"lctrl"}, 1, true, false, false, false, 0, 0, 0},
      {"forced crouch, free to move", {}, 1, false, true, false, false, 0, 0, 0x100},
      {"crouch key with a hostage", {"lctrl"}, 1, false, false, true, false, 0, 0, 0x100},
      {"frame bits of the last frame", {}, 1, false, false, false, false, 0x3C, 0, 0x100},
      {"blocked", {"lctrl"}, 1, false, false, false, true, 0x3C, 0, 0},
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* hostage = MakeGeomOf(ZWQ3Actor::kClassConstant, "Hostage");
  for (const auto& c : kCases) {
    // A still frame between cases: nothing held, the speed back at a walk.
    Hold({});
    player->m_nStanceFlags = 0;
    player->m_bForceCrouch = false;
    Frame(player);
    player->m_fMovementSpeedPrc = 0.0f;
    Hold(c.keys);
    if (c.lock) player->LockControls();
    player->m_bForceCrouch = c.forceCrouch;
    if (c.hostage) player->m_pHostage = hostage;
    for (int i = 0; i < c.frames; ++i) {
      player->m_nStanceFlags = c.stanceBefore | (player->m_nStanceFlags & 0x820);
      if (c.hidden) player->GetBaseGeom()->ChangeFlags(kGeomHidden, 0);
      Frame(player);
    }
    EXPECT_EQ(player->m_nStanceFlags & 0x83C, c.stance) << c.what;
    EXPECT_EQ(player->GetStateFlags() & 0x580, c.state) << c.what;
    player->m_pHostage = nullptr;
    if (c.lock) player->UnlockControls();
    player->GetBaseGeom()->ChangeFlags(0, kGeomHidden);
  }
}

// The walking state's crouch modes come from the walking state alone: a player who crouches
// under a ceiling too low to stand is held crouched by it (0x80000) once crouch is released;
// set from outside, the bit lasts no frame.
TEST_F(StanceTest, TheWalkingStatesCrouchModeHoldsHimUnderALowCeiling) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  auto* walking = static_cast<ZWQ3MovementPrimaryMove*>(player->GetMovementModeById(3));
  ASSERT_NE(walking, nullptr);
  Frame(player);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, ZVec3{0.0f, 175.0f, 0.0f}, ZVec3{300.0f, 25.0f, 300.0f}, 1);
  ASSERT_TRUE(level->Build());
  Hold({"lctrl"});
  for (int i = 0; i < 40; ++i) Frame(player);
  ASSERT_TRUE(walking->DoesNotFit());
  Hold({});
  for (int i = 0; i < 3; ++i) Frame(player);
  EXPECT_TRUE(walking->DoesNotFit());
  EXPECT_EQ(player->m_nStanceFlags & 0x180820, 0x80000);
  EXPECT_TRUE(player->IsCrouched(true));
  EXPECT_FALSE(player->IsCrouched(false));
  EXPECT_TRUE(player->m_bIsCrouching);
  ZVec3 feet, head;
  player->GetWorldPosition(feet);
  player->GetHeadPosition(head);
  EXPECT_EQ(head.y, feet.y + 100.0f);

  ZVelmor3* other = MakePlayer(ZVec3{2000.0f, 0.0f, 0.0f});
  ASSERT_NE(other, nullptr);
  other->m_nStanceFlags = 0x80000;
  Frame(other);
  EXPECT_EQ(other->m_nStanceFlags & 0x180000, 0);
}

// Each frame pushes the state and stance words into 15-frame histories, newest first; the
// controller scheme reads them to tell when he sets off.
TEST_F(StanceTest, HistoriesKeepTheLastFifteenFramesNewestFirst) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Hold({"lctrl"});
  Frame(player);
  // The crouch-sneak's start is when it began, not renewed while it is held.
  const float start = player->m_fCrouchSneakStart;
  EXPECT_GT(start, 0.0f);
  Frame(player);
  EXPECT_EQ(player->m_fCrouchSneakStart, start);
  Hold({});
  for (int i = 0; i < 3; ++i) Frame(player);
  EXPECT_EQ(player->m_aStanceHistory[3] & 0x800, 0x800);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player->m_aStanceHistory[i] & 0x800, 0) << i;
  EXPECT_EQ(player->m_aStateHistory[0], player->GetStateFlags());
  for (int i = 0; i < 20; ++i) Frame(player);
  for (int i = 0; i < ZVelmor3::kHistoryLength; ++i) EXPECT_EQ(player->m_aStanceHistory[i] & 0x800, 0) << i;
}

// The camera's mode answers the view questions; a guide movement may not start in the scope
// or the binoculars (nor while falling, with a hostage or dragging).
TEST_F(StanceTest, TheViewQuestionsFollowTheCameraMode) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->IsInFirstPersonCamera());  // no camera yet
  EXPECT_TRUE(player->CanStartGuideMovement());
  ZWQ3Camera* camera = GiveCamera(player, WQ3CAM_FOLLOW);
  ASSERT_NE(camera, nullptr);
  const struct {
    std::int32_t mode;
    bool firstPerson, peekHole, scopeView, binoculars, guide;
  } kCases[] = {
      {WQ3CAM_FOLLOW, false, false, false, false, true},     {WQ3CAM_FIRSTPERSON, true, false, false, false, true},
      {WQ3CAM_SCOPE, true, false, true, false, false},       {WQ3CAM_PEEKHOLE, false, true, false, false, true},
      {WQ3CAM_HIDINGPLACE, false, false, false, false, true}, {WQ3CAM_BINOCULARS, true, false, true, true, false},
  };
  for (const auto& c : kCases) {
    camera->SetCameraMode(c.mode);
    EXPECT_EQ(player->IsInFirstPersonCamera(), c.firstPerson) << c.mode;
    EXPECT_EQ(player->IsInPeekHoleCamera(), c.peekHole) << c.mode;
    EXPECT_EQ(player->IsInScopeView(), c.scopeView) << c.mode;
    EXPECT_EQ(player->IsInBinoculars(), c.binoculars) << c.mode;
    EXPECT_EQ(player->CanStartGuideMovement(), c.guide) << c.mode;
  }
  camera->SetCameraMode(WQ3CAM_FOLLOW);
  player->m_bScopeActive = true;
  EXPECT_TRUE(player->IsInScopeView());
  player->m_bScopeActive = false;
  player->m_nStanceFlags = 0x400;  // falling
  EXPECT_FALSE(player->CanStartGuideMovement());
  player->m_nStanceFlags = 0;
  ZGEOM* hostage = MakeGeomOf(ZWQ3Actor::kClassConstant, "Hostage");
  player->m_pHostage = hostage;
  EXPECT_FALSE(player->CanStartGuideMovement());
  player->m_pHostage = nullptr;
  EXPECT_TRUE(player->CanStartGuideMovement());
}

// The movement mode answers the climbing and guide questions.
TEST_F(StanceTest, TheModeQuestionsFollowTheMovementId) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (int id = 9; id <= 24; ++id)
    if (id != 16 && !player->GetMovementModeById(id)) player->RegisterMovementMode(new ZMovementBase(player, id));
  const struct {
    std::int32_t id;
    bool climbing, guidedOrClimbing, leaveForGuide, ladderOrPipe;
  } kCases[] = {
      {3, false, false, true, false},  {9, false, false, true, false},  {10, true, true, true, false},
      {11, true, true, true, false},   {12, true, true, false, false},  {15, true, true, false, false},
      {17, true, true, true, true},    {18, true, true, true, true},    {19, false, true, false, false},
      {20, false, true, false, false}, {21, false, false, true, false}, {23, true, true, false, false},
      {24, false, false, true, false},
  };
  for (const auto& c : kCases) {
    player->SetMovementMode(c.id);
    EXPECT_EQ(player->IsInClimbingMovement(), c.climbing) << c.id;
    EXPECT_EQ(player->IsInGuidedOrClimbingMode(), c.guidedOrClimbing) << c.id;
    EXPECT_EQ(player->CanLeaveForGuide(), c.leaveForGuide) << c.id;
    EXPECT_EQ(player->IsOnLadderOrPipe(), c.ladderOrPipe) << c.id;
    EXPECT_EQ(player->IsClimbingWall(), c.id == 10) << c.id;
    EXPECT_EQ(player->IsHuggingWall(), c.id == 11) << c.id;
    EXPECT_EQ(player->IsOnLadder(), c.id == 17) << c.id;
    EXPECT_EQ(player->IsOnDrainPipe(), c.id == 18) << c.id;
  }
  EXPECT_EQ(player->GetClimbWallMovement(), player->GetMovementModeById(10));
  EXPECT_EQ(player->GetHugWallMovement()->GetMovementId(), 11);
  EXPECT_EQ(player->GetHumanShieldMovement()->GetMovementId(), 9);
  EXPECT_EQ(player->GetKillLineupMovement()->GetMovementId(), 20);
  EXPECT_EQ(player->GetOnTableMovement()->GetMovementId(), 24);
}

// In first person the forced follow view is pushed once and popped at its end; a second push
// before the end is a programming error. In the follow view nothing is pushed or popped; the
// view toggle waits for the end either way.
TEST_F(StanceTest, TheForcedFollowViewIsPushedOnceInFirstPerson) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = GiveCamera(player, WQ3CAM_FOLLOW);
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(player->BeginForcedConsoleCamera());
  EXPECT_FALSE(player->m_bViewToggleAllowed);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_NONE);
  player->EndForcedConsoleCamera();
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_NONE);

  camera->SetCameraMode(WQ3CAM_FIRSTPERSON);
  EXPECT_TRUE(player->BeginForcedConsoleCamera());
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_FIRSTPERSON);
  EXPECT_EQ(player->m_nConsoleCameraPushes, 1);
  {
    // The follow view is on top now: a second begin pushes nothing.
    EXPECT_FALSE(player->BeginForcedConsoleCamera());
    camera->PushCameraMode(WQ3CAM_SCOPE);
    ScopedAssertThrow asserts;
    try {
      player->BeginForcedConsoleCamera();
      ADD_FAILURE() << "a second forced follow view was pushed";
    } catch (const AssertionFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find("pushed already"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_SCOPE);
    camera->PopCameraMode(WQ3CAM_SCOPE);
  }
  player->EndForcedConsoleCamera();
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
  EXPECT_EQ(player->m_nConsoleCameraPushes, 0);
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  player->EndForcedConsoleCamera();
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
}

// Locking for a view takes the input control and the GUI's menus along; they come back with
// the last unlock, whoever locked first.
TEST_F(StanceTest, AViewLockTakesTheInputAndTheMenusUntilTheLastUnlock) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->LockControlsForView(true);
  player->LockControls();
  EXPECT_FALSE(player->m_bActive);
  EXPECT_FALSE(player->AreControlsEnabled());
  EXPECT_TRUE(gui.AreMenusLocked());
  player->UnlockControls();
  EXPECT_FALSE(player->m_bActive);
  EXPECT_TRUE(gui.AreMenusLocked());
  player->UnlockControls();
  EXPECT_TRUE(player->m_bActive);
  EXPECT_TRUE(player->AreControlsEnabled());
  EXPECT_FALSE(gui.AreMenusLocked());
}

// His eye stands 100 above his feet crouched (or in the walking state's crouch), 130
// sneak-walking, 160 standing.
TEST_F(StanceTest, TheEyeFollowsTheStance) {
  ZVelmor3* player = MakePlayer(ZVec3{10.0f, 0.0f, -20.0f});
  ASSERT_NE(player, nullptr);
  ZVec3 feet;
  player->GetWorldPosition(feet);
  const struct {
    std::int32_t stance;
    std::uint32_t state;
    float height;
  } kCases[] = {
      {0, 0, 160.0f},     {0x20, 0, 100.0f},   {0x80000, 0, 100.0f},      {0x20, 0x400, 100.0f},
      {0, 0x400, 130.0f}, {0x100000, 0, 130.0f}, {0x800, 0, 160.0f},
  };
  for (const auto& c : kCases) {
    player->m_nStanceFlags = c.stance;
    player->SetStateFlags(c.state);
    ZVec3 head;
    EXPECT_TRUE(player->GetHeadPosition(head));
    EXPECT_EQ(head.x, feet.x);
    EXPECT_EQ(head.z, feet.z);
    EXPECT_EQ(head.y, feet.y + c.height) << c.stance << " " << c.state;
  }
}

// The aim offset eases to what is wanted by 60 units a second, straight towards it, and lands
// on it once within a step; in the follow view the aim pose leaves it as it is.
TEST_F(StanceTest, TheAimOffsetEasesAtSixtyUnitsASecond) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    ZVec3 start, wanted;
    float seconds;
    ZVec3 expected;
  } kCases[] = {
      {{0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 40.0f}, 0.5f, {18.0f, 0.0f, 24.0f}},
      {{0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 40.0f}, 1.0f, {30.0f, 0.0f, 40.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, -6.0f, 0.0f}, 0.1f, {0.0f, -6.0f, 0.0f}},
      {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, 0.0f, {1.0f, 2.0f, 3.0f}},
      {{-35.0f, -10.0f, 4.0f}, {-35.0f, -10.0f, 100.0f}, 0.25f, {-35.0f, -10.0f, 19.0f}},
  };
  for (const auto& c : kCases) {
    player->m_vAimOffset = c.start;
    player->StepAimOffset(c.wanted, c.seconds);
    EXPECT_NEAR(player->m_vAimOffset.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(player->m_vAimOffset.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(player->m_vAimOffset.z, c.expected.z, 1e-4f);
  }

  ZWQ3Camera* camera = GiveCamera(player, WQ3CAM_FOLLOW);
  ASSERT_NE(camera, nullptr);
  player->m_vAimOffset = ZVec3{0.0f, 0.0f, 0.0f};
  player->m_fFrameSeconds = 0.1f;
  player->UpdateAimPose();
  EXPECT_EQ(player->m_vAimOffset.x, 0.0f);
  camera->SetCameraMode(WQ3CAM_FIRSTPERSON);
  player->UpdateAimPose();
  EXPECT_NEAR(ZVec3::Length(player->m_vAimOffset), 6.0f, 1e-4f);
  EXPECT_LT(player->m_vAimOffset.x, 0.0f);
}

// A forced transform replaces one frame's step, and only one; the smoothed position takes a
// fifth of the way each frame.
TEST_F(StanceTest, AForcedTransformPlacesHimOnceAndTheSmoothedPositionFollows) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Frame(player);
  ZMat3 turned;
  ZMat3::SetAxisAngleDeg(turned, 90.0f, ZVec3{0.0f, 1.0f, 0.0f});
  player->SetForcedTransform(turned, ZVec3{200.0f, 100.0f, 0.0f});
  EXPECT_TRUE(player->m_bHasForcedTransform);
  Frame(player);
  EXPECT_FALSE(player->m_bHasForcedTransform);
  ZVec3 at;
  player->GetWorldPosition(at);
  EXPECT_NEAR(at.x, 200.0f, 0.5f);
  EXPECT_NEAR(at.z, 0.0f, 0.5f);
  ZMat3 rotation;
  ZVec3 origin;
  player->GetBaseGeom()->GetWorldTransform(rotation, origin);
  EXPECT_NEAR(rotation.row0.x, turned.row0.x, 1e-3f);
  EXPECT_NEAR(rotation.row0.z, turned.row0.z, 1e-3f);
  Frame(player);
  player->GetWorldPosition(at);
  EXPECT_NEAR(at.x, 200.0f, 0.5f);  // no second jump: standing still there

  player->m_vSmoothedPos = ZVec3{100.0f, 0.0f, 50.0f};
  player->GetWorldPosition(at);
  player->UpdateSmoothedPosition();
  EXPECT_NEAR(player->m_vSmoothedPos.x, 100.0f + 0.2f * (at.x - 100.0f), 1e-3f);
  EXPECT_NEAR(player->m_vSmoothedPos.z, 50.0f + 0.2f * (at.z - 50.0f), 1e-3f);
  EXPECT_NEAR(player->m_vSmoothedDelta.x, 0.2f * (at.x - 100.0f), 1e-3f);
}

// The first-person aim point: the camera's target moved by the aim offset along the camera's
// rows, swaying with the walk bob within its limit; a frame whose rows are far from unit length
// aims nowhere. In first person the aim record takes the point at full weight; outside it the
// aim is off.
TEST_F(StanceTest, TheFirstPersonAimPointFollowsTheOffsetAndTheSway) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZMat3 turned;
  ZMat3::SetAxisAngleDeg(turned, 90.0f, ZVec3{0.0f, 1.0f, 0.0f});
  ZMat3 stretched = identity;
  stretched.row2 = ZVec3{1.25f, 0.0f, 0.0f};
  const float kHalfPi = 1.5707964f;
  const struct {
    const char* what;
    const ZMat3* frame;
    float amplitude, phase;
    bool aims;
    ZVec3 expected;
  } kCases[] = {
      // The identity's rows: forward +z, up +y, right +x.
      {"no sway", &identity, 0.0f, 0.0f, true, {13.0f, 22.0f, 31.0f}},
      {"sway: up by sin(phase), right by sin(phase / 2)", &identity, 2.0f, kHalfPi, true, {14.4142136f, 24.0f, 31.0f}},
      {"an amplitude of 10 is past the limit", &identity, 10.0f, kHalfPi, true, {13.0f, 22.0f, 31.0f}},
      {"a negative amplitude too", &identity, -1.0f, kHalfPi, true, {13.0f, 22.0f, 31.0f}},
      {"the offset along a turned frame", &turned, 0.0f, 0.0f, true,
       {10.0f + turned.row0.x * 1.0f + turned.row2.x * 3.0f, 22.0f, 30.0f + turned.row0.z * 1.0f + turned.row2.z * 3.0f}},
      {"a stretched frame aims nowhere", &stretched, 0.0f, 0.0f, false, {0.0f, 0.0f, 0.0f}},
  };
  player->m_vAimOffset = ZVec3{1.0f, 2.0f, 3.0f};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_WalkBob.amplitude = c.amplitude;
    player->m_WalkBob.phase = c.phase;
    ZVec3 point{0.0f, 0.0f, 0.0f};
    ASSERT_EQ(player->ComputeFirstPersonAimPoint(*c.frame, ZVec3{10.0f, 20.0f, 30.0f}, point), c.aims);
    if (!c.aims) continue;
    EXPECT_NEAR(point.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(point.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(point.z, c.expected.z, 1e-4f);
  }

  player->m_WalkBob.amplitude = 0.0f;
  ZWQ3Camera* camera = GiveCamera(player, WQ3CAM_FIRSTPERSON);
  ASSERT_NE(camera, nullptr);
  player->m_fFrameSeconds = 0.0f;  // the offset stays where it is
  player->UpdateAimPose();
  const float* aim = player->GetController()->m_Records[ZLnkAnimController::kAimRecord];
  ZMat3 frame;
  ZVec3 target;
  player->GetCameraAimTarget(frame, target);
  ZVec3 expected;
  ASSERT_TRUE(player->ComputeFirstPersonAimPoint(frame, target, expected));
  EXPECT_FLOAT_EQ(aim[ZLnkAnimController::kAimPoint + 0], expected.x);
  EXPECT_FLOAT_EQ(aim[ZLnkAnimController::kAimPoint + 1], expected.y);
  EXPECT_FLOAT_EQ(aim[ZLnkAnimController::kAimPoint + 2], expected.z);
  EXPECT_EQ(aim[ZLnkAnimController::kAimWeight], 1.0f);

  camera->SetCameraMode(WQ3CAM_FOLLOW);
  player->UpdateAimPose();
  EXPECT_EQ(aim[ZLnkAnimController::kAimPoint], -2.0f);
  EXPECT_EQ(aim[ZLnkAnimController::kAimWeight], 0.0f);
}

// Holding a hostage, the weapons aim over his shoulder and he is posed at the first frame of
// the shield's hold; without a hostage nothing changes.
TEST_F(StanceTest, AHostageIsHeldInTheShieldAimPose) {
  LoadAnimations(SetOf("Sets\\Hostage", {Plain(ZVelmor3::kHostageAimHold, 20)}));
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);

  player->UpdateHostageAimPose();
  EXPECT_FALSE(player->m_bHumanShieldAimModeActive);
  EXPECT_FALSE(player->m_bShieldAim);
  EXPECT_FALSE(player->m_bAiming);

  ZGROUP* group = MakeGroup("Hostages", root);
  ZGEOM* geom = MakeGeomOf(ZLNKOBJ::kClassConstant, "Hostage");
  ASSERT_TRUE(geom && geom->IsKindOf<ZLNKOBJ>());
  ASSERT_TRUE(group->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  auto* hostage = static_cast<ZLNKOBJ*>(geom);
  hostage->SetAnimationSet("Sets\\Hostage");
  hostage->m_NameTable.Locate();
  group->RunInitStages();
  hostage->RunInitStages();
  const Animation::Header* hold = hostage->GetAnimationByName(ZVelmor3::kHostageAimHold);
  ASSERT_NE(hold, nullptr);

  player->m_pHostage = hostage;
  player->UpdateHostageAimPose();
  EXPECT_TRUE(player->m_bHumanShieldAimModeActive);
  EXPECT_TRUE(player->m_bShieldAim);
  EXPECT_TRUE(player->m_bAiming);
  EXPECT_TRUE(player->IsHumanShieldAiming());
  const Animation::ActiveAnimation* posed = nullptr;
  for (const Animation::ActiveAnimation& channel : hostage->GetController()->m_Channels)
    if (channel.GetState() != Animation::kStateFree && channel.m_pHeader == hold) posed = &channel;
  ASSERT_NE(posed, nullptr);
  EXPECT_EQ(posed->m_fFrame, 0.0f);
  player->m_pHostage = nullptr;
}

}  // namespace
}  // namespace vq::test
