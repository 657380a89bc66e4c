// The player's carry actions: the side a suitcase is picked up from, setting it down upright
// (also in a moving elevator car), boxes into and out of his hand and an elevator car, the tray
// of burgers, the weight he drops, what each does to his movement while it runs, and the
// rifle's flight case packed and unpacked with the starts it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/elevator/CElevatorHouse.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackRifle.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBox.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBurgers.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarrySuitcase.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorDropWeight.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace carryactionstest {

constexpr float kCarryFrame = 1.0f / 25.0f;

class CarryLevelControl final : public ZWQ3LevelControl {
 public:
  void OnSniperAssembled() override { ++assembled; }
  int assembled = 0;
};

// A full-body animation with root motion (which the alignments need) and the events.
ZAnimResourceDesc::Animation WithEvents(const char* name, int frames, std::vector<ZAnimResourceDesc::Event> events) {
  ZAnimResourceDesc::Animation a = Plain(name, frames);
  a.flags = Animation::kFlagRootMotion;
  a.events = std::move(events);
  return a;
}

class CarryActionsTest : public PlayerTestScene {
 protected:
  CarryActionsTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    LinkElevatorHouse();
    scene->SetEventStage(5);
    scene->SetMessageRegistry(&messages.names);
    LoadAnimations(SetOf("Sets\\Hero", {
        WithEvents("/PickPut/PickUp_Suitcase_Ground", 20, {}),
        WithEvents("/PickPut/PickUp_Suitcase_From_Right", 20, {}),
        WithEvents("/Hero_Generic/PutDown_Suitcase", 30, {{15, 18, 0, ""}}),
        WithEvents("/Test/PutDownWithoutKey", 30, {}),
        WithEvents("/PickPut/PickUp_Box", 30, {{8, 0, 0, ""}}),
        WithEvents("/PickPut/PickUp_Box_75", 30, {{8, 0, 0, ""}}),
        WithEvents("/PickPut/PutDown_Box", 30, {{14, 18, 0, ""}}),
        WithEvents("/_Special/Crate_From_Elevator", 30, {{8, 0, 0, ""}}),
        WithEvents("/_Special/Crate_To_Elevator", 30, {{14, 18, 0, ""}}),
        WithEvents("/_Special/Burger_Plate_Up", 30, {}),
        WithEvents("/_Special/Burger_Plade_Down", 30, {{12, 18, 0, ""}}),
        WithEvents("/_Special/Drop_Weight", 150, {}),
        WithEvents("/Weapon/Pack_Flightcase", 41, {{10, 16, 0, ""}, {30, 17, 0, ""}}),
        WithEvents("/Weapon/Unpack_Flightcase", 41, {{10, 16, 0, ""}, {30, 17, 0, ""}}),
        Plain("/Test/Other", 10),
    }));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &osd;
    gameData.m_pLevelControl = &levelControl;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
    if (player) gameData.SetPlayer(player, 0);
  }
  ~CarryActionsTest() override { g_pGameData = m_pPrevious; }

  // A free game item lying at `at`, its box of half size `half`.
  ZItem* Loose(const char* name, const ZVec3& at, const ZVec3& half = {10.0f, 20.0f, 30.0f}) {
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    item->GetBaseGeom()->SetSize(half);
    item->GetBaseGeom()->SetPosition(at);
    // Set up to go into a container at once.
    item->SetAttachBox(GetRefFromGeom(MakeChild((std::string(name) + "Handle").c_str(), root)));
    return item;
  }
  // An elevator car at `origin` with its "ItemPos" 50 ahead of its origin, 10 up.
  ZGROUP* Car(const ZVec3& origin) {
    ZGROUP* car = MakeGroup("Car", root);
    ZGEOM* cabin = MakeChild("Cabin", car);
    cabin->GetBaseGeom()->SetCenter(ZVec3{0.0f, 100.0f, 0.0f});
    cabin->GetBaseGeom()->SetSize(ZVec3{100.0f, 100.0f, 100.0f});
    ZGEOM* spot = MakeChild("ItemPos", car);
    spot->GetBaseGeom()->SetPosition(ZVec3{0.0f, 10.0f, 50.0f});
    car->GetBaseGeom()->SetPosition(origin);
    car->GetBaseGeom()->SetSize(ZVec3{100.0f, 100.0f, 100.0f});
    EXPECT_NE(AdvanceEventToStage(car->AddEvent("ZGEOM_ElevatorHouse"), kEventRunning, true), nullptr);
    return car;
  }
  const Animation::Header* Anim(const char* name) { return player->FindStarterAnimation(name); }
  ZLnkAction* Current() const {
    return player->GetActionQueue() ? player->GetActionQueue()->GetCurrentAction() : nullptr;
  }
  // Frames until `done` holds (or `limit` frames); how many ran.
  int RunUntil(const std::function<bool()>& done, int limit = 300) {
    int frames = 0;
    while (!done() && frames < limit) {
      Frame(player, kCarryFrame);
      ++frames;
    }
    return frames;
  }
  // A started action begins at the next frame: at least one frame runs.
  int RunToEnd(int limit = 300) {
    Frame(player, kCarryFrame);
    return 1 + RunUntil([&] { return player->GetCurrentActionId() == 0; }, limit);
  }
  // Where the action's alignment brings him (the root motion's destination).
  ZVec3 Destination() {
    ZMat3 rotation;
    ZVec3 position{0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(player->GetGroundAnimDestination(rotation, position));
    return position;
  }
  static ZVec3 WorldPosition(ZGEOM* geom) {
    ZVec3 at;
    geom->GetWorldPosition(at);
    return at;
  }
  // A flight case taking items of `rifle`'s template (or not), lying at the origin.
  ZItemContainer* FlightCase(ZItem* rifle, bool accepts, const char* name = "FlightCase") {
    ZItem* made = MakeContainer(name);
    if (!made || !made->IsKindOf<ZItemContainer>()) return nullptr;
    auto* box = static_cast<ZItemContainer*>(made);
    auto* templ = static_cast<ZItemTemplateContainer*>(box->GetTemplate());
    templ->m_Capacity = 1;
    if (accepts) templ->m_pAccepted->Add(RefWord(rifle->GetTemplateRef()));
    return box;
  }
  bool StartFlightCase(ZItemContainer* box, ZItem* rifle, bool pack, ZGEOM* routine) {
    ZVelmor3::ActionStart start;
    start.id = ZVelmorActionPackUnpackRifle::kActionId;
    start.anims[0] = Anim(pack ? "/Weapon/Pack_Flightcase" : "/Weapon/Unpack_Flightcase");
    start.geoms[0] = GetRefFromGeom(box);
    start.geoms[1] = GetRefFromGeom(routine);
    start.item = GetRefFromGeom(rifle);
    start.flag = pack;
    return player->StartGameAction(start);
  }

  ZWQ3GameData gameData;
  ZOSD osd;
  CarryLevelControl levelControl;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Which animation picks a suitcase up, by where it lies around him (he faces +z): d runs from
// the suitcase to him, his probes are (-1, 0, -1) and (1, 0, -1).
TEST(PickupSuitcaseSideTest, TheSuitcasesSideChoosesTheAnimation) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZMat3 turned;  // facing +x
  const ZVec3 plusX{1.0f, 0.0f, 0.0f};
  ZMat3::SetFromDirection(turned, &plusX, nullptr);
  const struct {
    const char* where;
    const ZMat3* rotation;
    ZVec3 toPlayer;
    int side;
  } kCases[] = {
      {"straight ahead", &identity, {0.0f, 0.0f, -1.0f}, 0},
      {"on his -x side", &identity, {1.0f, 0.0f, 0.0f}, 2},
      {"on his +x side", &identity, {-1.0f, 0.0f, 0.0f}, 1},
      {"behind him", &identity, {0.0f, 0.0f, 1.0f}, 1},
      {"ahead on the -x side, on the -x probe", &identity, {0.7071f, 0.0f, -0.7071f}, 0},
      {"ahead of him turned to +x", &turned, {-1.0f, 0.0f, 0.0f}, 0},
      {"behind him turned to +x", &turned, {1.0f, 0.0f, 0.0f}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(ZVelmorPickupSuitcase::ChooseSide(c.toPlayer, *c.rotation), c.side);
  }
}

// A suitcase beside him comes into his left hand at frame 7 with the animation of its side and
// the action ends with that animation; one straight ahead is not picked up, at once.
TEST_F(CarryActionsTest, ASuitcaseIsPickedUpFromItsSideNotFromAhead) {
  ASSERT_NE(player, nullptr);
  ZItem* ahead = Loose("Ahead", ZVec3{0.0f, 0.0f, 60.0f});
  ZItem* beside = Loose("Beside", ZVec3{-60.0f, 0.0f, 0.0f});
  ASSERT_TRUE(ahead && beside);

  player->StartPickupSuitcase(ahead);
  Frame(player, kCarryFrame);
  EXPECT_EQ(player->GetCurrentActionId(), 0);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_EQ(player->GetControlLockCount(), 0);

  player->StartPickupSuitcase(beside);
  Frame(player, kCarryFrame);
  auto* action = dynamic_cast<ZVelmorPickupSuitcase*>(Current());
  ASSERT_NE(action, nullptr);
  ASSERT_NE(action->m_pActiveAnimation, nullptr);
  EXPECT_EQ(action->m_pActiveAnimation->m_pHeader, Anim("/PickPut/PickUp_Suitcase_From_Right"));
  EXPECT_GT(player->GetControlLockCount(), 0);
  const int frames = RunUntil([&] { return player->GetLeftHandItem() == beside; }, 40);
  EXPECT_GE(frames, 5);
  EXPECT_LE(frames, 9);
  EXPECT_EQ(player->GetCurrentActionId(), ZVelmorPickupSuitcase::kActionId) << "it runs to its animation's end";
  RunToEnd();
  EXPECT_EQ(player->GetLeftHandItem(), beside);
  EXPECT_EQ(player->GetControlLockCount(), 0);
}

// The suitcase leaves his hand at the key-18 event, or at frame 12 without one; it stands
// upright, half its height above his feet.
TEST_F(CarryActionsTest, ASuitcaseIsSetDownUprightAtItsFrame) {
  ASSERT_NE(player, nullptr);
  const struct {
    const char* animation;
    int frame;
  } kCases[] = {{"/Hero_Generic/PutDown_Suitcase", 15}, {"/Test/PutDownWithoutKey", 12}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.animation);
    ZItem* suitcase = Loose(("Case" + std::to_string(n++)).c_str(), ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(suitcase, nullptr);
    player->TakeInLeftHand(suitcase, true);
    ASSERT_EQ(player->GetLeftHandItem(), suitcase);
    // Tilt the hand's hold: the suitcase must still end upright.
    ZMat3 tilted;
    ZMat3::SetAxisAngleDeg(tilted, 40.0f, ZVec3{1.0f, 0.0f, 0.0f});
    suitcase->SetWorldTransform(tilted, ZVec3{30.0f, 90.0f, 20.0f});
    auto* action = new ZVelmorPutDownSuitcase(player);
    action->m_pAnimation = Anim(c.animation);
    player->StartAction(action);
    const int frames = RunUntil([&] { return player->GetLeftHandItem() != suitcase; }, 40);
    EXPECT_GE(frames, c.frame - 1);
    EXPECT_LE(frames, c.frame + 2);
    RunToEnd();
    ZMat3 rotation;
    ZVec3 position;
    suitcase->GetBaseGeom()->GetWorldTransform(rotation, position);
    EXPECT_GE(rotation.row1.y, 0.99f);
    EXPECT_NEAR(position.y, WorldPosition(player).y + 20.0f, 0.01f);
    EXPECT_EQ(suitcase->GetHolderRef(), 0u);
  }
}

// Set down in an elevator car that rose 5 in its last frame, the suitcase's height takes the
// car's rise and it rides with the car from then on.
TEST_F(CarryActionsTest, ASuitcaseSetDownInAMovingCarRidesWithIt) {
  ASSERT_NE(player, nullptr);
  ZGROUP* car = Car(ZVec3{0.0f, 0.0f, 0.0f});
  ZItem* suitcase = Loose("Case", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(car && suitcase);
  CElevatorHouse* house = FindElevatorHouse(car);
  ASSERT_NE(house, nullptr);
  house->m_fDeltaY = 5.0f;
  player->TakeInLeftHand(suitcase, true);
  player->StartPutDownSuitcase();
  RunUntil([&] { return player->GetLeftHandItem() != suitcase; }, 40);
  ASSERT_NE(player->GetLeftHandItem(), suitcase);
  ASSERT_EQ(player->GetElevator(), GetRefFromGeom(car)) << "he stands in the car";
  EXPECT_NEAR(WorldPosition(suitcase).y, WorldPosition(player).y + 20.0f + 5.0f, 0.01f)
      << "half its height above his feet, plus the rise";
  EXPECT_EQ(suitcase->GetBaseGeom()->GetParentGroup(), car);
  const float before = WorldPosition(suitcase).y;
  car->GetBaseGeom()->SetPosition(ZVec3{0.0f, 100.0f, 0.0f});
  EXPECT_NEAR(WorldPosition(suitcase).y, before + 100.0f, 0.01f);
}

// A box is lifted into his right hand at its key-0 event from 59 before its centre along the
// box's axis that points to him, and set down again from his hand; while either runs the hold
// pose is off and the console camera forced, both given back at the end. A box more than 50
// above his feet takes the high animation.
TEST_F(CarryActionsTest, ABoxIsLiftedAndSetDown) {
  ASSERT_NE(player, nullptr);
  ZItem* box = Loose("Box", ZVec3{0.0f, 0.0f, 150.0f});
  ZItem* high = Loose("High", ZVec3{300.0f, 60.0f, 0.0f});
  ASSERT_TRUE(box && high);

  player->StartPickupBox(box);
  Frame(player, kCarryFrame);
  auto* pickup = dynamic_cast<ZVelmorPickupBox*>(Current());
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->m_pAnimation, Anim("/PickPut/PickUp_Box"));
  EXPECT_NEAR(Destination().z, 150.0f - ZVelmorPickupBox::kStandOff, 0.5f);
  EXPECT_NEAR(Destination().x, 0.0f, 0.5f);
  EXPECT_FALSE(player->m_bHoldPoseEnabled);
  RunUntil([&] { return player->GetRightHandItem() == box; }, 40);
  EXPECT_EQ(player->GetRightHandItem(), box);
  RunToEnd();
  EXPECT_TRUE(player->m_bHoldPoseEnabled);
  EXPECT_EQ(player->GetControlLockCount(), 0);

  player->StartPutDownBox();
  Frame(player, kCarryFrame);
  ASSERT_EQ(player->GetCurrentActionId(), ZVelmorPutDownBox::kActionId);
  EXPECT_FALSE(player->m_bHoldPoseEnabled);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(box->GetHolderRef(), 0u);
  EXPECT_TRUE(player->m_bHoldPoseEnabled);

  player->StartPickupBox(high);
  Frame(player, kCarryFrame);
  auto* lift = dynamic_cast<ZVelmorPickupBox*>(Current());
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->m_pAnimation, Anim("/PickPut/PickUp_Box_75"));
}

// The carried box goes into the car and stands at its "ItemPos", riding with the car; taken
// out again it comes back into his right hand.
TEST_F(CarryActionsTest, ABoxGoesIntoAnElevatorCarAndComesOut) {
  ASSERT_NE(player, nullptr);
  ZGROUP* car = Car(ZVec3{0.0f, 0.0f, 200.0f});
  ZItem* box = Loose("Crate", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(car && box);
  player->TakeInRightHand(box, true);
  ASSERT_EQ(player->GetRightHandItem(), box);

  player->StartBoxToElevator(GetRefFromGeom(car));
  Frame(player, kCarryFrame);
  EXPECT_NEAR(Destination().z, 250.0f - ZVelmorBoxToElevator::kStandOff, 0.5f);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(box->GetBaseGeom()->GetParentGroup(), car);
  EXPECT_EQ(box->GetBaseGeom()->GetFlags() & kGeomDynamic, 0u);
  const ZVec3 at = WorldPosition(box);
  EXPECT_NEAR(at.y, 10.0f, 0.01f);
  EXPECT_NEAR(at.z, 250.0f, 0.01f);
  car->GetBaseGeom()->SetPosition(ZVec3{0.0f, 300.0f, 200.0f});
  EXPECT_NEAR(WorldPosition(box).y, 310.0f, 0.01f);
  car->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, 200.0f});

  player->StartBoxFromElevator(box, GetRefFromGeom(car));
  Frame(player, kCarryFrame);
  EXPECT_NEAR(Destination().z, 250.0f - ZVelmorBoxFromElevator::kStandOff, 0.5f);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), box);
}

// The tray comes into his left hand at frame 10 and is set down at the target, taking its
// place and turn.
TEST_F(CarryActionsTest, TheBurgersAreTakenAndSetDownAtTheTarget) {
  ASSERT_NE(player, nullptr);
  ZItem* tray = Loose("Tray", ZVec3{0.0f, 80.0f, 100.0f});
  ZGEOM* target = MakeChild("Counter", root);
  ASSERT_TRUE(tray && target);
  ZMat3 turned;
  ZMat3::SetAxisAngleDeg(turned, 90.0f, ZVec3{0.0f, 1.0f, 0.0f});
  target->SetWorldTransform(turned, ZVec3{200.0f, 90.0f, 0.0f});

  player->StartPickupBurgers(tray);
  Frame(player, kCarryFrame);
  EXPECT_NEAR(Destination().z, 100.0f - ZVelmorPickupBurgers::kStandOff, 0.5f);
  const int frames = 1 + RunUntil([&] { return player->GetLeftHandItem() == tray; }, 40);
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 12);
  RunToEnd();

  player->StartPutDownBurgers(target);
  RunToEnd();
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  ZMat3 rotation;
  ZVec3 position;
  tray->GetBaseGeom()->GetWorldTransform(rotation, position);
  EXPECT_NEAR(position.x, 200.0f, 0.01f);
  EXPECT_NEAR(position.y, 90.0f, 0.01f);
  EXPECT_NEAR(rotation.row0.x, turned.row0.x, 1e-4f);
}

// What each action does to his movement while it runs, and that all of it comes back: the
// boid weight, the movement blocks, the busy flag.
TEST_F(CarryActionsTest, WhatEachActionDoesToHisMovement) {
  ASSERT_NE(player, nullptr);
  ZItem* tray = Loose("Tray", ZVec3{0.0f, 80.0f, 100.0f});
  ZItem* weight = Loose("Weight", ZVec3{0.0f, 300.0f, 200.0f});
  ZGEOM* hook = MakeChild("Hook", root);
  ZItem* box = Loose("Box", ZVec3{0.0f, 0.0f, 150.0f});
  ASSERT_TRUE(tray && weight && hook && box);
  hook->GetBaseGeom()->SetPosition(ZVec3{0.0f, 300.0f, 200.0f});
  player->SetBoidWeight(0.5f);
  const struct {
    const char* what;
    std::function<void()> start;
    float weight;
    int blocks;
    bool busy;
  } kCases[] = {
      {"pick the burgers up", [&] { player->StartPickupBurgers(tray); }, 0.5f, 0, false},
      {"set the burgers down", [&] { player->StartPutDownBurgers(hook); }, ZVelmorPutDownBurgers::kCarryBoidWeight, 0,
       false},
      {"drop the weight", [&] { player->StartDropWeight(hook, weight); }, 0.5f, 1, true},
      {"lift a box", [&] { player->StartPickupBox(box); }, 0.5f, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.start();
    Frame(player, kCarryFrame);
    Frame(player, kCarryFrame);
    ASSERT_NE(player->GetCurrentActionId(), 0);
    EXPECT_FLOAT_EQ(player->GetBoidWeight(), c.weight);
    EXPECT_EQ(player->m_lMovementBlocks, c.blocks);
    EXPECT_EQ(player->m_bInjecting, c.busy);
    EXPECT_GT(player->GetControlLockCount(), 0);
    RunToEnd();
    EXPECT_FLOAT_EQ(player->GetBoidWeight(), 0.5f);
    EXPECT_EQ(player->m_lMovementBlocks, 0);
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(player->GetControlLockCount(), 0);
  }
}

// The weight comes into his right hand at frame 15 and leaves it at frame 125, which ends the
// action before its animation does; cancelled midway the movement and controls come back.
TEST_F(CarryActionsTest, TheWeightIsDroppedAtItsSecondCallback) {
  ASSERT_NE(player, nullptr);
  ZItem* weight = Loose("Weight", ZVec3{0.0f, 300.0f, 200.0f});
  ZGEOM* hook = MakeChild("Hook", root);
  ASSERT_TRUE(weight && hook);
  hook->GetBaseGeom()->SetPosition(ZVec3{0.0f, 300.0f, 200.0f});

  player->StartDropWeight(hook, weight);
  Frame(player, kCarryFrame);
  EXPECT_NEAR(Destination().z, 200.0f - ZVelmorDropWeight::kStandOff, 0.5f);
  const int taken = 1 + RunUntil([&] { return player->GetRightHandItem() == weight; }, 40);
  EXPECT_GE(taken, 14);
  EXPECT_LE(taken, 17);
  const int ended = taken + RunToEnd();
  EXPECT_GE(ended, 124);
  EXPECT_LE(ended, 128) << "the animation runs to 149";
  EXPECT_EQ(player->GetRightHandItem(), nullptr);

  player->StartDropWeight(hook, weight);
  RunUntil([&] { return player->GetRightHandItem() == weight; }, 40);
  ASSERT_EQ(player->m_lMovementBlocks, 1);
  player->GetActionQueue()->Clear();
  Frame(player, kCarryFrame);
  EXPECT_EQ(player->GetCurrentActionId(), 0);
  EXPECT_EQ(player->m_lMovementBlocks, 0);
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_FALSE(player->m_bInjecting);
}

// Each carry action ends when its own channel ends and on no other; the weight drop on none.
TEST_F(CarryActionsTest, EachActionEndsWithItsOwnAnimation) {
  ASSERT_NE(player, nullptr);
  Animation::ActiveAnimation* other =
      player->ZLNKOBJ::PlayAnimation(Anim("/Test/Other"), playflags::kStopSameKind, 0.0f, 9.0f, 1.0f);
  ASSERT_NE(other, nullptr);
  std::vector<ZVelmorCarryAction*> actions = {
      new ZVelmorPickupSuitcase(player), new ZVelmorPutDownSuitcase(player), new ZVelmorPickupBox(player),
      new ZVelmorPutDownBox(player),     new ZVelmorBoxFromElevator(player), new ZVelmorBoxToElevator(player),
      new ZVelmorPickupBurgers(player),  new ZVelmorPutDownBurgers(player),  new ZVelmorActionPackUnpackRifle(player),
  };
  for (ZVelmorCarryAction* action : actions) {
    SCOPED_TRACE(action->GetActionId());
    Animation::ActiveAnimation own;
    action->m_pActiveAnimation = &own;
    EXPECT_FALSE(action->OnAnimationEnded(other));
    EXPECT_TRUE(action->OnAnimationEnded(&own));
    EXPECT_FALSE(action->IsConsistent());
    action->m_pActiveAnimation = nullptr;
    delete action;
  }
  ZVelmorDropWeight weight(player);
  Animation::ActiveAnimation own;
  weight.m_pActiveAnimation = &own;
  EXPECT_FALSE(weight.OnAnimationEnded(&own));
  EXPECT_STREQ(ZVelmorPickupBurgers(player).GetName(), "UNKNOWN(ZVelmorAction)");
  EXPECT_STREQ(ZVelmorPickupBox(player).GetName(), "ZVelmorPickupBox");
}

// The rifle goes into its flight case (stowed) and the case into his left hand; unpacked, the
// case lies 2 below him, the rifle is in his right hand, the HUD shows it and the mission hears
// that it is assembled. A case that does not take the rifle, or does not hold it, refuses.
TEST_F(CarryActionsTest, TheRifleIsPackedIntoItsFlightCaseAndBack) {
  ASSERT_NE(player, nullptr);
  ZItem* rifle = Loose("Rifle", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(rifle, nullptr);
  ZItemContainer* refusing = FlightCase(rifle, false, "ToolCase");
  ASSERT_NE(refusing, nullptr);
  ZItemContainer* box = FlightCase(rifle, true);
  ASSERT_NE(box, nullptr);
  ZGROUP* routine = MakeGroup("PackFlightCase", root);
  MakeChild("Pos_Velmor_Retrieve", routine)->GetBaseGeom()->SetPosition(ZVec3{20.0f, 0.0f, 0.0f});
  player->TakeInRightHand(rifle, true);
  osd.ShowHeldItem(GetRefFromGeom(rifle));

  StartFlightCase(refusing, rifle, true, routine);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), rifle) << "a case that does not take it";
  EXPECT_EQ(player->GetControlLockCount(), 0);

  StartFlightCase(box, rifle, true, routine);
  const int packed = RunUntil([&] { return box->Contains(GetRefFromGeom(rifle)); }, 60);
  EXPECT_GE(packed, 9);
  EXPECT_LE(packed, 12) << "at the key-16 event";
  EXPECT_NE(rifle->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u) << "stowed";
  EXPECT_NE(player->GetLeftHandItem(), box) << "not before the key-17 event";
  RunToEnd();
  EXPECT_TRUE(box->Contains(GetRefFromGeom(rifle)));
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(player->GetLeftHandItem(), box);
  EXPECT_EQ(osd.GetHeldItemShown(), 0u);
  EXPECT_EQ(levelControl.assembled, 0);
  // The routine was moved so that its marker stood where he stood.
  EXPECT_NEAR(WorldPosition(ZVelmorCarryAction::FindDescendant(routine, "Pos_Velmor_Retrieve")).x, 0.0f, 0.01f);

  StartFlightCase(box, rifle, false, routine);
  RunToEnd();
  EXPECT_FALSE(box->Contains(GetRefFromGeom(rifle)));
  EXPECT_EQ(player->GetRightHandItem(), rifle);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_NEAR(WorldPosition(box).y, WorldPosition(player).y - 2.0f, 0.01f);
  EXPECT_EQ(osd.GetHeldItemShown(), GetRefFromGeom(rifle));
  EXPECT_EQ(levelControl.assembled, 1);

  StartFlightCase(box, rifle, false, routine);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), rifle) << "the case no longer holds it";
  EXPECT_EQ(levelControl.assembled, 1);
}

// Crouched, the case's animation stops at 85 percent of its last frame and he ends crouched.
TEST_F(CarryActionsTest, ACrouchedUnpackPlaysPartOfTheAnimation) {
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(ZVelmorActionPackUnpackRifle::EndFrame(41, false), 40.0f);
  EXPECT_FLOAT_EQ(ZVelmorActionPackUnpackRifle::EndFrame(41, true), 34.0f);
  ZItem* rifle = Loose("Rifle", ZVec3{0.0f, 0.0f, 0.0f});
  ZItemContainer* box = FlightCase(rifle, true);
  ASSERT_TRUE(rifle && box);
  box->Insert(GetRefFromGeom(rifle), true);
  player->m_nStanceFlags = ZVelmor3::kStanceCrouch;
  StartFlightCase(box, rifle, false, nullptr);
  Frame(player, kCarryFrame);
  auto* action = dynamic_cast<ZVelmorActionPackUnpackRifle*>(Current());
  ASSERT_NE(action, nullptr);
  ASSERT_NE(action->m_pActiveAnimation, nullptr);
  EXPECT_FLOAT_EQ(action->m_pActiveAnimation->m_fEndFrame, 34.0f);
  player->m_nStanceFlags = 0;
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), rifle);
  EXPECT_NE(player->m_nStanceFlags & ZVelmorActionPackUnpackRifle::kStanceCrouched, 0);
}

}  // namespace carryactionstest
}  // namespace vq::test
