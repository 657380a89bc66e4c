// The player choosing items from what he carries, taking items from the world, reloading, and
// the starters of his actions: which item actions each queues (in order) and which action it
// asks the factory for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {

constexpr std::int32_t kStartersVelmorConstant = 0x7E20A125;  // base ZVelmor3

// A player whose movement mode the test sets and who records every action he asks the
// factory for, in order.
class StartersVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(StartersVelmor3)
 public:
  void UpdateControls() override {}
  std::int32_t GetMovementModeId() const override { return mode >= 0 ? mode : ZVelmor3::GetMovementModeId(); }
  ZLnkAction* CreateAction(std::int32_t actionId) override {
    made.push_back(actionId);
    return ZVelmor3::CreateAction(actionId);
  }
  std::int32_t mode = -1;
  std::vector<std::int32_t> made;
};

static ZGeomClassEntry s_StartersVelmor3(
    kStartersVelmorConstant, ZGeomClassInfo("StartersVelmor3", sizeof(StartersVelmor3), "ZVelmor3", kStartersVelmorConstant),
    &CreateGeomOfClass<StartersVelmor3>);

ZGeomClassEntry& StartersVelmor3::StaticClassEntry() { return s_StartersVelmor3; }

// A mission controller that records what it is told.
class RecordingLevelControl : public ZWQ3LevelControl {
 public:
  void OnItemPickup(ZItem*) override { heard.push_back("pickup"); }
  void OnItemPickedUp(ZItem*) override { heard.push_back("picked up"); }
  void OnItemDropped(ZItem*) override { heard.push_back("dropped"); }
  void OnItemHandled(ZItem*) override { heard.push_back("handled"); }
  void OnClothesChanged(std::uint32_t) override { heard.push_back("clothes"); }
  void OnObjectEntered(ZGEOM*) override { heard.push_back("entered"); }
  bool AllowDisarm(ZGEOM*) override { return allowDisarm; }
  bool allowDisarm = true;
  std::vector<std::string> heard;
};

using Ids = std::vector<std::int32_t>;

// An action of any id that runs until it is cancelled.
class HeldAction final : public ZVelmorAction {
 public:
  HeldAction(std::int32_t id, ZVelmor3* player) : ZVelmorAction(id, player) {}
  bool Begin() override { return true; }
  bool Update() override { return true; }
  const char* GetName() const override { return "HeldAction"; }
};

class StartersTest : public PlayerTestScene {
 protected:
  StartersTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);
    AnswerLevelIntsFromMap();
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &levelControl;
    g_pGameData = &gameData;
  }
  ~StartersTest() override {
    g_pGameData = m_pPreviousGameData;
    ZItemWeapon::SetInfiniteAmmo(false);
  }

  StartersVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.classConstant = kStartersVelmorConstant;
    auto* player = static_cast<StartersVelmor3*>(MakePlayerOf(setup));
    if (player) player->mode = wq3movement::kPrimaryMove;
    return player;
  }
  // A carried game item of a fresh template, of that item type and carry kind.
  ZWQ3Item* Item(StartersVelmor3* player, std::int32_t type, ITEMHANDS carry = IH_ONEHANDED,
                 const char* templateName = nullptr) {
    const std::string name = templateName ? templateName : "Item" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3Item>());
    if (!item || !item->IsKindOf<ZWQ3Item>()) return nullptr;
    auto* gameItem = static_cast<ZWQ3Item*>(item);
    gameItem->SetItemType(type);
    gameItem->GetTemplate()->SetCarryKind(carry);
    if (player) player->AddItem(Ref(item));
    return gameItem;
  }
  // A carried game weapon of a fresh template of that item type.
  ZWQ3ItemWeapon* Weapon(StartersVelmor3* player, std::int32_t type, ITEMHANDS carry = IH_ONEHANDED) {
    const std::string name = "Weapon" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    item->GetTemplate()->SetCarryKind(carry);
    if (player) player->AddItem(Ref(item));
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // Empty queue, the given hands, nothing recorded.
  void Hold(StartersVelmor3* player, ZItem* right, ZItem* left) {
    player->GetActionQueue()->Clear();
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    player->AttachToRightHand(Ref(right));
    player->AttachToLeftHand(Ref(left));
    player->m_bItemStoredRight = player->m_bItemStoredLeft = false;
    player->made.clear();
  }
  // An action of that id runs (with nothing waiting behind it); nothing recorded.
  static void Run(StartersVelmor3* player, std::int32_t id) {
    player->StartAction(new HeldAction(id, player));
    player->GetActionQueue()->Update();
    player->made.clear();
  }

  ZWQ3GameData gameData;
  RecordingLevelControl levelControl;

 private:
  int m_nMade = 0;
  ZGameData* m_pPreviousGameData = nullptr;
};

TEST_F(StartersTest, SelectingACarriedItemFreesTheHandsItNeeds) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* wrench = Item(player, 46);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* kept = Weapon(player, 7);
  ZWQ3ItemWeapon* rifle = Weapon(player, 6, IH_TWOHANDED);
  ZWQ3Item* guidance = Item(player, 46, IH_ONEHANDED, "GuidanceSystem");
  ZWQ3Item* guidanceShort = Item(player, 46, IH_ONEHANDED, "Guidance");
  ZWQ3Item* guidanceLong = Item(player, 46, IH_ONEHANDED, "GuidanceSystem2");
  ASSERT_TRUE(wrench && tool && pistol && kept && rifle && guidance && guidanceShort && guidanceLong);
  kept->GetTemplate()->m_lNoStow = 1;

  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItem* selected;
    bool result;
    Ids made;
  } kCases[] = {
      {"empty hands: the item comes out", nullptr, nullptr, wrench, true, {8}},
      {"a storable right item is put away first", pistol, nullptr, wrench, true, {6, 8}},
      {"the right item itself: nothing", wrench, nullptr, wrench, false, {}},
      {"the left weapon swaps over", nullptr, pistol, pistol, true, {11}},
      {"a kept weapon moves to the empty left hand", kept, nullptr, wrench, true, {11, 8}},
      {"a kept weapon beside a left item is dropped", kept, tool, wrench, true, {10, 8}},
      {"a kept weapon is dropped for a two-handed item", kept, nullptr, rifle, true, {10, 8}},
      {"a two-handed item puts the left item away", nullptr, tool, rifle, true, {5, 8}},
      {"the guidance system is never selected", nullptr, nullptr, guidance, false, {}},
      {"a name that only begins like it is selected", nullptr, nullptr, guidanceShort, true, {8}},
      {"a longer name is selected", nullptr, nullptr, guidanceLong, true, {8}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    EXPECT_EQ(player->SelectInventoryItem(Ref(c.selected)), c.result);
    EXPECT_EQ(player->made, c.made);
  }

  // With the right hand's get-out waiting (not running), a second item goes to the left hand.
  Hold(player, nullptr, nullptr);
  ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActGetRight, Ref(pistol)));
  player->made.clear();
  EXPECT_TRUE(player->SelectInventoryItem(Ref(wrench)));
  EXPECT_EQ(player->made, Ids{7});

  // While a hand action runs nothing is chosen.
  Hold(player, nullptr, nullptr);
  Run(player, ZLNKWHANDS::kActGetRight);
  ASSERT_EQ(player->GetCurrentActionId(), ZLNKWHANDS::kActGetRight);
  EXPECT_FALSE(player->SelectInventoryItem(Ref(wrench)));
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, ASelectionThatNamesNoCarriedItemIsRefusedAndLogged) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* notCarried = Item(nullptr, 46);
  ZWQ3Item* carried = Item(player, 46);
  ASSERT_TRUE(notCarried && carried);
  const struct {
    const char* what;
    ZGEOMREF ref;
  } kCases[] = {
      {"a reference to nothing", 0x7FFF0001u},
      {"an item in the world", Ref(notCarried)},
      {"a geom that is no item", Ref(player)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, nullptr, nullptr);
    ScopedLogCapture log;
    EXPECT_FALSE(player->SelectInventoryItem(c.ref));
    EXPECT_TRUE(log.Contains("no item he carries"));
    EXPECT_EQ(player->made, Ids{});
  }
  // The request pair's first byte holds every selection back.
  Hold(player, nullptr, nullptr);
  player->m_RequestPair[0] = 1;
  EXPECT_FALSE(player->SelectInventoryItem(Ref(carried)));
  player->m_RequestPair[0] = 0;
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, ItemsUsedStraightFromTheInventory) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 150.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;

  // Painkillers heal half the maximum for good; adrenaline a quarter, for a while. Both are
  // used up.
  ZWQ3Item* painkillers = Item(player, 265);
  ZWQ3Item* adrenaline = Item(player, 267);
  ASSERT_TRUE(painkillers && adrenaline);
  player->m_fMaxHealth = 60.0f;
  player->m_fHealth = 20.0f;
  EXPECT_TRUE(player->SelectInventoryItem(Ref(painkillers)));
  EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 0.0f);
  EXPECT_FALSE(player->ContainsItem(Ref(painkillers)));
  EXPECT_TRUE(player->SelectInventoryItem(Ref(adrenaline)));
  EXPECT_FLOAT_EQ(player->m_fHealth, 60.0f) << "capped at the maximum";
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 10.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealthDelay, 120.0f);
  EXPECT_FALSE(player->ContainsItem(Ref(adrenaline)));

  // The binoculars only while he walks about, and nothing else is chosen through them.
  ZWQ3Item* binoculars = Item(player, 266);
  ZWQ3Item* wrench = Item(player, 46);
  ASSERT_TRUE(binoculars && wrench);
  player->mode = wq3movement::kClimbLadder;
  EXPECT_FALSE(player->SelectInventoryItem(Ref(binoculars)));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  player->mode = wq3movement::kPrimaryMove;
  EXPECT_TRUE(player->SelectInventoryItem(Ref(binoculars)));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_BINOCULARS);
  Hold(player, nullptr, nullptr);
  {
    ScopedLogCapture log;
    EXPECT_FALSE(player->SelectInventoryItem(Ref(wrench)));
    EXPECT_TRUE(log.Contains("binocular view"));
  }
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, TakingAnItemFromTheWorldAnswersHowTheHandsTakeIt) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* kept = Weapon(player, 7);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3Item* found = Item(nullptr, 46);
  ZWQ3Item* bulky = Item(nullptr, 46, IH_TWOHANDED);
  ZWQ3Item* pocketed = Item(nullptr, 46, IH_NONE);
  ZWQ3ItemWeapon* shotgun = Weapon(nullptr, 9, IH_TWOHANDED);
  ZWQ3ItemWeapon* pair = Weapon(nullptr, 3);
  ASSERT_TRUE(pistol && kept && tool && found && bulky && pocketed && shotgun && pair);
  kept->GetTemplate()->m_lNoStow = 1;

  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItem* taken;
    std::int32_t code;
    Ids made;
  } kCases[] = {
      {"empty hands take it", nullptr, nullptr, found, 2, {}},
      {"the right item is put away for it", pistol, nullptr, found, 2, {6}},
      {"a kept weapon is dropped beside a left item", kept, tool, found, 2, {10}},
      {"a kept weapon moves to the empty left hand", kept, nullptr, found, 2, {11}},
      {"an item not carried in the hand is taken normally", pistol, tool, pocketed, 4, {}},
      {"a two-handed item frees both hands", pistol, tool, bulky, 2, {6, 5}},
      {"a two-handed weapon frees both hands", pistol, tool, shotgun, 2, {6, 5}},
      {"a pistol pair into the empty right hand", nullptr, tool, pair, 5, {}},
      {"a pistol pair after both hands are freed", pistol, tool, pair, 4, {6, 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    player->m_bHideHandsLayer = 0;
    levelControl.heard.clear();
    EXPECT_EQ(player->TakeItem(c.taken), c.code);
    EXPECT_EQ(player->made, c.made);
    EXPECT_EQ(player->m_bHideHandsLayer != 0, c.taken == pair && c.code == 4);
    // Weapons and hand-carried items are announced to the mission controller first.
    EXPECT_EQ(levelControl.heard.size(), c.taken == pocketed ? 0u : 1u);
  }

  // Nothing is taken while a pickup waits.
  Hold(player, nullptr, nullptr);
  ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActPickupRight, Ref(found)));
  player->made.clear();
  EXPECT_EQ(player->TakeItem(bulky), 0);
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, AReloadStartsOnlyWhereItCan) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 150.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* second = Weapon(player, 5);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3Item* suitcase = Item(player, 61);
  // A weapon that fires rounds he does not carry.
  auto* dryTemplate = static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "DryT"));
  ASSERT_NE(dryTemplate, nullptr);
  auto* ammo = static_cast<ZItemTemplateAmmo*>(AddTemplate(ZItemTemplateAmmo::kClassConstant, "DryRoundsT"));
  ASSERT_NE(ammo, nullptr);
  ammo->m_lItemType = 30;
  dryTemplate->m_pAmmoTemplates->Add(RefWord(Ref(ammo)));
  ZItem* dryItem = dryTemplate->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(dryItem && dryItem->IsKindOf<ZItemWeapon>());
  auto* dry = static_cast<ZItemWeapon*>(dryItem);
  ASSERT_TRUE(pistol && second && tool && suitcase);

  enum Pre { kNone, kReloadQueued, kDualPair };
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItemWeapon* weapon;
    Pre pre;
    Ids made;
  } kCases[] = {
      {"the right weapon reloads", pistol, nullptr, pistol, kNone, {13}},
      {"the left weapon reloads", nullptr, pistol, pistol, kNone, {12}},
      {"no carried rounds, no reload", dry, nullptr, dry, kNone, {}},
      {"a left item is put away first", pistol, tool, pistol, kNone, {5, 13}},
      {"a case stays in the left hand", pistol, suitcase, pistol, kNone, {13}},
      {"a weapon in neither hand", nullptr, nullptr, pistol, kNone, {}},
      {"a reload already waits", pistol, nullptr, pistol, kReloadQueued, {}},
      {"a pistol pair reloads both", pistol, second, pistol, kDualPair, {13, 12}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    player->m_pDualPartner = c.pre == kDualPair ? Ref(tool) : 0;
    if (c.pre == kReloadQueued) {
      ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActReloadRight, Ref(pistol)));
      player->made.clear();
    }
    player->m_bReloadStarted = 0;
    levelControl.heard.clear();
    player->StartReload(c.weapon);
    EXPECT_EQ(player->made, c.made);
    EXPECT_EQ(player->m_bReloadStarted != 0, !c.made.empty());
    EXPECT_EQ(levelControl.heard, std::vector<std::string>{"handled"});
  }
  player->m_pDualPartner = 0;

  // A reload in the scope view goes back to first person and keeps the view from toggling.
  player->m_pCamera = camera;
  camera->SetCameraMode(WQ3CAM_SCOPE);
  Hold(player, pistol, nullptr);
  player->StartReload(pistol);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
  EXPECT_TRUE(player->m_bScopeActive);
  EXPECT_FALSE(player->m_bViewToggleAllowed);
}

// Every starter asks the factory for its own action, after the item actions that free the
// hands it needs; those that may not interrupt answer the running action's id instead.
TEST_F(StartersTest, EachStarterAsksTheFactoryForItsAction) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3Item* wire = Item(player, 38);
  ZWQ3Item* syringe = Item(player, 51);
  ZWQ3Item* bottle = Item(player, 46);
  ZWQ3Item* sniper = Item(player, 4);
  ASSERT_TRUE(tool && pistol && wire && syringe && bottle && sniper);
  ZGEOM* target = MakeChild("Target", root);
  ASSERT_NE(target, nullptr);
  ZGEOM* actor = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_NE(actor, nullptr);
  ASSERT_TRUE(root->AddChild(actor->GetBaseGeom(), 0));
  ZAction* operation = SetupGeomAction(target, "Do it", nullptr, AT_CLOTHES, 0, 0, 0, 0);
  ASSERT_NE(operation, nullptr);

  using Start = std::function<std::int32_t()>;
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    Start start;
    Ids made;  // the actions asked for, in order; the game action last
    bool refusedWhileBusy;
  } kCases[] = {
      {"clothes from a bundle", pistol, tool, [&] { return std::int32_t(player->StartChangeClothesFromBundle(operation)); },
       {6, 5, 0x10000001}, true},
      {"clothes from a body", nullptr, nullptr, [&] { return std::int32_t(player->StartChangeClothesFromBody(0, actor)); },
       {0x10000002}, true},
      {"key card", pistol, nullptr, [&] { return player->StartUseKeyCard(target, 3, true); }, {6, 0x1000000F}, true},
      {"dispose of a body", nullptr, nullptr, [&] { return player->StartDisposeBody(5, Ref(actor), target); },
       {0x10000009}, true},
      {"drag a body", nullptr, tool, [&] { return player->StartDragBody(actor); }, {5, 0x10000033}, false},
      {"open the gas", pistol, nullptr, [&] { return player->StartOpenGas(7, target, nullptr, 1.0f, 2.0f); },
       {6, 0x10000035}, false},
      {"use a computer", pistol, tool, [&] { return player->StartUseComputer(target, 1.0f); }, {6, 5, 0x10000036}, true},
      {"pick a lock", pistol, tool, [&] { return player->StartPickLock(target); }, {5, 6, 0x10000005}, false},
      {"push a character", nullptr, nullptr, [&] { return player->StartPushActor(actor, true, 1, 1.0f); },
       {0x10000003}, true},
      {"stun a character", nullptr, nullptr, [&] { return player->StartPushActor(actor, false, 2, 1.0f); },
       {0x10000030}, true},
      {"human shield", nullptr, nullptr, [&] { return player->StartHumanShield(actor); }, {0x1000000A}, true},
      {"place a bomb from the left hand", nullptr, tool,
       [&] { return player->StartPlaceBomb(1, 0.0f, tool, 0.0f, 0.0f, 0.0f, 0.0f); }, {11, 0x1000001C}, false},
      {"strangle", nullptr, nullptr, [&] { return player->StartStrangleOrInject(wire, actor); }, {0x10000007}, true},
      {"inject", nullptr, nullptr, [&] { return player->StartStrangleOrInject(syringe, actor); }, {0x10000007}, true},
      {"unpack the sniper rifle", pistol, nullptr, [&] { return player->StartUseItemOnObject(target, sniper, false); },
       {6, 0x1000001A}, false},
      {"unpack a flight case", nullptr, nullptr, [&] { return player->StartUseItemOnObject(target, tool, false); },
       {0x10000044}, false},
      {"climb a hatch", nullptr, tool, [&] { return player->StartClimbHatch(target); }, {5, 0x10000014}, true},
      {"use a switch", nullptr, tool, [&] { return player->StartUseSwitch(target, 49, 1); }, {5, 0x10000024}, true},
      {"place an item from the right hand", tool, nullptr, [&] { return player->StartPlaceItem(target, tool); },
       {0x1000001E}, true},
      {"place an item from the left hand", nullptr, tool, [&] { return player->StartPlaceItem(target, tool); },
       {0x1000001F}, true},
      {"retrieve an item", pistol, nullptr, [&] { return player->StartRetrieveItem(target, tool); },
       {6, 0x10000020}, true},
      {"place an item at a spot", nullptr, nullptr, [&] { return player->StartPlaceItemToPos(2, tool, 1.0f); },
       {8, 0x10000026}, false},
      {"break a utility box", pistol, tool, [&] { return player->StartBreakUtilBox(target); }, {6, 5, 0x10000027}, true},
      {"unlock a door", pistol, nullptr, [&] { return player->StartUnlockDoor(target); }, {6, 0x1000002A}, true},
      {"pour fluid", pistol, nullptr, [&] { return player->StartPourFluid(bottle, 1.0f); }, {6, 8, 0x1000002E}, true},
      {"steal a tape", nullptr, tool, [&] { return player->StartStealTape(target); }, {5, 0x1000003F}, true},
      {"poison a bottle", nullptr, nullptr, [&] { return player->StartPoisonBottle(bottle, 1.0f); },
       {8, 0x10000046}, true},
      {"free the left hand for the weapons", nullptr, tool, [&] { return player->PutAwayForWeaponsControl(); }, {5},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    player->m_rLastCloseCombatTarget = 0;
    player->m_pDualPartner = 0;
    EXPECT_EQ(c.start(), 0);
    EXPECT_EQ(player->made, c.made);

    // With an action running.
    Hold(player, c.right, c.left);
    Run(player, ZLNKWHANDS::kActChamberRight);
    ASSERT_EQ(player->GetCurrentActionId(), ZLNKWHANDS::kActChamberRight);
    player->m_rLastCloseCombatTarget = 0;
    if (c.refusedWhileBusy) {
      const std::int32_t answer = c.start();
      // The bool starters answer false, the others the running action's id.
      EXPECT_TRUE(answer == ZLNKWHANDS::kActChamberRight || answer == 0);
      EXPECT_EQ(player->made, Ids{});
    } else {
      c.start();
      EXPECT_EQ(player->made, c.made);
    }
  }
}

// Values from the level or a mission controller that name nothing the action can do are
// refused with a log line, and nothing is asked of the factory.
TEST_F(StartersTest, StartersRefuseWhatTheirActionCannotDo) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* target = MakeChild("Target", root);
  ZWQ3Item* syringe = Item(player, 51);
  ASSERT_TRUE(target && syringe);
  using Start = std::function<std::int32_t()>;
  const struct {
    const char* what;
    Start start;
    const char* logged;
  } kCases[] = {
      {"a switch type of no switch", [&] { return player->StartUseSwitch(target, 44, 0); }, "action type 44"},
      {"a body disposal variant below the table", [&] { return player->StartDisposeBody(1, Ref(target), nullptr); },
       "variant 1"},
      {"a body disposal variant above the table", [&] { return player->StartDisposeBody(8, Ref(target), nullptr); },
       "variant 8"},
      {"a body that is gone", [&] { return player->StartDisposeBody(2, 0x7FFF0002u, nullptr); }, "body"},
      {"gas without a message", [&] { return player->StartOpenGas(0, target, nullptr, 0.0f, 0.0f); }, "gas"},
      {"a push of something that is no character", [&] { return player->StartPushActor(target, true, 1, 0.0f); },
       "push"},
      {"a syringe on no one", [&] { return player->StartStrangleOrInject(syringe, nullptr); }, "syringe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, nullptr, nullptr);
    ScopedLogCapture log;
    EXPECT_EQ(c.start(), 0);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(player->made, Ids{});
  }
}

}  // namespace vq::test
