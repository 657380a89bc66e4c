// The mission's equipment from the profile: what each kind of selected entry gives the player
// (items, counts, ammunition, upgrades, the sniper case, the pistol pair), the refusals, the
// weapons he may not store, the standard selection, and the start of a level against the
// restoring of a saved game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

// The mission controller as the equipment sees it: it counts the items it hears of and, when
// asked to, takes the weapons the player may not store.
class EquipTestLevel final : public ZWQ3LevelControl {
 public:
  void OnInventoryItemAdded(ZItem* item) override { added.push_back(item); }
  bool QueryEquipment(std::int32_t question) override {
    return question == kEquipPlacesWeapons && placesWeapons;
  }
  void PlaceEquipmentWeapon(ZItem* weapon) override { placed.push_back(weapon); }
  std::vector<ZItem*> added;
  std::vector<ZItem*> placed;
  bool placesWeapons = false;
};

// Item types of the level's templates, and their ammunition (type, clip size).
constexpr std::int32_t kPistol = 2, kPickup = 3, kSniper = 4, kShotgun = 7, kBomb = 8, kRifle = 11;
constexpr std::int32_t kBigGun = 12, kOtherBigGun = 13, kWire = 38, kSyringe = 51, kVest = 174, kCase = 195;
constexpr std::int32_t kPainKillers = 265, kBinoculars = 266, kAdrenaline = 267, kCoin = 300;
constexpr std::int32_t kPistolAmmo = 140, kSniperAmmo = 141, kShotgunAmmo = 142, kRifleAmmo = 143;

class EquipmentTest : public PlayerTestScene {
 protected:
  EquipmentTest() {
    LinkGameCharacters();
    LinkInventory();
    scene->SetEventStage(5);
    AnswerLevelIntsFromMap();
    ZProfileData::ClearSelectedItems();
    m_nMission = ZProfileData::GetCurrentMission();
    ZProfileData::SetCurrentMission(3);
    ZGROUP* weapons = Group("Weapons", "WeaponsGroup");
    ZGROUP* items = Group("Items", "ItemsGroup");
    ZGROUP* cases = Group("Containers", "ContainersGroup");
    Weapon(weapons, "Custom_Pistol", kPistol, true, kPistolAmmo, 10);
    Weapon(weapons, "Custom_PistolPickup", kPickup, true, kPistolAmmo, 10);
    Weapon(weapons, "Custom_SniperRifle", kSniper, true, kSniperAmmo, 5);
    Weapon(weapons, "Custom_ShotGun", kShotgun, true, kShotgunAmmo, 6);
    Weapon(weapons, "Rifle", kRifle, false, kRifleAmmo, 15);
    Weapon(weapons, "BigGun", kBigGun, false, 0, 0)->m_lNoStow = 1;
    Weapon(weapons, "OtherBigGun", kOtherBigGun, false, 0, 0)->m_lNoStow = 1;
    Weapon(weapons, "Equip_Bomb_01", kBomb, false, 0, 0);
    for (std::int32_t type : {kWire, kSyringe, kVest, kPainKillers, kBinoculars, kAdrenaline, kCoin}) {
      const std::string name = "Item" + std::to_string(type);
      auto* templ = static_cast<ZWQ3ItemTemplate*>(MakeGeomOf(ZWQ3ItemTemplate::kClassConstant, name.c_str()));
      EXPECT_TRUE(items->AddChild(templ->GetBaseGeom(), 0));
      templ->GetBaseGeom()->Disable();
      templ->m_CarryKind = IH_ONEHANDED;
      templ->m_lItemType = type;
    }
    auto* sniperCase = static_cast<ZWQ3ItemTemplateContainer*>(
        MakeGeomOf(ZWQ3ItemTemplateContainer::kClassConstant, "Item_SniperCase"));
    EXPECT_TRUE(cases->AddChild(sniperCase->GetBaseGeom(), 0));
    sniperCase->GetBaseGeom()->Disable();
    sniperCase->m_lItemType = kCase;
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &level;
  }
  ~EquipmentTest() override {
    g_pGameData = m_pPreviousGameData;
    ZProfileData::ClearSelectedItems();
    ZProfileData::SetCurrentMission(m_nMission);
  }

  ZWQ3ItemTemplateWeapon* Weapon(ZGROUP* group, const char* name, std::int32_t type, bool custom,
                                 std::int32_t ammoType, std::uint32_t clip) {
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(
        custom ? ZWQ3ItemWeaponCustomTemplate::kClassConstant : ZWQ3ItemTemplateWeapon::kClassConstant, name));
    EXPECT_TRUE(group->AddChild(templ->GetBaseGeom(), 0));
    templ->m_CarryKind = IH_ONEHANDED;
    templ->m_lItemType = type;
    templ->GetBaseGeom()->Disable();
    if (ammoType != 0) {
      const std::string ammoName = std::string(name) + "Rounds";
      auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, ammoName.c_str()));
      EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
      ammo->GetBaseGeom()->Disable();
      ammo->m_lItemType = ammoType;
      ammo->m_ClipSize = clip;
      templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
    }
    return templ;
  }
  ZGROUP* Group(const char* name, const char* variable) {
    ZGROUP* group = MakeGroup(name, root);
    levelInts[variable] = std::int32_t(GetRefFromGeom(group));
    return group;
  }
  // A player of his own group, made before the game data is in place (so that nothing is given
  // at his start), then the game data installed.
  ZVelmor3* FreshPlayer() {
    const std::string group = "Hero" + std::to_string(m_nPlayers++);
    PlayerSetup setup;
    setup.group = group.c_str();
    g_pGameData = m_pPreviousGameData;
    ZVelmor3* player = MakePlayerOf(setup);
    g_pGameData = &gameData;
    return player;
  }
  static void Select(std::int32_t type, std::int32_t count, std::uint32_t first, std::uint32_t second,
                     bool selected = true) {
    ZProfileData::InventoryEntry entry;
    entry.type = type;
    entry.count = count;
    entry.upgrades[0] = first;
    entry.upgrades[1] = second;
    entry.selected = selected;
    ASSERT_TRUE(ZProfileData::SetItem(entry));
  }
  // He carries nothing (what he carried stays in the scene).
  static void EmptyHanded(ZVelmor3* player) {
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    FindInventory(player)->m_Items.clear();
  }
  // The carried items of the type, in the inventory's order.
  static std::vector<ZItem*> Carried(ZVelmor3* player, std::int32_t type) {
    std::vector<ZItem*> out;
    const ZInventoryList* list = player->GetItemList();
    if (!list) return out;
    for (ZGEOMREF ref : *list) {
      ZGEOM* geom = GetGeomFromRef(ref);
      if (geom && geom->IsKindOf<ZItem>() && GetGeomItemType(geom) == type) out.push_back(static_cast<ZItem*>(geom));
    }
    return out;
  }
  // The rounds of the carried ammunition of the type; -1 when none is carried.
  static std::int64_t Rounds(ZVelmor3* player, std::int32_t ammoType) {
    const std::vector<ZItem*> ammo = Carried(player, ammoType);
    if (ammo.empty() || !ammo[0]->IsKindOf<ZItemAmmo>()) return -1;
    return static_cast<ZItemAmmo*>(ammo[0])->GetRounds();
  }

  ZWQ3GameData gameData;
  EquipTestLevel level;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
  int m_nMission = 0;
  int m_nPlayers = 0;
};

constexpr std::uint64_t Bit(int n) { return std::uint64_t(1) << n; }

// Each kind of entry on its own: the items it gives, the ammunition's rounds and the upgrades
// the custom weapon fits; an entry the level cannot make is left out with a log line.
TEST_F(EquipmentTest, EachEntryGivesItsItemsRoundsAndUpgrades) {
  struct Case {
    const char* what;
    std::int32_t type, count;
    std::uint32_t first, second;
    std::int32_t carriedType;
    std::size_t carried;
    std::int32_t ammoType;
    std::int64_t rounds;  // -1: no ammunition carried
    std::uint64_t upgrades;
    std::size_t heard;  // items the mission controller hears of
    const char* log;
  };
  const Case cases[] = {
      {"custom sniper rifle, 1 clip", kSniper, 1, 0, 0, kCase, 1, kSniperAmmo, 5, 0, 0, nullptr},
      {"large magazine, 3 clips: 6 x 3 + 5", kSniper, 1, 0, 0x2020, kCase, 1, kSniperAmmo, 23, Bit(37) | Bit(45), 0,
       nullptr},
      {"the kevlar vest works through damage alone", kVest, 1, 0x88, 0, kVest, 0, 0, -1, 0, 0, nullptr},
      {"a remote bomb", kBomb, 1, 0, 0, kBomb, 1, 0, -1, 0, 1, nullptr},
      {"a second bomb", kBomb, 1, 0x40, 0, kBomb, 2, 0, -1, 0, 2, nullptr},
      {"custom pistol, 4 + 3 + 1 clips", kPistol, 1, 0, 0x5000, kPistol, 1, kPistolAmmo, 80, Bit(44) | Bit(46), 0,
       nullptr},
      {"custom pistol, upgrades of both words", kPistol, 1, 0x202, 0, kPistol, 1, kPistolAmmo, 40, Bit(1) | Bit(9),
       0, nullptr},
      {"custom shotgun, 2 clips", kShotgun, 1, 0, 0, kShotgun, 1, kShotgunAmmo, 12, 0, 0, nullptr},
      {"custom shotgun, 2 + 2 clips", kShotgun, 1, 0, 0x2000, kShotgun, 1, kShotgunAmmo, 24, Bit(45), 0, nullptr},
      {"another weapon: two boxes", kRifle, 1, 0, 0x4000, kRifle, 1, kRifleAmmo, 30, 0, 0, nullptr},
      {"a count of coins", kCoin, 10, 0, 0, kCoin, 10, 0, -1, 0, 0, nullptr},
      {"a weapon's count gives one", kRifle, 3, 0, 0, kRifle, 1, kRifleAmmo, 30, 0, 0, nullptr},
      {"no template in the level", 250, 2, 0, 0, 250, 0, 0, -1, 0, 0, "cannot be made in this level"},
      {"outside the item-type table", 500, 1, 0, 0, 500, 0, 0, -1, 0, 0, "no item type"},
  };
  ZVelmor3* player = FreshPlayer();
  ASSERT_NE(player, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZProfileData::ClearSelectedItems();
    Select(c.type, c.count, c.first, c.second);
    level.added.clear();
    EmptyHanded(player);
    ScopedLogCapture log;
    player->EquipFromProfile();
    EXPECT_EQ(Carried(player, c.carriedType).size(), c.carried);
    EXPECT_EQ(level.added.size(), c.heard);
    if (c.ammoType != 0) {
      EXPECT_EQ(Rounds(player, c.ammoType), c.rounds);
    }
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
    ZItem* weapon = nullptr;
    for (ZGEOMREF ref : *player->GetItemList())
      if (ZGEOM* geom = GetGeomFromRef(ref); geom && geom->IsKindOf<ZWQ3ItemWeaponCustom>())
        weapon = static_cast<ZItem*>(geom);
    if (c.type == kSniper) {
      // Packed: the rifle is the case's, and the case is in his left hand.
      ZItem* sniperCase = Carried(player, kCase).empty() ? nullptr : Carried(player, kCase)[0];
      ASSERT_NE(sniperCase, nullptr);
      ASSERT_TRUE(sniperCase->IsKindOf<ZWQ3ItemContainer>());
      EXPECT_EQ(player->GetLeftHandItem(), sniperCase);
      REFTAB* contents = static_cast<ZWQ3ItemContainer*>(sniperCase)->GetContents();
      ASSERT_TRUE(contents && contents->GetCount() == 1);
      weapon = static_cast<ZItem*>(GetGeomFromRef(ZGEOMREF(contents->GetAt(0))));
      ASSERT_NE(weapon, nullptr);
      EXPECT_EQ(weapon->GetHolderRef(), Ref(sniperCase)) << "the case holds it, not he";
      EXPECT_EQ(player->GetRightHandItem(), nullptr);
    }
    if (c.upgrades != 0) {
      ASSERT_TRUE(weapon && weapon->IsKindOf<ZWQ3ItemWeaponCustom>());
      auto* custom = static_cast<ZWQ3ItemWeaponCustom*>(weapon);
      EXPECT_EQ(custom->m_nUpgrades, c.upgrades);
      EXPECT_EQ(custom->GetCustomTemplate()->m_nAppliedUpgrades, c.upgrades);
      custom->GetCustomTemplate()->m_nUpgradeSet = custom->GetCustomTemplate()->m_nAppliedUpgrades = 0;
    }
  }
}

// A pistol pickup stands for the pair: the instances' ammunition (the second's clips counted
// from the first's clip size) is carried, their loaded rounds are stored in the pair record and
// summed on the pickup, and the instances leave him.
TEST_F(EquipmentTest, APistolPickupComesWithItsPairsAmmunitionAndRounds) {
  Select(kPickup, 1, 0, 0x1000);
  ZVelmor3* player = FreshPlayer();
  ASSERT_NE(player, nullptr);
  // The pair's instances exist already, loaded unevenly.
  ZItemTemplateWeapon* pistol = player->FindPairPistolTemplate();
  ASSERT_NE(pistol, nullptr);
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  ASSERT_TRUE(player->GetDualWeaponPair(pistol, first, second));
  first->SetRoundsInClip(7);
  second->SetRoundsInClip(2);
  player->EquipFromProfile();
  const std::vector<ZItem*> pickups = Carried(player, kPickup);
  ASSERT_EQ(pickups.size(), 1u);
  EXPECT_EQ(Rounds(player, kPistolAmmo), 2 * (4 + 1) * 10) << "each instance: 5 clips of 10";
  ZVelmor3::SDualWeaponPair* pair = player->FindDualWeaponPair(GetRefFromGeom(pistol));
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(GetGeomFromRef(pair->first), first);
  ASSERT_EQ(GetGeomFromRef(pair->second), second);
  EXPECT_EQ(pair->firstRounds, 7);
  EXPECT_EQ(pair->secondRounds, 7) << "the second takes over the first's rounds";
  EXPECT_EQ(static_cast<ZItemWeapon*>(pickups[0])->m_RoundsInClip, 14u);
  EXPECT_EQ(first->m_RoundsInClip, 0u);
  EXPECT_EQ(second->m_RoundsInClip, 0u);
  EXPECT_FALSE(player->ContainsItem(pair->first));
  EXPECT_FALSE(player->ContainsItem(pair->second));
  EXPECT_EQ(first->GetHolderRef(), 0u);
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  // The upgrades of the entry: the pair's template applies them once, every copy fits them.
  ASSERT_TRUE(first->IsKindOf<ZWQ3ItemWeaponCustom>() && pickups[0]->IsKindOf<ZWQ3ItemWeaponCustom>());
  EXPECT_EQ(static_cast<ZWQ3ItemWeaponCustom*>(first)->m_nUpgrades, Bit(44));
  EXPECT_EQ(static_cast<ZWQ3ItemWeaponCustom*>(second)->m_nUpgrades, Bit(44));
  EXPECT_EQ(static_cast<ZWQ3ItemWeaponCustom*>(pickups[0])->m_nUpgrades, Bit(44));
}

// Weapons he may not store: the first goes into his right hand and is shown; the others stay
// carried. A mission controller that sets them out itself takes them all from him.
TEST_F(EquipmentTest, TheFirstWeaponHeMayNotStoreIsInHisHandUnlessTheLevelPlacesThem) {
  ZVelmor3* player = FreshPlayer();
  ASSERT_NE(player, nullptr);
  for (bool places : {false, true}) {
    SCOPED_TRACE(places ? "the level places them" : "into the hand");
    EmptyHanded(player);
    ZProfileData::ClearSelectedItems();
    Select(kRifle, 1, 0, 0);
    Select(kBigGun, 1, 0, 0);
    Select(kOtherBigGun, 1, 0, 0);
    level.placesWeapons = places;
    level.placed.clear();
    player->EquipFromProfile();
    EXPECT_EQ(Carried(player, kRifle).size(), 1u);
    if (!places) {
      ASSERT_EQ(Carried(player, kBigGun).size(), 1u);
      ASSERT_EQ(Carried(player, kOtherBigGun).size(), 1u);
      EXPECT_EQ(player->GetRightHandItem(), Carried(player, kBigGun)[0]);
      EXPECT_EQ(player->m_pItemToShow, Carried(player, kBigGun)[0]);
      EXPECT_TRUE(level.placed.empty());
    } else {
      EXPECT_TRUE(Carried(player, kBigGun).empty());
      EXPECT_TRUE(Carried(player, kOtherBigGun).empty());
      EXPECT_EQ(player->GetRightHandItem(), nullptr);
      ASSERT_EQ(level.placed.size(), 2u);
      for (ZItem* weapon : level.placed) {
        EXPECT_EQ(weapon->GetHolderRef(), 0u);
        EXPECT_EQ(weapon->GetState(), IS_NORMAL);
      }
      EXPECT_EQ(GetGeomItemType(level.placed[0]), kBigGun);
    }
  }
}

// The standard equipment is selected among what the profile holds, by mission; an unselected
// entry gives nothing.
TEST_F(EquipmentTest, TheStandardEquipmentIsSelectedByMission) {
  struct Case {
    int mission;
    std::vector<std::int32_t> given;
  };
  const Case cases[] = {
      {0, {kWire, kBinoculars, kPainKillers, kVest}},
      {3, {kWire, kBinoculars, kSyringe, kBomb, kPainKillers, kVest}},
      {12, {}},
  };
  const std::int32_t held[] = {kWire, kBinoculars, kSyringe, kBomb, kPainKillers, kAdrenaline, kVest, kRifle};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    ZProfileData::ClearSelectedItems();
    ZProfileData::SetCurrentMission(c.mission);
    Select(kWire, 1, 0, 0, false);
    Select(kBinoculars, 1, 0, 0, false);
    Select(kSyringe, 1, 0, 0, false);
    Select(kBomb, 1, 0, 0, false);
    Select(kPainKillers, 1, 0x1, 0, false);
    Select(kAdrenaline, 1, 0x1, 0, false);  // bit 5 is its rule
    Select(kVest, 1, 0x80, 0, false);
    Select(kRifle, 1, 0, 0, false);
    gameData.SelectStandardEquipment();
    std::vector<std::int32_t> selected;
    for (std::int32_t type : held)
      if (ZProfileData::GetSelectedItem(type, nullptr)) selected.push_back(type);
    std::vector<std::int32_t> expected = c.given;
    std::sort(expected.begin(), expected.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected);
  }
}

// A level's start equips him at init stage 3; the restoring of a saved game does not (his
// inventory comes back with the save); without game data nothing is given.
TEST_F(EquipmentTest, ALevelsStartEquipsHimButARestoredSaveDoesNot) {
  Select(kCoin, 3, 0, 0);
  Select(kRifle, 1, 0, 0);
  struct Case {
    const char* what;
    bool restoring;
    bool gameData;
    std::size_t coins;
  };
  const Case cases[] = {
      {"a level's start", false, true, 3},
      {"a restored save", true, true, 0},
      {"no game data", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene->SetRestoringSavedGame(c.restoring);
    g_pGameData = c.gameData ? &gameData : nullptr;
    const std::string group = std::string("Start") + (c.restoring ? "R" : "") + (c.gameData ? "G" : "");
    PlayerSetup setup;
    setup.group = group.c_str();
    ZVelmor3* player = MakePlayerOf(setup);
    scene->SetRestoringSavedGame(false);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Carried(player, kCoin).size(), c.coins);
    EXPECT_EQ(Carried(player, kRifle).size(), c.coins ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vq::test
