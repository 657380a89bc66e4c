// The player's movement control: each control scheme's input (keys, mouse, sticks) into the
// state-flag bits, the movement direction, the turn rates and the speed fraction; the user's
// mouse settings; the controller's turn ease and the speed easing over frames; a saved game
// taken mid-ease that goes on as the original does.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseBase.h"

namespace vq::test::movementcontrol {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2.0f * kPi;

// The player's bindings of the movement axes, as the game's default key bindings give them.
constexpr const char* kBindings =
    "MoveLeft=hold(kb,a);MoveRight=hold(kb,d);MoveUp=hold(kb,w);MoveDown=hold(kb,s);"
    "MoveHor=- get(MoveRight) get(MoveLeft);MoveVer=- get(MoveUp) get(MoveDown);TurnHor=rel(mouse,x);"
    "TurnVer=rel(mouse,y);Stick1h=ana(gc,leftx);Stick1v=ana(gc,lefty);Stick2h=ana(gc,rightx);"
    "Stick2v=ana(gc,righty);Run=hold(kb,lshift);CrouchSneak=hold(kb,lctrl);";

class MovementControlTest : public PlayerTestScene {
 protected:
  MovementControlTest() : options(g_UserOptions) {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    EXPECT_TRUE(manager.ParseScript(kBindings));
    g_UserOptions.mouseSpeed = 1.0f;
    g_UserOptions.invertHorizontal[0] = g_UserOptions.invertVertical[0] = false;
    ZVelmor3ControlBase::s_fZoomTurnFactor = 1.0f;
  }
  ~MovementControlTest() override { g_UserOptions = options; }

  ZVelmor3* MakePlayer(const char* group, const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    PlayerSetup setup;
    setup.group = group;
    setup.feet = feet;
    ZVelmor3* player = MakePlayerOf(setup);
    if (player) player->m_fFrameSeconds = 1.0f / 30.0f;
    return player;
  }
  // The keys down (the others up), the mouse's motion and the two sticks.
  void Keys(std::initializer_list<const char*> keys) {
    ZInputDevice& kb = *input.GetDevice(0);
    for (const char* name : {"w", "s", "a", "d", "lshift", "lctrl"}) {
      bool down = false;
      for (const char* k : keys) down = down || std::string(k) == name;
      kb.SetControlState(kb.FindControl(name), down, 0);
    }
  }
  void Mouse(float dx, float dy) {
    ZInputDevice& ms = *input.GetDevice(1);
    ms.AddAxisChange(0, dx);
    ms.AddAxisChange(1, dy);
  }
  void Sticks(float lx, float ly, float rx = 0.0f, float ry = 0.0f) {
    ZInputDevice& gc = *input.GetDevice(2);
    gc.SetAxisValue(0, lx);
    gc.SetAxisValue(1, ly);
    gc.SetAxisValue(2, rx);
    gc.SetAxisValue(3, ry);
  }
  // A frame's controls: the input control's sample, then the movement controls.
  void Controls(ZVelmor3* player) {
    player->ReadInput(std::int32_t(scene->now), false);
    player->UpdateControls();
  }
  // The "UseGameController" action on, and the player's scheme chosen again under it.
  void UseController(ZVelmor3* player, int mode) {
    ASSERT_TRUE(manager.ParseScript("UseGameController=true;"));
    player->SelectControlScheme(mode);
  }

  ZSysInput input;
  ZUserOptions options;
};

void ExpectVec(const ZVec3& v, const ZVec3& expected, const std::string& what) {
  EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
}

// Keyboard and mouse, normal form, the player facing along his row 0 = +z. The keys point
// relative to the camera (none: the world's frame); he walks along m_vMoveDir and turns his
// row 0 to its opposite, on the spot first when it lies further round than a right angle,
// and large turns mark the stance.
TEST_F(MovementControlTest, MouseSchemeTurnsThePlayerToWhereTheKeysPoint) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  ZMat3 rotation;
  ZVec3 position;
  player->GetViewTransform(rotation, position);
  ExpectVec(rotation.row0, ZVec3{0.0f, 0.0f, 1.0f}, "starts facing");
  // The camera's current mode looks back along +x, tilted: its view direction (from what it
  // looks at back to the eye) is +x tilted upwards.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
  camera->m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(camera);
  ZWQ3CameraBase* mode = camera->m_pCameraConsole.get();
  camera->m_pCurrentMode = mode;
  mode->m_fAngleYaw = -kPi / 2;
  mode->m_fAnglePitch = 0.6435011f;
  mode->m_fAngleRoll = 0.0f;
  const float h = std::sqrt(0.5f);
  const struct {
    std::initializer_list<const char*> keys;
    bool camera;  // the camera's view direction is +x, tilted: only its flat part counts
    ZVec3 moveDir;
    std::uint32_t bits;
    std::int32_t stance;
    float turnRate;
  } kCases[] = {
      {{}, false, {0.0f, 0.0f, 0.0f}, 0x0, 0, 0.0f},
      {{"w"}, false, {0.0f, 0.0f, -1.0f}, 0x1, 0, 0.0f},
      {{"w", "lshift"}, false, {0.0f, 0.0f, -1.0f}, 0x1, 0, 0.0f},
      {{"d"}, false, {-1.0f, 0.0f, 0.0f}, 0x41, 0x20000, -kPi / 2 * kTwoPi},
      {{"a"}, false, {1.0f, 0.0f, 0.0f}, 0x21, 0x10000, kPi / 2 * kTwoPi},
      {{"w", "d"}, false, {-h, 0.0f, -h}, 0x41, 0, -kPi / 4 * kTwoPi},
      {{"s"}, false, {0.0f, 0.0f, 1.0f}, 0x20, 0x4000, kPi * kTwoPi},
      {{"w"}, true, {-1.0f, 0.0f, 0.0f}, 0x41, 0x20000, -kPi / 2 * kTwoPi},
      {{"a"}, true, {0.0f, 0.0f, -1.0f}, 0x1, 0, 0.0f},
  };
  for (const auto& c : kCases) {
    std::string what;
    for (const char* k : c.keys) what += std::string(k) + " ";
    what += c.camera ? "(camera +x)" : "(no camera)";
    player->m_pCamera = nullptr;
    if (c.camera) player->m_pCamera = camera;
    Keys(c.keys);
    player->m_nStanceFlags = 0;
    Controls(player);
    ExpectVec(player->m_vMoveDir, c.moveDir, what);
    ZVec3 desired;
    player->GetDesiredDirection(desired);
    ExpectVec(desired, c.moveDir, what + " desired");
    EXPECT_EQ(player->GetStateFlags() & 0x7f, c.bits) << what;
    EXPECT_EQ(player->m_nStanceFlags & 0x3C03C, c.stance) << what;
    EXPECT_NEAR(player->m_fBodyTurnRate, c.turnRate, 1e-3f) << what;
  }
  player->m_pCamera = nullptr;
}

// Strafe form (keyboard and mouse): the keys side-step relative to the player's facing, with
// the run modifier (and a side step in place for a pure sideways run); the mouse turns the
// player, its horizontal motion also setting the turn bits.
TEST_F(MovementControlTest, MouseStrafeSchemeSideStepsAndTurnsWithTheMouse) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  player->SelectControlScheme(ZWQ3MovementControl::kStrafeScheme);
  const struct {
    std::initializer_list<const char*> keys;
    float mouseX;
    std::uint32_t bits;
    std::int32_t stance;
    float turnH;
  } kCases[] = {
      {{"w"}, 0.0f, 0x1, 0, 0.0f},
      {{"s"}, 0.0f, 0x5, 0, 0.0f},
      {{"a"}, 0.0f, 0x8, 0, 0.0f},
      {{"d"}, 0.0f, 0x10, 0, 0.0f},
      {{"w", "a"}, 0.0f, 0x9, 0, 0.0f},
      {{"w", "lshift"}, 0.0f, 0x3, 0, 0.0f},
      {{"d", "lshift"}, 0.0f, 0x12, 0x8, 0.0f},
      {{"a", "lshift"}, 0.0f, 0xA, 0x4, 0.0f},
      {{}, 10.0f, 0x40, 0, 1.8f},
      {{}, -10.0f, 0x20, 0, -1.8f},
  };
  for (const auto& c : kCases) {
    std::string what;
    for (const char* k : c.keys) what += std::string(k) + " ";
    what += std::to_string(c.mouseX);
    Keys(c.keys);
    Mouse(c.mouseX, 0.0f);
    Controls(player);
    EXPECT_EQ(player->GetStateFlags() & 0x7f, c.bits) << what;
    EXPECT_EQ(player->m_nStanceFlags & 0x3C, c.stance) << what;
    EXPECT_NEAR(player->m_fTurnSpeedH, c.turnH, 1e-5f) << what;
    // The body's rate is per second of the frame: 0.01 x |turn| / (1/30 s).
    EXPECT_NEAR(player->m_fBodyTurnRate, 0.3f * std::fabs(c.turnH), 1e-4f) << what;
  }
}

// The user's mouse speed and inversion, and a zoomed scope's turn factor, change what the mouse
// gives; a zoom factor out of [0.1, 1] found by a strafe scheme is taken as 1.
TEST_F(MovementControlTest, MouseSettingsAndZoomScaleTheTurn) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  player->SelectControlScheme(ZWQ3MovementControl::kStrafeScheme);
  const struct {
    float speed;
    bool invertH, invertV;
    float zoom;
    float turnH, turnV, zoomAfter;
  } kCases[] = {
      {1.0f, false, false, 1.0f, 1.8f, 0.5f, 1.0f},   {2.0f, false, false, 1.0f, 3.6f, 1.0f, 1.0f},
      {0.5f, true, false, 1.0f, -0.9f, 0.25f, 1.0f},  {1.0f, false, true, 1.0f, 1.8f, -0.5f, 1.0f},
      {1.0f, false, false, 0.5f, 0.9f, 0.25f, 0.5f},  {1.0f, false, false, 1.5f, 1.8f, 0.5f, 1.0f},
      {1.0f, false, false, 0.05f, 1.8f, 0.5f, 1.0f},
  };
  Keys({});
  for (const auto& c : kCases) {
    g_UserOptions.mouseSpeed = c.speed;
    g_UserOptions.invertHorizontal[0] = c.invertH;
    g_UserOptions.invertVertical[0] = c.invertV;
    ZVelmor3ControlBase::s_fZoomTurnFactor = c.zoom;
    Mouse(10.0f, 10.0f);
    Controls(player);
    const std::string what = std::to_string(c.speed) + " " + std::to_string(c.zoom);
    EXPECT_NEAR(player->m_fTurnSpeedH, c.turnH, 1e-5f) << what;
    EXPECT_NEAR(player->m_fTurnSpeedV, c.turnV, 1e-5f) << what;
    EXPECT_EQ(ZVelmor3ControlBase::s_fZoomTurnFactor, c.zoomAfter) << what;
    EXPECT_EQ(ZVelmor3ControlBase::s_vLastTurnReading.x, 10.0f) << what;
  }
}

// Game controller, normal and strafe forms: the left stick's direction and its deflection
// beyond 0.6 as the speed fraction (0.5 a step of 0.2 past it, 1 at full), its sectors as side
// steps in the strafe form.
TEST_F(MovementControlTest, ControllerSchemesReadTheSticks) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  Keys({});
  UseController(player, ZWQ3MovementControl::kNormalScheme);
  const struct {
    int mode;
    float lx, ly;
    std::uint32_t bits;
    float speed;
  } kCases[] = {
      {1, 0.0f, 0.0f, 0x0, 0.0f},    {1, 0.0f, -1.0f, 0x1, 1.0f},  {1, 0.0f, -0.5f, 0x1, 0.0f},
      {1, 0.0f, -0.8f, 0x1, 0.5f},   {1, 1.0f, 0.0f, 0x41, 1.0f},  {0, 0.0f, -1.0f, 0x1, 1.0f},
      {0, 0.0f, 1.0f, 0x5, 1.0f},    {0, 1.0f, 0.0f, 0x10, 1.0f},  {0, -1.0f, 0.0f, 0x8, 1.0f},
      {0, 0.7f, -0.7f, 0x11, 0.97487f}, {0, 0.2f, -1.0f, 0x1, 1.0f},
  };
  for (const auto& c : kCases) {
    player->SelectControlScheme(c.mode);
    Sticks(c.lx, c.ly);
    Controls(player);
    const std::string what = std::to_string(c.mode) + " " + std::to_string(c.lx) + "," + std::to_string(c.ly);
    EXPECT_EQ(player->GetStateFlags() & 0x7f, c.bits) << what;
    EXPECT_NEAR(player->GetMovementSpeedPrc(), c.speed, 1e-3f) << what;
  }
  // Dragging a body gives the drag speed whatever the stick (the fraction the states read is
  // then 0).
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  for (int mode : {1, 0}) {
    player->SelectControlScheme(mode);
    Sticks(0.0f, -1.0f);
    Controls(player);
    EXPECT_NEAR(player->m_fMovementSpeedPrc, mode == 1 ? 0.5f : 0.6f, 1e-6f) << mode;
    EXPECT_EQ(player->GetMovementSpeedPrc(), 0.0f) << mode;
  }
}

// The controller's turn ramps in over frames (from 0.05 at 3.5 a second to 1) and, once the
// stick is let go, falls back twice as fast; the next turn starts from where the ramp is.
TEST_F(MovementControlTest, ControllerTurnEasesInAndOut) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  Keys({});
  UseController(player, ZWQ3MovementControl::kNormalScheme);
  player->m_fFrameSeconds = 0.1f;
  const struct {
    float stick;
    float turnH, ease;
  } kFrames[] = {
      {1.0f, 0.05f, 0.05f}, {1.0f, 0.4f, 0.4f}, {1.0f, 0.75f, 0.75f}, {1.0f, 1.0f, 1.0f},
      {0.0f, 0.0f, 1.0f},   {0.0f, 0.0f, 0.3f}, {0.0f, 0.0f, 0.05f},  {1.0f, 0.05f, 0.05f},
  };
  int frame = 0;
  for (const auto& f : kFrames) {
    Sticks(0.0f, 0.0f, f.stick, 0.0f);
    Controls(player);
    EXPECT_NEAR(player->m_fTurnSpeedH, f.turnH, 1e-5f) << "frame " << frame;
    EXPECT_NEAR(player->GetTurnEase().GetValue(), f.ease, 1e-5f) << "frame " << frame;
    EXPECT_NEAR(player->m_fBodyTurnRate, f.turnH, 1e-5f) << "frame " << frame;
    ++frame;
  }
  // Vertically the controller turns at 0.8 of the stick.
  player->m_fFrameSeconds = 1.0f;
  for (int i = 0; i < 2; ++i) {
    Sticks(0.0f, 0.0f, 0.0f, 1.0f);
    Controls(player);
  }
  EXPECT_NEAR(player->m_fTurnSpeedV, 0.8f, 1e-5f);
}

// The mouse schemes' speed fraction eases towards a run while run is held (rising by 3, falling
// by 8 times the difference a second); crouch-sneaking on the move runs too (a sneak), crouched
// in place it walks.
TEST_F(MovementControlTest, MouseSpeedFractionEasesTowardsTheRunTarget) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  player->m_fFrameSeconds = 0.1f;
  const struct {
    std::initializer_list<const char*> keys;
    float target, speed;
  } kFrames[] = {
      {{"w", "lshift"}, 1.0f, 0.3f},  {{"w", "lshift"}, 1.0f, 0.51f}, {{"w"}, 0.0f, 0.102f},
      {{"w"}, 0.0f, 0.0204f},         {{"w", "lctrl"}, 1.0f, 0.31428f}, {{"lctrl"}, 0.0f, 0.062856f},
      {{"lctrl", "lshift"}, 0.0f, 0.0125712f},
  };
  int frame = 0;
  for (const auto& f : kFrames) {
    Keys(f.keys);
    Controls(player);
    const auto* scheme = static_cast<ZVelmor3ControlMouseBase*>(player->GetCurrentScheme());
    EXPECT_EQ(scheme->GetRunTarget(), f.target) << "frame " << frame;
    EXPECT_NEAR(player->m_fMovementSpeedPrc, f.speed, 1e-5f) << "frame " << frame;
    ++frame;
  }
}

// What the movement states read as the speed: the fraction, but nothing while dragging a body or
// in the first crouch mode, and a run while sneaking up on a character found in front.
TEST_F(MovementControlTest, MovementSpeedFollowsDragCrouchAndSneak) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  const struct {
    std::uint32_t state;
    std::int32_t stance;
    bool actorInFront;
    float expected;
  } kCases[] = {
      {0, 0, false, 0.7f},           {0x800, 0, false, 0.0f},       {0, 0x80000, false, 0.0f},
      {0x400, 0, false, 0.7f},       {0x400, 0, true, 1.0f},        {0, 0x100000, true, 1.0f},
      {0x400, 0x80000, true, 0.0f},  {0x800 | 0x400, 0, true, 1.0f},
  };
  const std::uint32_t keep = player->GetStateFlags();
  for (const auto& c : kCases) {
    player->SetStateFlags(keep | c.state);
    player->m_nStanceFlags = c.stance;
    player->m_rActorInFront = c.actorInFront ? player->m_rSelf : 0;
    player->SetMovementSpeedPrc(0.7f);
    EXPECT_EQ(player->GetMovementSpeedPrc(), c.expected) << c.state << " " << c.stance << " " << c.actorInFront;
  }
}

// With the player's input disabled every axis reads 0: no bits, no turn; the controller still
// turns while the camera shows the hiding place.
TEST_F(MovementControlTest, DisabledInputReadsNothingButTheHidingPlaceLook) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  player->SelectControlScheme(ZWQ3MovementControl::kStrafeScheme);
  player->LockControls();
  Keys({"w", "d"});
  Mouse(10.0f, 10.0f);
  Controls(player);
  EXPECT_EQ(player->GetStateFlags() & 0x7f, 0u);
  EXPECT_EQ(player->m_fTurnSpeedH, 0.0f);
  EXPECT_EQ(player->m_fTurnSpeedV, 0.0f);
  player->UnlockControls();
  player->m_bActive = false;
  Controls(player);
  EXPECT_EQ(player->GetStateFlags() & 0x7f, 0u) << "the input control is off";
  EXPECT_EQ(player->m_fTurnSpeedH, 0.0f);
  player->m_bActive = true;

  Keys({});
  UseController(player, ZWQ3MovementControl::kNormalScheme);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  player->m_fFrameSeconds = 1.0f;  // the turn ease at its top
  player->LockControls();
  for (std::int32_t mode : {WQ3CAM_FOLLOW, WQ3CAM_HIDINGPLACE}) {
    camera->SetCameraMode(mode);
    Sticks(1.0f, 0.0f, 1.0f, 0.0f);
    Controls(player);
    Controls(player);
    EXPECT_EQ(player->m_fMovementSpeedPrc, 0.0f) << mode;
    EXPECT_EQ(player->m_fTurnSpeedH, mode == WQ3CAM_HIDINGPLACE ? 1.0f : 0.0f) << mode;
  }
  player->UnlockControls();
  player->m_pCamera = nullptr;
}

// Only the strafe and normal forms exist.
TEST_F(MovementControlTest, OnlyTwoSchemeModesExist) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  ScopedAssertThrow asserts;
  EXPECT_THROW(player->SelectControlScheme(2), AssertionFailure);
  EXPECT_THROW(player->SelectControlScheme(-1), AssertionFailure);
}

// A game saved while the speed fraction eases towards a run loads into a new player that goes
// on frame by frame exactly as the one that saved it.
TEST_F(MovementControlTest, SaveTakenMidEaseGoesOnIdentically) {
  ZVelmor3* saved = MakePlayer("Hero");
  ZVelmor3* loaded = MakePlayer("Other", ZVec3{500.0f, 0.0f, 0.0f});
  ASSERT_TRUE(saved && loaded);
  saved->m_fFrameSeconds = loaded->m_fFrameSeconds = 0.05f;
  Keys({"w", "lshift"});
  for (int i = 0; i < 3; ++i) Controls(saved);
  ASSERT_GT(saved->m_fMovementSpeedPrc, 0.1f);
  ASSERT_LT(saved->m_fMovementSpeedPrc, 0.9f);
  saved->m_fTurnToWalkAngle = 0.5f;
  saved->m_bNoTurnStrafeMode = true;
  ASSERT_TRUE(LoadInto(*loaded, SaveOf(*saved)));
  EXPECT_EQ(loaded->m_fMovementSpeedPrc, saved->m_fMovementSpeedPrc);
  EXPECT_TRUE(loaded->m_bNoTurnStrafeMode);
  for (int i = 0; i < 6; ++i) {
    if (i == 3) Keys({"w"});
    Controls(saved);
    Controls(loaded);
    EXPECT_EQ(loaded->m_fMovementSpeedPrc, saved->m_fMovementSpeedPrc) << "frame " << i;
    EXPECT_EQ(loaded->GetStateFlags() & 0x7f, saved->GetStateFlags() & 0x7f) << "frame " << i;
  }
  // A damaged turn-to-walk angle loads as 0 and says so.
  saved->m_fTurnToWalkAngle = std::nanf("");
  ScopedLogCapture log;
  ASSERT_TRUE(LoadInto(*loaded, SaveOf(*saved)));
  EXPECT_EQ(loaded->m_fTurnToWalkAngle, 0.0f);
  EXPECT_TRUE(log.Contains("m_fTurnToWalkAngle"));
}

// Walking where the keys point: the player turns his row 0 round to the way the right key
// points away from and walks that way (-x), on the engine's movement.
TEST_F(MovementControlTest, ThePlayerTurnsAndWalksWhereTheKeysPoint) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      scene->now += EngineTicks(1024 / 30);
      player->OnFrameUpdate();
    }
  };
  Keys({"d"});
  frames(90);
  ZMat3 rotation;
  ZVec3 position;
  player->GetViewTransform(rotation, position);
  EXPECT_GT(rotation.row0.x, 0.99f);
  ZVec3 before, after;
  player->GetWorldPosition(before);
  frames(10);
  player->GetWorldPosition(after);
  EXPECT_LT(after.x - before.x, -10.0f);
  EXPECT_NEAR(after.z - before.z, 0.0f, 1.0f);
  EXPECT_EQ(player->GetStateFlags() & 0x61, 0x1u) << "walks on without turning";
}

// On a fence, a ladder, a drain pipe or a ledge the keys step relative to his facing and do not
// turn him, as the climbing states read them: ahead (up), back (down, which walking would only
// turn him toward) and the sides. Walking, "back" turns him on the spot instead.
TEST_F(MovementControlTest, ClimbingTheKeysStepRelativeToHisFacing) {
  ZVelmor3* player = MakePlayer("Hero");
  ASSERT_NE(player, nullptr);
  const struct {
    std::initializer_list<const char*> keys;
    std::uint32_t bits;
  } kKeys[] = {{{"w"}, 0x1}, {{"s"}, 0x5}, {{"d"}, 0x10}, {{"a"}, 0x8}, {{"w", "d"}, 0x11}};
  const struct {
    const char* what;
    std::int32_t mode;
  } kModes[] = {{"fence", 10}, {"ledge", 11}, {"ladder", 17}, {"drain pipe", 18}};
  for (const auto& m : kModes) {
    player->SetMovementMode(m.mode);
    for (const auto& k : kKeys) {
      std::string what = std::string(m.what) + ":";
      for (const char* key : k.keys) what += std::string(" ") + key;
      Keys(k.keys);
      player->m_nStanceFlags = 0;
      Controls(player);
      EXPECT_EQ(player->GetStateFlags() & 0x7f, k.bits) << what;
      EXPECT_FLOAT_EQ(player->m_fBodyTurnRate, 0.0f) << what << ": not turned";
    }
  }
  player->SetMovementMode(ZPlayer::kModeMove);
  Keys({"s"});
  Controls(player);
  EXPECT_EQ(player->GetStateFlags() & 0x7f, 0x20u) << "walking: turns on the spot";
}

}  // namespace
}  // namespace vq::test::movementcontrol
