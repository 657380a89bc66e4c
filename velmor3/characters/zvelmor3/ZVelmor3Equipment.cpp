// The mission's equipment: what the profile selected for the mission comes into the player's
// inventory when the level starts (a restored saved game brings its own inventory instead).
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/levelcontrol/ZWeaponUpgradeUtils.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3equip {

constexpr std::int32_t kTypeCustomPistol = 2;
constexpr std::int32_t kTypeCustomSniper = 4;
constexpr std::int32_t kTypeCustomShotgun = 7;
constexpr std::int32_t kTypeRemoteBomb = 8;
constexpr std::int32_t kTypeKevlarVest = 174;
constexpr std::int32_t kTypeSniperCase = 195;
// First word: a second remote bomb. Second word: extra clips (3, 2 and 1) and the sniper
// rifle's large magazine.
constexpr std::uint32_t kSecondBomb = 0x40;
constexpr std::uint32_t kThreeClips = 0x4000;
constexpr std::uint32_t kTwoClips = 0x2000;
constexpr std::uint32_t kOneClip = 0x1000;
constexpr std::uint32_t kLargeMagazine = 0x20;

// Both ends of the range count: 29, 30 and 31 are rifles here, 32 is not.
bool IsSniperRifle(std::int32_t type) { return type == kTypeCustomSniper || (type >= 29 && type <= 31); }

// The items an entry gives: the item itself and, for a pistol pickup, its pair's instances.
enum Role { kSingle, kPickup, kFirst, kSecond };

// Test and cast in one: null comes back for a null item as well as for a weapon of another class.
ZWQ3ItemWeaponCustom* AsCustom(ZItem* item) {
  return item && item->IsKindOf<ZWQ3ItemWeaponCustom>() ? static_cast<ZWQ3ItemWeaponCustom*>(item) : nullptr;
}

// A weapon without an ammunition template counts as clip size 0, so the products built on it come
// to no rounds.
std::uint32_t ClipSizeOf(const ZItemWeapon* weapon) {
  const ZItemTemplateAmmo* ammo = weapon ? weapon->GetAmmoTemplate() : nullptr;
  return ammo ? ammo->GetClipSize() : 0;
}

}  // namespace velmor3equip

using namespace velmor3equip;

namespace {

// What one entry of the profile's inventory gives the player.
class EntryEquipper {
 public:
  // The entry is kept by reference, and the loop in EquipFromProfile overwrites that entry at
  // every step. An equipper must therefore not outlive its own step, and a fresh one also starts
  // with m_bPacked and m_pFirst cleared.
  EntryEquipper(ZVelmor3& player, const ZProfileData::InventoryEntry& entry, ZWQ3LevelControl* level)
      : m_Player(player), m_Entry(entry), m_pLevel(level) {}

  // The entry's item (for a pistol pickup the pickup), null when the level could not make it.
  ZItem* Give();
  // Whether the item went into a sniper case.
  bool IsPacked() const { return m_bPacked; }

 private:
  ZItem* AddOne() {
    ZItem* item = m_Player.AddItemByType(m_Entry.type, true);
    // An item that was made but did not end up in the inventory counts as not made, so callers can
    // rely on a non-null result being carried.
    if (item && !m_Player.ContainsItem(GetRefFromGeom(item))) item = nullptr;
    if (!item)
      Log("Player: the profile's equipment of item type %d cannot be made in this level; it is left out",
          int(m_Entry.type));
    return item;
  }
  void FitUpgrades(ZItem* item, Role role);
  void PackSniperRifle(ZItem* item);
  void GiveAmmunition(ZItem* item, Role role);
  // The clips of a custom weapon.
  std::int32_t Clips(const ZWQ3ItemWeapon& weapon) const;

  ZVelmor3& m_Player;
  const ZProfileData::InventoryEntry& m_Entry;
  ZWQ3LevelControl* m_pLevel;
  bool m_bPacked = false;
  ZItemWeapon* m_pFirst = nullptr;
};

// The item comes first, then a pickup's pair, then upgrades, packing and ammunition for what was
// given, and last the pair's rounds move onto the pickup. Only a failure of the first item returns
// null.
ZItem* EntryEquipper::Give() {
  ZItem* item = AddOne();
  if (!item) return nullptr;
  if (m_Entry.type == kTypeRemoteBomb) {
    if (m_pLevel) m_pLevel->OnInventoryItemAdded(item);
    if (m_Entry.upgrades[0] & kSecondBomb)
      if (ZItem* second = AddOne(); second && m_pLevel) m_pLevel->OnInventoryItemAdded(second);
  }
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  ZItemTemplateWeapon* pistol = nullptr;
  if (ZVelmor3::IsPistolPickup(item) && item->IsKindOf<ZItemWeapon>()) {
    pistol = m_Player.FindPairPistolTemplate();
    if (!pistol || !m_Player.GetDualWeaponPair(pistol, first, second)) {
      Log("Player: the pistol pickup \"%s\" of the profile gets no pair", item->GetBaseGeom()->GetDisplayName());
      // Without a pair the pickup falls back to kSingle below and gets ammunition like an ordinary
      // weapon.
      first = second = nullptr;
    }
  }
  const bool dual = first && second;
  struct Given {
    ZItem* item;
    Role role;
  };
  // The first instance has to stand before the second, because GiveAmmunition for kSecond reads
  // m_pFirst, which the first one sets. Empty rows are skipped. The pickup gets upgrades but no
  // ammunition, as its clip is filled from the instances.
  const Given given[] = {{item, dual ? kPickup : kSingle}, {first, kFirst}, {second, kSecond}};
  for (const Given& g : given) {
    if (!g.item) continue;
    FitUpgrades(g.item, g.role);
    if (IsSniperRifle(ZVelmor3::HandItemType(g.item))) PackSniperRifle(g.item);
    if (g.role != kPickup && g.item->IsKindOf<ZItemWeapon>()) GiveAmmunition(g.item, g.role);
  }
  // The first copy was added at the top, so a count of 3 adds two more here.
  if (!item->IsKindOf<ZItemWeapon>())
    for (std::int32_t i = 1; i < m_Entry.count; ++i) AddOne();
  // The counts are stored before the clips are cleared, or the record would remember 0. With 7 in
  // each instance the record holds 7 and 7 and the pickup 14, which SplitDualAmmo later deals out
  // again with nothing left over.
  if (dual) {
    const ZGEOMREF templRef = GetRefFromGeom(pistol);
    m_Player.StoreDualRounds(templRef, first);
    m_Player.StoreDualRounds(templRef, second);
    auto* pickup = static_cast<ZItemWeapon*>(item);
    pickup->SetRoundsInClip(first->m_RoundsInClip + second->m_RoundsInClip);
    first->SetRoundsInClip(0);
    second->SetRoundsInClip(0);
    m_Player.DetachDualWeaponPair(templRef, false);
  }
  return item;
}

// Leaves anything but a custom weapon alone, and also a custom one whose two upgrade words are
// both zero. The iterator starts with true and goes on with false, carrying its position in id.
void EntryEquipper::FitUpgrades(ZItem* item, Role role) {
  ZWQ3ItemWeaponCustom* weapon = AsCustom(item);
  if (!weapon || (m_Entry.upgrades[0] == 0 && m_Entry.upgrades[1] == 0)) return;
  ZWeaponUpgradeUtils upgrades;
  std::int32_t id = 0;
  for (bool more = upgrades.NextEquippedUpgrade(m_Entry.type, id, true); more;
       more = upgrades.NextEquippedUpgrade(m_Entry.type, id, false))
    weapon->AddUpgrade(id);
  // The copies of a pair share their template: only the first instance applies its values.
  weapon->RefreshUpgradeAttachments(role != kPickup && role != kSecond);
}

// If the case cannot be made or is no container, the rifle simply stays in the inventory and
// m_bPacked stays false.
void EntryEquipper::PackSniperRifle(ZItem* item) {
  ZItem* added = m_Player.AddItemByType(kTypeSniperCase, true);
  if (!added) {
    Log("Player: no sniper case can be made for \"%s\"; the rifle is carried unpacked",
        item->GetBaseGeom()->GetDisplayName());
    return;
  }
  if (!added->IsKindOf<ZWQ3ItemContainer>()) return;
  auto* sniperCase = static_cast<ZWQ3ItemContainer*>(added);
  const ZGEOMREF rifle = GetRefFromGeom(item);
  // The rifle is released from its holder before it goes into the case, which then takes the left
  // hand. m_bPacked keeps EquipFromProfile from also putting the rifle in the right hand or
  // placing it in the level.
  item->SetHolder(0, nullptr, false, false);
  sniperCase->Insert(rifle, true);
  m_Player.AttachToLeftHand(GetRefFromGeom(sniperCase));
  m_bPacked = true;
}

// The bits add up rather than exclude each other: a pair instance with 0x4000 and 0x1000 set gets
// 4 + 3 + 1 = 8 clips, a shotgun with 0x2000 gets 2 + 2 = 4.
std::int32_t EntryEquipper::Clips(const ZWQ3ItemWeapon& weapon) const {
  const std::int32_t type = weapon.GetItemType();
  std::int32_t clips = type == kTypeCustomPistol || weapon.m_bDualInstance ? 4 : type == kTypeCustomShotgun ? 2 : 1;
  const std::uint32_t word = m_Entry.upgrades[1];
  if (word & kThreeClips) clips += 3;
  if (word & kTwoClips) clips += 2;
  if (word & kOneClip) clips += 1;
  return clips;
}

void EntryEquipper::GiveAmmunition(ZItem* item, Role role) {
  auto* weapon = static_cast<ZItemWeapon*>(item);
  ZItemTemplateWeapon* templ = weapon->GetWeaponTemplate();
  if (!templ || !templ->GetAmmoTemplate(0)) return;  // a bomb or a blade fires nothing
  ZItemAmmo* ammo = m_Player.FindAmmoForWeapon(weapon);
  if (!ammo) {
    ammo = CreateAmmoItem(m_Player, *templ);
    if (!ammo) return;
    m_Player.AddItem(GetRefFromGeom(ammo));
    ammo->SetState(IS_HIDE);
  }
  // Rounds are added to what is carried: weapons sharing their ammunition keep each other's.
  std::uint32_t rounds = 0;
  if (ZWQ3ItemWeaponCustom* custom = AsCustom(item)) {
    const std::int32_t clips = Clips(*custom);
    // The count does not use the template's clip size here: one clip gives 6 * 1 + 5 = 11 rounds,
    // four give 29.
    if (custom->GetItemType() == kTypeCustomSniper && (m_Entry.upgrades[1] & kLargeMagazine)) {
      rounds = std::uint32_t(6 * clips + 5);
    } else if (role == kSecond && m_pFirst) {
      // FitUpgrades applied the template values through the first instance alone, so the second
      // takes its clip size and loaded rounds from there. At a clip size of 8 and 4 clips, each
      // instance adds 32 rounds.
      rounds = std::uint32_t(clips) * ClipSizeOf(m_pFirst);
      weapon->SetRoundsInClip(m_pFirst->m_RoundsInClip);
    } else {
      rounds = std::uint32_t(clips) * ClipSizeOf(weapon);
    }
  } else {
    const ZItemTemplateAmmo* ammoTemplate = templ->GetAmmoTemplate(0);
    rounds = ammoTemplate ? 2 * ammoTemplate->GetClipSize() : 0;
  }
  // Set only when the first instance got this far. If it returned early, m_pFirst stays null and
  // the second is counted by its own clip size.
  if (role == kFirst) m_pFirst = weapon;
  ammo->SetRounds(ammo->GetRounds() + rounds);
}

}  // namespace

// Gives every profile entry but the vest to the player, then decides where a weapon that cannot be
// stored goes: into the level if the level places weapons itself, otherwise into his hand. The
// standard equipment has to be selected before the inventory is walked.
void ZVelmor3::EquipFromProfile() {
  ZWQ3GameData* game = ZWQ3GameData::Get();
  if (!game) return;  // the profile is the game data's
  game->SelectStandardEquipment();
  ZWQ3LevelControl* level = game->m_pLevelControl;
  bool handed = false;
  ZProfileData::InventoryEntry entry;
  for (bool more = ZProfileData::IterateInventory(entry, true); more; more = ZProfileData::NextInventoryItem(entry)) {
    if (entry.type == kTypeKevlarVest) continue;  // it protects him through his damage alone
    EntryEquipper equipper(*this, entry, level);
    ZItem* item = equipper.Give();
    if (!item || equipper.IsPacked() || !item->IsKindOf<ZWQ3ItemWeapon>() || !IsNotStorable(item)) continue;
    if (level && level->QueryEquipment(ZWQ3LevelControl::kEquipPlacesWeapons)) {
      const ZGEOMREF ref = GetRefFromGeom(item);
      SendMessageTo(this, RemoveItemFromInventoryMessage(), ref);
      // The message can have side effects, so the item is touched again only if its reference
      // still names it.
      if (GetGeomFromRef(ref) != item) continue;
      item->SetHolder(0, nullptr, false, false);
      item->SetState(IS_NORMAL);
      level->PlaceEquipmentWeapon(item);
    } else if (!handed) {
      AttachToRightHand(GetRefFromGeom(item));
      m_pItemToShow = item;
      handed = true;
    }
  }
}

}  // namespace vq
