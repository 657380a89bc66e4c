// The player's hand items: the item-kind predicates, storing a hand's item, laying the left
// item down in front of him with its watchers told, the conditions for using a hand item,
// the aim of the held weapons and the aim callback in a saved game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

constexpr std::int32_t kHandsVelmorConstant = 0x7E20A124;  // base ZVelmor3

// A player whose movement mode the test sets.
class HandsVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(HandsVelmor3)
 public:
  void UpdateControls() override {}
  std::int32_t GetMovementModeId() const override { return mode >= 0 ? mode : ZVelmor3::GetMovementModeId(); }
  std::int32_t mode = -1;
};

ZGeomClassEntry s_HandsVelmor3(kHandsVelmorConstant,
                               ZGeomClassInfo("HandsVelmor3", sizeof(HandsVelmor3), "ZVelmor3", kHandsVelmorConstant),
                               &CreateGeomOfClass<HandsVelmor3>);

}  // namespace

ZGeomClassEntry& HandsVelmor3::StaticClassEntry() { return s_HandsVelmor3; }

class HandItemsTest : public PlayerTestScene {
 protected:
  HandItemsTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);  // a running scene: events take messages at once
  }
  ~HandItemsTest() override {
    if (m_bHud) g_pGameData = m_pPreviousGameData;
  }

  HandsVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.classConstant = kHandsVelmorConstant;
    return static_cast<HandsVelmor3*>(MakePlayerOf(setup));
  }
  // A game item of a fresh template, of that item type and carry kind.
  ZWQ3Item* Item(std::int32_t type, ITEMHANDS carry = IH_TWOHANDED) {
    const std::string name = "Item" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3Item>());
    if (!item || !item->IsKindOf<ZWQ3Item>()) return nullptr;
    auto* gameItem = static_cast<ZWQ3Item*>(item);
    gameItem->SetItemType(type);
    gameItem->GetTemplate()->SetCarryKind(carry);
    return gameItem;
  }
  // A game weapon of a fresh template of that item type.
  ZWQ3ItemWeapon* Weapon(std::int32_t type) {
    const std::string name = "Weapon" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // The game's data with a HUD, for the test's life.
  void InstallHud() {
    m_bHud = true;
    m_pPreviousGameData = g_pGameData;
    gameData.m_pOSD = &osd;
    g_pGameData = &gameData;
  }

  ZWQ3GameData gameData;
  ZOSD osd;

 private:
  int m_nMade = 0;
  bool m_bHud = false;
  ZGameData* m_pPreviousGameData = nullptr;
};

// Each predicate over the item types of the table, on items whose template is carried in both
// hands (so only the type decides the one-handed carry).
TEST_F(HandItemsTest, ItemKindPredicatesFollowTheItemTypes) {
  const struct {
    std::int32_t type;
    bool usable, shown, toolbox, oneHanded, storable, anyCase, rifleCase, pistolPickup;
  } kCases[] = {
      // type  usable shown  toolbox 1-hand storable case   rifle  pickup
      {0, false, true, false, false, false, false, false, false},
      {2, true, true, false, false, false, false, false, false},
      {3, true, true, false, false, false, false, false, true},
      {8, true, true, false, true, false, false, false, false},
      {9, false, true, false, false, false, false, false, false},
      {38, false, true, false, true, false, false, false, false},
      {45, true, true, false, true, false, false, false, false},
      {46, true, true, false, false, false, false, false, false},
      {51, true, true, false, true, true, false, false, false},
      {52, true, false, false, true, true, false, false, false},
      {61, true, true, false, false, true, true, false, false},
      {62, true, false, false, false, false, false, false, false},
      {67, true, true, false, false, true, false, false, false},
      {89, true, true, true, false, true, false, false, false},
      {93, true, true, true, false, true, false, false, false},
      {96, true, true, false, false, true, true, true, false},
      {114, true, true, false, false, true, true, true, false},
      {143, true, true, false, false, false, false, false, false},
      {144, true, false, false, false, false, false, false, false},
      {159, true, false, false, false, false, false, false, false},
      {160, true, true, false, false, false, false, false, false},
      {195, true, true, false, false, true, true, true, false},
      {200, true, true, false, true, false, false, false, false},
      {201, true, true, false, false, false, false, false, false},
      {248, true, true, false, false, false, false, false, false},
      {249, true, false, false, false, false, false, false, false},
      {253, true, false, false, false, false, false, false, false},
      {266, false, true, false, false, false, false, false, false},
      {292, true, true, false, false, true, true, false, false},
      {312, true, false, false, true, true, false, false, false},
      {320, true, true, false, false, false, false, false, false},
  };
  ZWQ3Item* item = Item(0);
  ASSERT_NE(item, nullptr);
  for (const auto& c : kCases) {
    item->SetItemType(c.type);
    SCOPED_TRACE("item type " + std::to_string(c.type));
    EXPECT_EQ(ZVelmor3::IsUsableHandItem(item), c.usable);
    EXPECT_EQ(ZVelmor3::IsShownInHand(item), c.shown);
    EXPECT_EQ(ZVelmor3::IsToolbox(item), c.toolbox);
    EXPECT_EQ(ZVelmor3::IsOneHandedCarry(item), c.oneHanded);
    EXPECT_EQ(ZVelmor3::IsStorableItem(item), c.storable);
    EXPECT_EQ(ZVelmor3::IsSuitcase(item, false), c.anyCase);
    EXPECT_EQ(ZVelmor3::IsSuitcase(item, true), c.rifleCase);
    EXPECT_EQ(ZVelmor3::IsPistolPickup(item), c.pistolPickup);
    EXPECT_EQ(IsCustomPistolGeom(item), c.type == 2);
  }
  // The template's carry kind: carried in one hand (or not said) is a one-handed carry; every
  // game weapon is storable, whatever its type.
  EXPECT_TRUE(ZVelmor3::IsOneHandedCarry(Item(46, IH_ONEHANDED)));
  EXPECT_TRUE(ZVelmor3::IsOneHandedCarry(Item(46, IH_NONE)));
  EXPECT_TRUE(ZVelmor3::IsStorableItem(Weapon(46)));
  EXPECT_TRUE(ZVelmor3::IsAmmoItem(ItemOfTemplate(ZItemTemplateAmmo::kClassConstant, "Rounds")));
  EXPECT_FALSE(ZVelmor3::IsAmmoItem(Item(46)));
  EXPECT_FALSE(ZVelmor3::IsPistolPickup(nullptr));
}

// A type outside the item-type table is no type: no predicate takes it for a kind of the table,
// and the log names the item.
TEST_F(HandItemsTest, ItemTypesOutsideTheTableCountAsNone) {
  ZWQ3Item* item = Item(0);
  ASSERT_NE(item, nullptr);
  for (std::int32_t type : {-1, 321, 100000 + 52}) {
    item->SetItemType(type);
    ScopedLogCapture log;
    EXPECT_EQ(ZVelmor3::HandItemType(item), 0) << type;
    EXPECT_FALSE(ZVelmor3::IsUsableHandItem(item)) << type;
    EXPECT_TRUE(ZVelmor3::IsShownInHand(item)) << type;
    EXPECT_FALSE(ZVelmor3::IsStorableItem(item)) << type;
    EXPECT_TRUE(log.Contains("outside the item-type table")) << type;
  }
}

// The predicates that look at the hands.
TEST_F(HandItemsTest, HeldItemPredicatesLookAtTheirHand) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->IsHoldingWeapon());
  const struct {
    std::int32_t rightType;
    bool knifeLike, stunGun;
  } kCases[] = {{40, true, false}, {42, true, false}, {43, false, false}, {60, true, false},
                {188, true, false}, {200, true, false}, {47, false, true}, {2, false, false}};
  ZWQ3ItemWeapon* weapon = Weapon(0);
  ASSERT_NE(weapon, nullptr);
  for (const auto& c : kCases) {
    static_cast<ZWQ3ItemTemplateWeapon*>(weapon->GetTemplate())->m_lItemType = c.rightType;
    player->AttachToRightHand(Ref(weapon));
    ASSERT_EQ(player->GetRightHandItem(), weapon);
    EXPECT_EQ(player->IsHoldingKnifeLike(), c.knifeLike) << c.rightType;
    EXPECT_EQ(player->IsHoldingStunGun(), c.stunGun) << c.rightType;
    EXPECT_TRUE(player->IsHoldingWeapon());
  }
  // The same types in the left hand are not the right hand's.
  player->AttachToRightHand(0);
  player->AttachToLeftHand(Ref(Weapon(40)));
  EXPECT_FALSE(player->IsHoldingKnifeLike());
  EXPECT_TRUE(player->IsHoldingWeapon());

  for (std::int32_t type : {89, 93, 94}) {
    player->AttachToLeftHand(Ref(Item(type)));
    EXPECT_EQ(player->IsHoldingToolbox(), type != 94) << type;
  }
  player->AttachToLeftHand(Ref(Item(96)));
  EXPECT_TRUE(player->IsCarryingSuitcase(true));
  player->AttachToLeftHand(Ref(Item(61)));
  EXPECT_TRUE(player->IsCarryingSuitcase(false));
  EXPECT_FALSE(player->IsCarryingSuitcase(true));
  EXPECT_FALSE(player->IsHoldingWeapon());
}

// No hand item can be used while he climbs or hangs (movement ids 9 to 15 and 17 to 23), with
// the scope on, or while he holds a hostage; nor an item that is no usable hand item.
TEST_F(HandItemsTest, WhenAHandItemCanBeUsed) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* usable = Item(46);
  ZWQ3Item* wire = Item(38);
  const struct {
    std::int32_t mode;
    bool usable;
  } kModes[] = {{2, true},   {3, true},   {8, true},   {9, false},  {12, false}, {15, false},
                {16, true},  {17, false}, {20, false}, {23, false}, {24, true}};
  for (const auto& c : kModes) {
    player->mode = c.mode;
    EXPECT_EQ(player->CanUseHandItem(nullptr), c.usable) << "mode " << c.mode;
    EXPECT_EQ(player->CanUseHandItem(usable), c.usable) << "mode " << c.mode;
    EXPECT_FALSE(player->CanUseHandItem(wire)) << "mode " << c.mode;
  }
  player->mode = 3;
  player->m_bScopeActive = true;
  EXPECT_FALSE(player->CanUseHandItem(usable));
  player->m_bScopeActive = false;
  player->m_pHostage = MakeChild("Hostage", root);
  EXPECT_FALSE(player->CanUseHandItem(usable));
  player->m_pHostage = nullptr;
  EXPECT_TRUE(player->CanUseHandItem(usable));
}

// Storing a hand's item puts it into the inventory, hidden, and the HUD stops showing it; once
// stored this frame the hand reports true again without touching the hands. An item its
// template keeps out of the inventory stays in the hand.
TEST_F(HandItemsTest, StowingAHandItemOncePerFrame) {
  InstallHud();
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "left" : "right");
    auto hold = [&](ZItem* item) { left ? player->AttachToLeftHand(Ref(item)) : player->AttachToRightHand(Ref(item)); };
    auto held = [&] { return left ? player->GetLeftHandItem() : player->GetRightHandItem(); };
    auto stow = [&] { return left ? player->StowLeftHandItem() : player->StowRightHandItem(); };
    bool& stored = left ? player->m_bItemStoredLeft : player->m_bItemStoredRight;
    stored = false;

    EXPECT_FALSE(stow()) << "an empty hand stores nothing";

    ZWQ3ItemWeapon* kept = Weapon(41);
    ASSERT_NE(kept, nullptr);
    kept->GetTemplate()->m_lNoStow = 1;
    hold(kept);
    EXPECT_FALSE(stow());
    EXPECT_EQ(held(), kept) << "a no-stow item stays in the hand";

    ZWQ3ItemWeapon* gun = Weapon(5);
    ASSERT_NE(gun, nullptr);
    hold(gun);
    osd.ShowWeapon(5);
    osd.ShowCrosshair(true);
    osd.m_nCurrentWeapon = 0;
    EXPECT_TRUE(stow());
    EXPECT_EQ(held(), nullptr);
    EXPECT_EQ(gun->GetState(), IS_HIDE);
    EXPECT_EQ(osd.GetWeaponShown(), 0);
    EXPECT_EQ(osd.m_nCurrentWeapon, 5);
    EXPECT_EQ(osd.IsCrosshairShown(), left) << "only the right hand's weapon takes the crosshair";

    // Stored already this frame: true, and the hand is not touched.
    ZWQ3Item* other = Item(46);
    hold(other);
    stored = true;
    EXPECT_TRUE(stow());
    EXPECT_EQ(held(), other);
    stored = false;
    hold(nullptr);
  }
}

// The left item laid down in front of the player: the HUD stops showing it when the right hand
// is empty, and its item watch tells its watchers, whose answer is the result.
TEST_F(HandItemsTest, DroppingTheLeftItemTellsItsWatchers) {
  InstallHud();
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->DropLeftHandItem(0)) << "nothing in the left hand";

  ZWQ3Item* plain = Item(46);
  player->AttachToLeftHand(Ref(plain));
  osd.ShowHeldItem(Ref(plain));
  EXPECT_FALSE(player->DropLeftHandItem(0)) << "an item without a watch";
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_EQ(osd.GetHeldItemShown(), 0u);

  ZWQ3Item* watched = Item(46);
  ZItemWatch* watch = FindOrAddItemWatch(watched);
  ASSERT_NE(watch, nullptr);
  ZGEOM* watcher = MakeChild("Watcher", root);
  ASSERT_NE(MakeEvent(watcher, "watcher", 5), nullptr);
  ZGEOM* gone = MakeChild("Gone", root);
  ASSERT_TRUE(watch->AddWatcher(Ref(gone)));
  ASSERT_TRUE(watch->AddWatcher(Ref(watcher)));
  ZGEOM::DeleteGeom(gone);
  RecordingEvent::log.clear();

  player->AttachToLeftHand(Ref(watched));
  player->AttachToRightHand(Ref(Item(46)));
  osd.ShowHeldItem(Ref(watched));
  EXPECT_TRUE(player->DropLeftHandItem(0));
  EXPECT_EQ(RecordingEvent::log, std::vector<std::string>{"watcher:OnMessage2083"});
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_EQ(osd.GetHeldItemShown(), Ref(watched)) << "the right hand still holds an item";

  // Stored this frame: the flag is the answer and nothing is laid down.
  ZWQ3Item* third = Item(46);
  player->AttachToLeftHand(Ref(third));
  player->m_bItemStoredLeft = true;
  EXPECT_TRUE(player->DropLeftHandItem(0));
  EXPECT_EQ(player->GetLeftHandItem(), third);
}

// The player's aim-target callback is saved as "hasAimTargetCallBack" (and by its id 2 in the
// aim target): a loaded player gets it back; a save without it leaves the loading player's
// callback as it is.
TEST_F(HandItemsTest, TheAimCallbackSurvivesASavedGame) {
  HandsVelmor3* saved = MakePlayer();
  ASSERT_NE(saved, nullptr);
  using Callback = ZIKTargetOwner::Callback;
  const Callback own = static_cast<Callback>(&ZVelmor3::OnAimTargetCallback);
  EXPECT_EQ(saved->GetIKCallbackId(own), ZVelmor3::kIKCallbackAimTarget);
  EXPECT_EQ(saved->GetIKCallbackById(ZVelmor3::kIKCallbackAimTarget), own);
  EXPECT_EQ(saved->GetIKCallbackById(1), &ZIKTargetOwner::OnActionEventThunk) << "the base keeps id 1";

  saved->InstallAimTargetCallback();
  ASSERT_TRUE(saved->HasAimTargetCallback());
  const std::vector<std::uint8_t> with = SaveOf(*saved, 1);
  saved->GetAimTarget().SetCallback(nullptr);
  const std::vector<std::uint8_t> without = SaveOf(*saved, 1);

  ASSERT_TRUE(LoadInto(*saved, with));
  EXPECT_TRUE(saved->HasAimTargetCallback());
  EXPECT_EQ(SaveOf(*saved, 1), with);
  saved->GetAimTarget().SetCallback(nullptr);
  ASSERT_TRUE(LoadInto(*saved, without));
  EXPECT_FALSE(saved->HasAimTargetCallback());
}

// The held weapons' aim: nothing unless the weapons control aims (and, with a hostage, aims
// over his shoulder); the right weapon aims, and the left one of a pair aims with it.
TEST_F(HandItemsTest, HeldWeaponsAimWhileTheControlAims) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* right = Weapon(2);
  ZWQ3ItemWeapon* left = Weapon(2);
  ASSERT_TRUE(right && left);
  player->AttachToRightHand(Ref(right));
  player->AttachToLeftHand(Ref(left));
  right->SetShotOffset(ZVec3{1.0f, 2.0f, 3.0f});

  player->m_bAiming = false;
  player->OnAimTargetCallback();
  EXPECT_EQ(player->m_bAimActive, 0);
  EXPECT_EQ(right->GetState(), IS_NORMAL);

  player->m_bAiming = true;
  player->m_pHostage = MakeChild("Hostage", root);
  player->OnAimTargetCallback();
  EXPECT_EQ(right->GetState(), IS_NORMAL) << "a hostage without the shield aim";
  player->m_bShieldAim = true;
  player->OnAimTargetCallback();
  EXPECT_EQ(player->m_bAimActive, 1);
  EXPECT_EQ(right->GetState(), IS_ACTIVATE);
  EXPECT_EQ(left->GetState(), IS_NORMAL) << "no pair: the left gun is not the right one's second";

  player->m_pHostage = nullptr;
  player->m_pDualPartner = Ref(MakeChild("Partner", root));
  player->OnAimTargetCallback();
  EXPECT_EQ(left->GetState(), IS_ACTIVATE);
  EXPECT_EQ(left->GetShotOffsetVector().y, 2.0f);

  player->StopAim(0.0f, nullptr);
  EXPECT_EQ(player->m_bAimActive, 0);
  EXPECT_EQ(player->m_nAimTimerTicks, -1);
}

}  // namespace vq::test
