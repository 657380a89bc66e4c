// The player's hand items: the item-kind predicates, storing a hand's item, laying the left
// item down in front of him with its watchers told, the conditions for using a hand item,
// the aim of the held weapons and the aim callback in a saved game; freeing the hands, storing
// at once, dropping, the rounds carried for a weapon and the dual pistol pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {

// Whether two points or rows agree within `tolerance` on each axis.
::testing::AssertionResult VecNear(const ZVec3& a, const ZVec3& b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

constexpr std::int32_t kHandsVelmorConstant = 0x7E20A124;  // base ZVelmor3

// A player whose movement mode the test sets.
class HandsVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(HandsVelmor3)
 public:
  void UpdateControls() override {}
  std::int32_t GetMovementModeId() const override { return mode >= 0 ? mode : ZVelmor3::GetMovementModeId(); }
  std::int32_t mode = -1;
};

static ZGeomClassEntry s_HandsVelmor3(kHandsVelmorConstant,
                               ZGeomClassInfo("HandsVelmor3", sizeof(HandsVelmor3), "ZVelmor3", kHandsVelmorConstant),
                               &CreateGeomOfClass<HandsVelmor3>);

ZGeomClassEntry& HandsVelmor3::StaticClassEntry() { return s_HandsVelmor3; }

class HandItemsTest : public PlayerTestScene {
 protected:
  HandItemsTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);  // a running scene: events take messages at once
    AnswerLevelIntsFromMap();
  }
  ~HandItemsTest() override {
    if (m_bHud) g_pGameData = m_pPreviousGameData;
    ZItemWeapon::SetInfiniteAmmo(false);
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
  // A disabled game weapon template of that item type in `group`, its first ammunition of
  // item type `ammoType` (none for 0).
  ZWQ3ItemTemplateWeapon* WeaponTemplate(std::int32_t type, std::int32_t ammoType, ZGROUP* group) {
    const std::string name = "WeaponT" + std::to_string(m_nMade++);
    auto* templ =
        static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str()));
    EXPECT_TRUE(group->AddChild(templ->GetBaseGeom(), 0));
    if (ammoType != 0) {
      auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "RoundsT"));
      EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
      ammo->GetBaseGeom()->Disable();
      ammo->m_lItemType = ammoType;
      templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
    }
    templ->m_CarryKind = IH_ONEHANDED;
    templ->m_lItemType = type;
    templ->GetBaseGeom()->Disable();
    return templ;
  }
  ZWQ3ItemWeapon* WeaponOf(ZWQ3ItemTemplateWeapon* templ, std::uint32_t rounds) {
    ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    item->SetHolder(0, root, false, false);
    static_cast<ZWQ3ItemWeapon*>(item)->SetRoundsInClip(rounds);
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // The carried ammunition item of the weapon template, given `rounds`.
  ZItemAmmo* CarriedAmmo(ZVelmor3* player, ZWQ3ItemTemplateWeapon* templ, std::uint32_t rounds) {
    ZItemAmmo* ammo = CreateAmmoItem(*player, *templ);
    EXPECT_NE(ammo, nullptr);
    if (!ammo) return nullptr;
    EXPECT_EQ(player->AddItem(Ref(ammo)), ammo);
    ammo->SetRounds(rounds);
    return ammo;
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
  const Callback own = &ZIKTargetOwner::OnAimTargetThunk;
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

// A weapon in the right hand hangs on the hand's bone, where the bone and the hand offset put
// it; in the scope and binocular views it is held where the camera is, whichever way the
// player stands. A geom on none of his bones has no place.
TEST_F(HandItemsTest, AHeldWeaponHangsOnItsHandBoneOrAtTheScopeCamera) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 1.2f, ZVec3{0.0f, 1.0f, 0.0f});
  player->SetWorldTransform(turned, ZVec3{200.0f, 0.0f, -100.0f});
  ZWQ3ItemWeapon* weapon = Weapon(2);
  ASSERT_NE(weapon, nullptr);
  player->TakeInRightHand(weapon, true);
  ASSERT_EQ(player->GetRightHandItem(), weapon);
  const std::int32_t channel = player->GetRightHandIK()->m_lBoneId;
  ASSERT_EQ(player->GetAttachedGeomBone(Ref(weapon)), channel);

  // Where the hand bone and the hand offset put it, in his space, and so in the world.
  ZMat3 bone, offset, rotation, expected;
  ZVec3 bonePos, offsetPos, position, expectedPos;
  ASSERT_TRUE(player->GetChannelBoneTransform(channel, bone, bonePos));
  weapon->GetHandAttachOffset(offset, offsetPos, channel);
  expected = offset;
  ZMat3::RotateRowsByMat3(expected, bone);
  ZMat3::RotateVec(expectedPos, offsetPos, bone);
  ZVec3::AddTo(expectedPos, bonePos);
  ASSERT_TRUE(player->GetAttachedGeomTransform(Ref(weapon), rotation, position));
  EXPECT_TRUE(VecNear(position, expectedPos, 1e-3f));
  EXPECT_TRUE(VecNear(rotation.row0, expected.row0, 1e-4f));
  EXPECT_TRUE(VecNear(rotation.row2, expected.row2, 1e-4f));
  ZMat3 carried, world;
  ZVec3 carriedAt, origin, handWorld;
  weapon->GetCarryTransform(carried, carriedAt);
  player->ZGEOM::GetWorldTransform(world, origin);
  ZMat3::RotateVec(handWorld, expectedPos, world);
  ZVec3::AddTo(handWorld, origin);
  EXPECT_TRUE(VecNear(carriedAt, handWorld, 1e-3f));
  EXPECT_FALSE(player->GetAttachedGeomTransform(Ref(MakeChild("Loose", root)), rotation, position));

  // Looking through the scope or the binoculars, the weapon is held at the camera.
  ZMat3 view;
  ZMat3::SetAxisAngle(view, -0.4f, ZVec3{1.0f, 0.0f, 0.0f});
  ZWQ3Camera* camera = MakeGameCamera("Camera", view, ZVec3{180.0f, 170.0f, -60.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  for (std::int32_t mode : {WQ3CAM_SCOPE, WQ3CAM_BINOCULARS}) {
    camera->PushCameraMode(mode);
    ASSERT_EQ(camera->GetCurrentMode(), mode);
    ZMat3 cameraRot;
    ZVec3 cameraAt;
    camera->GetCameraGeom()->GetWorldTransform(cameraRot, cameraAt);
    weapon->GetCarryTransform(carried, carriedAt);
    EXPECT_TRUE(VecNear(carriedAt, cameraAt, 1e-3f)) << mode;
    EXPECT_TRUE(VecNear(carried.row0, cameraRot.row0, 1e-4f)) << mode;
    EXPECT_TRUE(VecNear(carried.row1, cameraRot.row1, 1e-4f)) << mode;
    camera->PopCameraMode(mode);
  }
  weapon->GetCarryTransform(carried, carriedAt);
  EXPECT_TRUE(VecNear(carriedAt, handWorld, 1e-3f)) << "back in the follow view";
  player->m_pCamera = nullptr;
}

// Freeing a hand, as a table: what the hand holds and what is queued decide which item action
// starts (each only when no action of its id is queued already) and the answer.
TEST_F(HandItemsTest, PutAwayRules) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZLnkActionQueue* queue = player->GetActionQueue();
  ASSERT_NE(queue, nullptr);
  ZWQ3ItemWeapon* storableWeapon = Weapon(5);
  ZWQ3ItemWeapon* keptWeapon = Weapon(6);
  ZWQ3Item* keptItem = Item(46);
  ZWQ3Item* storableItem = Item(46);
  ZWQ3Item* other = Item(46);
  ZWQ3Item* suitcase = Item(61);
  ASSERT_TRUE(storableWeapon && keptWeapon && keptItem && storableItem && other && suitcase);
  keptWeapon->GetTemplate()->m_lNoStow = 1;
  keptItem->GetTemplate()->m_lNoStow = 1;

  enum Hand { kRight, kLeft };
  const struct {
    const char* what;
    Hand hand;
    ZItem* held;
    ZItem* otherHand;
    bool allowSwap;
    bool stored;
    std::int32_t alreadyQueued;  // 0: none
    bool noSuitcaseAction;
    bool result;
    std::int32_t started;  // 0: none
  } kCases[] = {
      {"right: stored this frame", kRight, storableWeapon, nullptr, false, true, 0, false, true, 0},
      {"right: a drop is queued", kRight, storableWeapon, nullptr, false, false, 10, false, false, 0},
      {"right: empty", kRight, nullptr, nullptr, false, false, 0, false, true, 0},
      {"right: storable", kRight, storableWeapon, nullptr, false, false, 0, false, true, 6},
      {"right: storable, put-away queued", kRight, storableWeapon, nullptr, false, false, 6, false, true, 0},
      {"right: no-stow weapon swaps", kRight, keptWeapon, nullptr, true, false, 0, false, true, 11},
      {"right: no-stow weapon, left busy", kRight, keptWeapon, other, true, false, 0, false, true, 10},
      {"right: no-stow weapon, no swap", kRight, keptWeapon, nullptr, false, false, 0, false, true, 10},
      {"right: no-stow item", kRight, keptItem, nullptr, true, false, 0, false, true, 10},
      {"left: stored this frame", kLeft, storableItem, nullptr, false, true, 0, false, true, 0},
      {"left: a drop is queued", kLeft, storableItem, nullptr, false, false, 9, false, false, 0},
      {"left: empty", kLeft, nullptr, nullptr, false, false, 0, false, true, 0},
      {"left: storable", kLeft, storableItem, nullptr, false, false, 0, false, true, 5},
      {"left: no-stow swaps", kLeft, keptItem, nullptr, true, false, 0, false, true, 11},
      {"left: no-stow, right busy", kLeft, keptItem, other, true, false, 0, false, true, 9},
      {"left: no-stow, no swap", kLeft, keptItem, nullptr, false, false, 0, false, true, 9},
      {"left: a case without its action", kLeft, suitcase, nullptr, false, false, 0, true, true, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    queue->Clear();
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    player->AttachToRightHand(Ref(c.hand == kRight ? c.held : c.otherHand));
    player->AttachToLeftHand(Ref(c.hand == kLeft ? c.held : c.otherHand));
    player->m_bItemStoredRight = player->m_bItemStoredLeft = c.stored;
    if (c.alreadyQueued != 0) {
      ASSERT_TRUE(player->DoItemAction(c.alreadyQueued, 0));
    }
    const int before = queue->GetQueuedCount();
    player->m_bSeenStateDirty = false;
    const bool result = c.hand == kRight ? player->PutAwayRight(c.allowSwap)
                                         : player->PutAwayLeft(c.allowSwap, c.noSuitcaseAction);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(queue->GetQueuedCount(), before + (c.started != 0 ? 1 : 0));
    if (c.started != 0) {
      EXPECT_TRUE(player->IsActionActive(c.started));
    }
    EXPECT_EQ(player->m_bSeenStateDirty, !c.stored && c.result);
  }

  // A case is set down by its own action.
  queue->Clear();
  player->m_bItemStoredLeft = false;
  player->AttachToLeftHand(Ref(suitcase));
  EXPECT_TRUE(player->PutAwayLeft(false, false));
  EXPECT_TRUE(player->IsActionActive(0x10000022));
  EXPECT_EQ(queue->GetQueuedCount(), 1);
  queue->Clear();

  // A two-handed item while dragging a body: the drag ends first.
  player->AttachToLeftHand(0);
  ZWQ3Item* heavy = Item(46, IH_TWOHANDED);
  player->AttachToRightHand(Ref(heavy));
  player->m_rDraggedBody = Ref(MakeChild("Body", root));
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  player->m_bItemStoredRight = false;
  EXPECT_TRUE(player->PutAwayRight(false));
  EXPECT_EQ(player->GetDraggedBody(), 0u);
  EXPECT_TRUE(player->IsActionActive(6));
  queue->Clear();
}

// Storing the right item at once: into the inventory, the HUD no longer shows it, and (when
// asked) its watchers hear it was put away; stored this frame already, the flag answers.
TEST_F(HandItemsTest, StoreRightNowStoresAtOnceAndTellsTheWatch) {
  InstallHud();
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->StoreRightNow(true)) << "an empty hand";

  ZGEOM* watcher = MakeChild("Watcher", root);
  ASSERT_NE(MakeEvent(watcher, "watcher", 5), nullptr);
  for (bool tell : {false, true}) {
    SCOPED_TRACE(tell ? "told" : "not told");
    ZWQ3Item* item = Item(46);
    ZItemWatch* watch = FindOrAddItemWatch(item);
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(watch->AddWatcher(Ref(watcher)));
    player->AttachToRightHand(Ref(item));
    osd.ShowHeldItem(Ref(item));
    player->m_bItemStoredRight = false;
    RecordingEvent::log.clear();
    EXPECT_TRUE(player->StoreRightNow(tell));
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_TRUE(player->ContainsItem(Ref(item)));
    EXPECT_EQ(item->GetHolderRef(), Ref(player));
    EXPECT_EQ(osd.GetHeldItemShown(), 0u);
    EXPECT_TRUE(player->m_bItemStoredRight);
    EXPECT_EQ(RecordingEvent::log.size(), tell ? 1u : 0u);
  }
  ZWQ3Item* next = Item(46);
  player->AttachToRightHand(Ref(next));
  EXPECT_TRUE(player->StoreRightNow(true));
  EXPECT_EQ(player->GetRightHandItem(), next) << "stored this frame already";
}

// Dropping: not while a game action runs; a drag ends and nothing else; a hand's item is
// dropped by its hand's item action unless a drop or put-away of that hand is queued; an item
// in neither hand is not dropped.
TEST_F(HandItemsTest, DropItemDropsAHandsItem) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZLnkActionQueue* queue = player->GetActionQueue();
  ZWQ3Item* right = Item(46);
  ZWQ3Item* left = Item(46);
  ZWQ3Item* loose = Item(46);
  player->AttachToRightHand(Ref(right));
  player->AttachToLeftHand(Ref(left));

  player->DropItem(loose);
  EXPECT_EQ(queue->GetQueuedCount(), 0);
  player->DropItem(left);
  EXPECT_TRUE(player->IsActionActive(9));
  player->DropItem(left);
  EXPECT_EQ(queue->GetQueuedCount(), 1) << "a left drop is queued already";
  player->DropItem(right);
  EXPECT_TRUE(player->IsActionActive(10));
  EXPECT_EQ(queue->GetQueuedCount(), 2);
  queue->Clear();

  ASSERT_TRUE(player->DoItemAction(6, 0));
  player->DropItem(right);
  EXPECT_FALSE(player->IsActionActive(10)) << "the right hand's put-away is queued";
  queue->Clear();

  player->m_rDraggedBody = Ref(MakeChild("Body", root));
  player->DropItem(right);
  EXPECT_EQ(player->GetDraggedBody(), 0u);
  EXPECT_EQ(queue->GetQueuedCount(), 0) << "ending the drag is all";

  player->mode = 12;  // hanging from a ledge
  player->DropItem(right);
  EXPECT_EQ(queue->GetQueuedCount(), 0);
}

// The rounds carried for a weapon: unlimited while the switch is on or for a weapon that uses
// none, else the carried ammunition's (none: 0); setting them never goes below 0; a picked
// weapon's rounds go onto the ammunition of the weapon it stacks with.
TEST_F(HandItemsTest, RoundsCarriedForAWeapon) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGROUP* group = MakeGroup("Weapons", root);
  ZWQ3ItemTemplateWeapon* gunT = WeaponTemplate(5, 70, group);
  ZWQ3ItemTemplateWeapon* knifeT = WeaponTemplate(41, 0, group);
  ZWQ3ItemWeapon* gun = WeaponOf(gunT, 4);
  ZWQ3ItemWeapon* picked = WeaponOf(gunT, 6);
  ZWQ3ItemWeapon* knife = WeaponOf(knifeT, 0);
  ASSERT_TRUE(gun && picked && knife);

  EXPECT_EQ(player->GetAmmoForWeapon(gun), 0) << "no ammunition carried";
  {
    ScopedLogCapture log;
    EXPECT_FALSE(player->AddWeaponAmmo(picked, gun));
    EXPECT_TRUE(log.Contains("no ammunition item"));
    EXPECT_EQ(picked->GetRoundsInClip(), 6u) << "the rounds stay in the picked weapon";
  }
  ZItemAmmo* ammo = CarriedAmmo(player, gunT, 12);
  ASSERT_NE(ammo, nullptr);
  EXPECT_EQ(player->GetAmmoForWeapon(gun), 12);
  EXPECT_EQ(player->GetAmmoForWeapon(knife), ZVelmor3::kUnlimitedRounds);
  ZItemWeapon::SetInfiniteAmmo(true);
  EXPECT_EQ(player->GetAmmoForWeapon(gun), ZVelmor3::kUnlimitedRounds);
  ZItemWeapon::SetInfiniteAmmo(false);

  player->SetAmmoForWeapon(gun, -3);
  EXPECT_EQ(ammo->GetRounds(), 0u);
  player->SetAmmoForWeapon(gun, 9);
  EXPECT_EQ(ammo->GetRounds(), 9u);
  EXPECT_TRUE(player->AddWeaponAmmo(picked, gun));
  EXPECT_EQ(ammo->GetRounds(), 15u);
  EXPECT_EQ(picked->GetRoundsInClip(), 0u);
}

// A weapon picked up of a kind he carries already: only its rounds are taken, onto the carried
// ammunition; the weapon itself stays behind, hidden and empty, and no hand moves.
TEST_F(HandItemsTest, AWeaponOfAKindCarriedGivesOnlyItsRounds) {
  HandsVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGROUP* group = MakeGroup("Weapons", root);
  ZWQ3ItemTemplateWeapon* templ = WeaponTemplate(5, 70, group);
  ZWQ3ItemWeapon* carried = WeaponOf(templ, 0);
  ZWQ3ItemWeapon* picked = WeaponOf(templ, 6);
  ASSERT_TRUE(carried && picked);
  ASSERT_EQ(player->AddItem(Ref(carried)), carried);
  ZItemAmmo* ammo = CarriedAmmo(player, templ, 10);
  ASSERT_NE(ammo, nullptr);
  const int queued = player->GetActionQueue()->GetQueuedCount();
  EXPECT_EQ(player->TakeItem(picked), 0);
  EXPECT_EQ(ammo->GetRounds(), 16u);
  EXPECT_EQ(picked->GetRoundsInClip(), 0u);
  EXPECT_EQ(picked->GetState(), IS_HIDE);
  EXPECT_FALSE(player->ContainsItem(Ref(picked)));
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), queued);
}

class DualPairTest : public HandItemsTest {
 protected:
  // The player with the level's weapons group holding the custom pistol template (type 2,
  // ammunition type 70) and a pistol pickup (type 3) of `rounds`.
  void SetUpPair(std::uint32_t rounds) {
    ZGROUP* group = MakeGroup("WeaponsGroup", root);
    levelInts["WeaponsGroup"] = std::int32_t(GetRefFromGeom(group));
    pistolT = WeaponTemplate(2, 70, group);
    pickupT = WeaponTemplate(3, 70, group);
    player = MakePlayer();
    ASSERT_NE(player, nullptr);
    pickup = WeaponOf(pickupT, rounds);
    ASSERT_NE(pickup, nullptr);
    ASSERT_EQ(player->AddItem(Ref(pickup)), pickup);
  }

  ZWQ3ItemTemplateWeapon* pistolT = nullptr;
  ZWQ3ItemTemplateWeapon* pickupT = nullptr;
  HandsVelmor3* player = nullptr;
  ZWQ3ItemWeapon* pickup = nullptr;
};

// A pistol pickup is taken as a pair of custom pistols, one in each hand; the rounds each one
// had when put away come back (evened out), the pair's instances are made once and reused.
TEST_F(DualPairTest, APairIsTakenPutAwayAndTakenAgainWithItsRounds) {
  SetUpPair(7);
  EXPECT_TRUE(ZVelmor3::IsPistolPickup(pickup));
  EXPECT_FALSE(player->TakeDualPair(WeaponOf(pistolT, 0), true)) << "only the pickup form stands for a pair";

  ASSERT_TRUE(player->TakeDualPair(pickup, true));
  ZItemWeapon* first = player->GetRightHandWeapon();
  ZItemWeapon* second = player->GetLeftHandWeapon();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetWeaponTemplate(), pistolT);
  EXPECT_TRUE(static_cast<ZWQ3ItemWeapon*>(first)->m_bDualInstance);
  EXPECT_TRUE(player->HasDualWeapons());
  EXPECT_TRUE(player->IsDualWieldingPistols());
  EXPECT_EQ(player->m_nDualWeaponPairs, 1);
  // Nothing was stored for the new pair: the pickup's rounds go to the carried ammunition.
  EXPECT_EQ(first->GetRoundsInClip(), 0u);
  EXPECT_EQ(second->GetRoundsInClip(), 0u);
  EXPECT_EQ(pickup->GetRoundsInClip(), 0u);
  ZItemAmmo* ammo = player->FindAmmoForWeapon(first);
  ASSERT_NE(ammo, nullptr);
  EXPECT_EQ(ammo->GetRounds(), 7u);
  ZItem* pistol = player->FindPistolForKind3(pickup);
  EXPECT_TRUE(pistol == first || pistol == second) << "the pickup finds the pair's pistol";
  EXPECT_EQ(player->FindPistolForKind3(first), nullptr) << "only the pickup form";

  // Each gun keeps its own rounds while put away; the pickup carries their sum.
  first->SetRoundsInClip(5);
  second->SetRoundsInClip(2);
  ASSERT_TRUE(player->PutAwayDual(true));
  EXPECT_FALSE(player->HasDualWeapons());
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_TRUE(player->m_bItemStoredRight && player->m_bItemStoredLeft);
  EXPECT_EQ(pickup->GetRoundsInClip(), 7u);
  EXPECT_EQ(player->GetDualRounds(Ref(pistolT), first), 5);
  EXPECT_EQ(player->GetDualRounds(Ref(pistolT), second), 2);
  EXPECT_EQ(first->GetHolderRef(), 0u);
  EXPECT_EQ(second->GetState(), IS_HIDE);
  EXPECT_FALSE(player->PutAwayDual(true)) << "no pair in the hands";

  // Taken again: the same guns, the shares evened out (the odd round to the first).
  player->m_bItemStoredRight = player->m_bItemStoredLeft = false;
  ASSERT_TRUE(player->TakeDualPair(pickup, true));
  EXPECT_EQ(player->GetRightHandWeapon(), first);
  EXPECT_EQ(player->GetLeftHandWeapon(), second);
  EXPECT_EQ(first->GetRoundsInClip(), 4u);
  EXPECT_EQ(second->GetRoundsInClip(), 3u);
  EXPECT_EQ(ammo->GetRounds(), 7u);
  EXPECT_EQ(player->m_nDualWeaponPairs, 1);
}

// Splitting the pickup's rounds r between the stored shares (a, b) and the carried ammunition.
TEST_F(DualPairTest, SplittingThePairsRounds) {
  SetUpPair(0);
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  ASSERT_TRUE(player->GetDualWeaponPair(pistolT, first, second));
  ZVelmor3::SDualWeaponPair* pair = player->FindDualWeaponPair(Ref(pistolT));
  ASSERT_NE(pair, nullptr);
  ZItemAmmo* ammo = CarriedAmmo(player, pistolT, 0);
  ASSERT_NE(ammo, nullptr);
  const struct {
    std::int32_t r, a, b, carried;
    std::int32_t expectA, expectB, expectCarried;
  } kCases[] = {
      {7, 5, 2, 0, 4, 3, 0},     // evened out, nothing over
      {7, 0, 0, 0, 0, 0, 7},     // nothing stored: all to the ammunition
      {10, 3, 3, 1, 3, 3, 5},    // the rest to the ammunition
      {3, 5, 2, 10, 4, 3, 6},    // what is missing comes from the ammunition
      {3, 5, 2, 2, 3, 2, 0},     // not enough: the total halved, the odd round to the first
      {0, 4, 4, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.r) + " rounds, shares " + std::to_string(c.a) + " and " + std::to_string(c.b));
    pickup->SetRoundsInClip(std::uint32_t(c.r));
    pair->firstRounds = c.a;
    pair->secondRounds = c.b;
    ammo->SetRounds(std::uint32_t(c.carried));
    std::int32_t a = -1, b = -1;
    player->SplitDualAmmo(pickup, first, a, second, b);
    EXPECT_EQ(a, c.expectA);
    EXPECT_EQ(b, c.expectB);
    EXPECT_EQ(std::int32_t(ammo->GetRounds()), c.expectCarried);
    EXPECT_EQ(pickup->GetRoundsInClip(), 0u);
    EXPECT_EQ(a + b + std::int32_t(ammo->GetRounds()), c.r + c.carried) << "no round is lost or made";
  }
}

// At most ten pair records: the eleventh is refused with a log line and nothing is made.
TEST_F(DualPairTest, AnEleventhPairIsRefused) {
  SetUpPair(0);
  for (int i = 0; i < ZVelmor3::kMaxDualWeaponPairs; ++i) {
    player->m_aDualWeaponPairs[i].weaponTemplate = ZGEOMREF(0x7000 + i);
  }
  player->m_nDualWeaponPairs = ZVelmor3::kMaxDualWeaponPairs;
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  ScopedLogCapture log;
  EXPECT_FALSE(player->GetDualWeaponPair(pistolT, first, second));
  EXPECT_TRUE(log.Contains("dual weapon pairs are held already"));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(player->m_nDualWeaponPairs, ZVelmor3::kMaxDualWeaponPairs);
  EXPECT_FALSE(player->TakeDualPair(pickup, true));
  EXPECT_FALSE(player->HasDualWeapons());
}

// Storing at once and dropping with a pair in the hands: the pair gives way to the pickup
// weapon, which carries the rounds; dropping starts the right hand's drop.
TEST_F(DualPairTest, StoringAndDroppingThePairGoThroughThePickup) {
  SetUpPair(0);
  ASSERT_TRUE(player->TakeDualPair(pickup, true));
  ZItemWeapon* first = player->GetRightHandWeapon();
  ZItemWeapon* second = player->GetLeftHandWeapon();
  ASSERT_TRUE(first && second);
  // Listed as they come out (the get-out actions list what they take into a hand).
  auto listPair = [&] {
    player->AddItem(Ref(first));
    player->AddItem(Ref(second));
    ASSERT_TRUE(player->ContainsItem(Ref(first)) && player->ContainsItem(Ref(second)));
  };
  listPair();
  first->SetRoundsInClip(3);
  second->SetRoundsInClip(2);
  EXPECT_TRUE(player->StoreRightNow(false));
  EXPECT_FALSE(player->HasDualWeapons());
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_TRUE(player->ContainsItem(Ref(pickup)));
  EXPECT_EQ(pickup->GetRoundsInClip(), 5u);
  // The pickup stands for the pair in the inventory: its pistols are carried no more.
  EXPECT_FALSE(player->ContainsItem(Ref(first)));
  EXPECT_FALSE(player->ContainsItem(Ref(second)));

  player->m_bItemStoredRight = player->m_bItemStoredLeft = false;
  ASSERT_TRUE(player->TakeDualPair(pickup, true));
  listPair();
  player->DropItem(player->GetRightHandItem());
  EXPECT_FALSE(player->HasDualWeapons());
  EXPECT_EQ(player->GetRightHandItem(), pickup) << "the pickup weapon is what is dropped";
  EXPECT_TRUE(player->IsActionActive(10));
  EXPECT_FALSE(player->ContainsItem(Ref(first)));
  EXPECT_FALSE(player->ContainsItem(Ref(second)));
}

// Beside a case in the left hand only the pair's first pistol comes out, into the right hand,
// with what the pickup can give it; the case stays, and putting the pair away puts that half
// away alone.
TEST_F(DualPairTest, BesideACaseOnlyTheFirstPistolComesOut) {
  SetUpPair(6);
  ZWQ3Item* suitcase = Item(61);
  ASSERT_NE(suitcase, nullptr);
  player->AttachToLeftHand(Ref(suitcase));
  ASSERT_TRUE(player->TakeDualPair(pickup, true));
  ZItemWeapon* first = player->GetRightHandWeapon();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetWeaponTemplate(), pistolT);
  EXPECT_EQ(player->GetLeftHandItem(), suitcase);
  EXPECT_TRUE(player->HasDualWeapons());
  EXPECT_EQ(pickup->GetRoundsInClip(), 0u);
  ZItemAmmo* ammo = player->FindAmmoForWeapon(first);
  ASSERT_NE(ammo, nullptr);
  EXPECT_EQ(first->GetRoundsInClip() + ammo->GetRounds(), 6u) << "no round lost or made";

  first->SetRoundsInClip(3);
  ASSERT_TRUE(player->PutAwayDual(true));
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(player->GetLeftHandItem(), suitcase);
  EXPECT_FALSE(player->HasDualWeapons());
  EXPECT_EQ(pickup->GetRoundsInClip(), 3u);
}

}  // namespace vq::test
