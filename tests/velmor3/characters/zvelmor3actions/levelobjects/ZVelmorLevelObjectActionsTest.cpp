// The player's actions on level objects: picking a door's lock (how long it takes by the
// difficulty and the lock, what ends it), swiping key cards, using switches, climbing through
// an elevator's hatch and jumping to a balcony.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"
#include "velmor3/background/doors/ZDoorLock.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionBalconyJump.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionClimbHatch.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPickLock.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseKeyCard.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseSwitch.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace levelobjectactionstest {

ZMessageId s_ValidKC("ValidKCUsed");
ZMessageId s_InvalidKC("InvalidKCUsed");
ZMessageId s_HatchCamera("GetHatchCameraGeom");
ZMessageId s_Pause("PauseElevator");
ZMessageId s_UnPause("UnPauseElevator");
ZMessageId s_DeltaY("RequestDeltaY");
ZMessageId s_LightOn("LevelObjectsTestLightOn");

// A level object's stand-in: it records the messages it hears (with their data) and answers an
// elevator's height and a hatch group's camera.
class LevelObjectsRecorder final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    heard.emplace_back(message, data);
    if (message == s_DeltaY.Id())
      if (float* const* out = ZMessagePayload<float*>::Resolve(data); out && *out) **out = deltaY;
    if (message == s_HatchCamera.Id())
      if (ZGEOMREF* const* out = ZMessagePayload<ZGEOMREF*>::Resolve(data); out && *out) **out = camera;
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return ZEventBase::GetPropertyDescriptor(); }
  int Times(std::uint16_t message) const {
    int n = 0;
    for (const auto& [m, d] : heard) n += m == message ? 1 : 0;
    return n;
  }
  std::vector<std::pair<std::uint16_t, std::uint32_t>> heard;
  float deltaY = 0.0f;
  ZGEOMREF camera = 0;
};

VQ_ROUTINE_CLASS(LevelObjectsRecorder, ZGEOM, LevelObjectsTestRecorder, 0, kEventKindMessage);

class LevelObjectsLevelControl final : public ZWQ3LevelControl {
 public:
  void OnLockPicked(ZGEOM* door) override { heard.emplace_back("lock picked", door); }
  void OnKeyCardUsed(ZGEOM* reader) override { heard.emplace_back("key card", reader); }
  std::vector<std::pair<std::string, ZGEOM*>> heard;
};

struct TestAnim {
  const char* name;
  int frames;
  std::vector<ZAnimResourceDesc::Event> events;
};

// Frames: the approach 10, the loop 60 (2.36 s: its odd seconds are 1 and, after the restart,
// 1 again), the stop 10; the swipe 50 with its steps' events at 5, 16, 25 and 35.
const std::vector<TestAnim>& Anims() {
  static const std::vector<TestAnim> kAnims = {
      {"/Hero_Generic/PickLockStart", 10, {}},
      {"/Hero_Generic/PickLockStart_Suitcase", 10, {}},
      {"/Hero_Generic/PickLockLoop", 60, {}},
      {"/Hero_Generic/PickLockStop", 10, {}},
      {"/Hero_Generic/PickLockStop_Suitcase", 10, {}},
      {"/Hero_Generic/Swipe_KeyCard", 50, {{5, 0, 0, ""}, {16, 1, 0, ""}, {25, 5, 0, ""}, {35, 2, 0, ""}}},
      {"/Hero_Generic/PushButtonLeft", 20, {{10, 5, 0, ""}}},
      {"/Hero_Generic/Pull_Lever", 20, {{12, 5, 0, ""}}},
      {"/Climb/Wall230_Up", 20, {}},
      {"/Hero_Generic/JumpBalcony", 20, {}},
  };
  return kAnims;
}

class LevelObjectActionsTest : public PlayerTestScene {
 protected:
  static constexpr float kFrame = 1.0f / 25.0f;

  LevelObjectActionsTest() : PlayerTestScene(false) {
    LinkObjectActions();
    LinkDoorLock();
    std::vector<ZAnimResourceDesc::Animation> animations;
    for (const TestAnim& t : Anims()) {
      ZAnimResourceDesc::Animation a = Plain(t.name, t.frames);
      a.events = t.events;
      animations.push_back(a);
    }
    LoadAnimations(SetOf("Sets\\Hero", animations));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
    scene->SetEventStage(5);
    // The player resolves his messages through the scene, as the named ids are.
    scene->SetMessageRegistry(&messages.names);
    ZProfileData::ClearSelectedItems();
  }
  ~LevelObjectActionsTest() override {
    g_pGameData = m_pPrevious;
    ZProfileData::ClearSelectedItems();
  }

  ZVelmor3* MakePlayer(const ZVec3& feet) {
    PlayerSetup setup;
    setup.feet = feet;
    setup.classConstant = kTestVelmorConstant;
    setup.animationSet = "Sets\\Hero";
    ZVelmor3* player = MakePlayerOf(setup);
    if (player) player->ResolveAnimationIds();
    return player;
  }
  // A door at the origin, thin along z (half size 50 x 100 x 5), its keyhole at (40, 100, 0).
  ZDoorLock* MakeDoor() {
    ZGEOM* door = MakeChild("Door", root);
    door->GetBaseGeom()->SetSize(ZVec3{50.0f, 100.0f, 5.0f});
    door->GetBaseGeom()->SetCenter(ZVec3{0.0f, 100.0f, 0.0f});
    auto* lock = static_cast<ZDoorLock*>(door->AddEvent("ZGEOM_DoorLock"));
    if (lock) lock->m_vKeyhole = ZVec3{40.0f, 100.0f, 0.0f};
    return lock;
  }
  LevelObjectsRecorder* RecorderOn(ZGEOM* geom) {
    return static_cast<LevelObjectsRecorder*>(geom->AddEvent("ZGEOM_LevelObjectsTestRecorder"));
  }
  template <class A>
  A* Current(ZVelmor3* player) const {
    ZLnkAction* action = player->GetActionQueue() ? player->GetActionQueue()->GetCurrentAction() : nullptr;
    return action && action->GetActionId() == A::kActionId ? static_cast<A*>(action) : nullptr;
  }
  template <class Pred>
  int RunWhile(ZVelmor3* player, Pred running, int limit = 200) {
    int frames = 0;
    for (; running() && frames < limit; ++frames) Frame(player, kFrame);
    return frames;
  }
  // The picking started and brought to its loop.
  ZVelmorActionPickLock* PickUntilLooping(ZVelmor3* player, ZDoorLock* lock) {
    player->StartPickLock(lock->GetOwner());
    RunWhile(player, [&] {
      auto* a = Current<ZVelmorActionPickLock>(player);
      return !a || a->m_nState == ZVelmorActionPickLock::kWalking;
    }, 60);
    return Current<ZVelmorActionPickLock>(player);
  }

  ZWQ3GameData gameData;
  LevelObjectsLevelControl levelControl;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// The progress a lock needs, by difficulty, lock and lock pick.
TEST_F(LevelObjectActionsTest, ALockNeedsTheProgressOfItsDifficultyAndPick) {
  struct Case {
    std::int32_t pickable;
    float base;
    bool selected;
    std::uint32_t upgrades;
    float required;
  };
  const Case kCases[] = {
      {ZDoorLock::kEasy, 5.0f, false, 0, 1.5f},       {ZDoorLock::kHard, 5.0f, false, 0, 3.5f},
      {ZDoorLock::kEasy, 5.0f, true, 0x4, 1.125f},    {ZDoorLock::kHard, 5.0f, true, 0x4, 2.625f},
      {ZDoorLock::kEasy, 5.0f, true, 0x104, 1.125f},  {ZDoorLock::kEasy, 5.0f, true, 0x100, 0.75f},
      {ZDoorLock::kHard, 5.0f, true, 0x100, 1.75f},   {ZDoorLock::kHard, 5.0f, false, 0x4, 3.5f},
      {ZDoorLock::kImpossible, 5.0f, false, 0, 0.0f}, {ZDoorLock::kEasy, 1.0f, false, 0, 0.3f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pickable " << c.pickable << " base " << c.base << " upgrades " << c.upgrades);
    EXPECT_FLOAT_EQ(ZDoorLock::RequiredProgress(c.pickable, c.base, c.selected, c.upgrades), c.required);
  }
}

// He stands 76 out from the keyhole on his own side of the door, on the floor, facing it.
TEST_F(LevelObjectActionsTest, ThePickingSpotIsInFrontOfTheKeyholeOnHisSide) {
  ZDoorLock* lock = MakeDoor();
  ASSERT_NE(lock, nullptr);
  for (const float z : {150.0f, -150.0f}) {
    SCOPED_TRACE(z);
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, z});
    ASSERT_NE(player, nullptr);
    ZVelmorActionPickLock action(player);
    action.m_rDoor = GetRefFromGeom(lock->GetOwner());
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action.FindStandTransform(rotation, position));
    const float side = z > 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(position.x, 40.0f, 0.01f);
    EXPECT_NEAR(position.y, 0.0f, 0.01f) << "on the floor";
    EXPECT_NEAR(position.z, side * ZVelmorActionPickLock::kStandDistance, 0.01f);
    EXPECT_NEAR(rotation.row0.z, side, 0.001f) << "facing the keyhole (against the forward row)";
  }
}

// The difficulty decides how long a lock holds: without any time it gives at the first beat,
// one second into the loop, and the level hears of it; with a very long time it still holds
// after several beats, which have added to its progress. Before the first odd second nothing
// was asked.
TEST_F(LevelObjectActionsTest, TheDifficultyDecidesHowLongPickingTakes) {
  for (const float multiplier : {0.0f, 1000.0f}) {
    SCOPED_TRACE(multiplier);
    levelControl.heard.clear();
    gameData.m_Difficulty.lockPickTimeMultiplier = multiplier;
    ZDoorLock* lock = MakeDoor();
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 150.0f});
    ASSERT_TRUE(lock && player);
    ZVelmorActionPickLock* action = PickUntilLooping(player, lock);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(player->m_bLockPicking);
    EXPECT_TRUE(lock->m_bBeingLockpicked) << "the door was told the picking started";
    RunWhile(player, [] { return true; }, 20);  // 0.8 s: inside the first even second
    EXPECT_TRUE(lock->m_bLocked);
    EXPECT_EQ(lock->m_fPickLockProgress, 0.0f) << "no beat before the first odd second";
    if (multiplier == 0.0f) {
      RunWhile(player, [&] { return lock->m_bLocked; }, 10);
      EXPECT_FALSE(lock->m_bLocked);
      EXPECT_EQ(lock->m_nState, ZDoorLock::kOpen);
      ASSERT_EQ(levelControl.heard.size(), 1u);
      EXPECT_EQ(levelControl.heard[0].first, "lock picked");
      EXPECT_EQ(levelControl.heard[0].second, lock->GetOwner());
      ASSERT_EQ(Current<ZVelmorActionPickLock>(player), action);
      EXPECT_EQ(action->m_nState, ZVelmorActionPickLock::kFinishing);
      const int frames = RunWhile(player, [&] { return Current<ZVelmorActionPickLock>(player) != nullptr; });
      EXPECT_LE(frames, 12) << "the stop animation ends it";
      EXPECT_FALSE(player->m_bLockPicking);
    } else {
      RunWhile(player, [] { return true; }, 100);  // 4 s more
      EXPECT_TRUE(lock->m_bLocked);
      EXPECT_GT(lock->m_fPickLockProgress, 0.0f);
      EXPECT_TRUE(levelControl.heard.empty());
      ASSERT_NE(Current<ZVelmorActionPickLock>(player), nullptr);
      player->CancelQueuedActions();
    }
  }
}

// Moving ends the picking at once and the door forgets its progress; a door opened meanwhile
// ends it through the stop animation, and the level hears of no picked lock.
TEST_F(LevelObjectActionsTest, MovingOrAnOpenedDoorEndsThePicking) {
  gameData.m_Difficulty.lockPickTimeMultiplier = 1000.0f;
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "door opened");
    levelControl.heard.clear();
    ZDoorLock* lock = MakeDoor();
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 150.0f});
    ASSERT_TRUE(lock && player);
    ASSERT_NE(PickUntilLooping(player, lock), nullptr);
    RunWhile(player, [] { return true; }, 30);  // past the first beat
    ASSERT_GT(lock->m_fPickLockProgress, 0.0f);
    if (moved) {
      player->SetStateFlags(player->GetStateFlags() | 0x1);
      Frame(player, kFrame);
      EXPECT_EQ(Current<ZVelmorActionPickLock>(player), nullptr);
      EXPECT_EQ(lock->m_fPickLockProgress, 0.0f);
      EXPECT_FALSE(lock->m_bBeingLockpicked);
      player->SetStateFlags(player->GetStateFlags() & ~0x1u);
    } else {
      lock->m_nState = ZDoorLock::kOpen;
      Frame(player, kFrame);
      auto* action = Current<ZVelmorActionPickLock>(player);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->m_nState, ZVelmorActionPickLock::kFinishing);
      EXPECT_FALSE(player->m_bLockPicking);
      RunWhile(player, [&] { return Current<ZVelmorActionPickLock>(player) != nullptr; }, 12);
      EXPECT_EQ(Current<ZVelmorActionPickLock>(player), nullptr);
      EXPECT_GT(lock->m_fPickLockProgress, 0.0f) << "only moving resets the progress";
    }
    EXPECT_FALSE(player->m_bLockPicking);
    EXPECT_EQ(player->m_pLockPickDoor, 0u);
    EXPECT_TRUE(levelControl.heard.empty());
  }
}

// A card that opens the reader: the reader hears "ValidKCUsed" from the player once and the
// level of the card used; one that does not: "InvalidKCUsed" and the level hears nothing. A
// card taken out goes into the right hand (the item there is put aside) and away at the end;
// a card already in hand skips the take-out and starts at the key-1 event. The controls are
// his again afterwards.
TEST_F(LevelObjectActionsTest, AKeyCardIsAcceptedOrRefusedAtTheSwipe) {
  struct Case {
    const char* name;
    bool valid;
    bool inHand;
  };
  const Case kCases[] = {{"valid", true, false}, {"invalid", false, false}, {"valid, in hand", true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    levelControl.heard.clear();
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 100.0f});
    ASSERT_NE(player, nullptr);
    ZGEOM* reader = MakeChild("Reader", root);
    reader->GetBaseGeom()->SetSize(ZVec3{10.0f, 15.0f, 2.0f});
    LevelObjectsRecorder* heard = RecorderOn(reader);
    ZItem* card = MakeItem("KeyCard", IH_ONEHANDED, ITEMSIZE_SMALL);
    ZItem* gun = MakeItem("Gun", IH_ONEHANDED, ITEMSIZE_SMALL);
    ASSERT_TRUE(heard && card && gun);
    if (c.inHand) player->AttachToRightHand(GetRefFromGeom(card));
    else player->AttachToRightHand(GetRefFromGeom(gun));
    const int locksBefore = player->GetControlLockCount();
    player->StartUseKeyCard(reader, std::int32_t(GetRefFromGeom(card)), c.valid);
    // The gun is put away first.
    RunWhile(player, [&] { return Current<ZVelmorActionUseKeyCard>(player) == nullptr; }, 50);
    auto* action = Current<ZVelmorActionUseKeyCard>(player);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_nStep, c.inHand ? 2 : 0);
    ASSERT_NE(action->m_pActiveAnimation, nullptr);
    if (c.inHand) {
      EXPECT_GE(action->m_pActiveAnimation->m_fFrame, 16.0f) << "from the key-1 event";
    }
    else EXPECT_LT(action->m_pActiveAnimation->m_fFrame, 5.0f);
    EXPECT_GT(player->GetControlLockCount(), locksBefore);
    bool cardWasInHand = c.inHand;
    RunWhile(player, [&] {
      cardWasInHand = cardWasInHand || player->GetRightHandItem() == card;
      return Current<ZVelmorActionUseKeyCard>(player) != nullptr;
    });
    EXPECT_EQ(Current<ZVelmorActionUseKeyCard>(player), nullptr);
    EXPECT_TRUE(cardWasInHand);
    const ZGEOMREF self = GetRefFromGeom(player);
    int valid = 0, invalid = 0;
    for (const auto& [m, d] : heard->heard) {
      valid += m == s_ValidKC.Id() && d == self ? 1 : 0;
      invalid += m == s_InvalidKC.Id() && d == self ? 1 : 0;
    }
    EXPECT_EQ(valid, c.valid ? 1 : 0);
    EXPECT_EQ(invalid, c.valid ? 0 : 1);
    ASSERT_EQ(levelControl.heard.size(), c.valid ? 1u : 0u);
    if (c.valid) {
      EXPECT_EQ(levelControl.heard[0].second, reader);
    }
    EXPECT_NE(player->GetRightHandItem(), card) << "the card is put away";
    EXPECT_NE(card->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u) << "and hidden";
    EXPECT_EQ(player->GetControlLockCount(), locksBefore);
  }
}

// The swipe's spot: 40 in front of the reader's face on his side, 5 aside, at his height.
TEST_F(LevelObjectActionsTest, TheSwipeSpotIsInFrontOfTheReaderOnHisSide) {
  ZGEOM* reader = MakeChild("Reader", root);
  reader->GetBaseGeom()->SetPosition(ZVec3{0.0f, 120.0f, 0.0f});
  reader->GetBaseGeom()->SetSize(ZVec3{10.0f, 15.0f, 2.0f});
  for (const float z : {100.0f, -100.0f}) {
    SCOPED_TRACE(z);
    ZVelmor3* player = MakePlayer(ZVec3{3.0f, 0.0f, z});
    ASSERT_NE(player, nullptr);
    ZVelmorActionUseKeyCard action(player);
    action.m_rReader = GetRefFromGeom(reader);
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action.FindStandTransform(rotation, position));
    const float side = z > 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(position.z, side * ZVelmorActionUseKeyCard::kStandDistance, 0.01f);
    EXPECT_NEAR(position.x, ZVelmorActionUseKeyCard::kStandSide, 0.01f);
    ZVec3 feet;
    player->GetWorldPosition(feet);
    EXPECT_FLOAT_EQ(position.y, feet.y) << "his own height";
    EXPECT_GT(rotation.row0.z * side, 0.99f) << "facing the reader (against the forward row)";
  }
}

// A switch: the button and the lever (by action type) play their animation, and at its key-5
// event the switch's operation sends its message to its linked geom when the starter asked for
// it; without, nothing is sent. The event ends the action.
TEST_F(LevelObjectActionsTest, ASwitchFiresItsOperationAtTheEvent) {
  struct Case {
    std::int32_t type;
    std::uint8_t activate;
    float distance;
  };
  const Case kCases[] = {{43, 1, 45.0f}, {49, 1, 55.0f}, {50, 1, 75.0f}, {50, 0, 75.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " activate " << int(c.activate));
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, -100.0f});
    ASSERT_NE(player, nullptr);
    ZGEOM* lamp = MakeChild("Lamp", root);
    LevelObjectsRecorder* lampHeard = RecorderOn(lamp);
    ZGEOM* sw = MakeChild("Switch", root);
    ASSERT_NE(SetupGeomAction(sw, "Use", nullptr, AT_GENERIC, s_LightOn.Id(), GetRefFromGeom(lamp), 0, 0), nullptr);
    player->StartUseSwitch(sw, c.type, c.activate);
    Frame(player, kFrame);
    auto* action = Current<ZVelmorActionUseSwitch>(player);
    ASSERT_NE(action, nullptr);
    EXPECT_FLOAT_EQ(action->m_fStandDistance, c.distance);
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action->FindStandTransform(rotation, position));
    EXPECT_NEAR(position.z, -c.distance, 0.01f) << "in front of the switch";
    EXPECT_NEAR(rotation.row0.z, -1.0f, 0.001f) << "facing it (against the forward row)";
    const int frames = RunWhile(player, [&] { return Current<ZVelmorActionUseSwitch>(player) != nullptr; });
    EXPECT_LT(frames, 19) << "the event ends it before the animation's end";
    EXPECT_EQ(lampHeard->Times(s_LightOn.Id()), c.activate ? 1 : 0);
  }
}

// Climbing through a hatch: the camera watches the hatch from the hatch's camera geom, he is
// set 230 below the hatch facing the free way, his controls and movement are held while he
// climbs. A still elevator stays paused for the whole climb; a moving one only for its first
// three frames. Afterwards all is given back.
TEST_F(LevelObjectActionsTest, AHatchClimbPausesTheElevatorAsItMoves) {
  for (const bool still : {true, false}) {
    SCOPED_TRACE(still ? "still" : "moving");
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    ASSERT_NE(camera, nullptr);
    player->m_pCamera = camera;
    ZGROUP* car = MakeGroup("Car", root);
    ZGEOM* hatch = MakeChild("Hatch", car);
    hatch->GetBaseGeom()->SetPosition(ZVec3{0.0f, 260.0f, 0.0f});
    ZGEOM* eye = MakeChild("HatchCamera", root);
    eye->GetBaseGeom()->SetPosition(ZVec3{100.0f, 300.0f, 50.0f});
    LevelObjectsRecorder* carHeard = RecorderOn(car);
    carHeard->camera = GetRefFromGeom(eye);
    ZGEOM* elevator = MakeChild("Elevator", root);
    LevelObjectsRecorder* elevatorHeard = RecorderOn(elevator);
    elevatorHeard->deltaY = still ? 0.0f : 12.0f;
    // The car he stands in: registered, its box round him (his frame finds it each time).
    elevator->GetBaseGeom()->SetSize(ZVec3{150.0f, 150.0f, 150.0f});
    ASSERT_TRUE(gameData.RegisterElevator(elevator));
    player->m_rElevator = GetRefFromGeom(elevator);
    AddBox(ZVec3{-200.0f, 290.0f, 0.0f}, ZVec3{5.0f, 100.0f, 400.0f});  // a wall 200 along -x
    const int locks = player->GetControlLockCount();

    player->StartClimbHatch(hatch);
    Frame(player, kFrame);
    auto* action = Current<ZVelmorActionClimbHatch>(player);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(player->m_bClimbingHatch);
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_POSITIONAL);
    EXPECT_NEAR(action->m_vCameraOffset.x, 100.0f, 0.01f);
    EXPECT_NEAR(action->m_vCameraOffset.y, 40.0f, 0.01f);
    EXPECT_FALSE(player->IsMovementFree());
    EXPECT_GT(player->GetControlLockCount(), locks);
    EXPECT_EQ(elevatorHeard->Times(s_Pause.Id()), 1);
    EXPECT_EQ(action->m_bElevatorStill, still ? 1 : 0);
    RunWhile(player, [] { return true; }, 4);
    EXPECT_EQ(elevatorHeard->Times(s_UnPause.Id()), still ? 0 : 1) << "after three frames";
    RunWhile(player, [&] { return Current<ZVelmorActionClimbHatch>(player) != nullptr; });
    EXPECT_EQ(Current<ZVelmorActionClimbHatch>(player), nullptr) << "the climb's end ends it";
    EXPECT_EQ(elevatorHeard->Times(s_UnPause.Id()), 1);
    EXPECT_FALSE(player->m_bClimbingHatch);
    EXPECT_NE(camera->GetCurrentMode(), WQ3CAM_POSITIONAL);
    EXPECT_TRUE(player->IsMovementFree());
    EXPECT_EQ(player->GetControlLockCount(), locks);
    gameData.UnregisterElevator(elevator);
  }
}

// The climb faces the roomiest of the four ways from the hatch (the earlier of equals); the
// camera without a camera geom sits 100 up over the car's corner farthest from the hatch.
TEST_F(LevelObjectActionsTest, TheHatchClimbFacesTheFreeWay) {
  struct Case {
    const char* name;
    ZVec3 wallCentre;
    ZVec3 wallHalf;
    ZVec3 facing;
  };
  const Case kCases[] = {
      {"nothing near: +x first", {0.0f, -1000.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
      {"wall along +x", {150.0f, 290.0f, 0.0f}, {5.0f, 100.0f, 400.0f}, {-1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    AddBox(c.wallCentre, c.wallHalf);
    ZGROUP* car = MakeGroup("Car", root);
    car->GetBaseGeom()->SetSize(ZVec3{130.0f, 130.0f, 80.0f});
    ZGEOM* hatch = MakeChild("Hatch", car);
    hatch->GetBaseGeom()->SetPosition(ZVec3{20.0f, 260.0f, 10.0f});
    ZVelmorActionClimbHatch action(player, GetRefFromGeom(hatch), nullptr);
    ZMat3 rotation;
    ZVec3 offset;
    ASSERT_TRUE(action.FindClimbTransform(rotation, offset));
    EXPECT_NEAR(rotation.row0.x, c.facing.x, 0.001f);
    EXPECT_NEAR(rotation.row0.z, c.facing.z, 0.001f);
    EXPECT_NEAR(offset.x, -100.0f - 20.0f, 0.01f) << "corner (-100, -50) of the car drawn in by 30";
    EXPECT_NEAR(offset.y, 100.0f, 0.01f);
    EXPECT_NEAR(offset.z, -50.0f - 10.0f, 0.01f);
  }
}

// The balcony jump lands on the floor under its marker, holds his controls and movement until
// the jump's last frame and gives them back; a balcony without a marker is no jump.
TEST_F(LevelObjectActionsTest, TheBalconyJumpLandsUnderItsMarker) {
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(player, nullptr);
  ZGEOM* marker = MakeChild("Landing", root);
  marker->GetBaseGeom()->SetPosition(ZVec3{0.0f, 60.0f, -200.0f});
  ZGEOM* balcony = MakeChild("Balcony", root);
  ZAction* jump = SetupGeomAction(balcony, "Jump", nullptr, AT_JUMPBALCONY, 0, GetRefFromGeom(marker), 0, 0);
  ZAction* noMarker = SetupGeomAction(MakeChild("Other", root), "Jump", nullptr, AT_JUMPBALCONY, 0, 0, 0, 0);
  ASSERT_TRUE(jump && noMarker);
  EXPECT_FALSE(player->StartBalconyJump(noMarker));

  const int locks = player->GetControlLockCount();
  ASSERT_TRUE(player->StartBalconyJump(jump));
  Frame(player, kFrame);
  auto* action = Current<ZVelmorActionBalconyJump>(player);
  ASSERT_NE(action, nullptr);
  ZMat3 rotation;
  ZVec3 landing;
  ASSERT_TRUE(action->FindLanding(rotation, landing));
  EXPECT_NEAR(landing.y, 0.0f, 0.01f) << "the floor 60 below the marker";
  EXPECT_NEAR(landing.z, -200.0f, 0.01f);
  EXPECT_FALSE(player->IsMovementFree());
  EXPECT_GT(player->GetControlLockCount(), locks);
  const int frames = RunWhile(player, [&] { return Current<ZVelmorActionBalconyJump>(player) != nullptr; });
  EXPECT_LE(frames, 21);
  EXPECT_EQ(Current<ZVelmorActionBalconyJump>(player), nullptr);
  EXPECT_TRUE(player->IsMovementFree());
  EXPECT_EQ(player->GetControlLockCount(), locks);
}

}  // namespace levelobjectactionstest
}  // namespace vq::test
