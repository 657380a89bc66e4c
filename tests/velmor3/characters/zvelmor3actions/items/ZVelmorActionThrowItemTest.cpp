// Throwing the item in hand: the charge as the throw input is held (none when let go at once,
// never a full 1), when the item leaves the hand in the release and how fast, the down release
// when the camera looks down, and a throw with no room beside him that drops the item instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/math/ZBallisticCurve.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/CloseCombatTestPlayer.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/background/knifethrower/ZKnifeThrower.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionThrowItem.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {
namespace throwitemtest {

constexpr float kTick = 1.0f / 25.0f;  // one animation frame a tick
constexpr float kTwoPi = 6.2831853f;

// What a throw did, kept past its end (the queue deletes the action).
struct ThrowRecord {
  std::vector<float> strengths;  // each Throw's
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
  bool blocked = false;
};

class RecordingThrow final : public ZVelmorActionThrowItem {
 public:
  RecordingThrow(ZVelmor3* player, ThrowRecord* record, const bool* held)
      : ZVelmorActionThrowItem(player), m_pRecord(record), m_pHeld(held) {}
  void Throw(float strength) override {
    m_pRecord->strengths.push_back(strength);
    ZVelmorActionThrowItem::Throw(strength);
    m_pRecord->velocity = m_LastVelocity;
  }
  bool IsThrowHeld() const override { return *m_pHeld; }
  void OnEnd() override {
    m_pRecord->blocked = m_bBlocked != 0;
    ZVelmorActionThrowItem::OnEnd();
  }

 private:
  ThrowRecord* m_pRecord;
  const bool* m_pHeld;  // the test's throw input
};

class ThrowItemTest : public PlayerTestScene {
 protected:
  ThrowItemTest() {
    std::vector<ZAnimResourceDesc::Animation> set = {
        Plain("/Weapon/UB_Throw_Item_Tighten", 21),
        Plain("/Weapon/UB_Throw_Item_Release_Straight", 21),
        Plain("/Weapon/UB_Throw_Item_Release_Down", 21),
    };
    set[1].events = {{2, 1, 0, ""}, {8, 5, 0, ""}, {12, 5, 0, ""}};
    set[2].events = {{0, 1, 0, ""}, {10, 5, 0, ""}};
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kCloseCombatVelmorConstant;
    player = static_cast<CloseCombatVelmor3*>(MakePlayerOf(setup));
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    if (camera) {
      camera->m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(camera);
      camera->m_pCurrentMode = camera->m_pCameraConsole.get();
    }
    if (player) player->m_pCamera = camera;
  }

  // The camera looks the way the player faces (-z), pitched down by `down` radians: it stands
  // behind him and its view direction (back to the eye) is +z, raised.
  void Look(float down) {
    ZWQ3CameraBase* mode = camera->m_pCurrentMode;
    for (float yaw : {0.0f, kTwoPi / 4, kTwoPi / 2, -kTwoPi / 4}) {
      mode->m_fAngleYaw = yaw;
      mode->m_fAnglePitch = down;
      mode->m_fAngleRoll = 0.0f;
      ZVec3 view;
      if (camera->GetViewDirection(view) && view.z > 0.5f * std::cos(down)) return;
    }
    ADD_FAILURE() << "no yaw looks along -z";
  }
  ZItem* HeldItem(const char* name, ITEMSIZE size = ITEMSIZE_SMALL) {
    ZItem* item = MakeItem(name, IH_ONEHANDED, size);
    if (item) player->TakeInRightHand(item, true);
    return item;
  }
  RecordingThrow* StartThrow() {
    record = ThrowRecord{};
    auto* action = new RecordingThrow(player, &record, &held);
    action->m_pTighten = player->GetAnimationByName("/Weapon/UB_Throw_Item_Tighten");
    action->m_pReleaseStraight = player->GetAnimationByName("/Weapon/UB_Throw_Item_Release_Straight");
    action->m_pReleaseDown = player->GetAnimationByName("/Weapon/UB_Throw_Item_Release_Down");
    player->StartAction(action);
    return action;
  }
  // The throw input held or let go.
  void HoldThrow(bool on) { held = on; }
  bool Running() const { return player->GetCurrentActionId() == ZVelmorActionThrowItem::kActionId; }
  void Tick() { Frame(player, kTick); }

  CloseCombatVelmor3* player = nullptr;
  ZWQ3Camera* camera = nullptr;
  ThrowRecord record;
  bool held = false;
};

// Held for n frames of a 21-frame wind-up the charge is n / 20, capped just below 1; let go at
// once it is 0. The item leaves the hand at the release's second key-5 event (its first comes
// three frames earlier only as a try when nothing is ahead; here the way is clear, so the
// throw comes at the first), with (6.5 x charge x (frame x 30 + 0.125)) x 10 units a step, and
// the action ends with the release.
TEST_F(ThrowItemTest, ChargeReleaseAndSpeed) {
  ASSERT_TRUE(player && camera);
  Look(0.0f);
  const struct {
    int heldTicks;
    float charge;
  } kCases[] = {{0, 0.0f}, {5, 0.25f}, {10, 0.5f}, {40, ZVelmorActionThrowItem::kMaxCharge}};
  int items = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.heldTicks);
    ZItem* item = HeldItem(("Bottle" + std::to_string(++items)).c_str());
    ASSERT_NE(item, nullptr);
    HoldThrow(c.heldTicks > 0);
    RecordingThrow* action = StartThrow();
    Tick();  // begins, and winds up from its start
    ASSERT_TRUE(Running());
    for (int i = 0; i < c.heldTicks; ++i) Tick();
    HoldThrow(false);
    EXPECT_NEAR(action->m_fCharge, c.charge, 1e-3f);  // a frame is 41 ticks of 1/1024 s
    EXPECT_LT(action->m_fCharge, 1.0f);
    Tick();  // the release
    EXPECT_TRUE(action->m_bReleased);
    EXPECT_EQ(action->m_pRelease, player->GetAnimationByName("/Weapon/UB_Throw_Item_Release_Straight"));
    EXPECT_NEAR(action->m_fFirstReleasePhase, 6.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(action->m_fSecondReleasePhase, 10.0f / 20.0f, 1e-5f);
    int thrownAt = -1, endedAt = -1;
    for (int tick = 1; tick <= 40 && endedAt < 0; ++tick) {
      Tick();
      if (thrownAt < 0 && !record.strengths.empty()) thrownAt = tick;
      if (!Running()) endedAt = tick;
    }
    EXPECT_EQ(thrownAt, 6) << "at the first key-5 phase, the way ahead clear";
    EXPECT_EQ(endedAt, 20);
    ASSERT_EQ(record.strengths.size(), 1u);
    const float strength = ZVelmorActionThrowItem::Strength(false, c.charge, kTick);
    EXPECT_NEAR(record.strengths[0], strength, 0.003f * strength + 1e-5f);
    EXPECT_NEAR(ZVec3::Length(record.velocity), record.strengths[0] * 10.0f, 1e-3f);
    if (strength > 0.0f) {
      EXPECT_LT(record.velocity.z, 0.0f) << "along the camera's forward";
    }
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_EQ(item->GetHolder(), nullptr);
  }
}

// The strength by the item's size and the frame time.
TEST_F(ThrowItemTest, StrengthByItemAndFrameTime) {
  const struct {
    bool large;
    float charge, frame, strength;
  } kCases[] = {
      {false, 0.5f, 1.0f / 30.0f, 6.5f * 0.5f * 1.125f},
      {true, 0.5f, 1.0f / 30.0f, 4.5f * 0.5f * 1.125f},
      {false, 0.0f, 1.0f / 30.0f, 0.0f},
      {false, 1.0f, 1.0f / 60.0f, 6.5f * 0.625f},
  };
  for (const auto& c : kCases)
    EXPECT_NEAR(ZVelmorActionThrowItem::Strength(c.large, c.charge, c.frame), c.strength, 1e-5f);
}

// Looking down more steeply than the limit the release throws down, at its own key-5 event.
TEST_F(ThrowItemTest, LookingDownThrowsDown) {
  ASSERT_TRUE(player && camera);
  Look(0.5f);
  ASSERT_NE(HeldItem("Stone"), nullptr);
  HoldThrow(false);
  RecordingThrow* action = StartThrow();
  Tick();
  Tick();
  EXPECT_EQ(action->m_pRelease, player->GetAnimationByName("/Weapon/UB_Throw_Item_Release_Down"));
  EXPECT_NEAR(action->m_fSecondReleasePhase, 10.0f / 20.0f, 1e-5f);
  EXPECT_NEAR(action->m_fFirstReleasePhase, 7.0f / 20.0f, 1e-5f)
      << "three frames before the only key-5 event";
}

// A wall beside him on his left: the throw has no room, the item is laid down in front of him
// instead and never thrown.
TEST_F(ThrowItemTest, NoRoomBesideHimDropsTheItem) {
  ASSERT_TRUE(player && camera);
  Look(0.0f);
  // Across the line 37 units to his left, 30 ahead, whichever way along the axes he faces.
  AddBox(ZVec3{-37.0f, 100.0f, -30.0f}, ZVec3{20.0f, 100.0f, 2.0f});
  AddBox(ZVec3{37.0f, 100.0f, 30.0f}, ZVec3{20.0f, 100.0f, 2.0f});
  AddBox(ZVec3{-30.0f, 100.0f, 37.0f}, ZVec3{2.0f, 100.0f, 20.0f});
  AddBox(ZVec3{30.0f, 100.0f, -37.0f}, ZVec3{2.0f, 100.0f, 20.0f});
  ZItem* item = HeldItem("Brick");
  ASSERT_NE(item, nullptr);
  HoldThrow(true);
  StartThrow();
  Tick();
  Tick();
  HoldThrow(false);
  ScopedLogCapture log;
  for (int tick = 0; tick < 40 && Running(); ++tick) Tick();
  EXPECT_TRUE(record.blocked);
  EXPECT_TRUE(record.strengths.empty()) << "never thrown";
  EXPECT_TRUE(log.Contains("no room beside him"));
  EXPECT_EQ(player->GetRightHandItem(), nullptr) << "laid down";
  EXPECT_FALSE(Running());
}

// A hammer, or a weapon whose template throws as a knife, is launched by its knife thrower:
// toward the point he aims at when it lies within 700 of the hand (a wall 300 ahead), else to
// the point 700 along the throw; the thrower knows him as its owner, and a hammer tumbles about
// his right axis. Other weapons fly on their rigid body alone and get no thrower.
TEST_F(ThrowItemTest, KnivesAndHammersFlyToTheAimByTheirThrower) {
  ASSERT_TRUE(player && camera && camera->GetCameraGeom());
  Look(0.0f);
  // The camera's record looks ahead along its own z: turned to look where he faces.
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, kTwoPi / 2, ZVec3{0.0f, 1.0f, 0.0f});
  camera->GetCameraGeom()->GetBaseGeom()->SetWorldTransform(turned, ZVec3{0.0f, 160.0f, 300.0f});
  const struct {
    const char* what;
    std::int32_t type, throwClass;
    bool wallAhead, thrower;
    std::int32_t spin;
  } kCases[] = {
      {"a hammer aimed at nothing near", 316, 0, false, true, ZKnifeThrower::kSpinEndOverEnd},
      {"the other hammer at a wall within reach", 201, 0, true, true, ZKnifeThrower::kSpinEndOverEnd},
      {"a throwing knife at the wall", 40, 8, true, true, ZKnifeThrower::kSpinNone},
      {"a bat", 37, 0, true, false, ZKnifeThrower::kSpinNone},
  };
  int index = 0;
  bool walled = false;  // the cases without the wall come first
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(walled && !c.wallAhead);
    if (c.wallAhead && !walled) AddBox(ZVec3{0.0f, 150.0f, -300.0f}, ZVec3{400.0f, 150.0f, 5.0f});
    walled = walled || c.wallAhead;
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, ("Thrown" + std::to_string(index++)).c_str());
    ASSERT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate());
    templ->m_lItemType = c.type;
    templ->m_lThrowClass = c.throwClass;
    player->TakeInRightHand(item, true);
    HoldThrow(true);
    StartThrow();
    for (int i = 0; i < 10; ++i) Tick();
    HoldThrow(false);
    for (int tick = 0; tick < 40 && Running(); ++tick) Tick();
    ASSERT_EQ(record.strengths.size(), 1u);

    ZKnifeThrower* thrower = FindKnifeThrower(item);
    ASSERT_EQ(thrower != nullptr, c.thrower);
    if (thrower) {
      EXPECT_EQ(thrower->GetOwnerCharacter(), GetRefFromGeom(player));
      EXPECT_EQ(thrower->GetSpinMode(), c.spin);
      if (c.spin == ZKnifeThrower::kSpinEndOverEnd) {
        EXPECT_NEAR(thrower->m_vFacing.z, -1.0f, 1e-4f) << "the way he faces";
      }
      if (c.wallAhead) {
        EXPECT_NEAR(thrower->m_vTarget.z, -295.0f, 1.0f) << "the wall's face where he aims";
      } else {
        EXPECT_LT(thrower->m_vTarget.z, -600.0f) << "700 along the throw";
        EXPECT_GT(thrower->m_vTarget.z, -800.0f);
      }
      EXPECT_LT(thrower->m_vLaunchVelocity.z, 0.0f);
    }
  }
}

// The thrower's launch reaches its target: the path of a body leaving with that velocity under
// the body's gravity passes through the target after the flight time, near or far, above or
// below the hand.
TEST(KnifeThrowerTest, TheLaunchReachesTheTargetAfterTheFlightTime) {
  const ZVec3 hand{0.0f, 120.0f, 0.0f};
  const ZVec3 kTargets[] = {{0.0f, 120.0f, -300.0f}, {200.0f, 0.0f, -650.0f}, {0.0f, 400.0f, -100.0f}, {0.0f, 120.0f, 0.0f}};
  constexpr float kGravity = 2000.0f;
  for (const ZVec3& target : kTargets) {
    const float distance = std::sqrt(ZVec3::DistanceSq(hand, target));
    const float seconds = ZKnifeThrower::FlightSeconds(distance);
    EXPECT_GE(seconds, ZKnifeThrower::kShortestFlight);
    const ZVec3 velocity = ZKnifeThrower::BallisticVelocity(hand, target, seconds, kGravity);
    ZBallisticCurve path;
    path.Init(hand, velocity, ZVec3{0.0f, -kGravity, 0.0f}, 0.0f, 0.0f);
    ZVec3 at;
    path.GetPosition(at, seconds);
    EXPECT_NEAR(at.x, target.x, 0.05f);
    EXPECT_NEAR(at.y, target.y, 0.05f);
    EXPECT_NEAR(at.z, target.z, 0.05f);
  }
}

}  // namespace throwitemtest
}  // namespace vq::test
