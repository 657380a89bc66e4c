// The third-person follow camera on the player's test scene (a floor at y = 0, solid boxes for
// walls): the follow distance and its stack, the camera pulled in front of a wall, the pivot
// while climbing, the smoothed height, the look input and the start angles by the mode left.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/support/VqScopedGameData.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/camera/ZWQ3LevelCamAngles.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace {

constexpr std::int32_t kCameraTestVelmorConstant = 0x7E20A0C4;  // base ZVelmor3

// The game's player held where the test puts him: no controls, the movement id and the frame
// time the test chooses.
class CameraTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(CameraTestVelmor3)
 public:
  void UpdateControls() override {}
  std::int32_t GetMovementModeId() const override { return movementId; }
  float GetEngineFrameTime() const override { return frameSeconds; }
  std::int32_t movementId = 0;
  float frameSeconds = 1.0f / 30.0f;
};

ZGeomClassEntry s_CameraTestVelmor3(kCameraTestVelmorConstant,
                                    ZGeomClassInfo("CameraTestVelmor3", sizeof(CameraTestVelmor3), "ZVelmor3",
                                                   kCameraTestVelmorConstant),
                                    &CreateGeomOfClass<CameraTestVelmor3>);

}  // namespace

ZGeomClassEntry& CameraTestVelmor3::StaticClassEntry() { return s_CameraTestVelmor3; }

namespace {

class ConsoleTest : public test::PlayerTestScene {
 protected:
  ConsoleTest() { LinkGameCamera(); }
  ~ConsoleTest() override { ZProfileData::SetCurrentMission(0); }

  // The player standing at `feet` turned `degrees` about the vertical axis, the camera geom,
  // the game camera in the follow view and its console mode, not entered yet.
  void Make(const ZVec3& feet = {0.0f, 0.0f, 0.0f}, float degrees = 0.0f) {
    test::PlayerSetup setup;
    setup.feet = feet;
    setup.classConstant = kCameraTestVelmorConstant;
    player = static_cast<CameraTestVelmor3*>(MakePlayerOf(setup));
    ASSERT_NE(player, nullptr);
    ZMat3 rotation;
    ZMat3::SetAxisAngleDeg(rotation, degrees, ZVec3{0.0f, 1.0f, 0.0f});
    player->ZGEOM::SetWorldTransform(rotation, feet);
    gameData.data.SetPlayer(player, 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(camera, nullptr);
    cameraGeom = camera->GetOwnerGeom();
    console = std::make_unique<ZWQ3CameraConsole>(camera);
  }
  // One frame of `seconds`: the clock on, then the console's view.
  ZVec3 Step(float seconds = 1.0f / 30.0f) {
    scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
    player->frameSeconds = seconds;
    ZMat3 matrix;
    ZVec3 position{0.0f, 0.0f, 0.0f};
    console->GetMatrixAndPosition(matrix, position);
    lastMatrix = matrix;
    return position;
  }
  // The camera's distance from the pivot it looks at (height smoothed) in the last frame.
  float Distance(const ZVec3& position) const {
    ZVec3 pivot = console->m_vPivot;
    pivot.y = console->m_Spring.m_vPosition.y;
    return ZVec3::Distance(position, pivot);
  }
  ZVec3 PlayerOrigin() const {
    ZMat3 r;
    ZVec3 p;
    player->ZGEOM::GetWorldTransform(r, p);
    return p;
  }

  test::ScopedGameData gameData;
  ZWQ3Camera* camera = nullptr;
  ZCAMERA* cameraGeom = nullptr;
  CameraTestVelmor3* player = nullptr;
  std::unique_ptr<ZWQ3CameraConsole> console;
  ZMat3 lastMatrix{};
};

TEST_F(ConsoleTest, SettlesAtItsDistanceAndEasesToAPushedOneInBoundedSteps) {
  Make();
  console->Enter();
  ZVec3 position{};
  for (int i = 0; i < 60; ++i) position = Step();
  EXPECT_NEAR(Distance(position), 250.0f, 0.01f);
  // The camera looks at the pivot.
  ZVec3 look;
  ZVec3::Sub(look, ZVec3{console->m_vPivot.x, console->m_Spring.m_vPosition.y, console->m_vPivot.z}, position);
  ZVec3::Normalize(look);
  EXPECT_GT(ZVec3::Dot(look, lastMatrix.row0), 0.9999f);

  ASSERT_TRUE(console->PushDistance(100.0f));
  float previous = Distance(position);
  float largest = 0.0f;
  for (int i = 0; i < 600; ++i) {
    const float d = Distance(Step());
    EXPECT_LE(d, previous + 1e-3f) << "frame " << i;
    EXPECT_GE(d, 100.0f - 1e-3f) << "frame " << i;
    largest = std::max(largest, previous - d);
    previous = d;
  }
  EXPECT_LE(largest, 5.0f + 1e-3f);
  EXPECT_GT(largest, 1.0f);  // it did move at a useful pace
  EXPECT_NEAR(previous, 100.0f, 0.5f);

  // Popped, it goes back out.
  ASSERT_TRUE(console->PopDistance());
  for (int i = 0; i < 800; ++i) previous = Distance(Step());
  EXPECT_GT(previous, 248.0f);
  EXPECT_LE(previous, 250.0f + 1e-3f);

  // Far out, the relative step (2 x 750 / 250) is held to 5 units a frame.
  ASSERT_TRUE(console->PushDistance(1000.0f));
  const float start = Distance(Step());
  EXPECT_NEAR(start - previous, 5.0f, 0.01f);
  EXPECT_NEAR(Distance(Step()) - start, 5.0f, 0.01f);
}

TEST_F(ConsoleTest, StacksRefuseAFifthPushAndThePopOfTheirFirstEntry) {
  Make();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(console->PushDistance(100.0f + float(i)));
    EXPECT_TRUE(console->PushOffsetScale(0.5f + 0.1f * float(i)));
  }
  {
    test::ScopedLogCapture log;
    EXPECT_FALSE(console->PushDistance(50.0f));
    EXPECT_FALSE(console->PushOffsetScale(2.0f));
    EXPECT_TRUE(log.Contains("distance stack full"));
    EXPECT_TRUE(log.Contains("offset-scale stack full"));
  }
  EXPECT_EQ(console->GetTargetDistance(), 103.0f);
  EXPECT_NEAR(console->GetTargetOffsetScale(), 0.8f, 1e-6f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(console->PopDistance());
    EXPECT_TRUE(console->PopOffsetScale());
  }
  test::ScopedLogCapture log;
  EXPECT_FALSE(console->PopDistance());
  EXPECT_FALSE(console->PopOffsetScale());
  EXPECT_TRUE(log.Contains("pop of the distance stack's first entry refused"));
  EXPECT_EQ(console->GetTargetDistance(), 250.0f);
  EXPECT_EQ(console->GetTargetOffsetScale(), 1.0f);
}

// A wall between the player and where the camera wants to be: the camera comes to stand in
// front of it, the collision square's half size short of it, and goes back out when it is gone.
TEST_F(ConsoleTest, AWallBehindThePivotPullsTheCameraInFrontOfIt) {
  Make();
  console->Enter();
  // Level view straight along +z from the pivot.
  console->m_fAnglePitch = 0.0f;
  console->m_fAngleYaw = 0.0f;
  for (int i = 0; i < 30; ++i) Step();
  const ZVec3 pivot = console->m_vPivot;
  const float wallFace = pivot.z + 60.0f;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, ZVec3{0.0f, 200.0f, wallFace + 20.0f}, ZVec3{1000.0f, 400.0f, 20.0f});
  ASSERT_TRUE(level->Build());

  const ZVec3 position = Step();
  EXPECT_NEAR(Distance(position), 45.0f, 0.01f);
  EXPECT_LT(position.z, wallFace);
  EXPECT_NEAR(position.x, pivot.x, 0.01f);
}

// Climbing a ladder (the player turned a quarter round), the pivot moves within 0.1 s to 180
// above his origin and 25 along his own z axis, and back when he leaves it.
TEST_F(ConsoleTest, OnALadderThePivotMovesToTheClimbOffsetWithinATenthOfASecond) {
  Make(ZVec3{100.0f, 0.0f, -40.0f}, 90.0f);
  console->Enter();
  for (int i = 0; i < 10; ++i) Step(0.05f);
  const ZVec3 walking = console->m_vPivot;

  player->movementId = wq3movement::kClimbLadder;
  Step(0.05f);
  EXPECT_NEAR(console->m_fClimbBlend, 0.5f, 1e-6f);
  Step(0.05f);
  EXPECT_EQ(console->m_fClimbBlend, 1.0f);
  ZMat3 rotation;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(rotation, origin);
  // His z axis points along world +x or -x after the quarter turn.
  ZVec3 expected;
  ZMat3::RotateVec(expected, ZVec3{0.0f, 180.0f, 25.0f}, rotation);
  ZVec3::AddTo(expected, origin);
  EXPECT_NEAR(std::fabs(expected.x - origin.x), 25.0f, 1e-3f);
  EXPECT_NEAR(console->m_vPivot.x, expected.x, 1e-3f);
  EXPECT_NEAR(console->m_vPivot.y, expected.y, 1e-3f);
  EXPECT_NEAR(console->m_vPivot.z, expected.z, 1e-3f);

  player->movementId = 0;
  Step(0.05f);
  Step(0.05f);
  EXPECT_EQ(console->m_fClimbBlend, 0.0f);
  EXPECT_NEAR(ZVec3::Distance(console->m_vPivot, walking), 0.0f, 1e-3f);
}

// With a weapon in hand the pivot moves to over the shoulder (17 -> -1 below the eye, 7 -> 15
// aside) at 100 units a second, and back when the hand is empty.
TEST_F(ConsoleTest, AWeaponInHandMovesThePivotOverTheShoulder) {
  Make();
  console->Enter();
  console->m_fAngleYaw = 0.0f;
  Step(0.05f);
  ZItemWeapon* pistol = MakeWeapon("Pistol", 8, 8);
  ASSERT_NE(pistol, nullptr);
  player->TakeInRightHand(pistol, true);
  ASSERT_EQ(player->GetRightHandWeapon(), pistol);
  const float heights[] = {12.0f, 7.0f, 2.0f, -1.0f, -1.0f};
  const float sides[] = {12.0f, 15.0f, 15.0f, 15.0f, 15.0f};
  for (int i = 0; i < 5; ++i) {
    Step(0.05f);
    EXPECT_NEAR(console->m_fHeightOffset, heights[i], 1e-4f) << i;
    EXPECT_NEAR(console->m_fSideOffset, sides[i], 1e-4f) << i;
  }
  // Yaw 0: the side offset runs along -x.
  ZVec3 eye;
  console->GetEyePoint(eye);
  EXPECT_NEAR(console->m_vPivot.x, eye.x - 15.0f, 1e-3f);
  EXPECT_NEAR(console->m_vPivot.y, eye.y + 1.0f, 1e-3f);

  player->TakeInRightHand(nullptr, true);
  for (int i = 0; i < 4; ++i) Step(0.05f);
  EXPECT_NEAR(console->m_fHeightOffset, 17.0f, 1e-4f);
  EXPECT_NEAR(console->m_fSideOffset, 7.0f, 1e-4f);
}

// The spring smooths only the pivot's height: rising 300 it halves the gap each frame but never
// lags more than 100 below; falling 300 it never stays above; x and z follow at once.
TEST_F(ConsoleTest, TheSmoothedHeightLagsAtMostAHundredBelowAndNeverAbove) {
  Make();
  console->Enter();
  for (int i = 0; i < 30; ++i) Step();
  ZMat3 rotation;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(rotation, origin);

  struct Case {
    float dy;
    float firstLag;  // pivot height - smoothed height after the first frame
  };
  for (const Case c : {Case{300.0f, 100.0f}, Case{-300.0f, 0.0f}}) {
    origin.y += c.dy;
    origin.x += 40.0f;
    player->ZGEOM::SetWorldTransform(rotation, origin);
    float lag = 0.0f;
    for (int i = 0; i < 20; ++i) {
      Step();
      const float newLag = console->m_vPivot.y - console->m_Spring.m_vPosition.y;
      EXPECT_LE(newLag, 100.0f + 1e-3f) << c.dy << " frame " << i;
      EXPECT_GE(newLag, 0.0f) << c.dy << " frame " << i;
      if (i == 0) {
        EXPECT_NEAR(newLag, c.firstLag, 1e-3f) << c.dy;
      } else if (lag > 1.0f) {
        EXPECT_NEAR(newLag, lag * 0.5f, 1e-2f) << c.dy << " frame " << i;
      }
      lag = newLag;
    }
    EXPECT_LT(lag, 0.01f);
  }
}

// The look input of a frame turns the angles by 0.08 of it; the pitch stops at the limits (the
// narrower ones while a hostage is held) and the yaw wraps into [0, 2pi].
TEST_F(ConsoleTest, LookInputTurnsTheAnglesWithinTheirLimits) {
  Make();
  ZGEOM* hostage = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Hostage");
  const struct {
    float yaw, pitch, x, y;
    bool hostage;
    float wantYaw, wantPitch;
  } cases[] = {
      {1.0f, 0.0f, 2.0f, 1.0f, false, 0.84f, 0.08f},
      {0.05f, 0.0f, 1.0f, 0.0f, false, 0.05f - 0.08f + kTwoPi, 0.0f},
      {6.25f, 0.0f, -1.0f, 0.0f, false, 6.25f + 0.08f - kTwoPi, 0.0f},
      {1.0f, 1.40f, 0.0f, 1.0f, false, 1.0f, ZWQ3CameraConsole::kPitchMax},
      {1.0f, -1.0f, 0.0f, -1.0f, false, 1.0f, ZWQ3CameraConsole::kPitchMin},
      {1.0f, 0.58f, 0.0f, 1.0f, true, 1.0f, ZWQ3CameraConsole::kHostagePitchMax},
      {1.0f, -0.9f, 0.0f, -1.0f, true, 1.0f, ZWQ3CameraConsole::kHostagePitchMin},
      {1.0f, 1.0f, 0.0f, 0.0f, true, 1.0f, ZWQ3CameraConsole::kHostagePitchMax},
  };
  for (const auto& c : cases) {
    console->m_fAngleYaw = c.yaw;
    console->m_fAnglePitch = c.pitch;
    player->m_fTurnSpeedH = c.x;
    player->m_fTurnSpeedV = c.y;
    player->m_pHostage = c.hostage ? hostage : nullptr;
    console->UpdateInput();
    EXPECT_NEAR(console->m_fAngleYaw, c.wantYaw, 1e-5f) << c.yaw << " " << c.x;
    EXPECT_NEAR(console->m_fAnglePitch, c.wantPitch, 1e-5f) << c.pitch << " " << c.y << " " << c.hostage;
  }
  player->m_pHostage = nullptr;
}

// The view direction of the angles, from the pivot toward the camera.
ZVec3 Direction(ZWQ3CameraConsole& console) {
  ZVec3 d;
  console.AnglesToDirection(d, console.m_fAngleYaw, console.m_fAnglePitch, 0.0f);
  return d;
}

// First entry in a level: the mission's start angles from the camera geom's level data (its
// name compared without regard to case), else behind the player; the turn rates start at 0.
TEST_F(ConsoleTest, TheFirstEntryTakesTheMissionsStartAnglesOrGoesBehindThePlayer) {
  Make(ZVec3{0.0f, 0.0f, 0.0f}, 30.0f);
  auto* angles = dynamic_cast<ZWQ3LevelCamAngles*>(cameraGeom->AddEvent("ZWQ3LevelCamAngles"));
  ASSERT_NE(angles, nullptr);
  const int m03 = ZWQ3LevelCamAngles::FindEntryIndex("M03");
  angles->m_aEntries[m03] = {true, 20.0f, 90.0f};
  angles->m_aEntries[ZWQ3LevelCamAngles::FindEntryIndex("M04")] = {false, 20.0f, 90.0f};

  ZMat3 rotation;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(rotation, origin);
  // Behind: the camera on the side of his back (he faces his -z), looking down 22.5 degrees.
  const float behindYaw = Angle2D(rotation.row0.z, -rotation.row0.x);
  const struct {
    int mission;
    float yaw, pitch;
  } cases[] = {
      {3, 90.0f * kDegToRad, 20.0f * kDegToRad},
      {4, behindYaw, ZWQ3CameraConsole::kBehindPitch},  // entry disabled
      {7, behindYaw, ZWQ3CameraConsole::kBehindPitch},  // no entry at all
  };
  for (const auto& c : cases) {
    ZProfileData::SetCurrentMission(c.mission);
    player->m_fTurnSpeedH = 3.0f;
    player->m_fTurnSpeedV = -2.0f;
    console->Exit();
    console->Enter();
    EXPECT_NEAR(console->m_fAngleYaw, c.yaw, 1e-5f) << c.mission;
    EXPECT_NEAR(console->m_fAnglePitch, c.pitch, 1e-5f) << c.mission;
    EXPECT_EQ(player->m_fTurnSpeedH, 0.0f);
    EXPECT_EQ(player->m_fTurnSpeedV, 0.0f);
  }
  const ZVec3 d = Direction(*console);
  EXPECT_GT(d.x * rotation.row0.x + d.z * rotation.row0.z, 0.0f);  // behind his back

  // Entered once, a second Enter changes nothing.
  console->m_fAngleYaw = 1.0f;
  console->Enter();
  EXPECT_EQ(console->m_fAngleYaw, 1.0f);
}

// The start angles by the mode that was left: its own angles after the follow view, behind the
// player after the hiding place, a positional or a dialog camera, aimed at the point the last
// view looked at after the others.
TEST_F(ConsoleTest, LaterEntriesContinueFromTheModeThatWasLeft) {
  Make();
  console->Enter();
  for (int i = 0; i < 5; ++i) Step();
  ZWQ3OldCameraData& old = camera->m_OldCameraData;
  old.m_fAngleYaw = 2.0f;
  old.m_fAnglePitch = -0.3f;
  old.m_vCurrentLookAtPoint = ZVec3{300.0f, 50.0f, 400.0f};
  ZMat3 rotation;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(rotation, origin);
  const float behindYaw = Angle2D(rotation.row0.z, -rotation.row0.x);

  for (const std::int32_t left : {WQ3CAM_FOLLOW, WQ3CAM_HIDINGPLACE, WQ3CAM_POSITIONAL, WQ3CAM_DIALOG}) {
    old.m_eCameraMode = left;
    console->Exit();
    console->Enter();
    EXPECT_NEAR(console->m_fAngleYaw, left == WQ3CAM_FOLLOW ? 2.0f : behindYaw, 1e-5f) << left;
    EXPECT_NEAR(console->m_fAnglePitch, left == WQ3CAM_FOLLOW ? -0.3f : ZWQ3CameraConsole::kBehindPitch, 1e-5f)
        << left;
  }
  // Climbing through a window the camera starts lower behind him, or, from the window's far
  // side, turned round (once: the mark is taken).
  player->movementId = wq3movement::kClimbThroughWindow;
  old.m_eCameraMode = WQ3CAM_POSITIONAL;
  const struct {
    bool otherSide;
    float yaw, pitch;
  } windows[] = {
      {false, behindYaw, ZWQ3CameraConsole::kWindowPitch},
      {true, Angle2D(-rotation.row0.z, rotation.row0.x), ZWQ3CameraConsole::kBehindPitch},
  };
  for (const auto& w : windows) {
    player->m_bWindowFromOtherSide = w.otherSide ? 1 : 0;
    console->Exit();
    console->Enter();
    EXPECT_NEAR(console->m_fAngleYaw, w.yaw, 1e-5f) << w.otherSide;
    EXPECT_NEAR(console->m_fAnglePitch, w.pitch, 1e-5f) << w.otherSide;
    EXPECT_EQ(player->m_bWindowFromOtherSide, 0);
  }
  player->movementId = 0;

  for (const std::int32_t left : {WQ3CAM_FIRSTPERSON, WQ3CAM_SCOPE, WQ3CAM_BULLET}) {
    old.m_eCameraMode = left;
    const ZVec3 pivot = console->m_vPivot;
    console->Exit();
    console->Enter();
    // The camera stands on the far side of the pivot from the point, so it looks at it.
    ZVec3 toPoint;
    ZVec3::Sub(toPoint, old.m_vCurrentLookAtPoint, pivot);
    ZVec3::Normalize(toPoint);
    EXPECT_LT(ZVec3::Dot(Direction(*console), toPoint), -0.9999f) << left;
    // The player turned to face the point (his -z toward it).
    player->ZGEOM::GetWorldTransform(rotation, origin);
    ZVec3 flat{toPoint.x, 0.0f, toPoint.z};
    ZVec3::Normalize(flat);
    EXPECT_LT(ZVec3::Dot(rotation.row0, flat), -0.999f) << left;
    for (int i = 0; i < 3; ++i) Step();
  }
}

// Leaving a first-person view while crouched keeps the lowered view: a taken-over pose height
// near -55 becomes the crouched -32; anything else is kept as it came.
TEST_F(ConsoleTest, FromTheScopeWhileCrouchedTheLoweredViewIsKept) {
  Make();
  console->Enter();
  const struct {
    std::int32_t left;
    bool crouched;
    float height, want;
  } cases[] = {
      {WQ3CAM_SCOPE, true, -55.0f, -32.0f},      {WQ3CAM_SCOPE, true, -52.5f, -32.0f},
      {WQ3CAM_BINOCULARS, true, -57.0f, -32.0f}, {WQ3CAM_FIRSTPERSON, true, -55.0f, -32.0f},
      {WQ3CAM_SCOPE, true, -50.0f, -50.0f},      {WQ3CAM_SCOPE, false, -55.0f, -55.0f},
  };
  for (const auto& c : cases) {
    camera->m_OldCameraData.m_eCameraMode = c.left;
    camera->m_OldCameraData.m_vPoseOffset = ZVec3{0.0f, c.height, 0.0f};
    player->m_nStanceFlags = c.crouched ? ZVelmor3::kStanceCrouch : 0;
    console->Exit();
    console->Enter();
    EXPECT_EQ(console->m_vPoseOffset.y, c.want) << c.left << " " << c.crouched << " " << c.height;
  }
  // After the bullet camera the console keeps its own offset.
  camera->m_OldCameraData.m_eCameraMode = WQ3CAM_BULLET;
  camera->m_OldCameraData.m_vPoseOffset = ZVec3{0.0f, -20.0f, 0.0f};
  console->Exit();
  console->Enter();
  EXPECT_EQ(console->m_vPoseOffset.y, -55.0f);
}

// A saved game carries the console's state, its embedded spring and collision tester and both
// stacks; a stack count out of range loads as the constructor's single entry, with a log line.
TEST_F(ConsoleTest, SavedGamesCarryTheStateAndRefuseDamagedStacks) {
  Make();
  console->Enter();
  for (int i = 0; i < 3; ++i) Step();
  console->PushDistance(100.0f);
  console->PushDistance(150.0f);
  console->PushOffsetScale(0.5f);
  console->SetSoftFollow(true);
  console->m_fFollowDistance = 180.0f;
  console->m_fClimbBlend = 0.25f;
  console->m_vClimbOffset = ZVec3{0.0f, 180.0f, -25.0f};
  console->m_Spring.m_vPosition = ZVec3{1.0f, 2.0f, 3.0f};
  console->m_Coli.m_fHeldDistance = 77.0f;
  console->m_fAngleYaw = 1.25f;

  ZWQ3CameraConsole loaded(camera);
  ASSERT_TRUE(test::LoadInto(loaded, test::SaveOf(*console, 1)));
  EXPECT_EQ(loaded.GetTargetDistance(), 150.0f);
  EXPECT_EQ(loaded.m_nDistanceCount, 3);
  EXPECT_EQ(loaded.m_aDistanceStack[1], 100.0f);
  EXPECT_EQ(loaded.GetTargetOffsetScale(), 0.5f);
  EXPECT_TRUE(loaded.m_bSoftFollow);
  EXPECT_TRUE(loaded.m_bEntered);
  EXPECT_EQ(loaded.m_fFollowDistance, 180.0f);
  EXPECT_EQ(loaded.m_fClimbBlend, 0.25f);
  EXPECT_EQ(loaded.m_vClimbOffset.z, -25.0f);
  EXPECT_EQ(loaded.m_vPivot.y, console->m_vPivot.y);
  EXPECT_EQ(loaded.m_Spring.m_vPosition.y, 2.0f);
  EXPECT_EQ(loaded.m_Coli.m_fHeldDistance, 77.0f);
  EXPECT_EQ(loaded.m_fAngleYaw, 1.25f);

  for (const std::int32_t count : {0, 6, -1}) {
    console->m_nDistanceCount = count;
    console->m_nOffsetScaleCount = count;
    ZWQ3CameraConsole damaged(camera);
    test::ScopedLogCapture log;
    test::LoadInto(damaged, test::SaveOf(*console, 1));
    EXPECT_TRUE(log.Contains("saved distance stack of")) << count;
    EXPECT_TRUE(log.Contains("saved offset-scale stack of")) << count;
    EXPECT_EQ(damaged.m_nDistanceCount, 1);
    EXPECT_EQ(damaged.GetTargetDistance(), 250.0f);
    EXPECT_EQ(damaged.GetTargetOffsetScale(), 1.0f);
  }
}

}  // namespace
}  // namespace vq
