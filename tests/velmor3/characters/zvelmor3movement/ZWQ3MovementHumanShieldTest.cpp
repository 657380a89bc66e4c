// The human-shield walk: entering it after the grab, each direction of the walk with the
// hostage locked to the player and playing along, turning, the three-part reload, and walking
// off an edge with no ground below, which drops the hostage and leaves the walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "tests/velmor3/characters/BodiesTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraBase.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShield.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"

namespace vq::test {
namespace humanshieldwalktest {

using Shield = ZWQ3MovementHumanShield;

// Stands for the weapon's reload (action type 13) until it is cancelled.
class ShieldReloadStandIn final : public ZVelmorAction {
 public:
  explicit ShieldReloadStandIn(ZVelmor3* player) : ZVelmorAction(Shield::kReloadActionType, player) {}
  bool Begin() override { return true; }
  bool Update() override { return true; }
  const char* GetName() const override { return "ShieldReloadStandIn"; }
};

class HumanShieldWalkTest : public BodiesTestScene {
 protected:
  static ZVec3 FeetOf(ZGEOM* geom) {
    ZMat3 r;
    ZVec3 p;
    geom->GetBaseGeom()->GetWorldTransform(r, p);
    return p;
  }
  static Shield* ShieldOf(ZVelmor3* player) { return static_cast<Shield*>(player->GetHumanShieldMovement()); }
  // The player at `feet` with a hostage taken (the grab played out) and the walk current.
  ZWQ3Actor* TakeHostage(ZVelmor3*& player, const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    player = MakePlayer(feet);
    if (!player) return nullptr;
    ZWQ3Actor* guard = MakeGuard("Guard", ZVec3{feet.x, feet.y, feet.z - 60.0f});
    player->StartHumanShield(guard);
    RunWhile(player, [&] { return player->IsActionActive(ZVelmorActionHumanShield::kActionId); });
    SetInput(player, 0, ZVec3{0.0f, 0.0f, 0.0f});
    Frame(player, 1.0f / 25.0f);
    return guard;
  }
  // The hostage's pose channel of `header`; null when none shows it.
  static const Animation::ActiveAnimation* PoseOf(ZWQ3Actor* hostage, const Animation::Header* header) {
    for (const Animation::ActiveAnimation& c : hostage->GetController()->m_Channels)
      if (c.GetState() != Animation::kStateFree && c.m_pHeader == header) return &c;
    return nullptr;
  }
  bool Shows(ZVelmor3* player, const char* name) { return player->m_pLastAnimation == player->GetAnimationByName(name); }
};

// Entering: the view comes in to 100, the HUD's traversal flag and the prompt bit are set. Each
// direction then walks at its animation's speed times 1.2 along the desired direction (the
// turns and no input stand), and the hostage stays at the player's feet playing the matching
// animation.
TEST_F(HumanShieldWalkTest, EachDirectionWalksWithTheHostageLockedOn) {
  ZVelmor3* player = nullptr;
  ZWQ3Actor* guard = TakeHostage(player);
  ASSERT_NE(guard, nullptr);
  Shield* shield = ShieldOf(player);
  ASSERT_EQ(player->GetMovementModeId(), Shield::kMovementId);
  EXPECT_EQ(shield->GetHostage(), GetRefFromGeom(guard));
  EXPECT_FLOAT_EQ(FollowDistance(), Shield::kFollowDistance);
  EXPECT_NE(player->m_nPromptFlags & Shield::kPromptBit, 0);
  EXPECT_FALSE(osd.GetTraversalFlag()) << "set on entering, off while he walks";

  // Speeds: stride / (24 frames x 2.4) units a tick, times 1.2, 2.4 ticks a frame.
  const struct {
    const char* what;
    std::uint32_t flags;
    ZVec3 direction;
    const char* animation;
    int hostage;
    float perFrame;
  } kCases[] = {
      {"forward", 0x1, ZVec3{0.0f, 0.0f, -1.0f}, "/Human_Shield/Walk_Forward", ZWQ3Actor::kHostageForward, 3.6f},
      {"backward", 0x5, ZVec3{0.0f, 0.0f, 1.0f}, "/Human_Shield/Walk_Backwards", ZWQ3Actor::kHostageBackward, 2.4f},
      {"left", 0x8, ZVec3{-1.0f, 0.0f, 0.0f}, "/Human_Shield/Walk_Left", ZWQ3Actor::kHostageLeft, 3.0f},
      {"right", 0x10, ZVec3{1.0f, 0.0f, 0.0f}, "/Human_Shield/Walk_Right", ZWQ3Actor::kHostageRight, 2.7f},
      {"turning left", 0x20, ZVec3{0.0f, 0.0f, 0.0f}, "/Human_Shield/Turn_Left_90", ZWQ3Actor::kHostageTurnLeft, 0.0f},
      {"turning right", 0x40, ZVec3{0.0f, 0.0f, 0.0f}, "/Human_Shield/Turn_Right_90", ZWQ3Actor::kHostageTurnRight,
       0.0f},
      {"no input", 0x0, ZVec3{0.0f, 0.0f, 0.0f}, "/Human_Shield/Ambient", ZWQ3Actor::kHostageAmbient, 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetInput(player, c.flags, c.direction);
    // The hostage's animation step (his own frame's, which lets the last frame's pose go; his
    // movement is the shield's), then the player's frame.
    const auto both = [&] {
      guard->UpdateAnimation(1.0f / 25.0f);
      Frame(player, 1.0f / 25.0f);
    };
    both();  // the input's first frame blends in
    const ZVec3 before = FeetOf(player);
    for (int i = 0; i < 5; ++i) both();
    const ZVec3 after = FeetOf(player);
    ASSERT_EQ(player->GetMovementModeId(), Shield::kMovementId);
    const float moved = std::hypot(after.x - before.x, after.z - before.z);
    EXPECT_NEAR(moved, 5.0f * c.perFrame, 0.05f);
    if (c.perFrame > 0.0f) {
      EXPECT_GT(((after.x - before.x) * c.direction.x + (after.z - before.z) * c.direction.z), 0.0f);
    }
    EXPECT_TRUE(Shows(player, c.animation));
    EXPECT_EQ(shield->GetHostageShown(), c.hostage);
    const ZVec3 hostage = FeetOf(guard);
    EXPECT_NEAR(hostage.x, after.x, 0.01f);
    EXPECT_NEAR(hostage.z, after.z, 0.01f);
    const Animation::Header* hostageAnim = guard->GetHostageAnimation(c.hostage);
    ASSERT_NE(hostageAnim, nullptr);
    const Animation::ActiveAnimation* pose = PoseOf(guard, hostageAnim);
    ASSERT_NE(pose, nullptr);
    if (c.hostage != ZWQ3Actor::kHostageAmbient) {
      EXPECT_NEAR(pose->m_fFrame / float(hostageAnim->m_nFrames - 1), shield->GetPhase(), 1e-4f) << "the same phase";
    }
  }
}

// Turning on the spot: each frame the phase moves on by the turn input (radians, modulo 1)
// and the player turns that way round.
TEST_F(HumanShieldWalkTest, TurningAdvancesThePhaseByTheTurnInput) {
  ZVelmor3* player = nullptr;
  ASSERT_NE(TakeHostage(player), nullptr);
  for (const std::uint32_t turn : {0x20u, 0x40u}) {
    SCOPED_TRACE(turn == 0x20u ? "left" : "right");
    player->m_fTurnSpeedH = 0.3f;
    SetInput(player, turn, ZVec3{0.0f, 0.0f, 0.0f});
    Frame(player, 1.0f / 25.0f);
    ZMat3 before;
    ZVec3 at;
    player->GetBaseGeom()->GetWorldTransform(before, at);
    const float phase = ShieldOf(player)->GetPhase();
    for (int i = 0; i < 4; ++i) Frame(player, 1.0f / 25.0f);
    EXPECT_NEAR(ShieldOf(player)->GetPhase(), std::fmod(phase + 4 * 0.3f, 1.0f), 1e-4f);
    ZMat3 after;
    player->GetBaseGeom()->GetWorldTransform(after, at);
    const float heading =
        std::remainder(std::atan2(after.row0.x, after.row0.z) - std::atan2(before.row0.x, before.row0.z), 6.2831855f);
    EXPECT_GT(std::fabs(heading), 0.5f);
    EXPECT_EQ(heading < 0.0f, turn == 0x20u) << "left and right turn opposite ways";
  }
}

// Reloading with a hostage: the weapon goes down, the reload loops while the reload action
// runs, the weapon comes up; the hostage plays each part, and the view steps back to 150 for
// it and returns to 100 after.
TEST_F(HumanShieldWalkTest, AReloadPlaysDownLoopAndUpWithTheHostage) {
  ZVelmor3* player = nullptr;
  ZWQ3Actor* guard = TakeHostage(player);
  ASSERT_NE(guard, nullptr);
  Shield* shield = ShieldOf(player);
  ASSERT_TRUE(shield->BeginReload());
  EXPECT_FALSE(shield->BeginReload()) << "once under way";
  EXPECT_EQ(shield->GetStatus(), Shield::kReloadDown);
  EXPECT_FLOAT_EQ(FollowDistance(), Shield::kReloadFollowDistance);
  EXPECT_EQ(player->m_nPromptFlags & Shield::kPromptBit, 0);
  Frame(player, 1.0f / 25.0f);
  EXPECT_TRUE(Shows(player, "/Human_Shield/Reload_Down"));
  EXPECT_EQ(shield->GetHostageShown(), ZWQ3Actor::kHostageReloadDown);
  EXPECT_TRUE(osd.GetTraversalFlag());
  // The reload action is running by the time the weapon is down.
  player->StartAction(new ShieldReloadStandIn(player));
  RunWhile(player, [&] { return shield->GetStatus() == Shield::kReloadDown; });
  ASSERT_EQ(shield->GetStatus(), Shield::kReloading);
  for (int i = 0; i < 30; ++i) Frame(player, 1.0f / 25.0f);
  EXPECT_EQ(shield->GetStatus(), Shield::kReloading) << "loops while the reload runs";
  EXPECT_TRUE(Shows(player, "/Human_Shield/Reload_Ambient"));
  EXPECT_EQ(shield->GetHostageShown(), ZWQ3Actor::kHostageReloadLoop);
  player->CancelQueuedActions();
  Frame(player, 1.0f / 25.0f);
  EXPECT_EQ(shield->GetStatus(), Shield::kReloadUp);
  Frame(player, 1.0f / 25.0f);
  EXPECT_TRUE(Shows(player, "/Human_Shield/Reload_Up"));
  EXPECT_EQ(shield->GetHostageShown(), ZWQ3Actor::kHostageReloadUp);
  RunWhile(player, [&] { return shield->GetStatus() == Shield::kReloadUp; });
  EXPECT_EQ(shield->GetStatus(), Shield::kWalking);
  EXPECT_FLOAT_EQ(FollowDistance(), Shield::kFollowDistance);
  EXPECT_NE(player->m_nPromptFlags & Shield::kPromptBit, 0);
  Frame(player, 1.0f / 25.0f);
  EXPECT_FALSE(osd.GetTraversalFlag());
  EXPECT_EQ(player->GetMovementModeId(), Shield::kMovementId);
}

// Walking off a ledge with no ground within 180 units below the eye: the hostage is pushed
// away, the walk is left (he hears 2353 once) and the player holds no hostage. A low step
// (ground within reach) keeps the walk.
TEST_F(HumanShieldWalkTest, WalkingOffAnEdgeDropsTheHostage) {
  for (const float drop : {50.0f, 400.0f}) {
    SCOPED_TRACE(drop);
    level->Clear();
    AddBox(ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f});
    AddBox(ZVec3{0.0f, drop / 2.0f, 400.0f}, ZVec3{500.0f, drop / 2.0f, 500.0f});  // a ledge to z = -100
    ZVelmor3* player = nullptr;
    ZWQ3Actor* guard = TakeHostage(player, ZVec3{0.0f, drop, 0.0f});
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(player->GetMovementModeId(), Shield::kMovementId);
    SetInput(player, 0x1, ZVec3{0.0f, 0.0f, -1.0f});
    const int frames =
        RunWhile(player, [&] { return player->GetMovementModeId() == Shield::kMovementId && FeetOf(player).z > -400.0f; },
                 200);
    EXPECT_LT(frames, 200);
    if (drop < 180.0f) {
      EXPECT_EQ(player->GetMovementModeId(), Shield::kMovementId) << "ground within reach";
      EXPECT_EQ(guard->m_nPushes, 0);
      EXPECT_EQ(guard->TimesHeard(Shield::kMsgReleased), 0);
      continue;
    }
    EXPECT_NE(player->GetMovementModeId(), Shield::kMovementId);
    EXPECT_EQ(guard->m_nPushes, 1);
    EXPECT_EQ(guard->TimesHeard(Shield::kMsgReleased), 1);
    EXPECT_EQ(player->m_pHostage, nullptr);
    EXPECT_EQ(player->m_nStanceFlags & Shield::kStanceHostage, 0);
    EXPECT_FALSE(osd.GetTraversalFlag());
    for (int i = 0; i < 5; ++i) Frame(player, 1.0f / 25.0f);
    EXPECT_EQ(guard->TimesHeard(Shield::kMsgReleased), 1);
  }
}

// A turning pose (from a saved game) turns him toward the camera's way at most 20 degrees a
// 1/25 s frame, the shorter way round, once he is more than 90 degrees off it, and ends within
// 5 degrees of it; less than 90 degrees off he stays as he is.
TEST_F(HumanShieldWalkTest, ATurningPoseTurnsHimTowardTheCamera) {
  ZVelmor3* player = nullptr;
  ASSERT_NE(TakeHostage(player), nullptr);
  ASSERT_NE(player->m_pCamera, nullptr);
  // The follow view looks the way its angles say, turned away from him.
  ASSERT_NE(camera->m_pCameraConsole, nullptr);
  camera->m_pCurrentMode = camera->m_pCameraConsole.get();
  camera->m_pCurrentMode->m_fAngleYaw = 0.4f;
  Shield* shield = ShieldOf(player);
  const auto heading = [&] {
    ZMat3 r;
    ZVec3 p;
    player->GetBaseGeom()->GetWorldTransform(r, p);
    return std::atan2(r.row0.x, r.row0.z);
  };
  const auto cameraHeading = [&] {
    ZVec3 look;
    EXPECT_TRUE(player->m_pCamera->GetViewDirection(look));
    return std::atan2(look.x, look.z);
  };
  const struct {
    const char* what;
    std::int32_t status;
    float offset;  // radians off the camera's way
    bool turns;
  } kCases[] = {
      {"150 degrees to one side", Shield::kTurnFirst, 2.6179938f, true},
      {"150 degrees to the other", Shield::kTurnLast, -2.6179938f, true},
      {"60 degrees off", 3, 1.0471976f, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetInput(player, 0, ZVec3{0.0f, 0.0f, 0.0f});
    // A turn about the vertical whose first row has the heading h (atan2 of its x and z).
    const float h = cameraHeading() + c.offset;
    ZMat3 turned;
    turned.row0 = ZVec3{std::sin(h), 0.0f, std::cos(h)};
    turned.row1 = ZVec3{0.0f, 1.0f, 0.0f};
    turned.row2 = ZVec3{-std::cos(h), 0.0f, std::sin(h)};
    // The walk turns his group (the body keeps its place in it).
    ZBaseGeom* group = player->GetBaseGeom()->GetParent();
    ASSERT_NE(group, nullptr);
    ZMat3 r;
    ZVec3 p;
    group->GetWorldTransform(r, p);
    group->SetWorldTransform(turned, p);
    ASSERT_NEAR(std::remainder(heading() - cameraHeading() - c.offset, 6.2831855f), 0.0f, 1e-3f);
    shield->SetStatus(c.status);
    int frames = 0;
    float last = heading();
    while (shield->GetStatus() != Shield::kWalking && frames < 40) {
      Frame(player, 1.0f / 25.0f);
      ++frames;
      const float step = std::fabs(std::remainder(heading() - last, 6.2831855f));
      EXPECT_LE(step, 0.34906587f + 1e-3f) << "frame " << frames;
      last = heading();
    }
    const float left = std::remainder(heading() - cameraHeading(), 6.2831855f);
    if (c.turns) {
      EXPECT_EQ(shield->GetStatus(), Shield::kWalking);
      EXPECT_LE(std::fabs(left), 0.08726646f);
      EXPECT_GE(frames, 7) << "150 degrees takes at least 7.5 turns of 20";
      EXPECT_LE(frames, 10);
    } else {
      EXPECT_EQ(shield->GetStatus(), c.status);
      EXPECT_NEAR(std::fabs(left), 1.0471976f, 1e-3f) << "he did not turn";
      shield->SetStatus(Shield::kWalking);
      Frame(player, 1.0f / 25.0f);
    }
  }
}

// The knock-out (status 6, from a saved game) plays to its end: the hostage is let go, hears
// 2349 once, and the walk's hostage bit is cleared. The status is saved, and a damaged one
// refuses the load.
TEST_F(HumanShieldWalkTest, TheKnockOutEndsTheShieldAndTheStatusIsSaved) {
  ZVelmor3* player = nullptr;
  ZWQ3Actor* guard = TakeHostage(player);
  ASSERT_NE(guard, nullptr);
  Shield* shield = ShieldOf(player);
  shield->SetStatus(Shield::kKnockingOut);
  const std::vector<std::uint8_t> saved = SaveOf(*shield);
  SetInput(player, 0, ZVec3{0.0f, 0.0f, 0.0f});
  RunWhile(player, [&] { return shield->GetStatus() == Shield::kKnockingOut; }, 30);
  EXPECT_EQ(shield->GetStatus(), Shield::kWalking);
  EXPECT_EQ(guard->TimesHeard(Shield::kMsgKnockedOut), 1);
  EXPECT_EQ(player->m_pHostage, nullptr);
  EXPECT_EQ(player->m_nStanceFlags & Shield::kStanceHostage, 0);
  for (int i = 0; i < 3; ++i) Frame(player, 1.0f / 25.0f);
  EXPECT_EQ(guard->TimesHeard(Shield::kMsgKnockedOut), 1);

  EXPECT_TRUE(LoadInto(*shield, saved));
  EXPECT_EQ(shield->GetStatus(), Shield::kKnockingOut);
}

}  // namespace humanshieldwalktest
}  // namespace vq::test
