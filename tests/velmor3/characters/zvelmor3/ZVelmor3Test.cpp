// The game's player class: its registration and mixins, its controls from the named actions
// (movement, desired direction, locks), its pickup key taking the offered pick-up, its frame's
// bookkeeping and status flags, and its saved fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZActionUsers.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq::test {
namespace {

class Velmor3Test : public PlayerTestScene {
 protected:
  Velmor3Test() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    EXPECT_TRUE(manager.ParseScript(
        "MoveUp=hold(kb,w);MoveDown=hold(kb,s);MoveLeft=hold(kb,a);MoveRight=hold(kb,d);Run=hold(kb,lshift);"
        "MoveHor=- get(MoveRight) get(MoveLeft);MoveVer=- get(MoveUp) get(MoveDown);CrouchSneak=hold(kb,lctrl);"
        "PickupItem=hold(kb,space);ToggleCamera=hold(kb,f1);"));
  }

  // The player "Body" in the group "Hero" with its feet at `feet`, its init stages run.
  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    PlayerSetup setup;
    setup.feet = feet;
    return MakePlayerOf(setup);
  }
  void Hold(const std::vector<const char*>& keys) {
    ZInputDevice& kb = *input.GetDevice(0);
    for (const char* name : {"w", "s", "a", "d", "lshift", "lctrl", "space", "f1"}) {
      bool down = false;
      for (const char* k : keys) down = down || std::string(k) == name;
      kb.SetControlState(kb.FindControl(name), down, 0);
    }
  }

  ZSysInput input;
};

TEST_F(Velmor3Test, IsTheGamesPlayerClassInTheRegistry) {
  const ZGeomClassEntry* entry = FindGeomClassByName(GetGeomClassRegistry(), "ZVelmor3");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->classConstant, 0x2003E8);
  EXPECT_STREQ(entry->info.baseName, "ZPlayer");
  EXPECT_FALSE(entry->abstract);
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsKindOf<ZPlayer>());
  EXPECT_EQ(player->m_rSelf, Ref(player));
  EXPECT_EQ(player->m_fHealth, 60.0f);
  EXPECT_EQ(player->m_fMaxHealth, 60.0f);
  EXPECT_EQ(player->m_tInvulnerableUntil, -1022976);
  EXPECT_EQ(player->m_vAimOffset.x, -35.0f);
  EXPECT_TRUE(player->m_bActive);
  EXPECT_TRUE(player->m_bChangingClothesAllowed);
  EXPECT_TRUE(player->m_bFacingEnabled);
  EXPECT_TRUE(player->m_bShown);
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  EXPECT_FALSE(player->m_bClimbingHatch);
}

// Held keys become the movement bits and the desired direction (ahead-left: walk on while
// turning left towards it); locked controls leave the player without either, and walking moves
// it ahead.
TEST_F(Velmor3Test, ControlsComeFromTheNamedActionsUnlessLocked) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Hold({"w", "a"});
  player->UpdateControls();
  EXPECT_EQ(player->GetStateFlags() & 0x7f, movement::kWalk | movement::kTurnLeft);
  EXPECT_TRUE(player->IsMoving());
  ZVec3 desired;
  player->GetDesiredDirection(desired);
  EXPECT_NEAR(std::sqrt(desired.x * desired.x + desired.z * desired.z), 1.0f, 1e-5f);

  player->LockControls();
  player->UpdateControls();
  EXPECT_EQ(player->GetStateFlags() & 0x7f, 0u);
  EXPECT_FALSE(player->IsMoving());
  player->GetDesiredDirection(desired);
  EXPECT_EQ(desired.x * desired.x + desired.z * desired.z, 0.0f);
  player->UnlockControls();

  Hold({"w"});
  ZVec3 before, after;
  player->GetWorldPosition(before);
  for (int i = 0; i < 10; ++i) Frame(player, 1.0f / 30.0f);
  player->GetWorldPosition(after);
  ZMat3 rotation;
  ZVec3 view;
  player->GetViewTransform(rotation, view);
  const float ahead = -(after.x - before.x) * rotation.row0.x - (after.z - before.z) * rotation.row0.z;
  EXPECT_NEAR(ahead, 20.0f, 3.0f);  // about 60 units a second without walk animations
}

// The pickup key takes the pick-up offered among the objects in reach that he can use now,
// the best by priority, distance and facing; an item nobody told him about, one behind him and
// one out of reach are left. The hand gets to it over the next frames and the item is his.
TEST_F(Velmor3Test, ThePickupKeyTakesTheOfferedPickup) {
  scene->SetEventStage(5);  // a running scene: the items' pickup actions start at once
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* nearHeld = MakeItem("Held", IH_ONEHANDED, ITEMSIZE_SMALL, {10.0f, 40.0f, 0.0f});
  ZItem* behind = MakeItem("Behind", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, 45.0f});
  ZItem* tooFar = MakeItem("Far", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, -130.0f});
  ZItem* unseen = MakeItem("Unseen", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, -30.0f});
  ZItem* wanted = MakeItem("Wanted", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, -50.0f});
  ZItem* farther = MakeItem("Farther", IH_ONEHANDED, ITEMSIZE_SMALL, {10.0f, 40.0f, -70.0f});
  ASSERT_TRUE(nearHeld && behind && tooFar && unseen && wanted && farther);
  for (ZItem* item : {nearHeld, behind, tooFar, unseen, wanted, farther}) item->SetActionEnabled(true);
  nearHeld->SetHolder(Ref(player), nullptr, false, false);
  // The level's action controller tells him of the objects in reach; "Unseen" is not told.
  for (ZItem* item : {nearHeld, behind, tooFar, wanted, farther}) player->AddActionInReach(Ref(item));
  auto offeredItem = [&] {
    ZAction* offer = player->FindOfferedPickup();
    return offer ? offer->GetOwnerGeom() : nullptr;
  };
  EXPECT_EQ(offeredItem(), wanted);

  Hold({"space"});
  Frame(player, 1.0f / 30.0f);
  Hold({});
  for (int i = 0; i < 40 && wanted->GetHolderRef() == 0; ++i) Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(wanted->GetHolderRef(), Ref(player));
  EXPECT_EQ(farther->GetHolderRef(), 0u);
  EXPECT_EQ(unseen->GetHolderRef(), 0u);
  EXPECT_EQ(offeredItem(), farther);

  // Nothing within reach: nothing to take, and the key takes nothing.
  farther->SetPosition(ZVec3{0.0f, 40.0f, 300.0f});
  EXPECT_EQ(offeredItem(), nullptr);
  EXPECT_FALSE(player->TakeOfferedPickup());
}

// Without being told by hand: the player asks the level's action controller to keep the objects
// in his reach, which then tells him of the item before him, and the pickup key takes it.
TEST_F(Velmor3Test, TheLevelsActionControllerTellsHimOfTheItemBeforeHim) {
  // What the engine's start sets up for a level: the values the controller is published in,
  // and the characters answering whether an object's action is theirs to use.
  CCom levelValues;
  scene->SetLevelValues(&levelValues);
  IActionUsers* previousUsers = GetActionUsers();
  InstallCharacterActionUsers();
  struct Unset {
    decltype(scene)& context;
    IActionUsers* users;
    ~Unset() {
      context->SetLevelValues(nullptr);
      SetActionUsers(users);
    }
  } unset{scene, previousUsers};
  scene->SetEventStage(5);
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* wanted = MakeItem("Wanted", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, -50.0f});
  ASSERT_NE(wanted, nullptr);
  wanted->SetActionEnabled(true);
  ZActionController* controller = GetActionController(false);
  ASSERT_NE(controller, nullptr) << "the item's pickup action makes the level's controller";
  auto frame = [&] {
    Frame(player, 1.0f / 30.0f);
    controller->OnFrameUpdate();
  };
  frame();
  ASSERT_EQ(controller->EvaluatorCount(), 1);
  EXPECT_EQ(controller->Evaluator(0).m_rOwner, Ref(player));
  // The controller brings a new object nearer band by band over a few hundred frames.
  for (int i = 0; i < 400 && !player->FindOfferedPickup(); ++i) frame();
  ZAction* offer = player->FindOfferedPickup();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->GetOwnerGeom(), wanted);
  Hold({"space"});
  frame();
  Hold({});
  for (int i = 0; i < 40 && wanted->GetHolderRef() == 0; ++i) frame();
  EXPECT_EQ(wanted->GetHolderRef(), Ref(player));
  EXPECT_EQ(controller->EvaluatorCount(), 1) << "he joins once";
}

// A pickup that needs two actions does both: with a small item in the right hand, the pickup
// key puts it away and then takes the new one into that hand.
TEST_F(Velmor3Test, APickupThatNeedsTwoActionsDoesBoth) {
  scene->SetEventStage(5);
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->GetActionQueue(), nullptr);
  EXPECT_EQ(player->GetCurrentDispatcher(), player->GetActionQueue()) << "the queue is current after init";
  ZItem* held = MakeItem("Held", IH_ONEHANDED, ITEMSIZE_SMALL, {10.0f, 40.0f, 0.0f});
  ZItem* wanted = MakeItem("Wanted", IH_ONEHANDED, ITEMSIZE_SMALL, {0.0f, 40.0f, -50.0f});
  ASSERT_TRUE(held && wanted);
  wanted->SetActionEnabled(true);
  player->TakeInRightHand(held, true);
  ASSERT_EQ(player->GetRightHandItem(), held);
  player->AddActionInReach(Ref(wanted));

  Hold({"space"});
  Frame(player, 1.0f / 30.0f);
  Hold({});
  EXPECT_TRUE(player->GetActionQueue()->HasQueuedAction(4)) << "the pickup waits behind the put-away";
  for (int i = 0; i < 120 && player->GetRightHandItem() != wanted; ++i) Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(player->GetRightHandItem(), wanted);
  EXPECT_EQ(wanted->GetHolderRef(), Ref(player));
  EXPECT_NE(player->GetLeftHandItem(), held);
  for (int i = 0; i < 10; ++i) Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
}

// The player enters the level's vision as the player once his init stages have run, and his
// entry follows him frame by frame while he has one.
TEST_F(Velmor3Test, ThePlayerEntersTheVisionAsThePlayerAndItFollowsHim) {
  struct Vision final : ICharacterVision {
    Vision() : previous(SetCharacterVision(this)) {}
    ~Vision() override { SetCharacterVision(previous); }
    void AddCharacter(ZCTRLIKLNKOBJ& c, std::uint16_t kind) override {
      added.push_back({&c, kind});
      c.m_nVisionIndex = 7;
    }
    void UpdateCharacter(ZCTRLIKLNKOBJ&) override { ++updates; }
    void RemoveCharacter(ZCTRLIKLNKOBJ& c) override { c.m_nVisionIndex = 255; }
    std::vector<std::pair<ZCTRLIKLNKOBJ*, std::uint16_t>> added;
    int updates = 0;
    ICharacterVision* previous;
  } vision;
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(vision.added.size(), 1u);
  EXPECT_EQ(vision.added[0].first, player);
  EXPECT_EQ(vision.added[0].second, ICharacterVision::kKindPlayer);
  Frame(player, 1.0f / 30.0f);
  Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(vision.updates, 2);
  // Out of the vision (a hiding place, say): no entry to follow.
  vision.RemoveCharacter(*player);
  Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(vision.updates, 2);
}

// The player crouches on his own unless the ini variable "DisableAutoCrouch" is set (with or
// without a value) when his init stage 3 runs.
TEST_F(Velmor3Test, DisableAutoCrouchInTheIniTurnsAutoCrouchOff) {
  std::unique_ptr<ZSysInterface> own;
  if (!g_pSys) own = std::make_unique<ZSysInterface>(nullptr);
  ZSysInterface* sys = g_pSys;
  ASSERT_NE(sys, nullptr);
  const struct {
    const char* value;  // nullptr: not set
    bool autoCrouch;
  } kCases[] = {{nullptr, true}, {"", false}, {"1", false}};
  for (const auto& c : kCases) {
    if (c.value)
      sys->SetVariable("DisableAutoCrouch", c.value);
    else
      sys->DeleteVariable("DisableAutoCrouch");
    ZVelmor3* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_bAutoCrouch, c.autoCrouch) << (c.value ? c.value : "(not set)");
  }
  sys->DeleteVariable("DisableAutoCrouch");
}

// The scene set-up: the group "VelmorTemplate" beside the player's group is his outfit, and the
// level's named references he keeps are taken at init stage 1; a level without them leaves
// each 0.
TEST_F(Velmor3Test, InitStagesTakeTheOutfitAndTheLevelsReferences) {
  const struct {
    const char* name;
    ZGEOMREF ZVelmor3::*member;
  } kRefs[] = {
      {"ZoneControl", &ZVelmor3::m_rZoneControl},           {"rBloodTrails", &ZVelmor3::m_rBloodTrails},
      {"rFootPrints", &ZVelmor3::m_rFootPrints},            {"VelmorUnpackSniper", &ZVelmor3::m_rUnpackSniper},
      {"VelmorPackSniper", &ZVelmor3::m_rPackSniper},       {"PackFlightCase", &ZVelmor3::m_rPackFlightCase},
      {"UnPackFlightCase", &ZVelmor3::m_rUnpackFlightCase}, {"HeroDieSequenceIngame", &ZVelmor3::m_rDieSequence},
  };
  // Without the outfit group (a geom of that name that is no group does not count) or the
  // level's values.
  ZGEOM* notAGroup = MakeGeomOf(ZVelmor3::kClassConstant, "VelmorTemplate");
  ASSERT_NE(notAGroup, nullptr);
  root->AddChild(notAGroup->m_pBaseGeom, 0);
  ZVelmor3* bare = MakePlayer();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->m_rDefaultOutfit, 0u);
  for (const auto& r : kRefs) EXPECT_EQ(bare->*r.member, 0u) << r.name;

  ZGROUP* outfit = MakeGroup("VelmorTemplate", root);
  scene->SetLevelIntLookup([&](const char* name, std::int32_t& value) {
    for (std::size_t i = 0; i < std::size(kRefs); ++i)
      if (std::string(name) == kRefs[i].name) {
        value = std::int32_t(100 + i);
        return true;
      }
    return false;
  });
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->m_rDefaultOutfit, GetRefFromGeom(outfit));
  EXPECT_EQ(player->m_rCurrentOutfit, GetRefFromGeom(outfit));
  for (std::size_t i = 0; i < std::size(kRefs); ++i)
    EXPECT_EQ(player->*kRefs[i].member, ZGEOMREF(100 + i)) << kRefs[i].name;
  scene->SetLevelIntLookup({});
}

// He grabs from his head bone once init stage 1 has run, and the backdrop room is the last of
// his rooms whose name holds "backdrop" in any case.
TEST_F(Velmor3Test, InitStagesTakeTheGrabBoneAndTheBackdropRoom) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_GE(player->GetHeadBone(), 0);
  EXPECT_EQ(player->m_nGrabBone, player->GetHeadBone());

  // Each room a cell of the floor; his group stands in those whose cell holds its centre.
  ZBaseGeom* group = player->GetBaseGeom()->m_pParent;
  ASSERT_NE(group, nullptr);
  group->SetDynamic(true);  // as a level's character group is
  BoxCollision world;
  const char* const kNames[] = {"Hall", "City_BackDrop", "Cellar", "backdrop sky"};
  ZROOM* rooms[std::size(kNames)] = {};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    rooms[i] = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, kNames[i]));
    ASSERT_NE(rooms[i], nullptr);
    root->AddChild(rooms[i]->GetBaseGeom(), 0);
  }
  const struct {
    std::vector<int> in;  // indexes into kNames, in the order the level finds them
    int backdrop;         // -1 none
  } kCases[] = {
      {{}, -1}, {{0, 2}, -1}, {{1}, 1}, {{0, 1, 2}, 1}, {{1, 0, 3}, 3}, {{3, 2, 1}, 1},
  };
  const ZVec3 lo{-1.0e6f, -1.0e6f, -1.0e6f}, hi{1.0e6f, 1.0e6f, 1.0e6f};
  for (const auto& c : kCases) {
    world.roomCells.clear();
    ZROOM::UpdateRoomsOf(group);  // out of every room, so the list takes the order below
    for (int i : c.in) world.roomCells.push_back({rooms[i], lo, hi});
    ZROOM::UpdateRoomsOf(group);
    player->FindBackdropRoom();
    EXPECT_EQ(player->m_pBackdropRoom, c.backdrop < 0 ? nullptr : rooms[c.backdrop]) << c.in.size() << " rooms";
  }
  world.roomCells.clear();
  ZROOM::UpdateRoomsOf(group);
}

// The camera-toggle input swaps the follow view and first person, unless the toggle is not
// allowed now, the input control is inactive or a hostage is held (which also brings first
// person back); other views stay.
TEST_F(Velmor3Test, TheCameraToggleSwapsFollowViewAndFirstPerson) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  const struct {
    std::int32_t mode;
    bool allowed, active, hostage;
    std::int32_t expected;
  } kCases[] = {
      {WQ3CAM_FOLLOW, true, true, false, WQ3CAM_FIRSTPERSON},
      {WQ3CAM_FIRSTPERSON, true, true, false, WQ3CAM_FOLLOW},
      {WQ3CAM_SCOPE, true, true, false, WQ3CAM_SCOPE},
      {WQ3CAM_BINOCULARS, true, true, false, WQ3CAM_BINOCULARS},
      {WQ3CAM_FOLLOW, false, true, false, WQ3CAM_FOLLOW},
      {WQ3CAM_FIRSTPERSON, false, true, false, WQ3CAM_FIRSTPERSON},
      {WQ3CAM_FOLLOW, true, false, false, WQ3CAM_FOLLOW},
      {WQ3CAM_FOLLOW, true, true, true, WQ3CAM_FOLLOW},
      {WQ3CAM_FIRSTPERSON, true, true, true, WQ3CAM_FOLLOW},
  };
  for (const auto& c : kCases) {
    camera->SetCameraMode(c.mode);
    player->m_bViewToggleAllowed = c.allowed;
    player->m_bActive = c.active;
    player->m_pHostage = c.hostage ? player : nullptr;
    Hold({});
    Frame(player, 1.0f / 30.0f);
    EXPECT_EQ(camera->GetCurrentMode(), c.mode);
    Hold({"f1"});
    Frame(player, 1.0f / 30.0f);
    EXPECT_EQ(camera->GetCurrentMode(), c.expected) << c.mode << c.allowed << c.active << c.hostage;
    EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_NONE) << "the toggle replaces the top mode";
  }
  player->m_pHostage = nullptr;
  player->m_pCamera = nullptr;
}

// A saved game keeps the player's status flags, zones and rail, and his controls' fields: a
// player loaded from it saves the same bytes. Through any mixin, saving saves the whole player.
TEST_F(Velmor3Test, SavedFieldsReloadAndSaveTheSameBytes) {
  ZVelmor3* saved = MakePlayer();
  ASSERT_NE(saved, nullptr);
  saved->m_bClimbingHatch = true;
  saved->m_bChangingClothes = true;
  saved->m_bChangingClothesAllowed = false;
  saved->m_bDragPosForced = true;
  saved->m_fInjectingTime = 1.5f;
  saved->m_eRoomZone = 3;
  saved->m_eCustomZone = 7;
  saved->m_RailInfo.pRailGeom = 0x1234;
  saved->m_RailInfo.vP2 = ZVec3{1.0f, 2.0f, 3.0f};
  saved->m_RailInfo.vColiPt = ZVec3{-4.0f, 5.0f, 6.5f};
  saved->m_bActive = false;
  saved->m_fCutSeqTime = 2.0f;
  saved->SetMovementSpeedPrc(0.25f);
  saved->m_bForceFaceCamera = true;
  const std::vector<std::uint8_t> bytes = SaveOf(*saved, 1);
  EXPECT_EQ(SaveOf(*static_cast<ZWQ3InputControl*>(saved), 1), bytes);
  EXPECT_EQ(SaveOf(*static_cast<ZWQ3MovementControl*>(saved), 1), bytes);
  EXPECT_EQ(SaveOf(*static_cast<ZWQ3WeaponsControl*>(saved), 1), bytes);
  EXPECT_EQ(SaveOf(*static_cast<ZWQ3ActionControl*>(saved), 1), bytes);

  ZVelmor3* loaded = MakePlayer(ZVec3{300.0f, 0.0f, 0.0f});
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(LoadInto(*static_cast<ZWQ3InputControl*>(loaded), bytes));
  EXPECT_TRUE(loaded->m_bClimbingHatch);
  EXPECT_TRUE(loaded->m_bChangingClothes);
  EXPECT_FALSE(loaded->m_bChangingClothesAllowed);
  EXPECT_EQ(loaded->m_fInjectingTime, 1.5f);
  EXPECT_EQ(loaded->m_eRoomZone, 3);
  EXPECT_EQ(loaded->m_eCustomZone, 7);
  EXPECT_EQ(loaded->m_RailInfo.pRailGeom, 0x1234u);
  EXPECT_EQ(loaded->m_RailInfo.vColiPt.z, 6.5f);
  EXPECT_FALSE(loaded->m_bActive);
  EXPECT_EQ(loaded->GetMovementSpeedPrc(), 0.25f);
  EXPECT_TRUE(loaded->m_bForceFaceCamera);
  EXPECT_EQ(SaveOf(*loaded, 1).size(), bytes.size());

  // The player that wrote it, changed meanwhile, loads it back and saves the same bytes.
  saved->m_bClimbingHatch = false;
  saved->m_eCustomZone = 1;
  saved->m_RailInfo.vP2 = ZVec3{0.0f, 0.0f, 0.0f};
  saved->m_bActive = true;
  saved->SetMovementSpeedPrc(1.0f);
  ASSERT_TRUE(LoadInto(*saved, bytes));
  EXPECT_EQ(SaveOf(*saved, 1), bytes);

  // Scene data (another channel) carries none of these.
  ZVelmor3* fresh = MakePlayer(ZVec3{-300.0f, 0.0f, 0.0f});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(SaveOf(*saved, 0).size(), SaveOf(*fresh, 0).size());
}

// A saved game whose values no player can have loads them as their defaults and says so.
TEST_F(Velmor3Test, OutOfRangeSavedValuesLoadAsDefaults) {
  ZVelmor3* saved = MakePlayer();
  ASSERT_NE(saved, nullptr);
  const struct {
    float injecting;
    std::int32_t room, custom;
    float speed;
    const char* field;
  } kCases[] = {
      {-5.0f, 2, 0, 0.5f, "m_fInjectingTime"},
      {std::nanf(""), 2, 0, 0.5f, "m_fInjectingTime"},
      {1.0f, -2, 0, 0.5f, "m_eRoomZone"},
      {1.0f, 2, -9, 0.5f, "m_eCustomZone"},
  };
  ZVelmor3* loaded = MakePlayer(ZVec3{300.0f, 0.0f, 0.0f});
  ASSERT_NE(loaded, nullptr);
  for (const auto& c : kCases) {
    saved->m_fInjectingTime = c.injecting;
    saved->m_eRoomZone = c.room;
    saved->m_eCustomZone = c.custom;
    const std::vector<std::uint8_t> bytes = SaveOf(*saved, 1);
    ScopedLogCapture log;
    ASSERT_TRUE(LoadInto(*loaded, bytes));
    EXPECT_TRUE(log.Contains(c.field)) << c.field;
    EXPECT_GE(loaded->m_fInjectingTime, 0.0f) << c.field;
    EXPECT_GE(loaded->m_eRoomZone, 0) << c.field;
    EXPECT_GE(loaded->m_eCustomZone, 0) << c.field;
  }
  // A speed fraction beyond a run loads as a run.
  saved->m_fInjectingTime = 0.0f;
  saved->m_eRoomZone = 0;
  saved->m_eCustomZone = 0;
  saved->m_fMovementSpeedPrc = 4.0f;
  ASSERT_TRUE(LoadInto(*loaded, SaveOf(*saved, 1)));
  EXPECT_EQ(loaded->GetMovementSpeedPrc(), 1.0f);
}

// The engine player's speed over his last frame goes with a game saved with its field bit; a
// game saved before it loads whole and keeps the speed the player has; a saved speed no frame
// can give (below 0, not a number) is logged and kept out.
TEST_F(Velmor3Test, TheSpeedLoadsFromGamesThatSaveIt) {
  ZVelmor3* saved = MakePlayer();
  ZVelmor3* loaded = MakePlayer(ZVec3{300.0f, 0.0f, 0.0f});
  ASSERT_TRUE(saved && loaded);
  const struct {
    float speed;
    std::uint32_t flags;
    float expected;
  } kCases[] = {
      {125.5f, kSaveGamePlayerSpeed, 125.5f},
      {125.5f, 0, 7.0f},  // saved before the speed was kept
      {-3.0f, kSaveGamePlayerSpeed, 7.0f},
      {std::nanf(""), kSaveGamePlayerSpeed, 7.0f},
  };
  for (const auto& c : kCases) {
    saved->m_fSpeed = c.speed;
    loaded->m_fSpeed = 7.0f;
    ScopedLogCapture log;
    ASSERT_TRUE(LoadInto(*loaded, SaveOf(*saved, 1, c.flags))) << c.speed;
    EXPECT_EQ(loaded->GetSpeed(), c.expected) << c.speed;
    EXPECT_EQ(log.Contains("saved speed"), c.flags != 0 && c.expected != c.speed) << c.speed;
  }
}

// The status flags follow the stance word and the movement bits frame by frame. The
// crouch-sneak key crouches the player where he stands (0x800 with 0x20); the primary move's
// crouch modes (0x80000, 0x100000) are its own and stay as set.
TEST_F(Velmor3Test, StatusFlagsFollowTheStanceAndTheMovement) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t stance;
    bool walk, crouchKey;
    bool motion, walking, crouching, sneaking, crouchSneaking;
    std::int32_t stanceAfter;
  } kCases[] = {
      {0, false, false, false, false, false, false, false, 0},
      {0, true, false, true, true, false, false, false, 0},
      {0, false, true, false, false, true, false, true, 0x820},
      // The walking state's crouch modes are its own: set from outside they last no frame.
      {0x80000, false, false, false, false, false, false, false, 0},
      {0x80000 | 0x100000, false, false, false, false, false, false, false, 0},
      {0x100000, false, false, false, false, false, false, false, 0},
  };
  for (const auto& c : kCases) {
    player->m_nStanceFlags = c.stance;
    std::vector<const char*> keys;
    if (c.walk) keys.push_back("w");
    if (c.crouchKey) keys.push_back("lctrl");
    Hold(keys);
    Frame(player, 1.0f / 30.0f);
    EXPECT_EQ(player->m_bIsInMotion, c.motion) << c.stance << c.walk;
    EXPECT_EQ(player->m_bIsWalking, c.walking) << c.stance << c.walk;
    EXPECT_EQ(player->m_bIsCrouching, c.crouching) << c.stance << c.walk;
    EXPECT_EQ(player->m_bIsSneaking, c.sneaking) << c.stance << c.walk;
    EXPECT_EQ(player->m_bIsCrouchSneaking, c.crouchSneaking) << c.stance << c.walk;
    EXPECT_FALSE(player->m_bIsOnLadder);
    EXPECT_EQ(player->m_nPrevStanceFlags, c.stanceAfter);
    EXPECT_EQ(player->m_nPrevStateFlags, player->GetStateFlags());
  }
}

// A frame's bookkeeping: the injecting time runs down, the item-stored flags last one frame,
// the forced drag position ends after 0.2 s and its clock after 0.5 s, and the walker's
// avoidance weight stays 0 while suppressed and comes back after.
TEST_F(Velmor3Test, AFrameKeepsItsTimers) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Frame(player, 0.1f);
  player->m_fInjectingTime = 1.0f;
  player->m_bItemStoredLeft = player->m_bItemStoredRight = true;
  player->m_bDragPosForced = true;
  player->m_fDragPosForcedTime = float(scene->now) / 1024.0f;
  Frame(player, 0.25f);
  EXPECT_NEAR(player->m_fInjectingTime, 0.75f, 1e-3f);
  EXPECT_FALSE(player->m_bItemStoredLeft);
  EXPECT_FALSE(player->m_bItemStoredRight);
  EXPECT_FALSE(player->m_bDragPosForced);
  EXPECT_NE(player->m_fDragPosForcedTime, 0.0f);
  Frame(player, 0.3f);
  EXPECT_EQ(player->m_fDragPosForcedTime, 0.0f);

  ASSERT_NE(player->GetWalker(), nullptr);
  player->SetBoidWeight(0.75f);
  player->m_bBoidWeightSuppressed = true;
  Frame(player, 0.1f);
  EXPECT_EQ(player->GetBoidWeight(), 0.0f);
  player->m_bBoidWeightSuppressed = false;
  Frame(player, 0.1f);
  EXPECT_EQ(player->GetBoidWeight(), 0.75f);
}

// The player's animation set on his skeleton: a first-person member the skeleton lacks takes
// the third-person member of its role, and the body throw over a 75 cm edge is there only in
// mission 12 of a campaign or outside a campaign.
TEST_F(Velmor3Test, AnimationSetFallsBackAndFollowsTheMission) {
  std::vector<std::string> names;
  for (int i = 0; i < kVelmor3AnimMemberCount; ++i) {
    const char* path = kVelmor3AnimMembers[i].path;
    if (path && std::string(path) != "/FirstPerson/UB_1P_Hold_Hammer" &&
        std::find(names.begin(), names.end(), path) == names.end())
      names.push_back(path);
  }
  LoadSet(names);
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->SetAnimationSet("Sets\\Hero");
  player->BindAnimationTables();
  struct Case {
    int mission;
    bool campaign;
    bool canThrowOver75;
  };
  for (const Case& c : {Case{12, true, true}, Case{5, true, false}, Case{5, false, true}}) {
    ZProfileData::SetCurrentMission(c.mission);
    ZProfileData::SetCampaignRun(c.campaign);
    player->ResolvePlayerAnimations();
    EXPECT_EQ(player->GetSetAnimation("/Throw_Body/Throw_75cm") != nullptr, c.canThrowOver75)
        << "mission " << c.mission << (c.campaign ? " of a campaign" : "");
  }
  ZProfileData::SetCurrentMission(0);
  ZProfileData::SetCampaignRun(false);

  const Animation::Header* hammer = player->GetSetAnimation("/CloseCombat/UB_Hold_Hammer");
  ASSERT_NE(hammer, nullptr);
  EXPECT_EQ(player->GetSetAnimation("/FirstPerson/UB_1P_Hold_Hammer"), hammer);
  const Animation::Header* knife1P = player->GetSetAnimation("/FirstPerson/UB_1P_Hold_Knife");
  ASSERT_NE(knife1P, nullptr);
  EXPECT_NE(knife1P, player->GetSetAnimation("/CloseCombat/UB_Hold_Knife"));
  // Members without a path stay empty; the carry table takes the suitcase member twice and
  // leaves its empty entry and the short name empty.
  for (int i = 0; i < kVelmor3AnimMemberCount; ++i) {
    if (!kVelmor3AnimMembers[i].path) {
      EXPECT_EQ(player->GetSetMember(i), nullptr) << i;
    }
  }
  ASSERT_EQ(player->m_aCarryAnims.size(), std::size_t(kVelmor3CarryAnimCount));
  EXPECT_NE(player->m_aCarryAnims[1], nullptr);
  EXPECT_EQ(player->m_aCarryAnims[1], player->m_aCarryAnims[2]);
  EXPECT_EQ(player->m_aCarryAnims[6], nullptr);
  EXPECT_EQ(player->m_aCarryAnims[7], nullptr);
  EXPECT_EQ(player->m_aCarryAnims[0], player->GetSetAnimation("/Weapon/UB_HoldRifle"));
}

// The hit reaction by body part and side; a crouched player standing still is hit in the
// torso when a leg is hit.
TEST_F(Velmor3Test, HitReactionsByBodyPartSideAndStance) {
  struct Case {
    std::uint8_t part;
    bool front;
    bool crouchedStill;
    const char* expected;
  };
  const Case cases[] = {
      {0, true, false, "/Hit/TorsoFront"},          {1, false, false, "/Hit/TorsoBack"},
      {2, true, false, "/Hit/HeadFrontBig"},        {2, false, false, "/Hit/TorsoBack"},
      {5, true, false, "/Hit/LeftShoulderFrontBig"}, {5, false, false, "/Hit/LeftShoulderBackBig"},
      {6, true, false, "/Hit/LeftLegFrontBig"},     {6, false, false, "/Hit/LeftLegBackBig"},
      {8, true, false, "/Hit/RightShoulderFrontBig"}, {8, false, false, "/Hit/RightShoulderBackBig"},
      {9, true, false, "/Hit/RightLegFrontBig"},    {9, false, false, "/Hit/RightLegBackBig"},
      {7, true, false, "/Hit/TorsoBack"},           {3, false, false, "/Hit/TorsoBack"},
      {9, false, true, "/Hit/TorsoFront"},          {6, true, true, "/Hit/TorsoFront"},
      {5, false, true, "/Hit/LeftShoulderBackBig"},
  };
  for (const Case& c : cases) {
    const int index = ZVelmor3::ChooseHitIndex(c.part, c.front, c.crouchedStill);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kVelmor3HitAnimCount);
    EXPECT_STREQ(kVelmor3HitAnimPaths[index], c.expected) << int(c.part) << (c.front ? " front" : " back");
  }
}

}  // namespace
}  // namespace vq::test
