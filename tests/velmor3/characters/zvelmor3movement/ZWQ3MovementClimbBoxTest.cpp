// The short climbs over a guide's box: onto a box, over an obstacle, up or over a wall. Their
// activation tests at the limits of height, distance, angle and place; the animation each
// chooses; a climb played to its end; and the climbs refused for a missing animation, a span of
// frames the animation does not have, a guide of no known kind or a guide gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "tests/velmor3/characters/zvelmor3movement/ClimbTestScene.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbBox.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassObstacle.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementScaleWall.h"

namespace vq::test {
namespace climbboxtest {

constexpr float kPi = 3.14159265f;

// The flat direction `degrees` to the right of -z.
ZVec3 Ahead(float degrees) {
  const float a = degrees * kPi / 180.0f;
  return ZVec3{std::sin(a), 0.0f, -std::cos(a)};
}

class ClimbBoxTest : public ClimbTest {
 protected:
  template <class State>
  State* StateOf(int id) {
    return static_cast<State*>(player->GetMovementModeById(id));
  }
  // The state's activation answer now (the guides let go again after it).
  bool Wants(ZMovementBase* state) {
    player->UpdateGuideFinder();
    ZMat3 rotation;
    ZVec3 centre, desired;
    player->GetViewTransform(rotation, centre);
    player->GetDesiredDirection(desired);
    const bool wants = state->IsActive(rotation, centre, desired);
    ZWQ3MovementGuideTools::ClearGuides();
    return wants;
  }
  // Moves and reshapes a guide: its box `half` about `centre`.
  static void Place(ZWQ3VelmorMovementGuide* guide, const ZVec3& centre, const ZVec3& half) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    guide->m_pBaseGeom->SetWorldTransform(identity, centre);
    guide->m_vCorners[0] = ZVec3{-half.x, -half.y, -half.z};
    guide->m_vCorners[1] = ZVec3{half.x, -half.y, -half.z};
    guide->m_vCorners[2] = ZVec3{half.x, half.y, half.z};
    guide->m_vCorners[3] = ZVec3{-half.x, half.y, half.z};
    guide->BuildFrame();
  }
  void SetRunning(bool run) {
    player->SetMovementSpeed(run ? 1.0f : 0.5f);
    player->SetStateFlags(player->GetStateFlags() | 0x1u);
  }
};

// A box is climbed when it is at least 45 and under 150 high, within 51 of him, and he pushes
// toward it within 45 degrees while moving.
TEST_F(ClimbBoxTest, BoxActivationAtItsLimits) {
  ASSERT_NE(MakePlayer(), nullptr);
  auto* box = StateOf<ZWQ3MovementClimbBox>(ZWQ3MovementClimbBox::kMovementId);
  ASSERT_NE(box, nullptr);
  const float feet = Feet().y;  // heights count from his feet
  ZWQ3VelmorMovementGuide* guide = MakeBoxGuide("Box", eClimbBox, ZVec3{0, 50, -80}, ZVec3{50, 50, 50});
  ASSERT_NE(guide, nullptr);
  const struct {
    const char* what;
    float height, gap, pushDegrees;
    bool moving, climbs;
  } kCases[] = {
      {"44 high", 44, 30, 0, true, false},
      {"45 high", 45, 30, 0, true, true},
      {"149 high", 149, 30, 0, true, true},
      {"exactly 150, after a box it climbs", 150, 30, 0, true, true},
      {"151 high", 151, 30, 0, true, false},
      {"50 away", 100, 50, 0, true, true},
      {"52 away", 100, 52, 0, true, false},
      {"pushing 44 degrees off", 100, 20, 44, true, true},
      {"pushing 46 degrees off", 100, 20, 46, true, false},
      {"standing still", 100, 30, 0, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place(guide, ZVec3{0, feet + c.height * 0.5f, -(c.gap + 50)}, ZVec3{50, c.height * 0.5f, 50});
    Push(Ahead(c.pushDegrees));
    if (!c.moving) player->m_vVelocity = ZVec3{0, 0, 0};
    EXPECT_EQ(Wants(box), c.climbs);
    if (c.climbs) {
      EXPECT_EQ(std::string(box->GetChosenAnimationName()), ZWQ3MovementClimbBox::kTableOn);
    }
  }
}

// The obstacle's animation by its height, his side of it and whether he runs; over 150 it is
// not vaulted.
TEST_F(ClimbBoxTest, ObstacleAnimationByHeightSideAndPace) {
  ASSERT_NE(MakePlayer(), nullptr);
  auto* obstacle = StateOf<ZWQ3MovementPassObstacle>(ZWQ3MovementPassObstacle::kMovementId);
  ASSERT_NE(obstacle, nullptr);
  const float feet = Feet().y;
  ZWQ3VelmorMovementGuide* guide =
      MakeBoxGuide("Obstacle", ePassObstacle, ZVec3{0, 50, -60}, ZVec3{50, 50, 30});
  ASSERT_NE(guide, nullptr);
  const struct {
    const char* what;
    float height, centreX;
    bool run;
    const char* animation;  // nullptr: not vaulted
  } kCases[] = {
      {"44 high", 44, 20, true, nullptr},
      {"45 high", 45, 20, true, "/Climb/PassObstacle_50_Left_Run"},
      {"89 high, walking", 89, -20, false, "/Climb/PassObstacle_50_Left_Run"},
      {"90 high, running, left", 90, 20, true, "/Climb/PassObstacle_100_Left_Run"},
      {"100 high, walking, left", 100, 20, false, "/Climb/PassObstacle_100_Left_Walk"},
      {"100 high, running, right", 100, -20, true, "/Climb/PassObstacle_100_Right_Run"},
      {"149 high, walking, right", 149, -20, false, "/Climb/PassObstacle_100_Right_Walk"},
      {"151 high", 151, 20, true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place(guide, ZVec3{c.centreX, feet + c.height * 0.5f, -60}, ZVec3{50, c.height * 0.5f, 30});
    Push(Ahead(0));
    SetRunning(c.run);
    ASSERT_EQ(player->IsRunning(), c.run);
    EXPECT_EQ(Wants(obstacle), c.animation != nullptr);
    if (c.animation) {
      EXPECT_EQ(std::string(obstacle->GetChosenAnimationName()), c.animation);
    }
  }
}

// A wall is scaled from its foot: within 60, within twice its half width sideways, at least
// twice its half depth out and no more than 10 above its bottom. Its height chooses the
// animation.
TEST_F(ClimbBoxTest, WallActivationAndAnimationByHeight) {
  ASSERT_NE(MakePlayer(), nullptr);
  auto* wall = StateOf<ZWQ3MovementScaleWall>(ZWQ3MovementScaleWall::kMovementId);
  ASSERT_NE(wall, nullptr);
  const float feet = Feet().y;
  ZWQ3VelmorMovementGuide* guide = MakeBoxGuide("Wall", eScaleWall, ZVec3{0, 100, -40}, ZVec3{20, 100, 10});
  ASSERT_NE(guide, nullptr);
  const struct {
    const char* what;
    float height, bottom, centreX, gap;
    const char* animation;  // nullptr: not climbed
  } kCases[] = {
      {"100 high", 100, 0, 0, 20, "/Climb/Climb_Wall100_Over"},
      {"110 high", 110, 0, 0, 20, "/Climb/Wall230_Up"},
      {"180 high", 180, 0, 0, 20, "/Climb/Wall180_Up"},
      {"200 high", 200, 0, 0, 20, "/Climb/Wall230_Up"},
      {"230 high", 230, 0, 0, 20, "/Climb/Wall230_Up"},
      {"its bottom 9 below his feet", 200, -9, 0, 20, "/Climb/Wall230_Up"},
      {"its bottom 11 below his feet", 200, -11, 0, 20, nullptr},
      {"39 to the side", 200, 0, 39, 20, "/Climb/Wall230_Up"},
      {"41 to the side", 200, 0, 41, 20, nullptr},
      {"11 off its face", 200, 0, 0, 11, "/Climb/Wall230_Up"},
      {"9 off its face", 200, 0, 0, 9, nullptr},
      {"58 off its face", 200, 0, 0, 58, "/Climb/Wall230_Up"},
      {"62 off its face", 200, 0, 0, 62, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place(guide, ZVec3{c.centreX, feet + c.bottom + c.height * 0.5f, -(c.gap + 10)},
          ZVec3{20, c.height * 0.5f, 10});
    Push(Ahead(0));
    EXPECT_EQ(Wants(wall), c.animation != nullptr);
    if (c.animation) {
      EXPECT_EQ(std::string(wall->GetChosenAnimationName()), c.animation);
      EXPECT_FLOAT_EQ(wall->GetWallHeight(), c.height);
    }
  }
}

// He climbs onto a box: the bent root motion is aimed at its top, 25 beyond its near edge, and
// the climb ends with its animation, leaving him standing on the box.
TEST_F(ClimbBoxTest, ClimbingOntoABox) {
  ASSERT_NE(MakePlayer(), nullptr);
  MakeBoxGuide("Box", eClimbBox, ZVec3{0, 50, -90}, ZVec3{50, 50, 50});
  AddBox(ZVec3{0, 50, -90}, ZVec3{50, 50, 50});
  player->m_bDualWieldPaused = 1;
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), ZWQ3MovementClimbBox::kMovementId);
  auto* box = StateOf<ZWQ3MovementClimbBox>(ZWQ3MovementClimbBox::kMovementId);
  EXPECT_EQ(Shown(), "/Climb/TableOn");
  EXPECT_NEAR(box->GetTargetPosition().y, 100.0f, 1e-3f);
  EXPECT_NEAR(box->GetTargetPosition().z, -65.0f, 0.1f);
  EXPECT_FLOAT_EQ(box->GetFrameCount(), 18.0f) << "from the event of key 1 to that of key 5";
  EXPECT_FLOAT_EQ(player->GetBoidWeight(), 2.0f);
  EXPECT_NE(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  Push(ZVec3{0, 0, 0});
  const int frames = RunWhile(ZWQ3MovementClimbBox::kMovementId);
  EXPECT_GE(frames, 25) << "the climb lasts its animation";
  EXPECT_LT(frames, 60);
  EXPECT_FLOAT_EQ(player->GetBoidWeight(), 1.0f);
  EXPECT_EQ(player->m_bDualWieldPaused, 0) << "dual wielding resumed";
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  for (int i = 0; i < 10; ++i) Frame(player, kFrame);
  EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeMove);
  EXPECT_NEAR(Feet().y, 100.0f, 3.0f) << "he stands on the box";
  EXPECT_LT(Feet().z, -40.0f);
}

// Vaulting an obstacle: the camera follows softly while he vaults, his feet end on the far side
// at floor height.
TEST_F(ClimbBoxTest, PassingAnObstacle) {
  ASSERT_NE(MakePlayer(), nullptr);
  MakeBoxGuide("Obstacle", ePassObstacle, ZVec3{20, 30, -50}, ZVec3{60, 30, 10});
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), ZWQ3MovementPassObstacle::kMovementId);
  EXPECT_EQ(Shown(), "/Climb/PassObstacle_50_Left_Run");
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->m_pCameraConsole, nullptr);
  EXPECT_TRUE(camera->m_pCameraConsole->m_bSoftFollow);
  Push(ZVec3{0, 0, 0});
  RunWhile(ZWQ3MovementPassObstacle::kMovementId);
  EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeMove);
  EXPECT_FALSE(camera->m_pCameraConsole->m_bSoftFollow);
  EXPECT_LT(Feet().z, -60.0f) << "beyond the obstacle";
  EXPECT_NEAR(Feet().y, 0.0f, 3.0f);
}

// Scaling a wall: the follow view is pushed with no offset and soft follow, the movement-done
// byte is clear until the climb ends; then the camera and the byte are as before.
TEST_F(ClimbBoxTest, ScalingAWall) {
  ASSERT_NE(MakePlayer(), nullptr);
  MakeBoxGuide("Wall", eScaleWall, ZVec3{0, 100, -40}, ZVec3{60, 100, 10});
  ASSERT_NE(camera, nullptr);
  const std::int32_t depth = camera->GetStackMode(1);
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), ZWQ3MovementScaleWall::kMovementId);
  EXPECT_EQ(Shown(), "/Climb/Wall230_Up");
  EXPECT_EQ(player->m_bMovementDone, 0);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_FOLLOW) << "the follow view pushed";
  EXPECT_TRUE(camera->m_pCameraConsole->m_bSoftFollow);
  Push(ZVec3{0, 0, 0});
  RunWhile(ZWQ3MovementScaleWall::kMovementId);
  EXPECT_EQ(player->m_bMovementDone, 1);
  EXPECT_EQ(camera->GetStackMode(1), depth) << "and popped";
  EXPECT_FALSE(camera->m_pCameraConsole->m_bSoftFollow);
}

// A climb whose animation is missing from his set, or whose bent span does not lie within its
// animation, does not start and says why; a guide of no known kind is never climbed.
TEST_F(ClimbBoxTest, ClimbsThatCannotStartAreRefused) {
  animations.erase("/Climb/TableOn");
  animations["/Climb/Wall230_Up"].events = {{2, 1, 0, ""}, {60, 6, 0, ""}};  // past its 40 frames
  ScopedLogCapture log;
  ASSERT_NE(MakePlayer(), nullptr);
  ZWQ3VelmorMovementGuide* guide = MakeBoxGuide("Box", eClimbBox, ZVec3{0, 50, -80}, ZVec3{50, 50, 50});
  ASSERT_NE(guide, nullptr);
  Push(Ahead(0));
  EXPECT_FALSE(Wants(StateOf<ZWQ3MovementClimbBox>(ZWQ3MovementClimbBox::kMovementId)));
  EXPECT_TRUE(log.Contains("\"/Climb/TableOn\" is not in his animation set"));

  Place(guide, ZVec3{0, 1000, 1000}, ZVec3{1, 1, 1});
  MakeBoxGuide("Wall", eScaleWall, ZVec3{0, 100, -40}, ZVec3{60, 100, 10});
  EXPECT_FALSE(Wants(StateOf<ZWQ3MovementScaleWall>(ZWQ3MovementScaleWall::kMovementId)));
  EXPECT_TRUE(log.Contains("bent over 58 frames of \"/Climb/Wall230_Up\", an animation of 40 frames"));

  MakeBoxGuide("Odd", EWQ3GuideType(9), ZVec3{0, 30, -40}, ZVec3{50, 30, 10});
  EXPECT_TRUE(log.Contains("kind 9 is no guide kind"));
  for (int i = 0; i < 5; ++i) {
    Push(Ahead(0));
    Frame(player, kFrame);
    EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeMove);
  }
}

// Entering a climb whose guide went after it was chosen starts nothing and says so.
TEST_F(ClimbBoxTest, AClimbWhoseGuideWentDoesNotStart) {
  ASSERT_NE(MakePlayer(), nullptr);
  MakeBoxGuide("Box", eClimbBox, ZVec3{0, 50, -80}, ZVec3{50, 50, 50});
  auto* box = StateOf<ZWQ3MovementClimbBox>(ZWQ3MovementClimbBox::kMovementId);
  Push(Ahead(0));
  player->UpdateGuideFinder();
  ZMat3 rotation;
  ZVec3 centre, desired;
  player->GetViewTransform(rotation, centre);
  player->GetDesiredDirection(desired);
  ASSERT_TRUE(box->IsActive(rotation, centre, desired));
  ZWQ3MovementGuideTools::ClearGuides();
  ScopedLogCapture log;
  box->Enter();
  EXPECT_TRUE(log.Contains("without its movement guide does not start"));
  EXPECT_FALSE(box->IsRunning());
  EXPECT_FALSE(player->IsAnimationPlaying(box->GetChosenAnimation()));
}

// A climb that ends lets its own guide go, not one another climb made active meanwhile.
TEST_F(ClimbBoxTest, AClimbLeavesAnotherClimbsGuideAlone) {
  ASSERT_NE(MakePlayer(), nullptr);
  ZWQ3MovementGuideTools other(player);
  ZWQ3VelmorMovementGuide* box = MakeBoxGuide("Box", eClimbBox, ZVec3{0, 50, -80}, ZVec3{50, 50, 50});
  ZWQ3VelmorMovementGuide* wall = MakeBoxGuide("Wall", eScaleWall, ZVec3{500, 100, -500}, ZVec3{60, 100, 10});
  ASSERT_TRUE(box && wall);
  Push(Ahead(0));
  Frame(player, kFrame);
  auto* climb = StateOf<ZWQ3MovementClimbBox>(ZWQ3MovementClimbBox::kMovementId);
  ASSERT_TRUE(climb->IsRunning());
  ASSERT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), box);
  ZMat3 rotation, unusedRotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 unusedPosition;
  other.SetActiveGuide(wall, rotation, ZVec3{}, unusedRotation, unusedPosition);
  climb->Leave();
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), wall);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), box);
}

// A save taken while he scales a wall brings its status back.
TEST_F(ClimbBoxTest, AWallClimbIsSaved) {
  ASSERT_NE(MakePlayer(), nullptr);
  MakeBoxGuide("Wall", eScaleWall, ZVec3{0, 100, -40}, ZVec3{60, 100, 10});
  Push(Ahead(0));
  Frame(player, kFrame);
  auto* wall = StateOf<ZWQ3MovementScaleWall>(ZWQ3MovementScaleWall::kMovementId);
  ASSERT_TRUE(wall->IsRunning());
  ZMovementBase& saved = *wall;
  const std::vector<std::uint8_t> bytes = SaveOf(saved);
  const std::int32_t playId = wall->GetPlayId();
  wall->Leave();
  ASSERT_FALSE(wall->IsRunning());
  EXPECT_TRUE(LoadInto(saved, bytes));
  EXPECT_EQ(wall->GetStatus(), ZWQ3MovementGuideClimb::kRunning);
  EXPECT_EQ(wall->GetPlayId(), playId);
  ASSERT_NE(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr) << "the guide comes back with it";
  wall->Leave();
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr) << "and is let go when the loaded climb ends";
}

}  // namespace climbboxtest
}  // namespace vq::test
