// The player's item-kind predicates: how the player's code and the level scripts classify
// items by their item type (the game's item-type table, 0 to ZVelmor3::kLastItemType) and by
// their template's carry kind and no-stow value.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace itemkinds {

// Sorts items into kinds so that other player code can ask whether one is shown, stored, held in
// one hand or usable now. Most answers come from the item type, which HandItemType reads and
// limits to the table, compared with single numbers or with lists of ranges. Others look at the
// item's class or its template, and a few also at what his hands hold, how he moves and which
// camera mode is on. The kinds overlap, so a yes to one question does not mean a no to another.
struct TypeRange {
  std::int32_t first;
  std::int32_t last;
};

// Both ends count: {52, 52} matches only 52, and {144, 159} matches sixteen types.
bool InRanges(std::int32_t type, std::initializer_list<TypeRange> ranges) {
  for (const TypeRange& r : ranges)
    if (type >= r.first && type <= r.last) return true;
  return false;
}

// Keys, key cards, tickets, notes and tokens: carried, never shown in the hand.
constexpr std::initializer_list<TypeRange> kNotShownInHand = {
    {52, 52},   {62, 62},   {88, 88},   {90, 91},   {98, 98},   {100, 100}, {102, 102}, {144, 159},
    {161, 161}, {163, 164}, {185, 185}, {208, 208}, {213, 213}, {224, 224}, {227, 227}, {236, 236},
    {247, 247}, {249, 253}, {293, 293}, {302, 302}, {310, 310}, {312, 312}};
// Held in one hand whatever the template says.
constexpr std::initializer_list<TypeRange> kOneHandedTypes = {{8, 8},     {38, 38},   {40, 45},   {47, 47},
                                                             {51, 54},   {188, 188}, {199, 200}, {312, 312}};
// Items (not weapons) that go into the inventory besides the cases.
constexpr std::initializer_list<TypeRange> kStorableTypes = {{51, 54},   {67, 67},   {89, 89},   {93, 93},
                                                            {173, 173}, {300, 300}, {312, 312}};
// These types are also in kOneHandedTypes, except 60.
constexpr std::initializer_list<TypeRange> kKnifeLikeTypes = {{40, 42}, {60, 60}, {188, 188}, {200, 200}};

constexpr std::int32_t kKindCustomPistol = 2;
constexpr std::int32_t kKindPistolPickup = 3;
constexpr std::int32_t kKindStunGun = 47;

// Both types are also in kStorableTypes, so a toolbox can go into the inventory.
bool IsToolboxType(std::int32_t type) { return type == 89 || type == 93; }

}  // namespace itemkinds

using namespace itemkinds;

// A type outside the table is logged and becomes 0, so callers can compare the result without a
// range check. The log reads the item's path, so that branch needs a real item.
std::int32_t ZVelmor3::HandItemType(const ZGEOM* item) {
  const std::int32_t type = GetGeomItemType(item);
  if (type < 0 || type > kLastItemType) {
    std::string path;
    item->GetPathName(path, false);
    Log("Player: the item %s has the item type %d, outside the item-type table; it counts as none", path.c_str(),
        int(type));
    return 0;
  }
  return type;
}

bool IsCustomPistolGeom(const ZGEOM* item) { return ZVelmor3::HandItemType(item) == kKindCustomPistol; }

bool ZVelmor3::IsPistolPickup(const ZGEOM* item) { return item && HandItemType(item) == kKindPistolPickup; }

// Type 0 is no item. Type 38 shows that carrying and using differ: it is in the one-handed list
// but is not usable.
bool ZVelmor3::IsUsableHandItem(const ZGEOM* item) {
  const std::int32_t type = HandItemType(item);
  return type != 0 && type != 9 && type != 38 && type != 266;
}

bool ZVelmor3::IsShownInHand(const ZGEOM* item) { return !InRanges(HandItemType(item), kNotShownInHand); }

bool ZVelmor3::IsToolbox(const ZGEOM* item) { return IsToolboxType(HandItemType(item)); }

// The template can only add a yes. A template that says two-handed does not settle it, because the
// type list is still asked: type 47 is one-handed either way.
bool ZVelmor3::IsOneHandedCarry(const ZGEOM* item) {
  if (item && item->IsKindOf<ZItem>()) {
    const ZItemTemplate* templ = static_cast<const ZItem*>(item)->GetTemplate();
    if (templ && (templ->GetCarryKind() == IH_NONE || templ->GetCarryKind() == IH_ONEHANDED)) return true;
  }
  return InRanges(HandItemType(item), kOneHandedTypes);
}

// Class is asked before type, so weapons and suitcases are storable whatever their type number.
bool ZVelmor3::IsStorableItem(const ZGEOM* item) {
  if (!item) return false;
  if (item->IsKindOf<ZWQ3ItemWeapon>()) return true;
  if (item->IsKindOf<ZItem>() && IsSuitcase(static_cast<const ZItem*>(item), false)) return true;
  return InRanges(HandItemType(item), kStorableTypes);
}

bool ZVelmor3::IsAmmoItem(const ZGEOM* geom) { return geom && geom->IsKindOf<ZItemAmmo>(); }

// Reads the template's reference alone and is not the reverse of IsStorableItem: an item can
// answer yes or no to both. A missing item or template gives false.
bool ZVelmor3::IsNotStorable(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ && templ->GetTemplateRef() != 0;
}

// Can be true together with IsOneHandedCarry, which also goes by type.
bool ZVelmor3::IsTwoHanded(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ && templ->GetCarryKind() == IH_TWOHANDED;
}

bool ZVelmor3::IsHoldingToolbox() { return IsToolboxType(HandItemType(GetLeftHandItem())); }

bool ZVelmor3::IsHoldingKnifeLike() { return InRanges(HandItemType(GetRightHandWeapon()), kKnifeLikeTypes); }

bool ZVelmor3::IsHoldingStunGun() { return HandItemType(GetRightHandWeapon()) == kKindStunGun; }

bool ZVelmor3::IsHoldingWeapon() { return GetRightHandWeapon() != nullptr || GetLeftHandWeapon() != nullptr; }

// Tests his state first and the item last, so a null item asks only whether he could use something
// now. Movement modes 9 to 15 and 17 to 23 refuse; 16 lies between them and is allowed.
bool ZVelmor3::CanUseHandItem(const ZGEOM* item) {
  const std::int32_t mode = GetMovementModeId();
  if ((mode >= 9 && mode <= 15) || (mode >= 17 && mode <= 23)) return false;
  if (m_pCamera) {
    const std::int32_t camera = m_pCamera->GetCurrentMode();
    if (camera == WQ3CAM_SCOPE || camera == WQ3CAM_BINOCULARS) return false;
  }
  if (m_bScopeActive || m_pHostage) return false;
  return !item || IsUsableHandItem(item);
}

// Both hands must hold the same type, 2; any other pair of weapons is not treated as dual pistols.
bool ZVelmor3::IsDualWieldingPistols() {
  return HasDualWeapons() && HandItemType(GetRightHandItem()) == kKindCustomPistol &&
         HandItemType(GetLeftHandItem()) == kKindCustomPistol;
}

void ZVelmor3::PauseDualWield() {
  if (IsDualWieldingPistols()) m_bDualWieldPaused = 1;
}

// Clears the pause without checking his hands, so it also works after he has put a pistol away.
void ZVelmor3::UnpauseDualWield() { m_bDualWieldPaused = 0; }

// Ammunition is looked up under the item's own type number. Type 0 is turned away first, and an
// entry that is not ammunition gives null.
ZItemAmmo* ZVelmor3::FindAmmoFor(const ZGEOM* item) {
  const std::int32_t type = HandItemType(item);
  if (type == 0) return nullptr;
  ZItem* entry = FindItemByType(type);
  return entry && entry->IsKindOf<ZItemAmmo>() ? static_cast<ZItemAmmo*>(entry) : nullptr;
}

// Links two type numbers: an object of type 3 leads to the type 2 pistol he already carries, or
// null if he has none.
ZItem* ZVelmor3::FindPistolForKind3(const ZGEOM* object) {
  return HandItemType(object) == kKindPistolPickup ? FindItemByType(kKindCustomPistol) : nullptr;
}

// A null item returns null silently; an item whose template is missing or of another class is
// logged too.
ZWQ3ItemTemplate* ZVelmor3::GetWQ3Template(const ZItem* item) {
  ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  if (templ && templ->IsKindOf<ZWQ3ItemTemplate>()) return static_cast<ZWQ3ItemTemplate*>(templ);
  if (item) {
    std::string path;
    item->GetPathName(path, false);
    Log("Player: the item %s has no game item template", path.c_str());
  }
  return nullptr;
}

}  // namespace vq
