#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/hands/actions/ZActionChamberItem.h"
#include "engine/geomsextend/hands/actions/ZActionDropItem.h"
#include "engine/geomsextend/hands/actions/ZActionGetItem.h"
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"
#include "engine/geomsextend/hands/actions/ZActionPutItem.h"
#include "engine/geomsextend/hands/actions/ZActionReloadItem.h"
#include "engine/geomsextend/hands/actions/ZActionSwapItems.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/engine/geomsextend/FakeCollisionWorld.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"

namespace vq {
namespace {

using test::HandsTest;
using test::TestHands;
using Actions = std::vector<std::pair<std::int32_t, ZGEOMREF>>;

// Sends an item message with a parameter store to the character, as the game does.
int SendWithStore(ZLNKWHANDS& hands, std::uint16_t message, CCom& com) {
  CCom* store = &com;
  ZMessagePayload<CCom*> payload(store);
  return hands.OnMessage(message, payload.Handle());
}

// Choosing an item: nothing for the item in the right hand, a swap for the one in the left;
// otherwise the right hand is freed (put away when small, dropped when two-handed or the
// left hand is busy, else swapped over) before the chosen item is got out.
TEST_F(HandsTest, SelectItemFreesTheRightHandThenGetsTheItemOut) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItem* wanted = MakeItem("Wanted", IH_ONEHANDED, ITEMSIZE_SMALL);
  const ZGEOMREF w = GetRefFromGeom(wanted);
  struct Case {
    const char* name;
    ITEMHANDS rightKind;  // IH_NONE with no right item
    ITEMSIZE rightSize;
    bool leftBusy;
    bool wantedInRight, wantedInLeft;
    Actions expected;
  } cases[] = {
      {"in right hand", IH_NONE, ITEMSIZE_SMALL, false, true, false, {}},
      {"in left hand", IH_NONE, ITEMSIZE_SMALL, false, false, true, {{11, 0}}},
      {"hands empty", IH_NONE, ITEMSIZE_SMALL, false, false, false, {{8, w}}},
      {"small in right", IH_ONEHANDED, ITEMSIZE_SMALL, false, false, false, {{6, 0}, {8, w}}},
      {"large two-handed", IH_TWOHANDED, ITEMSIZE_LARGE, false, false, false, {{10, 0}, {8, w}}},
      {"large, left busy", IH_ONEHANDED, ITEMSIZE_LARGE, true, false, false, {{10, 0}, {8, w}}},
      {"large one-handed", IH_ONEHANDED, ITEMSIZE_LARGE, false, false, false, {{11, 0}, {8, w}}},
  };
  for (const Case& c : cases) {
    hands->TakeInLeftHand(nullptr, true);
    hands->TakeInRightHand(nullptr, true);
    if (c.rightKind != IH_NONE) hands->AttachToRightHand(GetRefFromGeom(MakeItem("Held", c.rightKind, c.rightSize)));
    if (c.leftBusy) hands->AttachToLeftHand(GetRefFromGeom(MakeItem("Other", IH_ONEHANDED, ITEMSIZE_SMALL)));
    if (c.wantedInRight) hands->AttachToRightHand(w);
    if (c.wantedInLeft) hands->AttachToLeftHand(w);
    hands->actions.clear();
    hands->SelectItem(w);
    EXPECT_EQ(hands->actions, c.expected) << c.name;
  }
  // Nothing chosen: the right hand is only freed.
  hands->TakeInLeftHand(nullptr, true);
  hands->TakeInRightHand(nullptr, true);
  hands->AttachToRightHand(w);
  hands->actions.clear();
  hands->SelectItem(0);
  EXPECT_EQ(hands->actions, (Actions{{6, 0}}));
}

// The pickup code: 0 while a pickup runs; a container goes to the left hand (1), anything
// else to the right (2), freeing the hand unless that very action already runs.
TEST_F(HandsTest, TakeItemChoosesTheHandAndFreesIt) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItem* box = MakeContainer("Case");
  ZItem* pipe = MakeItem("Pipe", IH_ONEHANDED, ITEMSIZE_SMALL);
  struct Case {
    const char* name;
    ZItem* item;
    std::int32_t running;
    ITEMHANDS heldKind;  // in the hand the item goes to; IH_NONE for none
    ITEMSIZE heldSize;
    std::int32_t code;
    Actions expected;
  } cases[] = {
      {"pickup runs (left)", pipe, 3, IH_NONE, ITEMSIZE_SMALL, 0, {}},
      {"pickup runs (right)", box, 4, IH_NONE, ITEMSIZE_SMALL, 0, {}},
      {"container, left empty", box, 0, IH_NONE, ITEMSIZE_SMALL, 1, {}},
      {"container, small in left", box, 0, IH_ONEHANDED, ITEMSIZE_SMALL, 1, {{5, 0}}},
      {"container, small in left, put runs", box, 5, IH_ONEHANDED, ITEMSIZE_SMALL, 0, {}},
      {"container, large in left", box, 0, IH_ONEHANDED, ITEMSIZE_LARGE, 1, {{9, 0}}},
      {"container, large in left, drop runs", box, 9, IH_ONEHANDED, ITEMSIZE_LARGE, 0, {}},
      {"right empty", pipe, 0, IH_NONE, ITEMSIZE_SMALL, 2, {}},
      {"two-handed in right", pipe, 0, IH_TWOHANDED, ITEMSIZE_LARGE, 2, {{10, 0}}},
      {"two-handed in right, drop runs", pipe, 10, IH_TWOHANDED, ITEMSIZE_LARGE, 0, {}},
      {"large in right stays", pipe, 0, IH_ONEHANDED, ITEMSIZE_LARGE, 2, {}},
      {"small in right", pipe, 0, IH_ONEHANDED, ITEMSIZE_SMALL, 2, {{6, 0}}},
      {"small in right, put runs", pipe, 6, IH_ONEHANDED, ITEMSIZE_SMALL, 0, {}},
  };
  for (const Case& c : cases) {
    hands->TakeInLeftHand(nullptr, true);
    hands->TakeInRightHand(nullptr, true);
    if (c.heldKind != IH_NONE) {
      const ZGEOMREF held = GetRefFromGeom(MakeItem("Held", c.heldKind, c.heldSize));
      c.item == box ? hands->AttachToLeftHand(held) : hands->AttachToRightHand(held);
    }
    hands->running = c.running;
    hands->actions.clear();
    EXPECT_EQ(hands->TakeItem(c.item), c.code) << c.name;
    EXPECT_EQ(hands->actions, c.expected) << c.name;
  }
}

// Dropping: the left-hand item with type 9, the right-hand item (or none named) with 10,
// unless that drop already runs; an item in neither hand is not dropped.
TEST_F(HandsTest, DropItemByHand) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItem* left = MakeItem("Left", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZItem* right = MakeItem("Right", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZItem* loose = MakeItem("Loose", IH_ONEHANDED, ITEMSIZE_SMALL);
  hands->AttachToLeftHand(GetRefFromGeom(left));
  hands->AttachToRightHand(GetRefFromGeom(right));
  struct Case {
    ZItem* item;
    std::int32_t running;
    Actions expected;
  } cases[] = {{left, 0, {{9, 0}}},  {left, 9, {}},  {right, 0, {{10, 0}}}, {right, 10, {}},
               {nullptr, 0, {{10, 0}}}, {loose, 0, {}}};
  for (const Case& c : cases) {
    hands->running = c.running;
    hands->actions.clear();
    hands->DropItem(c.item);
    EXPECT_EQ(hands->actions, c.expected) << (c.item ? c.item->GetName() : "none") << " " << c.running;
  }
}

// Taking an item into a hand at once: an empty hand (or force) takes it; a hand with a
// one-handed item hides and lets go of it; a two-handed item is laid down in front and leaves
// the hand. In the two busy cases the new item is not taken.
TEST_F(HandsTest, TakeInHandMakesRoomOrTakes) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  struct Case {
    const char* name;
    ITEMHANDS heldKind;
    bool force;
    bool takesNew;
    bool oldHidden;
    bool oldFree;  // no holder any more
  } cases[] = {
      {"empty hand", IH_NONE, false, true, false, false},
      {"one-handed", IH_ONEHANDED, false, false, true, false},
      {"one-handed, forced", IH_ONEHANDED, true, true, false, false},
      {"two-handed, forced", IH_TWOHANDED, true, true, false, false},
      {"two-handed", IH_TWOHANDED, false, false, false, true},
  };
  for (const Case& c : cases) {
    for (bool left : {false, true}) {
      hands->TakeInLeftHand(nullptr, true);
      hands->TakeInRightHand(nullptr, true);
      ZItem* old = nullptr;
      if (c.heldKind != IH_NONE) {
        old = MakeItem("Old", c.heldKind, ITEMSIZE_LARGE);
        left ? hands->AttachToLeftHand(GetRefFromGeom(old)) : hands->AttachToRightHand(GetRefFromGeom(old));
      }
      ZItem* fresh = MakeItem("New", IH_ONEHANDED, ITEMSIZE_SMALL);
      left ? hands->TakeInLeftHand(fresh, c.force) : hands->TakeInRightHand(fresh, c.force);
      ZItem* now = left ? hands->GetLeftHandItem() : hands->GetRightHandItem();
      const std::string what = std::string(c.name) + (left ? " left" : " right");
      EXPECT_EQ(now, c.takesNew ? fresh : nullptr) << what;
      if (c.takesNew) {
        EXPECT_EQ(fresh->GetHolderRef(), GetRefFromGeom(hands)) << what;
      }
      if (!old) continue;
      // Hidden: disabled (the test templates have no state geometry to show it by).
      EXPECT_EQ((old->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0, c.oldHidden) << what;
      EXPECT_EQ(old->GetHolderRef() == 0, c.oldFree) << what;
      EXPECT_EQ(hands->GetAttachedGeomBone(GetRefFromGeom(old)), 0) << what << ": still on the hand bone";
    }
  }
}

// Refilling: the clip takes what it can of the carried and loaded rounds together, the rest
// stays carried; a count below zero from a character class counts as none.
TEST_F(HandsTest, RefillWeaponFillsTheClipFromCarriedRounds) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  struct Case {
    std::int32_t carried;
    std::uint32_t loaded, capacity;
    std::int32_t carriedAfter;
    std::uint32_t loadedAfter;
  } cases[] = {{7, 3, 8, 2, 8}, {3, 6, 8, 1, 8}, {2, 1, 8, 0, 3}, {0, 0, 8, 0, 0}, {-5, 2, 8, 0, 2}};
  for (const Case& c : cases) {
    ZItemWeapon* weapon = MakeWeapon("Gun", c.capacity, c.loaded);
    ASSERT_NE(weapon, nullptr);
    hands->carried = c.carried;
    hands->RefillWeapon(weapon);
    EXPECT_EQ(hands->carried, c.carriedAfter) << c.carried << " " << c.loaded;
    EXPECT_EQ(weapon->GetRoundsInClip(), c.loadedAfter) << c.carried << " " << c.loaded;
    EXPECT_EQ(weapon->IsTriggerDown(), c.loadedAfter != 0);
  }
}

// Reload: the hand holding the weapon, only with carried rounds; chamber: the hand holding it,
// unless that chamber runs.
TEST_F(HandsTest, ReloadAndChamberByHand) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItemWeapon* right = MakeWeapon("Right", 6, 0);
  ZItemWeapon* left = MakeWeapon("Left", 6, 0);
  ZItemWeapon* loose = MakeWeapon("Loose", 6, 0);
  hands->AttachToRightHand(GetRefFromGeom(right));
  hands->AttachToLeftHand(GetRefFromGeom(left));
  struct Case {
    bool chamber;
    ZItemWeapon* weapon;
    std::int32_t carried, running;
    Actions expected;
  } cases[] = {
      {false, right, 4, 0, {{13, GetRefFromGeom(right)}}},
      {false, left, 4, 0, {{12, GetRefFromGeom(left)}}},
      {false, right, 0, 0, {}},
      {false, loose, 4, 0, {}},
      {true, right, 0, 0, {{14, 0}}},
      {true, right, 0, 14, {}},
      {true, left, 0, 0, {{15, 0}}},
      {true, left, 0, 15, {}},
      {true, loose, 0, 0, {}},
  };
  for (const Case& c : cases) {
    hands->carried = c.carried;
    hands->running = c.running;
    hands->actions.clear();
    c.chamber ? hands->StartChamber(c.weapon) : hands->StartReload(c.weapon);
    EXPECT_EQ(hands->actions, c.expected) << c.chamber << " " << c.weapon->GetName() << " " << c.running;
  }
}

// "MSG_USEITEM": type 2 uses one item or two together; any other type chooses the first; no
// list, or an empty one, does nothing.
TEST_F(HandsTest, UseItemMessage) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  const ZGEOMREF a = GetRefFromGeom(MakeItem("A", IH_ONEHANDED, ITEMSIZE_SMALL));
  const ZGEOMREF b = GetRefFromGeom(MakeItem("B", IH_ONEHANDED, ITEMSIZE_SMALL));
  struct Case {
    std::vector<std::uint32_t> items;
    std::int32_t type;
    std::vector<std::pair<ZGEOMREF, ZGEOMREF>> used;
    Actions actions;
  } cases[] = {
      {{a}, 2, {{a, 0}}, {}},
      {{a, b}, 2, {{a, b}}, {}},
      {{a}, 1, {}, {{8, a}}},
      {{}, 2, {}, {}},
  };
  for (const Case& c : cases) {
    hands->used.clear();
    hands->actions.clear();
    CCom com;
    com.SetRefListTyped("lItems", c.items.data(), std::uint32_t(c.items.size()), 17);
    com.SetInt("lItemType", c.type);
    EXPECT_EQ(SendWithStore(*hands, charmsg::MSG_USEITEM.Id(), com), 0);
    EXPECT_EQ(hands->used, c.used) << c.items.size() << " " << c.type;
    EXPECT_EQ(hands->actions, c.actions) << c.items.size() << " " << c.type;
  }
  // The sender builds the same store.
  hands->used.clear();
  hands->SendUseItemMessage(GetGeomFromRef(b), 2);
  EXPECT_EQ(hands->used, (std::vector<std::pair<ZGEOMREF, ZGEOMREF>>{{b, 0}}));
  // A message without a store is no use.
  hands->used.clear();
  hands->OnMessage(charmsg::MSG_USEITEM.Id(), 12345);
  EXPECT_TRUE(hands->used.empty());
}

// Pickup reach: an item within 80 units horizontally and less than 200 above or below the
// pelvis may be picked up ("lGrey" 0); out of height or reach it may not (1), and the question
// takes nothing whatever the answer. "MSG_PICKUPITEM" takes the item with the hand its pickup
// code names, and an item nobody can carry is not taken.
TEST_F(HandsTest, PickupMessagesAnswerAndTake) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZBones::ComposeDefaultPose(*hands->GetSkeleton(), hands->GetRenderBoneSet());
  ZMat3 rotation;
  ZVec3 pelvis;
  ASSERT_TRUE(hands->GetBoneTransform(hands->GetPelvisBone(), rotation, pelvis));
  hands->GetBaseGeom()->TransformToWorld(rotation, pelvis);
  auto at = [&](float x, float dy, float z) { return ZVec3{pelvis.x + x, pelvis.y + dy, pelvis.z + z}; };

  struct Case {
    const char* name;
    ZVec3 position;
    ITEMHANDS kind;
    std::int32_t grey;
  } asks[] = {
      {"60 ahead, 100 lower", at(0.0f, -100.0f, -60.0f), IH_ONEHANDED, 0},
      {"250 lower", at(0.0f, -250.0f, -60.0f), IH_ONEHANDED, 1},
      {"90 ahead", at(0.0f, 0.0f, -90.0f), IH_ONEHANDED, 1},
      {"not carryable", at(0.0f, 0.0f, -10.0f), IH_NONE, 1},
  };
  for (const Case& c : asks) {
    ZItem* item = MakeItem("Near", c.kind, ITEMSIZE_SMALL, c.position);
    CCom com;
    com.SetInt("rItem", std::int32_t(GetRefFromGeom(item)));
    hands->takeCode = 2;
    hands->actions.clear();
    SendWithStore(*hands, charmsg::MSG_CANPICKUPITEM.Id(), com);
    std::int32_t grey = -1;
    com.GetIntKind("lGrey", &grey);
    EXPECT_EQ(grey, c.grey) << c.name;
    EXPECT_EQ(hands->actions, Actions{}) << c.name;
  }

  // The pickup codes: 1 left, 2 right, 3 by side, 4 to 7 the sequences.
  for (float side : {30.0f, -30.0f}) {
    ZItem* item = MakeItem("Take", IH_ONEHANDED, ITEMSIZE_SMALL, at(side, 0.0f, -100.0f));
    const ZGEOMREF r = GetRefFromGeom(item);
    ZItem* held = MakeItem("Held", IH_ONEHANDED, ITEMSIZE_SMALL);
    const ZGEOMREF h = GetRefFromGeom(held);
    struct Code {
      std::int32_t code;
      bool rightBusy;
      Actions expected;
    } codes[] = {
        {0, false, {}},
        {1, false, {{3, r}}},
        {2, false, {{4, r}}},
        {3, false, {{side > 0.0f ? 3 : 4, r}}},
        {4, false, {{3, r}, {5, 0}}},
        {5, false, {{4, r}, {6, 0}}},
        {5, true, {{6, 0}, {4, r}, {6, 0}, {8, h}}},
        {6, false, {{4, r}, {11, 0}}},
        {7, false, {{4, r}, {6, 0}}},
    };
    for (const Code& c : codes) {
      hands->TakeInRightHand(nullptr, true);
      if (c.rightBusy) hands->AttachToRightHand(h);
      hands->takeCode = c.code;
      hands->actions.clear();
      CCom com;
      com.SetInt("rItem", std::int32_t(r));
      SendWithStore(*hands, charmsg::MSG_PICKUPITEM.Id(), com);
      EXPECT_EQ(hands->actions, c.expected) << "code " << c.code << " side " << side;
    }
  }
}

// An item an actor holds is taken from it first when the actor is down, dead or in the game's
// own state (it becomes free and hidden), not while the actor is alive.
TEST_F(HandsTest, PickupTakesTheItemFromAnActorWhoCannotHoldIt) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZBones::ComposeDefaultPose(*hands->GetSkeleton(), hands->GetRenderBoneSet());
  ZGEOM* guard = MakeGeomOf(ZActor::kClassConstant, "Guard");
  ASSERT_TRUE(guard && guard->IsKindOf<ZActor>());
  auto* actor = static_cast<ZActor*>(guard);
  for (std::int8_t state : {0, 1, 2, 3}) {
    ZItem* item = MakeItem("Pistol", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{0.0f, 100.0f, -100.0f});
    item->m_rHolder = GetRefFromGeom(actor);
    actor->m_ActorState = state;
    hands->actions.clear();
    CCom com;
    com.SetInt("rItem", std::int32_t(GetRefFromGeom(item)));
    SendWithStore(*hands, charmsg::MSG_PICKUPITEM.Id(), com);
    EXPECT_EQ(hands->actions, (Actions{{4, GetRefFromGeom(item)}})) << int(state);
    const bool taken = state != 1;
    EXPECT_EQ(item->GetHolderRef() == 0, taken) << int(state);
    EXPECT_EQ((item->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0, taken) << int(state);
  }
}

// "MSG_DROPITEM" drops the named item, "MSG_RELOADWEAPON" reloads a weapon and ignores
// anything else, the range messages keep the actions in reach.
TEST_F(HandsTest, DropReloadAndRangeMessages) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItemWeapon* gun = MakeWeapon("Gun", 6, 0);
  ZItem* rag = MakeItem("Rag", IH_ONEHANDED, ITEMSIZE_SMALL);
  hands->AttachToRightHand(GetRefFromGeom(gun));
  hands->AttachToLeftHand(GetRefFromGeom(rag));
  hands->carried = 5;
  struct Case {
    std::uint16_t message;
    ZGEOMREF item;
    Actions expected;
  } cases[] = {
      {charmsg::MSG_DROPITEM.Id(), GetRefFromGeom(rag), {{9, 0}}},
      {charmsg::MSG_RELOADWEAPON.Id(), GetRefFromGeom(gun), {{13, GetRefFromGeom(gun)}}},
      {charmsg::MSG_RELOADWEAPON.Id(), GetRefFromGeom(rag), {}},
  };
  for (const Case& c : cases) {
    hands->actions.clear();
    CCom com;
    com.SetInt("rItem", std::int32_t(c.item));
    EXPECT_EQ(SendWithStore(*hands, c.message, com), 0);
    EXPECT_EQ(hands->actions, c.expected) << c.message;
  }
  const ZGEOMREF door = GetRefFromGeom(MakeChild("Door", root));
  hands->OnMessage(charmsg::MSG_ENTERITEMRANGE.Id(), door);
  ASSERT_NE(hands->GetActionsInReach(), nullptr);
  EXPECT_TRUE(hands->GetActionsInReach()->Contains(RefWord(door)));
  hands->OnMessage(charmsg::MSG_LEAVEITEMRANGE.Id(), door);
  EXPECT_FALSE(hands->GetActionsInReach()->Contains(RefWord(door)));
}

// Putting an item down in front: it moves from the eyes towards where it is carried in
// tenths and stays at the last tenth that touches nothing (the eyes when even the first
// tenth does, the carry pose when nothing is in the way); it becomes free.
TEST_F(HandsTest, PlaceItemInFrontStopsBeforeAWall) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZBones::ComposeDefaultPose(*hands->GetSkeleton(), hands->GetRenderBoneSet());
  ZMat3 eyeRotation;
  ZVec3 eye;
  hands->GetEyeTransform(eyeRotation, eye);
  struct Case {
    const char* name;
    float wallZ;  // a thin wall across the way at this z; 0 = none
    float t;      // where the item ends up between the eyes (0) and the carry pose (1)
    bool queryOut;  // someone else holds the gathering query: the item stays where it is carried
  } cases[] = {{"no wall", 0.0f, 1.0f, false},
               {"wall half way", -50.0f, 0.4f, false},
               {"wall at once", -10.0f, 0.0f, false},
               {"query out", -50.0f, 1.0f, true}};
  for (const Case& c : cases) {
    test::FakeCollisionWorld world;
    world.active = c.queryOut;
    if (c.wallZ != 0.0f) world.AddBox(ZVec3{-500.0f, -500.0f, c.wallZ - 2.0f}, ZVec3{500.0f, 500.0f, c.wallZ + 2.0f});
    ZItem* item = MakeItem("Box", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{0.0f, eye.y, -100.0f});
    ZVec3 carried;
    item->GetWorldPosition(carried);
    hands->AttachToRightHand(0);
    item->m_rHolder = GetRefFromGeom(hands);
    hands->PlaceItemInFront(item, false, 0);
    ZVec3 placed;
    item->GetWorldPosition(placed);
    EXPECT_NEAR(placed.z, eye.z + (carried.z - eye.z) * c.t, 0.5f) << c.name;
    EXPECT_NEAR(placed.y, eye.y, 0.5f) << c.name;
    EXPECT_EQ(item->GetHolderRef(), 0u) << c.name;
    EXPECT_EQ(world.nestedBegins, 0) << c.name;
    if (c.queryOut) continue;
    EXPECT_EQ(world.lastBufferBytes, 51200u);
    EXPECT_EQ(world.collectFlags, 32u);
    EXPECT_FALSE(world.active) << "the query is given back";
  }
}

// Destroying a hand's item takes it from the hand, frees it and deletes it; emptying the
// hands lets go of both items.
TEST_F(HandsTest, DestroyAndEmptyHands) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItem* left = MakeItem("Left", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZItem* right = MakeItem("Right", IH_ONEHANDED, ITEMSIZE_SMALL);
  const ZGEOMREF leftRef = GetRefFromGeom(left), rightRef = GetRefFromGeom(right);
  hands->AttachToLeftHand(leftRef);
  hands->AttachToRightHand(rightRef);
  hands->inventory.clear();
  hands->DestroyRightHandItem();
  EXPECT_EQ(GetGeomFromRef(rightRef), nullptr);
  EXPECT_EQ(hands->GetRightHandItem(), nullptr);
  EXPECT_EQ(hands->GetAttachedGeomBone(rightRef), 0);
  EXPECT_EQ(hands->inventory, std::vector<std::string>{"right 2"});
  hands->EmptyHands();
  EXPECT_EQ(hands->GetLeftHandItem(), nullptr);
  EXPECT_EQ(GetGeomFromRef(leftRef), left) << "emptied, not deleted";
  EXPECT_EQ(hands->GetAttachedGeomBone(leftRef), 0);
}

// A sound engine with one speaking instance: its flags, its speech (meta) data in the speech
// window, its length and its pitch factor.
class SpeechSound final : public ZGeomSoundEngine {
 public:
  SpeechSound() : m_pPrevious(SetGeomSoundEngine(this)) {}
  ~SpeechSound() override { SetGeomSoundEngine(m_pPrevious); }
  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM*, std::int32_t, const ZMat3*, const ZVec3&) override { return 0; }
  std::uint32_t CreateDefaultInstance(std::int32_t) override { return 0; }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return -1; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return false; }
  bool GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const override {
    flags = 0x100;
    return instance == kInstance;
  }
  bool GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const override {
    start = speech.data();
    size = speech.size();
    return true;
  }
  const std::uint8_t* GetInstanceSpeechData(std::uint32_t instance) const override {
    return instance == kInstance ? speech.data() : nullptr;
  }
  float GetInstanceDuration(std::uint32_t) const override { return 2.0f; }
  float GetInstancePitchFactor(std::uint32_t) const override { return pitch; }

  static constexpr std::uint32_t kInstance = 41;
  // Lip-sync data: "LIP" and a header word, one channel, no segments, expression 100, then
  // channel 5 with two keys.
  std::vector<std::uint8_t> speech = {'L', 'I', 'P', 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 100, 0,
                                      5,   0,   2,   0, 0, 0, 10, 25, 0, 200};
  float pitch = 1.25f;

 private:
  ZGeomSoundEngine* m_pPrevious;
};

// A speech instance that starts with lip-sync data starts the mouth at the pace of its pitch;
// its end stops it. Other data, or an instance the engine does not know, starts nothing.
TEST_F(HandsTest, SpeechNotificationsStartAndStopLipSync) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  SpeechSound sound;
  hands->OnMessage(charmsg::MSG_SOUNDMETASTREAMREADY.Id(), SpeechSound::kInstance + 1);
  EXPECT_EQ(hands->GetLipSync(), nullptr) << "unknown instance";
  sound.speech[0] = 'X';
  hands->OnMessage(charmsg::MSG_SOUNDMETASTREAMREADY.Id(), SpeechSound::kInstance);
  EXPECT_EQ(hands->GetLipSync(), nullptr) << "not lip-sync data";
  sound.speech[0] = 'L';
  hands->OnMessage(charmsg::MSG_SOUNDMETASTREAMREADY.Id(), SpeechSound::kInstance);
  ASSERT_NE(hands->GetLipSync(), nullptr);
  EXPECT_EQ(hands->GetLipSync()->m_SpeechSound, SpeechSound::kInstance);
  EXPECT_FLOAT_EQ(hands->GetLipSync()->m_fTimeScale, 0.8f);
  EXPECT_FLOAT_EQ(hands->GetLipSync()->m_fEndTime - hands->GetLipSync()->m_fStartTime, 1.6f);
  hands->OnMessage(charmsg::MSG_SOUNDNOTIFYSTOPPED.Id(), SpeechSound::kInstance + 1);
  EXPECT_NE(hands->GetLipSync(), nullptr) << "another instance stopped";
  hands->OnMessage(charmsg::MSG_SOUNDNOTIFYSTOPPED.Id(), SpeechSound::kInstance);
  EXPECT_EQ(hands->GetLipSync(), nullptr);
}

// The character's item actions: each type makes its class with its hand and the animations
// of that hand (the per-character and the shared ones), each reload animation for its own
// weapon kind; an animation the set lacks is none.
TEST_F(HandsTest, CreateActionMakesEachItemActionWithItsHandAndAnimations) {
  const std::vector<std::string> names = {
      "/PickPut/Left",   "/PickPut/Right", "/Weapon/PullGun_Right", "/Weapon/PutGun_Left", "/Weapon/PutGun_Right",
      "/PickPut/UB_DropItem_Left", "/PickPut/UB_DropItem_Right", "/Reload/Magnum", "/Reload/Duelist", "/Reload/Mp5",
      "/Reload/Rifle_AK", "/Reload/Buckmark", "/Reload/Ruger", "/Reload/Gun_OneHand"};
  LoadSet(names);
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  auto anim = [&](const char* name) { return hands->GetAnimationByName(name); };
  ZIKHAND* left = hands->GetLeftHandIK();
  ZIKHAND* right = hands->GetRightHandIK();
  struct Case {
    std::int32_t type;
    const char* name;
    ZIKHAND* hand;
    const Animation::Header* first;  // the first animation argument
  } cases[] = {
      {3, "ZActionPickupItem", left, anim("/PickPut/Left")},
      {4, "ZActionPickupItem", right, anim("/PickPut/Right")},
      {5, "ZActionPutItem", left, anim("/Weapon/PutGun_Left")},
      {6, "ZActionPutItem", right, anim("/Weapon/PutGun_Right")},
      {7, "ZActionGetItem", left, anim("/Weapon/PullGun_Right")},
      {8, "ZActionGetItem", right, anim("/Weapon/PullGun_Right")},
      {9, "ZActionDropItem", left, anim("/PickPut/UB_DropItem_Left")},
      {10, "ZActionDropItem", right, anim("/PickPut/UB_DropItem_Right")},
      {11, "ZActionSwapItem", right, nullptr},
      {12, "ZActionReloadItem", left, anim("/Reload/Magnum")},
      {13, "ZActionReloadItem", right, anim("/Reload/Magnum")},
      {14, "ZActionChamberItem", right, anim("/Reload/Gun_OneHand")},
      {15, "ZActionChamberItem", left, anim("/Reload/Gun_OneHand")},
  };
  ASSERT_NE(anim("/PickPut/Left"), nullptr);
  for (const Case& c : cases) {
    ZLnkAction* action = hands->CreateAction(c.type);
    ASSERT_NE(action, nullptr) << c.type;
    EXPECT_EQ(action->GetActionId(), c.type);
    EXPECT_STREQ(action->GetName(), c.name);
    EXPECT_TRUE(action->IsConsistent()) << c.type;
    ZIKHAND* hand = nullptr;
    const Animation::Header* first = nullptr;
    switch (c.type) {
      case 3: case 4: {
        auto* a = static_cast<ZActionPickupItem*>(action);
        hand = a->m_pHand, first = a->m_pAnimPickupItem;
        break;
      }
      case 5: case 6: {
        auto* a = static_cast<ZActionPutItem*>(action);
        hand = a->m_pHand, first = a->m_pAnimPutItem;
        EXPECT_EQ(a->m_pAnimPutWeapon, first) << "the same name for both";
        EXPECT_TRUE(a->m_bMirrorLHandAnims);
        break;
      }
      case 7: case 8: {
        auto* a = static_cast<ZActionGetItem*>(action);
        hand = a->m_pHand, first = a->m_pAnimGetItem;
        EXPECT_EQ(a->m_pAnimGetWeapon, anim("/Weapon/PullGun_Right"));
        EXPECT_TRUE(a->m_bMirrorLHandAnims);
        break;
      }
      case 9: case 10: {
        auto* a = static_cast<ZActionDropItem*>(action);
        hand = a->m_pHand, first = a->m_pAnimDropItem;
        break;
      }
      case 11: {
        auto* a = static_cast<ZActionSwapItems*>(action);
        hand = a->m_pRightHand, first = a->m_pAnimSwapItems;
        EXPECT_EQ(a->m_pLeftHand, left);
        break;
      }
      case 12: case 13: {
        auto* a = static_cast<ZActionReloadItem*>(action);
        hand = a->GetHand(), first = a->GetAnimationByIndex(1);
        const char* byIndex[] = {"/Reload/Duelist", "/Reload/Mp5", "/Reload/Rifle_AK", "/Reload/Buckmark", "/Reload/Ruger"};
        for (int i = 2; i <= 6; ++i) EXPECT_EQ(a->GetAnimationByIndex(i), anim(byIndex[i - 2])) << i;
        EXPECT_EQ(a->m_pAnimReloadShotgun, anim("/Reload/Buckmark"));
        EXPECT_EQ(a->m_pAnimReloadPumpgun, anim("/Reload/Ruger"));
        EXPECT_EQ(a->GetAnimationByIndex(7), nullptr) << "no rocket launcher reload is looked up";
        break;
      }
      default: {
        auto* a = static_cast<ZActionChamberItem*>(action);
        hand = a->m_pHand, first = a->m_pAnimChamberGun;
        EXPECT_EQ(a->m_pAnimChamberRifle, nullptr);
        EXPECT_EQ(a->m_pAnimChamberGrenade, nullptr);
        break;
      }
    }
    EXPECT_EQ(hand, c.hand) << c.type;
    EXPECT_EQ(first, c.first) << c.type;
    delete action;
  }
  EXPECT_EQ(hands->CreateAction(2), nullptr);
  EXPECT_EQ(hands->CreateAction(16), nullptr);
}

// Starting item actions: taking and getting out need an item (a reference to anything else
// starts nothing); the character's own dispatcher drops an action asked for while one runs;
// a full action pool makes none (with a message) and starts nothing.
TEST_F(HandsTest, DoItemActionStartsOneActionAtATime) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  hands->startActions = true;
  ZItem* item = MakeItem("Tool", IH_ONEHANDED, ITEMSIZE_SMALL);
  const ZGEOMREF crate = GetRefFromGeom(MakeChild("Crate", root));
  EXPECT_FALSE(hands->DoItemAction(4, crate));
  EXPECT_FALSE(hands->DoItemAction(8, 0));
  EXPECT_EQ(hands->GetCurrentAction(), nullptr);

  ASSERT_TRUE(hands->DoItemAction(4, GetRefFromGeom(item)));
  ASSERT_NE(hands->GetCurrentAction(), nullptr);
  EXPECT_EQ(hands->GetCurrentActionId(), 4);
  EXPECT_EQ(static_cast<ZActionPickupItem*>(hands->GetCurrentAction())->GetItem(), item);
  EXPECT_FALSE(hands->DoItemAction(6, 0)) << "one at a time";
  EXPECT_EQ(hands->GetCurrentActionId(), 4);
  hands->CancelAction();

  std::vector<test::ProbeAction*> filling;
  while (auto* probe = new test::ProbeAction()) filling.push_back(probe);
  EXPECT_EQ(hands->CreateAction(10), nullptr);
  EXPECT_FALSE(hands->DoItemAction(10, 0));
  EXPECT_EQ(hands->GetCurrentAction(), nullptr);
  for (test::ProbeAction* probe : filling) delete probe;
  ZLnkAction* again = hands->CreateAction(10);
  EXPECT_NE(again, nullptr) << "the pool has room again";
  delete again;
}

}  // namespace
}  // namespace vq
