// Climbing through a window and the balcony jump: their activation tests at their limits, the
// window's choice of animation, a climb through a window played out, and the jump across the
// gap, backed out of, completed, and begun in first person.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/zvelmor3movement/ClimbTestScene.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbThroughWindow.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementJumpBalcony.h"

namespace vq::test {
namespace windowbalconytest {

constexpr float kPi = 3.14159265f;

ZVec3 Ahead(float degrees) {
  const float a = degrees * kPi / 180.0f;
  return ZVec3{std::sin(a), 0.0f, -std::cos(a)};
}

using Window = ZWQ3MovementClimbThroughWindow;
using Balcony = ZWQ3MovementJumpBalcony;

class WindowBalconyTest : public ClimbTest {
 protected:
  Window* WindowState() { return static_cast<Window*>(player->GetMovementModeById(Window::kMovementId)); }
  Balcony* BalconyState() { return static_cast<Balcony*>(player->GetMovementModeById(Balcony::kMovementId)); }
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
  // A guide out of everyone's reach.
  static void Away(ZWQ3VelmorMovementGuide* guide) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    guide->m_pBaseGeom->SetWorldTransform(identity, ZVec3{0, -5000, 5000});
    guide->BuildFrame();
  }
  // The window opening: `halfWidth` to each side of x = `centreX`, 100 high from the sill, 20
  // deep, its near face `gap` in front of him.
  ZWQ3VelmorMovementGuide* MakeWindow(float sill, float halfWidth, float gap, float centreX = 0.0f) {
    return MakeBoxGuide("Window", eWindow, ZVec3{centreX, sill + 50.0f, -(gap + 10.0f)},
                        ZVec3{halfWidth, 50, 10});
  }
  // The balcony gap: 200 long from `gap` in front of him, 80 wide, reaching 100 up and down.
  ZWQ3VelmorMovementGuide* MakeGap(float gap) {
    return MakeBoxGuide("Gap", eJumpBalcony, ZVec3{0, 0, -(gap + 100.0f)}, ZVec3{40, 100, 100});
  }
};

// The window is taken within 70 while he moves into it within 55 degrees; its sill and width
// choose the animation, and on the negative half of a wide window the climb is mirrored.
TEST_F(WindowBalconyTest, WindowActivationAndChoice) {
  ASSERT_NE(MakePlayer(), nullptr);
  Window* window = WindowState();
  ASSERT_NE(window, nullptr);
  const struct {
    const char* what;
    float sill, halfWidth, gap, centreX, moveDegrees;
    bool jamb;              // a wall beside the opening on his side
    const char* animation;  // nullptr: not climbed
    bool mirrored;
  } kCases[] = {
      {"a sill 60 high", 60, 40, 30, 0, 0, false, "/Climb/WindowIn", false},
      {"a sill 30 high", 30, 40, 30, 0, 0, false, "/Climb/Window_Low", false},
      {"68 away", 60, 40, 68, 0, 0, false, "/Climb/WindowIn", false},
      {"72 away", 60, 40, 72, 0, 0, false, nullptr, false},
      {"moving 54 degrees off", 60, 40, 30, 0, 54, false, "/Climb/WindowIn", false},
      {"moving 56 degrees off", 60, 40, 30, 0, 56, false, nullptr, false},
      {"a wide opening without a sill", 60, 80, 30, -30, 0, false, "/Climb/PassObstacle_100_Right_Walk",
       false},
      {"near a wide window's middle", 60, 80, 30, -10, 0, true, "/Climb/PassObstacle_100_Right_Walk", false},
      {"a wide window's negative half", 60, 80, 30, -30, 0, true, "/Climb/WindowIn", true},
      {"a wide window's positive half", 60, 80, 30, 30, 0, true, "/Climb/WindowIn", false},
  };
  // Each case's window is a guide of its own (the earlier ones moved out of reach); the walls
  // beside the wide windows stay, each clear of the later cases' sill lines.
  ZWQ3VelmorMovementGuide* guide = nullptr;
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (guide) Away(guide);
    if (c.jamb) {
      // The wall beside the opening on the side he stands off its middle.
      const float side = c.centreX < 0.0f ? 1.0f : -1.0f;
      AddBox(ZVec3{c.centreX + side * (c.halfWidth + 20), c.sill + 50, -(c.gap + 10)}, ZVec3{20, 50, 10});
    }
    guide = MakeBoxGuide(("Window" + std::to_string(made++)).c_str(), eWindow,
                         ZVec3{c.centreX, c.sill + 50, -(c.gap + 10)}, ZVec3{c.halfWidth, 50, 10});
    ASSERT_NE(guide, nullptr);
    Push(Ahead(0));
    ZVec3::ScaleTo(player->m_vVelocity, Ahead(c.moveDegrees), 150.0f);
    EXPECT_EQ(Wants(window), c.animation != nullptr);
    if (c.animation) {
      EXPECT_EQ(std::string(window->GetChosenAnimationName()), c.animation);
      EXPECT_EQ(window->IsMirrored(), c.mirrored);
    }
  }
}

// Through a window: aligned with the window first, then the climb carries him through; the
// camera looks from beyond the window meanwhile; on the far side a ledge takes him on.
TEST_F(WindowBalconyTest, ClimbingThroughAWindow) {
  ASSERT_NE(MakePlayer(), nullptr);
  ZWQ3VelmorMovementGuide* window = MakeWindow(60, 40, 30);
  ASSERT_NE(window, nullptr);
  // A ledge face beyond the window, where the climb sets him down.
  ZGEOM* geom = MakeGeomOf(ZWQ3VelmorMovementGuide::kClassConstant, "Ledge");
  ASSERT_TRUE(geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>());
  auto* ledge = static_cast<ZWQ3VelmorMovementGuide*>(geom);
  ASSERT_TRUE(root->AddChild(ledge->m_pBaseGeom, 0));
  ledge->m_pBaseGeom->SetPosition(ZVec3{-100, 90, -110});
  ledge->m_eType = eLedge;
  ledge->m_vCorners[0] = ZVec3{0, 0, 0};
  ledge->m_vCorners[1] = ZVec3{200, 0, 0};
  ledge->m_vCorners[2] = ZVec3{200, 10, 0};
  ledge->m_vCorners[3] = ZVec3{0, 10, 0};
  ledge->RunInitStages();

  Window* state = WindowState();
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), Window::kMovementId);
  EXPECT_EQ(state->GetStatus(), Window::kAligning);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_POSITIONAL);
  EXPECT_EQ(player->m_nClimbHoldPose, 1);
  EXPECT_EQ(player->m_bMovementDone, 0);
  Push(ZVec3{0, 0, 0});
  int frames = 0;
  while (state->GetStatus() == Window::kAligning && frames++ < 20) Frame(player, kFrame);
  EXPECT_LE(frames, 5) << "aligned within an eighth of a second";
  EXPECT_EQ(state->GetStatus(), Window::kClimbing);
  EXPECT_NEAR(Feet().z, -10.0f, 2.0f) << "20 out of the opening";
  EXPECT_EQ(Shown(), "/Climb/WindowIn");
  RunWhile(Window::kMovementId);
  EXPECT_EQ(state->GetStatus(), Window::kIdle);
  EXPECT_LT(Feet().z, -60.0f) << "through the window";
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(player->m_bMovementDone, 1);
  EXPECT_EQ(player->m_nClimbHoldPose, -1);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), ledge) << "the ledge takes him on";
  EXPECT_EQ(player->m_bArrivedFromWindow, 1);
}

// The balcony jump is taken within 51 while he pushes toward the gap within 45 degrees; an
// animation without a take-off within its frames refuses it with a line.
TEST_F(WindowBalconyTest, BalconyActivationAtItsLimits) {
  ASSERT_NE(MakePlayer(), nullptr);
  Balcony* balcony = BalconyState();
  ASSERT_NE(balcony, nullptr);
  const struct {
    const char* what;
    float gap, pushDegrees;
    bool jumps;
  } kCases[] = {
      {"50 away", 50, 0, true},
      {"52 away", 52, 0, false},
      {"pushing 44 degrees off", 20, 44, true},
      {"pushing 46 degrees off", 20, 46, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZWQ3VelmorMovementGuide* gap = MakeGap(c.gap);
    ASSERT_NE(gap, nullptr);
    Push(Ahead(c.pushDegrees));
    EXPECT_EQ(Wants(balcony), c.jumps);
    if (c.jumps) {
      EXPECT_NEAR(balcony->GetNearPoint().z, -c.gap, 1e-3f);
      EXPECT_NEAR(balcony->GetFarPoint().z, -(c.gap + 200), 1e-3f);
      EXPECT_NEAR(balcony->GetNearPoint().y, 250.0f, 1e-3f) << "150 above the guide's top";
    }
    Away(gap);
  }
}

// Across the gap: he pushes across and the jump carries him over to the landing; the camera
// looks from the landing, then from the near side, and is given back at the end.
TEST_F(WindowBalconyTest, TheBalconyJumpLands) {
  ASSERT_NE(MakePlayer(), nullptr);
  ASSERT_NE(MakeGap(30), nullptr);
  Balcony* balcony = BalconyState();
  EXPECT_NEAR(balcony->GetTakeOffPoint(), 20.0f / 49.0f, 1e-5f);
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), Balcony::kMovementId);
  int frames = 0;
  bool positional = false;
  std::int32_t lastStep = 0;
  while (player->GetMovementModeId() == Balcony::kMovementId && frames++ < 100) {
    Push(Ahead(0));
    Frame(player, kFrame);
    positional = positional || camera->GetCurrentMode() == WQ3CAM_POSITIONAL;
    if (player->GetMovementModeId() == Balcony::kMovementId) lastStep = balcony->GetCameraStep();
  }
  EXPECT_GE(frames, 45) << "the jump lasts its animation";
  EXPECT_LT(frames, 100);
  EXPECT_TRUE(positional);
  EXPECT_EQ(lastStep, 2) << "the camera moved to the near side half way";
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_NONE);
  EXPECT_NEAR(Feet().z, -98.0f, 4.0f) << "the animation's whole way across";
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  EXPECT_FLOAT_EQ(player->GetBoidWeight(), 1.0f);
}

// Letting go of the stick before the take-off point plays the jump back to its start and ends
// it; past the take-off point the jump completes whatever the input.
TEST_F(WindowBalconyTest, BackingOutBeforeTheTakeOffOnly) {
  const struct {
    const char* what;
    int pushedFrames;
    float endZ;
  } kCases[] = {
      {"let go before the take-off", 8, 0.0f},
      {"let go past it", 24, -98.0f},
  };
  ASSERT_NE(MakePlayer(), nullptr);
  ASSERT_NE(MakeGap(30), nullptr);
  Balcony* balcony = BalconyState();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_pBaseGeom->GetParentGroup()->m_pBaseGeom->SetPosition(ZVec3{0, 0, 0});
    player->m_pBaseGeom->SetPosition(ZVec3{0, 0, 0});
    Push(Ahead(0));
    Frame(player, kFrame);
    ASSERT_EQ(player->GetMovementModeId(), Balcony::kMovementId);
    for (int i = 0; i < c.pushedFrames; ++i) {
      Push(Ahead(0));
      Frame(player, kFrame);
    }
    EXPECT_EQ(balcony->GetPhase() > balcony->GetTakeOffPoint(), c.endZ < 0.0f);
    Push(ZVec3{0, 0, 0});
    RunWhile(Balcony::kMovementId);
    EXPECT_NE(player->GetMovementModeId(), Balcony::kMovementId);
    EXPECT_NEAR(Feet().z, c.endZ, 4.0f);
  }
}

// A jump begun in first person gives first person back when it ends.
TEST_F(WindowBalconyTest, AJumpBegunInFirstPersonRestoresIt) {
  ASSERT_NE(MakePlayer(), nullptr);
  ASSERT_NE(MakeGap(30), nullptr);
  ASSERT_NE(camera->PushCameraMode(WQ3CAM_FIRSTPERSON), WQ3CAM_NONE);
  Push(Ahead(0));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), Balcony::kMovementId);
  EXPECT_NE(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
  while (player->GetMovementModeId() == Balcony::kMovementId) {
    Push(Ahead(0));
    Frame(player, kFrame);
  }
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
}

// An animation whose take-off lies beyond its frames refuses the jump with a line.
TEST_F(WindowBalconyTest, AJumpWithoutItsTakeOffIsRefused) {
  animations["/Hero_Generic/JumpBalcony"].events = {{0, 1, 0, ""}, {60, 5, 0, ""}};
  ASSERT_NE(MakePlayer(), nullptr);
  ASSERT_NE(MakeGap(30), nullptr);
  ScopedLogCapture log;
  Push(Ahead(0));
  EXPECT_FALSE(Wants(BalconyState()));
  EXPECT_TRUE(log.Contains("taking off after 60 frames of an animation of 50 frames"));
}

}  // namespace windowbalconytest
}  // namespace vq::test
