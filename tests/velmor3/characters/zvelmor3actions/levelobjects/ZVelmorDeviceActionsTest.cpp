// The player's device and door actions: unlocking and knocking on doors, breaking a utility
// box, phones, the gas valve, computers, pouring fluids and poison, stealing a tape. Each
// places him before the object, plays its animation and works the object at its callback or
// end, giving back his controls afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"
#include "velmor3/background/doors/ZDoorLock.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionKnockOnDoor.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPourFluidOverDevice.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionStealTape.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorBreakUtilBox.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorOpenGas.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorPhoning.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUsePhone.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUseComputer.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUnlockDoor.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace deviceactionstest {

// A device's stand-in: it records the messages it hears (with their data).
class DeviceRecorder final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    heard.emplace_back(message, data);
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return ZEventBase::GetPropertyDescriptor(); }
  int Times(std::uint16_t message) const {
    int n = 0;
    for (const auto& [m, d] : heard) n += m == message ? 1 : 0;
    return n;
  }
  std::vector<std::pair<std::uint16_t, std::uint32_t>> heard;
};

VQ_ROUTINE_CLASS(DeviceRecorder, ZGEOM, DeviceActionsTestRecorder, 0, kEventKindMessage);

ZMessageId s_DeviceActivate("Activate");
ZMessageId s_DeviceActionHide("ActionHide");
ZMessageId s_DeviceForceStop("ForceStopAnim");
ZMessageId s_DeviceSoundOn("ActivateSound");
ZMessageId s_DeviceSoundOff("DeactivateSound");
ZMessageId s_DeviceGasValve("DeviceActionsTestGasValve");

class DeviceLevelControl final : public ZWQ3LevelControl {
 public:
  void OnUtilityBoxBroken(ZGEOM* box) override { heard.push_back(std::string("box broken ") + box->GetName()); }
  std::vector<std::string> heard;
};

struct DeviceAnim {
  const char* name;
  int frames;
};

const std::vector<DeviceAnim>& DeviceAnims() {
  static const std::vector<DeviceAnim> kAnims = {
      {"/Hero_Generic/Unlock_Door", 30},
      {"/Test/Knock", 40},
      {"/Hero_Generic/BreakSatBox", 200},
      {"/_Special/Open_Gas", 30},
      {"/_Special/Use_Laptop", 100},
      {"/_Special/Barbecue", 60},
      {"/_Special/Poison_Martini", 50},
      {"/Test/Steal", 150},
      {"/Test/AnswerPhone", 30},
      {"/_Special/Velmor_Phone_Maren", 20},
      {"/Test/PhoneLong", 200},
  };
  return kAnims;
}

class DeviceActionsTest : public PlayerTestScene {
 protected:
  static constexpr float kFrame = 1.0f / 25.0f;

  DeviceActionsTest() : PlayerTestScene(false) {
    LinkDoorLock();
    LinkMatPosAnim();
    LinkParamAnim();
    std::vector<ZAnimResourceDesc::Animation> animations;
    for (const DeviceAnim& a : DeviceAnims()) animations.push_back(Plain(a.name, a.frames));
    LoadAnimations(SetOf("Sets\\Hero", animations));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
    gameData.m_pOSD = &hud;
    scene->SetEventStage(5);
    scene->SetMessageRegistry(&messages.names);
  }
  ~DeviceActionsTest() override { g_pGameData = m_pPrevious; }

  ZVelmor3* MakePlayer(const ZVec3& feet) {
    PlayerSetup setup;
    setup.feet = feet;
    setup.classConstant = kTestVelmorConstant;
    setup.animationSet = "Sets\\Hero";
    ZVelmor3* player = MakePlayerOf(setup);
    if (player) player->ResolveAnimationIds();
    return player;
  }
  // A locked door at the origin, thin along z, its handle (keyhole) at (40, 100, 0).
  ZDoorLock* MakeDoor() {
    ZGEOM* door = MakeChild("Door", root);
    door->GetBaseGeom()->SetSize(ZVec3{50.0f, 100.0f, 5.0f});
    auto* lock = static_cast<ZDoorLock*>(door->AddEvent("ZGEOM_DoorLock"));
    if (lock) lock->m_vKeyhole = ZVec3{40.0f, 100.0f, 0.0f};
    return lock;
  }
  DeviceRecorder* RecorderOn(ZGEOM* geom) {
    return static_cast<DeviceRecorder*>(geom->AddEvent("ZGEOM_DeviceActionsTestRecorder"));
  }
  // The action of id `id` made by the factory from `start` and queued.
  bool Start(ZVelmor3* player, std::int32_t id, std::vector<ZGEOM*> geoms, const char* anim, float value = 0.0f) {
    ZVelmor3::ActionStart start;
    start.id = id;
    for (std::size_t i = 0; i < geoms.size() && i < 3; ++i) start.geoms[i] = GetRefFromGeom(geoms[i]);
    start.anims[0] = anim ? player->FindStarterAnimation(anim) : nullptr;
    start.values[0] = value;
    return player->StartGameAction(start);
  }
  ZLnkAction* Current(ZVelmor3* player) const {
    return player->GetActionQueue() ? player->GetActionQueue()->GetCurrentAction() : nullptr;
  }
  bool Running(ZVelmor3* player, std::int32_t id) const {
    ZLnkAction* action = Current(player);
    return action && action->GetActionId() == id;
  }
  void Advance(ZVelmor3* player, int frames) {
    for (int i = 0; i < frames; ++i) Frame(player, kFrame);
  }
  // Frames until the action of `id` is no longer current (at most `limit`).
  int RunUntilEnded(ZVelmor3* player, std::int32_t id, int limit = 300) {
    int frames = 0;
    for (; Running(player, id) && frames < limit; ++frames) Frame(player, kFrame);
    return frames;
  }

  ZWQ3GameData gameData;
  DeviceLevelControl levelControl;
  ZOSD hud;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Unlocking: he stands 55 units from the handle on his own side, facing it; at the animation's
// last frame a door that lets him (he carries its key) is unlocked, one that does not stays
// locked and the HUD says he needs the key. Either way the animation plays to its end and his
// controls come back.
TEST_F(DeviceActionsTest, UnlockingNeedsTheDoorsPermission) {
  struct Case {
    bool hasKey;
    float playerZ;
  };
  const Case kCases[] = {{true, 150.0f}, {true, -150.0f}, {false, 150.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "key " << c.hasKey << " z " << c.playerZ);
    hud.ShowInformation("", false);
    ZDoorLock* lock = MakeDoor();
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, c.playerZ});
    ASSERT_TRUE(lock && player);
    lock->m_bPlayerHasKey = c.hasKey;
    const int locks = player->GetControlLockCount();
    ASSERT_TRUE(Start(player, ZVelmorUnlockDoor::kActionId, {lock->GetOwner()}, "/Hero_Generic/Unlock_Door"));
    Frame(player, kFrame);
    auto* action = static_cast<ZVelmorUnlockDoor*>(Current(player));
    ASSERT_TRUE(action && action->GetActionId() == ZVelmorUnlockDoor::kActionId);
    EXPECT_STREQ(action->GetName(), "ZVelmorUnlockDoor");
    EXPECT_EQ(action->m_bMayUnlock, c.hasKey ? 1 : 0);
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action->FindStandTransform(rotation, position));
    const float side = c.playerZ > 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(position.x, 40.0f, 0.01f);
    EXPECT_NEAR(position.y, 0.0f, 0.05f) << "his own height";
    EXPECT_NEAR(position.z, side * ZVelmorUnlockDoor::kStandDistance, 0.01f);
    EXPECT_NEAR(rotation.row0.z, side, 0.001f) << "facing the handle (against the forward row)";
    EXPECT_GT(player->GetControlLockCount(), locks);
    EXPECT_TRUE(lock->m_bLocked) << "not before the last frame";

    const int frames = RunUntilEnded(player, ZVelmorUnlockDoor::kActionId);
    EXPECT_GE(frames, 27) << "the whole animation plays";
    EXPECT_LE(frames, 31);
    EXPECT_EQ(lock->m_bLocked, !c.hasKey);
    EXPECT_EQ(hud.GetInformation(), c.hasKey ? "" : "NeedKeyToUnlockDoor");
    EXPECT_EQ(hud.GetInformationSound(), !c.hasKey);
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

// Unlocking without the animation works the door at once; without a door nothing starts.
TEST_F(DeviceActionsTest, UnlockingWithoutItsAnimationOrDoor) {
  ZDoorLock* lock = MakeDoor();
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 150.0f});
  ASSERT_TRUE(lock && player);
  lock->m_bPlayerHasKey = true;
  const int locks = player->GetControlLockCount();
  ASSERT_TRUE(Start(player, ZVelmorUnlockDoor::kActionId, {lock->GetOwner()}, nullptr));
  Frame(player, kFrame);
  EXPECT_FALSE(Running(player, ZVelmorUnlockDoor::kActionId));
  EXPECT_FALSE(lock->m_bLocked);
  EXPECT_EQ(player->GetControlLockCount(), locks);

  ASSERT_TRUE(Start(player, ZVelmorUnlockDoor::kActionId, {}, "/Hero_Generic/Unlock_Door"));
  Frame(player, kFrame);
  EXPECT_FALSE(Running(player, ZVelmorUnlockDoor::kActionId));
  EXPECT_EQ(player->GetControlLockCount(), locks);
}

// Knocking: he is set one unit in front of the door, turned by its forward axis, and the knock
// ends with its animation; a knock without a door or animation does not start.
TEST_F(DeviceActionsTest, AKnockEndsWithItsAnimation) {
  ZDoorLock* lock = MakeDoor();
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 100.0f});
  ASSERT_TRUE(lock && player);
  const int locks = player->GetControlLockCount();
  ASSERT_TRUE(Start(player, ZVelmorActionKnockOnDoor::kActionId, {lock->GetOwner()}, "/Test/Knock"));
  Frame(player, kFrame);
  auto* action = static_cast<ZVelmorActionKnockOnDoor*>(Current(player));
  ASSERT_TRUE(action && action->GetActionId() == ZVelmorActionKnockOnDoor::kActionId);
  ZMat3 rotation;
  ZVec3 position;
  ASSERT_TRUE(action->FindStandTransform(rotation, position));
  EXPECT_NEAR(position.x, 0.0f, 0.01f);
  EXPECT_NEAR(position.z, 1.0f, 0.01f);
  EXPECT_NEAR(rotation.row0.z, 1.0f, 0.001f);
  EXPECT_GT(player->GetControlLockCount(), locks);
  const int frames = RunUntilEnded(player, ZVelmorActionKnockOnDoor::kActionId);
  EXPECT_GE(frames, 37);
  EXPECT_LE(frames, 41);
  EXPECT_EQ(player->GetControlLockCount(), locks);

  for (const bool withDoor : {false, true}) {
    ASSERT_TRUE(Start(player, ZVelmorActionKnockOnDoor::kActionId,
                      withDoor ? std::vector<ZGEOM*>{lock->GetOwner()} : std::vector<ZGEOM*>{},
                      withDoor ? nullptr : "/Test/Knock"));
    Frame(player, kFrame);
    EXPECT_FALSE(Running(player, ZVelmorActionKnockOnDoor::kActionId)) << withDoor;
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

// A utility box: he stands at its point (0, 0, -77) facing it; its lid is started; at frame
// 121 the lid's kind switches its "_OFF" children on and "_ON" children off, the box hides its
// operation, the controller hears of it and the box's effects start; at 160 the lid closes
// (38 to 33); the last frame ends it and the lid's range returns to 0..210. A box without a
// lid only plays the animation. He is busy throughout and given back afterwards.
TEST_F(DeviceActionsTest, AUtilityBoxBreaksInThreeSteps) {
  struct Case {
    const char* name;
    bool lid;
    bool antenna;
  };
  const Case kCases[] = {{"power", true, false}, {"antenna", true, true}, {"no lid", false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    levelControl.heard.clear();
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, -150.0f});
    ASSERT_NE(player, nullptr);
    ZGROUP* box = MakeGroup("UtilBox", root);
    DeviceRecorder* boxHeard = RecorderOn(box);
    DeviceRecorder* lidHeard = nullptr;
    ZGEOM* on = nullptr;
    ZGEOM* off = nullptr;
    ZGEOM* otherOff = nullptr;
    if (c.lid) {
      ZGROUP* lid = MakeGroup("Lid", box);
      // The lid's key player is only looked for, never started here (it has no keys).
      scene->SetEventStage(0);
      ASSERT_NE(lid->AddEvent("ZGEOM_MatPosAnim"), nullptr);
      scene->SetEventStage(5);
      lidHeard = RecorderOn(lid);
      // A hidden child of the other kind comes first: only visible ones decide.
      ZGEOM* hidden = MakeChild(c.antenna ? "Power_Hidden" : "Antenna_Hidden", lid);
      hidden->GetBaseGeom()->SetHidden(true);
      on = MakeChild(c.antenna ? "Antenna_ON" : "Power_ON", lid);
      off = MakeChild(c.antenna ? "Antenna_OFF" : "Power_OFF", lid);
      otherOff = MakeChild(c.antenna ? "Power_OFF" : "Antenna_OFF", lid);
      off->Disable();
      otherOff->Disable();
    }
    ZGEOM* sparks = MakeChild("Sparks", box);
    scene->SetEventStage(0);
    ASSERT_NE(sparks->AddEvent("ZGEOM_ParamAnim"), nullptr);
    scene->SetEventStage(5);
    DeviceRecorder* sparksHeard = RecorderOn(sparks);
    const int locks = player->GetControlLockCount();

    ASSERT_TRUE(Start(player, ZVelmorBreakUtilBox::kActionId, {box}, "/Hero_Generic/BreakSatBox"));
    Frame(player, kFrame);
    auto* action = static_cast<ZVelmorBreakUtilBox*>(Current(player));
    ASSERT_TRUE(action && action->GetActionId() == ZVelmorBreakUtilBox::kActionId);
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action->FindStandTransform(rotation, position));
    EXPECT_NEAR(position.x, 0.0f, 0.01f);
    EXPECT_NEAR(position.z, -77.0f, 0.01f);
    EXPECT_NEAR(rotation.row0.z, -1.0f, 0.001f);
    EXPECT_EQ(action->m_bAntenna, c.antenna ? 1 : 0);
    EXPECT_EQ(action->m_rPart != 0, c.lid);
    EXPECT_TRUE(player->m_bInjecting);
    EXPECT_GT(player->GetControlLockCount(), locks);
    if (lidHeard) {
      EXPECT_EQ(lidHeard->Times(s_DeviceActivate.Id()), 1) << "the lid opens";
    }

    Advance(player, 118);  // frame 119
    EXPECT_EQ(action->m_nStep, 0);
    EXPECT_TRUE(levelControl.heard.empty());
    Advance(player, 4);  // past 121
    ASSERT_EQ(Current(player), action);
    EXPECT_EQ(action->m_nStep, 1);
    EXPECT_EQ(boxHeard->Times(s_DeviceActionHide.Id()), c.lid ? 1 : 0);
    EXPECT_EQ(sparksHeard->Times(s_DeviceActivate.Id()), c.lid ? 1 : 0);
    EXPECT_EQ(levelControl.heard, c.lid ? std::vector<std::string>{"box broken UtilBox"} : std::vector<std::string>{});
    if (c.lid) {
      EXPECT_TRUE(on->GetBaseGeom()->GetFlags() & kGeomDisabled) << "the ON child is switched off";
      EXPECT_FALSE(off->GetBaseGeom()->GetFlags() & kGeomDisabled) << "the OFF child is switched on";
      EXPECT_TRUE(otherOff->GetBaseGeom()->GetFlags() & kGeomDisabled) << "the other kind is left";
    }

    Advance(player, 40);  // past 160
    ASSERT_EQ(Current(player), action);
    EXPECT_EQ(action->m_nStep, 2);
    if (lidHeard) {
      EXPECT_EQ(lidHeard->Times(s_DeviceForceStop.Id()), 1);
      EXPECT_EQ(lidHeard->Times(s_DeviceActivate.Id()), 2) << "the lid closes";
      const std::vector<std::pair<std::uint16_t, std::uint32_t>> range(lidHeard->heard.end() - 3, lidHeard->heard.end() - 1);
      EXPECT_EQ(range, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                           {ZMatPosAnim::kMsgSetStartFrame, 38}, {ZMatPosAnim::kMsgSetEndFrame, 33}}));
    }

    const int frames = RunUntilEnded(player, ZVelmorBreakUtilBox::kActionId);
    EXPECT_GE(frames, 30) << "the last frame ends it";
    EXPECT_LE(frames, 40);
    if (lidHeard) {
      const std::vector<std::pair<std::uint16_t, std::uint32_t>> range(lidHeard->heard.end() - 2, lidHeard->heard.end());
      EXPECT_EQ(range, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                           {ZMatPosAnim::kMsgSetStartFrame, 0}, {ZMatPosAnim::kMsgSetEndFrame, 210}}));
    }
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

// The gas valve: he stands 63 from the valve towards himself and 5 aside, busy while it runs;
// at its end the valve's sound starts (opening) or stops (closing) and the receiver gets the
// message. Without a receiver or a message nothing starts.
TEST_F(DeviceActionsTest, TheGasValveTellsItsReceiverAtTheEnd) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "close");
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 200.0f});
    ASSERT_NE(player, nullptr);
    ZGEOM* valve = MakeChild("Valve", root);
    ZGEOM* receiver = MakeChild("GasReceiver", root);
    ZGEOM* sound = MakeChild("GasSound", root);
    DeviceRecorder* receiverHeard = RecorderOn(receiver);
    DeviceRecorder* soundHeard = RecorderOn(sound);
    const int locks = player->GetControlLockCount();
    ZVelmor3::ActionStart start;
    start.id = ZVelmorOpenGas::kActionId;
    start.anims[0] = player->FindStarterAnimation("/_Special/Open_Gas");
    start.geoms[0] = GetRefFromGeom(valve);
    start.geoms[1] = GetRefFromGeom(receiver);
    start.geoms[2] = GetRefFromGeom(sound);
    start.kind = s_DeviceGasValve.Id();
    start.values[0] = open ? 1.0f : 0.0f;
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kFrame);
    auto* action = static_cast<ZVelmorOpenGas*>(Current(player));
    ASSERT_TRUE(action && action->GetActionId() == ZVelmorOpenGas::kActionId);
    ZMat3 rotation;
    ZVec3 position;
    ASSERT_TRUE(action->FindStandTransform(rotation, position));
    EXPECT_NEAR(position.x, 5.0f, 0.01f);
    EXPECT_NEAR(position.z, 63.0f, 0.01f);
    EXPECT_NEAR(rotation.row0.z, 1.0f, 0.001f);
    EXPECT_TRUE(player->m_bInjecting);
    EXPECT_EQ(receiverHeard->Times(s_DeviceGasValve.Id()), 0) << "not before the end";
    const int frames = RunUntilEnded(player, ZVelmorOpenGas::kActionId);
    EXPECT_GE(frames, 27);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(receiverHeard->Times(s_DeviceGasValve.Id()), 1);
    EXPECT_EQ(soundHeard->Times(s_DeviceSoundOn.Id()), open ? 1 : 0);
    EXPECT_EQ(soundHeard->Times(s_DeviceSoundOff.Id()), open ? 0 : 1);
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(player->GetControlLockCount(), locks);

    for (const bool withReceiver : {false, true}) {
      ZVelmor3::ActionStart refused = start;
      if (withReceiver)
        refused.kind = 0;
      else
        refused.geoms[1] = 0;
      ASSERT_TRUE(player->StartGameAction(refused));
      Frame(player, kFrame);
      EXPECT_FALSE(Running(player, ZVelmorOpenGas::kActionId)) << withReceiver;
      EXPECT_FALSE(player->m_bInjecting);
    }
    EXPECT_EQ(receiverHeard->Times(s_DeviceGasValve.Id()), 1);
  }
}

// The computer, the pour and the poison: he stands 45 in front of the device facing it and the
// animation's end ends the action; a short computer use stops at frame 69.
TEST_F(DeviceActionsTest, DeviceUsesEndWithTheirAnimation) {
  struct Case {
    std::int32_t id;
    const char* anim;
    float value;
    int minFrames;
    int maxFrames;
  };
  const Case kCases[] = {
      {ZVelmorUseComputer::kActionId, "/_Special/Use_Laptop", 1.0f, 97, 101},
      {ZVelmorUseComputer::kActionId, "/_Special/Use_Laptop", 0.0f, 67, 71},
      {ZVelmorActionPourFluidOverDevice::kActionId, "/_Special/Barbecue", 3.0f, 57, 61},
      {ZVelmorActionPoisonBottle::kActionId, "/_Special/Poison_Martini", 3.0f, 47, 51},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.anim << " value " << c.value);
    ZVelmor3* player = MakePlayer(ZVec3{30.0f, 0.0f, -200.0f});
    ASSERT_NE(player, nullptr);
    ZGEOM* device = MakeChild("Device", root);
    const int locks = player->GetControlLockCount();
    ASSERT_TRUE(Start(player, c.id, {device}, c.anim, c.value));
    Frame(player, kFrame);
    ZLnkAction* action = Current(player);
    ASSERT_TRUE(action && action->GetActionId() == c.id);
    EXPECT_STREQ(action->GetName(), "UNKNOWN(ZVelmorAction)");
    ZMat3 rotation;
    ZVec3 position;
    if (c.id == ZVelmorUseComputer::kActionId) {
      EXPECT_EQ(static_cast<ZVelmorUseComputer*>(action)->m_bFull, c.value != 0.0f ? 1 : 0);
      ASSERT_TRUE(static_cast<ZVelmorUseComputer*>(action)->FindStandTransform(rotation, position));
    } else {
      ASSERT_TRUE(static_cast<ZVelmorActionPourFluidOverDevice*>(action)->FindStandTransform(rotation, position));
    }
    EXPECT_NEAR(position.x, 0.0f, 0.01f);
    EXPECT_NEAR(position.z, -45.0f, 0.01f);
    EXPECT_NEAR(rotation.row0.z, -1.0f, 0.001f);
    EXPECT_GT(player->GetControlLockCount(), locks);
    const int frames = 1 + RunUntilEnded(player, c.id);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

// Stealing a tape: he stands 60 behind the target turned half round, busy while frames 90 to
// 135 play; without the animation or a target he steals nothing.
TEST_F(DeviceActionsTest, StealingATapePlaysItsStretch) {
  ZVelmor3* player = MakePlayer(ZVec3{100.0f, 0.0f, -200.0f});
  ASSERT_NE(player, nullptr);
  ZGEOM* tape = MakeChild("Tape", root);
  tape->GetBaseGeom()->SetPosition(ZVec3{100.0f, 80.0f, 0.0f});
  const int locks = player->GetControlLockCount();
  ASSERT_TRUE(Start(player, ZVelmorActionStealTape::kActionId, {tape}, "/Test/Steal"));
  Frame(player, kFrame);
  auto* action = static_cast<ZVelmorActionStealTape*>(Current(player));
  ASSERT_TRUE(action && action->GetActionId() == ZVelmorActionStealTape::kActionId);
  ZMat3 rotation;
  ZVec3 position;
  ASSERT_TRUE(action->FindStandTransform(rotation, position));
  EXPECT_NEAR(position.x, 100.0f, 0.01f);
  EXPECT_NEAR(position.z, -60.0f, 0.01f);
  EXPECT_NEAR(rotation.row0.z, -1.0f, 0.001f) << "half a turn";
  EXPECT_NEAR(rotation.row2.x, -1.0f, 0.001f);
  EXPECT_TRUE(player->m_bInjecting);
  EXPECT_GT(player->GetControlLockCount(), locks);
  const int frames = 1 + RunUntilEnded(player, ZVelmorActionStealTape::kActionId);
  EXPECT_GE(frames, 43);
  EXPECT_LE(frames, 47);
  EXPECT_FALSE(player->m_bInjecting);
  EXPECT_EQ(player->GetControlLockCount(), locks);

  for (const bool withTape : {false, true}) {
    ASSERT_TRUE(Start(player, ZVelmorActionStealTape::kActionId,
                      withTape ? std::vector<ZGEOM*>{tape} : std::vector<ZGEOM*>{}, withTape ? nullptr : "/Test/Steal"));
    Frame(player, kFrame);
    EXPECT_FALSE(Running(player, ZVelmorActionStealTape::kActionId)) << withTape;
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

// Answering a phone: his controls and movement are held until the animation ends; the phone
// hears that it was picked up only when he holds the phone item in his right hand. Without
// the animation nothing starts.
TEST_F(DeviceActionsTest, AnsweringAPhoneTellsThePhoneWhenHeHoldsIt) {
  for (const bool holding : {true, false}) {
    SCOPED_TRACE(holding ? "holding the phone item" : "not holding it");
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ZItem* item = MakeItem("PhoneItem", IH_ONEHANDED, ITEMSIZE_SMALL);
    ASSERT_NE(item, nullptr);
    if (holding) player->AttachToRightHand(GetRefFromGeom(item));
    ZGEOM* phone = MakeChild("Phone", root);
    DeviceRecorder* phoneHeard = RecorderOn(phone);
    const int locks = player->GetControlLockCount();
    ZVelmor3::ActionStart start;
    start.id = ZVelmorUsePhone::kActionId;
    start.item = GetRefFromGeom(item);
    start.anims[0] = player->FindStarterAnimation("/Test/AnswerPhone");
    start.geoms[0] = GetRefFromGeom(phone);
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kFrame);
    ASSERT_TRUE(Running(player, ZVelmorUsePhone::kActionId));
    EXPECT_EQ(phoneHeard->Times(ZVelmorUsePhone::kMsgPickedUp), holding ? 1 : 0);
    EXPECT_FALSE(player->IsMovementFree());
    EXPECT_GT(player->GetControlLockCount(), locks);
    const int frames = 1 + RunUntilEnded(player, ZVelmorUsePhone::kActionId);
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 32);
    EXPECT_TRUE(player->IsMovementFree());
    EXPECT_EQ(player->GetControlLockCount(), locks);

    start.anims[0] = nullptr;
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kFrame);
    EXPECT_FALSE(Running(player, ZVelmorUsePhone::kActionId));
    EXPECT_TRUE(player->IsMovementFree());
  }
}

// Reporting in: in a cut sequence, the handset in his left hand and his own item put away, the
// dialog view on, he goes through the five lines and hangs up 2 s after the last, whether the
// animation is shorter or longer than that. Then his item comes back and all is given back.
TEST_F(DeviceActionsTest, AReportByPhoneEndsTwoSecondsAfterTheLastLine) {
  for (const char* anim : {"/_Special/Velmor_Phone_Maren", "/Test/PhoneLong"}) {
    SCOPED_TRACE(anim);
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    ASSERT_NE(camera, nullptr);
    player->m_pCamera = camera;
    ZItem* pen = MakeItem("Pen", IH_ONEHANDED, ITEMSIZE_SMALL);
    ZItem* handset = MakeItem("Handset", IH_ONEHANDED, ITEMSIZE_SMALL);
    ASSERT_TRUE(pen && handset);
    player->AttachToRightHand(GetRefFromGeom(pen));
    const int locks = player->GetControlLockCount();
    // The starter's own animation (the short one), or a longer one.
    const bool starter = std::string(anim) == "/_Special/Velmor_Phone_Maren";
    if (starter) {
      EXPECT_EQ(player->StartPhoning(handset), 0);
    } else {
      ZVelmor3::ActionStart start;
      start.id = ZVelmorPhoning::kActionId;
      start.item = GetRefFromGeom(handset);
      start.anims[0] = player->FindStarterAnimation(anim);
      ASSERT_TRUE(player->StartGameAction(start));
    }
    Frame(player, kFrame);
    auto* action = static_cast<ZVelmorPhoning*>(Current(player));
    ASSERT_TRUE(action && action->GetActionId() == ZVelmorPhoning::kActionId);
    EXPECT_EQ(action->m_pAnimation, player->FindStarterAnimation(anim));
    EXPECT_STREQ(action->GetName(), "ZVelmorPhoning");
    EXPECT_TRUE(player->IsInCutSequence());
    EXPECT_EQ(player->GetLeftHandItem(), handset);
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_DIALOG);
    EXPECT_GT(player->GetControlLockCount(), locks);
    Advance(player, 5);
    EXPECT_EQ(action->m_nLine, ZVelmorPhoning::kLineCount) << "nobody speaks without a sound engine";
    const int frames = RunUntilEnded(player, ZVelmorPhoning::kActionId);
    EXPECT_GE(frames, 48) << "2 s after the last line";
    EXPECT_LE(frames, 53);
    EXPECT_FALSE(player->IsInCutSequence());
    EXPECT_EQ(player->GetRightHandItem(), pen);
    EXPECT_EQ(player->GetLeftHandItem(), nullptr);
    EXPECT_NE(camera->GetCurrentMode(), WQ3CAM_DIALOG);
    EXPECT_EQ(player->GetControlLockCount(), locks);
  }
}

}  // namespace deviceactionstest
}  // namespace vq::test
