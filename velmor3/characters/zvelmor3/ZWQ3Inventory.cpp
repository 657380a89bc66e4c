/*
 * Finds, adds, counts and removes what the player carries, and steps through it on the cycle
 * action. The carried items stand in a list inside an inventory event of the player; the code
 * keeps a pointer to that list and the event's handle, and drops the pointer once the handle stops
 * resolving. Init sets this up for a level. Changes to the list are requested by messages to the
 * player instead of being written directly, so the code looks at the outcome afterwards. The
 * functions at the end deal with item types, ammunition items and the player's collision box.
 */
#include "velmor3/characters/zvelmor3/ZWQ3Inventory.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace inventory {

ZActionHandle s_CycleInventory("CycleInventory");

// The highest item type of the item-type table (0 is no type).
constexpr std::int32_t kLastItemType = 320;
// Item types of the covert weapons: the syringes and the fibre wire.
constexpr std::int32_t kCovertWeaponTypes[] = {51, 52, 53, 54, 312, 38};

// Accepts null, so callers can pass the result of a handle look-up straight in and test once.
ZItem* AsItem(ZGEOM* geom) { return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr; }

bool IsCovertWeaponType(std::int32_t type) {
  return std::find(std::begin(kCovertWeaponTypes), std::end(kCovertWeaponTypes), type) !=
         std::end(kCovertWeaponTypes);
}

// The level's named value as a geom reference; 0 when the level has none.
ZGEOMREF LevelRef(const char* name) {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) ? ZGEOMREF(value) : 0;
}

// The first item template named `name` (without regard to case) in the group or below it.
ZItemTemplate* FindTemplateInGroup(ZGEOMREF groupRef, const char* name) {
  ZGEOM* geom = groupRef ? GetGeomFromRef(groupRef) : nullptr;
  if (!geom || !geom->IsKindOf<ZGROUP>()) return nullptr;
  const auto* group = static_cast<const ZGROUP*>(geom);
  // The walk starts at the group's own record and advances before the first test, so the group
  // itself is not a candidate. It ends when the record becomes null.
  ZBaseGeom* record = group->GetBaseGeom();
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* child = record->GetGeom();
    if (ZItemTemplate::IsKindOfItemTemplate(child) && CompareNoCase(record->GetDisplayName(), name) == 0)
      return static_cast<ZItemTemplate*>(child);
  }
  return nullptr;
}

// The first item template of that item type in the group or below it.
ZItemTemplate* FindTemplateOfTypeInGroup(ZGEOMREF groupRef, std::int32_t type) {
  ZGEOM* geom = groupRef ? GetGeomFromRef(groupRef) : nullptr;
  if (!geom || !geom->IsKindOf<ZGROUP>()) return nullptr;
  const auto* group = static_cast<const ZGROUP*>(geom);
  ZBaseGeom* record = group->GetBaseGeom();
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* child = record->GetGeom();
    // GetGeomItemType gives 0 for a template without a type, so a search for type 0 could match
    // one of those; AddItemByType turns 0 away before it gets here.
    if (ZItemTemplate::IsKindOfItemTemplate(child) && GetGeomItemType(child) == type)
      return static_cast<ZItemTemplate*>(child);
  }
  return nullptr;
}

}  // namespace inventory

// The groups are searched in this order and the first match wins, so the order decides between
// equal names in two groups.
const char* const ZWQ3Inventory::kTemplateGroupNames[kTemplateGroupCount] = {
    "WeaponsGroup", "ItemsGroup", "EquipmentsGroup", "ContainersGroup"};
// Static, so the count outlives a single player object; Init is what sets it back.
std::int32_t ZWQ3Inventory::s_nCycleIndex = 0;

// An unchecked downcast: it holds only while this object is the inventory part of a ZVelmor3.
ZVelmor3& ZWQ3Inventory::Player() { return static_cast<ZVelmor3&>(*this); }

void ZWQ3Inventory::SendToPlayer(std::uint16_t message, ZGEOMREF item) {
  ZVelmor3& player = Player();
  // A message number of 0 counts as not available and nothing is sent, so a request can go without
  // effect.
  if (message) player.SendMessageTo(&player, message, std::uint32_t(item));
}

void ZWQ3Inventory::Init() {
  // The event has to exist before RefreshItemList runs, because that function only looks for one
  // and does not add it.
  CInventory* event = FindOrAddInventory(&Player());
  m_rInventoryEvent = event ? event->GetRef() : 0;
  m_rWeaponsGroup = inventory::LevelRef("WeaponsGroup");
  RefreshItemList();
  // The index counts presses against the item list of the level being played: left from an
  // earlier level, it would make this level's first press choose another item, or put the
  // hands away.
  s_nCycleIndex = 0;
}

// Asks the player for the address of the item list: the message carries a pointer to the local
// `list`, which the answering event fills in. The inner block ends the payload's life right after
// the send.
void ZWQ3Inventory::RefreshItemList() {
  ZInventoryList* list = nullptr;
  {
    ZMessagePayload<ZInventoryList**> payload(&list);
    ZVelmor3& player = Player();
    if (InventoryListPtrMessage()) player.SendMessageTo(&player, InventoryListPtrMessage(), payload.Handle());
  }
  // The list is trusted only while the event that answered lives.
  CInventory* event = FindInventory(&Player());
  // The answer counts only when it is the address of the found event's own list; no answer leaves
  // `list` null and fails the same test. This ties the kept pointer to the handle that GetItemList
  // checks later.
  if (event && list == &event->GetItemList()) {
    m_rInventoryEvent = event->GetRef();
    m_pItemList = list;
  } else {
    m_pItemList = nullptr;
  }
}

// The list lives inside the event, so the pointer would dangle once the event is gone; the handle
// is therefore resolved on every call. A dropped pointer stays null until RefreshItemList is
// called, so callers have to expect null and should not keep the result across messages.
ZInventoryList* ZWQ3Inventory::GetItemList() {
  if (m_pItemList && (!m_rInventoryEvent || GetEventFromRef(m_rInventoryEvent) == nullptr))
    m_pItemList = nullptr;
  return m_pItemList;
}

// Does not refresh: without a current list the answer is false, the same as for an item that is
// not carried.
bool ZWQ3Inventory::ContainsItem(ZGEOMREF item) {
  const ZInventoryList* list = GetItemList();
  return list && item && std::find(list->begin(), list->end(), item) != list->end();
}

bool ZWQ3Inventory::HasItemWithTemplate(ZGEOMREF templ) {
  const ZInventoryList* list = GetItemList();
  if (!list || !templ) return false;
  for (ZGEOMREF ref : *list)
    if (ZItem* item = inventory::AsItem(GetGeomFromRef(ref)); item && item->GetTemplateRef() == templ)
      return true;
  return false;
}

// Compares without regard to case and returns the first match in list order. With `byTemplate` the
// name of the item's template is compared instead of the item's own, and items without a template
// are passed over.
ZGEOMREF ZWQ3Inventory::FindItemByName(const char* name, bool byTemplate) {
  if (!name) return 0;
  if (!GetItemList()) RefreshItemList();
  const ZInventoryList* list = GetItemList();
  if (!list) return 0;
  for (ZGEOMREF ref : *list) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) {
      Log("Inventory: the player carries the reference %u, which names no geom any more; skipped\n",
          unsigned(ref));
      continue;
    }
    ZItem* item = inventory::AsItem(geom);
    if (!item) continue;
    const ZGEOM* named = item;
    if (byTemplate) {
      named = item->GetTemplate();
      if (!named) continue;
    }
    if (CompareNoCase(named->GetBaseGeom()->GetDisplayName(), name) == 0) return ref;
  }
  return 0;
}

ZItem* ZWQ3Inventory::FindItemByType(std::int32_t type) {
  if (!GetItemList()) RefreshItemList();
  const ZInventoryList* list = GetItemList();
  if (!list) return nullptr;
  for (ZGEOMREF ref : *list) {
    ZItem* item = inventory::AsItem(GetGeomFromRef(ref));
    if (item && GetGeomItemType(item) == type) return item;
  }
  return nullptr;
}

// Goes from the weapon's template to its first ammunition template, then to the first carried item
// of that ammunition's type. It reads that one item and does not add up several: items of 10 and 5
// rounds give 10. A missing link on the way gives 0.
std::int32_t ZWQ3Inventory::CountAmmoForWeapon(const ZItemWeapon* weapon) {
  ZItemTemplate* templ = weapon ? weapon->GetTemplate() : nullptr;
  if (!templ || !templ->IsKindOf<ZWQ3ItemTemplateWeapon>()) return 0;
  ZItemTemplateAmmo* ammo = static_cast<ZWQ3ItemTemplateWeapon*>(templ)->GetAmmoTemplate(0);
  if (!ammo) return 0;
  const ZItem* carried = FindItemByType(GetGeomItemType(ammo));
  return carried && carried->IsKindOf<ZItemAmmo>()
             ? std::int32_t(static_cast<const ZItemAmmo*>(carried)->GetRounds())
             : 0;
}

// With `excludeCovert` a weapon of a covert type does not count, yet the search goes on past it:
// carrying only a weapon of type 38 gives false, and adding one of type 60 gives true.
bool ZWQ3Inventory::HasWeapon(bool excludeCovert) {
  RefreshItemList();
  const ZInventoryList* list = GetItemList();
  if (!list) return false;
  for (ZGEOMREF ref : *list) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !geom->IsKindOf<ZWQ3ItemWeapon>()) continue;
    if (!excludeCovert || !inventory::IsCovertWeaponType(GetGeomItemType(geom))) return true;
  }
  return false;
}

void ZWQ3Inventory::RemoveWeaponsExcept(const std::vector<ZGEOMREF>* keep) {
  RefreshItemList();
  // Removes one weapon a round and searches again from the start, because a removal changes the
  // list and would invalidate an iterator held across it. A null `keep` spares nothing.
  for (;;) {
    const ZInventoryList* list = GetItemList();
    if (!list || list->empty()) return;
    ZGEOMREF found = 0;
    for (ZGEOMREF ref : *list) {
      ZGEOM* geom = GetGeomFromRef(ref);
      if (!geom || !geom->IsKindOf<ZWQ3ItemWeapon>()) continue;
      if (keep && std::find(keep->begin(), keep->end(), ref) != keep->end()) continue;
      found = ref;
      break;
    }
    if (!found) return;
    // The size is copied before the message, since `list` may be gone afterwards. With 5 items
    // before, 4 after lets the loop go on, while 5 after, or no list, ends it.
    const std::size_t before = list->size();
    SendToPlayer(RemoveItemFromInventoryMessage(), found);
    // Nothing took the weapon out: asking again would never end.
    const ZInventoryList* after = GetItemList();
    if (!after || after->size() >= before) {
      Log("Inventory: the player's inventory kept a weapon it was asked to remove; the rest stay\n");
      return;
    }
  }
}

ZItem* ZWQ3Inventory::AddItemByTemplateName(const char* templateName, bool allowDuplicate) {
  if (!templateName) return nullptr;
  // A duplicate is judged by the template's name, so an item already carried from a template of
  // that name makes the call return null.
  if (!allowDuplicate && FindItemByName(templateName, true)) return nullptr;
  ZItemTemplate* templ = nullptr;
  for (const char* groupName : kTemplateGroupNames) {
    templ = inventory::FindTemplateInGroup(inventory::LevelRef(groupName), templateName);
    if (templ) break;
  }
  return templ ? AddItem(GetRefFromGeom(templ)) : nullptr;
}

ZItem* ZWQ3Inventory::AddItemByType(std::int32_t type, bool allowDuplicate) {
  if (type <= 0 || type > inventory::kLastItemType) {
    Log("Inventory: no item type %d (the table holds 1 to %d); nothing is added\n", int(type),
        int(inventory::kLastItemType));
    return nullptr;
  }
  // The template a level names after the type is the one of that type.
  for (const char* groupName : kTemplateGroupNames) {
    // Only the template's name is passed on, so the duplicate test and the group search run again
    // by name, from the first group. The first group holding the type settles the result, even
    // when that result is null.
    if (ZItemTemplate* templ = inventory::FindTemplateOfTypeInGroup(inventory::LevelRef(groupName), type))
      return AddItemByTemplateName(templ->GetBaseGeom()->GetDisplayName(), allowDuplicate);
  }
  return nullptr;
}

// Takes either an existing item, which is added as it is, or a template, from which a new item is
// first created under the scene's root group. Other kinds of geom, and a handle that no longer
// resolves, give null.
ZItem* ZWQ3Inventory::AddItem(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  if (!geom) return nullptr;
  ZItem* item = nullptr;
  if (geom->IsKindOf<ZItem>()) {
    item = static_cast<ZItem*>(geom);
  } else if (ZItemTemplate::IsKindOfItemTemplate(geom)) {
    ZSceneServices* scene = FindSceneServices();
    ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    if (!root || !root->IsKindOf<ZGROUP>()) return nullptr;
    item = static_cast<ZItemTemplate*>(geom)->CreateItem(static_cast<ZGROUP*>(root), kItemCreateTag, false,
                                                         false);
    if (!item) return nullptr;
  } else {
    return nullptr;
  }
  // The handle is taken before the message because handling it may remove the item. Resolving it
  // again returns a live item or null; it does not prove that the inventory accepted the item.
  const ZGEOMREF itemRef = GetRefFromGeom(item);
  SendToPlayer(AddItemToInventoryMessage(), itemRef);
  return inventory::AsItem(GetGeomFromRef(itemRef));
}

void ZWQ3Inventory::CycleInventory() {
  ZVelmor3& player = Player();
  if (!player.AreControlsEnabled() || (player.GetStateFlags() & ZPlayer::kStateControlsLocked)) return;
  if (!inventory::s_CycleInventory.IsActive()) return;
  const ZInventoryList* list = GetItemList();
  if (!list) return;
  const std::int32_t count = std::int32_t(list->size());
  // With 3 items, the indices 0 to 2 select them in turn, 3 selects nothing in hand through
  // SelectItem(0), and the step to 4 wraps to 0. If the list has shrunk to 1 while the index
  // stands at 3, this press selects nothing new and only wraps. An entry that is no item is
  // skipped, but still uses up its press.
  if (s_nCycleIndex == count) {
    player.SelectItem(0);
  } else if (s_nCycleIndex >= 0 && s_nCycleIndex < count) {
    const ZGEOMREF ref = (*list)[std::size_t(s_nCycleIndex)];
    if (inventory::AsItem(GetGeomFromRef(ref))) player.SelectItem(ref);
  }
  ++s_nCycleIndex;
  if (s_nCycleIndex > count) s_nCycleIndex = 0;
}

// --- Shared helpers

std::int32_t GetGeomItemType(const ZGEOM* geom) {
  // Items and templates both answer here, so a carried item can be matched with a template by
  // number. 0 stands for null, for a kind not listed and for ammunition without a type.
  if (!geom) return 0;
  if (geom->IsKindOf<ZWQ3ItemTemplate>()) return static_cast<const ZWQ3ItemTemplate*>(geom)->GetItemType();
  if (geom->IsKindOf<ZWQ3ItemTemplateContainer>())
    return static_cast<const ZWQ3ItemTemplateContainer*>(geom)->GetItemType();
  if (geom->IsKindOf<ZWQ3ItemTemplateWeapon>())
    return static_cast<const ZWQ3ItemTemplateWeapon*>(geom)->GetItemType();
  if (geom->IsKindOf<ZWQ3Item>()) return static_cast<const ZWQ3Item*>(geom)->GetItemType();
  if (geom->IsKindOf<ZWQ3ItemWeapon>()) return static_cast<const ZWQ3ItemWeapon*>(geom)->GetItemType();
  if (geom->IsKindOf<ZWQ3ItemContainer>()) return static_cast<const ZWQ3ItemContainer*>(geom)->GetItemType();
  // Ammunition has no game class of its own: its template carries the type.
  const ZItemTemplateAmmo* ammo = nullptr;
  if (geom->IsKindOf<ZItemTemplateAmmo>())
    ammo = static_cast<const ZItemTemplateAmmo*>(geom);
  else if (geom->IsKindOf<ZItemAmmo>())
    if (const ZItemTemplate* templ = static_cast<const ZItemAmmo*>(geom)->GetTemplate();
        templ && templ->IsKindOf<ZItemTemplateAmmo>())
      ammo = static_cast<const ZItemTemplateAmmo*>(templ);
  if (!ammo) return 0;
  std::int32_t type = 0;
  ammo->GetItemType(type);
  // A negative number is folded into 0, so callers have one value for no type.
  return type > 0 ? type : 0;
}

ZItemTemplateWeapon* FindWeaponTemplateByType(ZGEOMREF weaponsGroup, std::int32_t type) {
  ZGEOM* geom = weaponsGroup ? GetGeomFromRef(weaponsGroup) : nullptr;
  if (!geom || !geom->IsKindOf<ZGROUP>()) return nullptr;
  const auto* group = static_cast<const ZGROUP*>(geom);
  ZBaseGeom* record = group->GetBaseGeom();
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* child = record->GetGeom();
    // Only ZWQ3ItemTemplateWeapon has the GetItemType used here, so other templates in the group
    // are passed over even if their type would match.
    if (child && child->IsKindOf<ZWQ3ItemTemplateWeapon>() &&
        static_cast<ZWQ3ItemTemplateWeapon*>(child)->GetItemType() == type)
      return static_cast<ZItemTemplateWeapon*>(child);
  }
  return nullptr;
}

// GetSize serves as half the extent on each axis: with centre 100 and size 20, an x of 130 becomes
// 120, and a point inside comes back unchanged. The sizes must not be negative, since std::clamp
// needs its lower bound at or below the upper.
ZVec3 ClampPointToGeomBounds(const ZGEOM& geom, const ZVec3& point) {
  const ZVec3& centre = geom.GetBaseGeom()->GetCenter();
  const ZVec3& half = geom.GetBaseGeom()->GetSize();
  return ZVec3{std::clamp(point.x, centre.x - half.x, centre.x + half.x),
               std::clamp(point.y, centre.y - half.y, centre.y + half.y),
               std::clamp(point.z, centre.z - half.z, centre.z + half.z)};
}

ZItemAmmo* CreateAmmoItem(ZVelmor3& player, const ZItemTemplateWeapon& weaponTemplate) {
  ZItemTemplateAmmo* ammo = weaponTemplate.GetAmmoTemplate(0);
  ZGROUP* group = player.GetBaseGeom()->GetParentGroup();
  ZItem* item = ammo && group ? ammo->CreateItem(group, kItemCreateTag, false, false) : nullptr;
  if (!item || !item->IsKindOf<ZItemAmmo>()) {
    Log("Inventory: the weapon template \"%s\" gives no ammunition item\n",
        weaponTemplate.GetBaseGeom()->GetDisplayName());
    return nullptr;
  }
  auto* rounds = static_cast<ZItemAmmo*>(item);
  const ZGEOMREF ref = GetRefFromGeom(rounds);
  // The item starts empty; giving it rounds is left to the caller.
  rounds->SetRounds(0);
  rounds->SetHolder(GetRefFromGeom(&player), nullptr, false, true);
  // SetHolder and SetState may each cost the item its life, so the handle is resolved after both
  // and compared with the pointer before that is used or returned.
  if (GetGeomFromRef(ref) != rounds) return nullptr;
  rounds->SetState(IS_HIDE);
  return GetGeomFromRef(ref) == rounds ? rounds : nullptr;
}

// Fits the player's box to his present posture and returns true only when the size changed and the
// new box is free. `halfExtents` is written before the test and holds the wanted size even on
// false. `blocked` is set here but not cleared, so the caller has to clear it beforehand.
bool TestPostureClearance(ZVelmor3& player, ZCollisionQuery& query, ZVec3& position, ZVec3& halfExtents,
                          const ZVec3& boxCentre, const ZVec3& previousHalfExtents, std::int32_t& posture,
                          bool& blocked) {
  const bool crouched = player.IsCrouched(false);
  const bool running = !crouched && (player.GetStateFlags() & ZPlayer::kStateRunning) != 0;
  const std::int32_t now = crouched ? kPostureCrouched : running ? kPostureRunning : kPostureStanding;
  halfExtents = ZVec3{40.0f, crouched ? 60.0f : running ? 82.0f : 100.0f, 40.0f};
  // Exact comparison works when the caller passes back sizes this function produced, as they come
  // from the same constants.
  if (halfExtents.x == previousHalfExtents.x && halfExtents.y == previousHalfExtents.y &&
      halfExtents.z == previousHalfExtents.z) {
    posture = now;
    return false;
  }
  // Lifting the centre by the growth in half height keeps the feet in place: from crouched 60 to
  // standing 100 the rise is 40, so a centre at 60 goes to 100 and the bottom stays at 0. When
  // shrinking, the rise is negative and the centre sinks.
  const float rise = halfExtents.y - previousHalfExtents.y;
  const ZVec3 centre{boxCentre.x, boxCentre.y + rise, boxCentre.z};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // A true result from TestBox means that something is in the way.
  if (!query.TestBox(identity, centre, halfExtents)) {
    posture = now;
    position.y += rise;
    return true;
  }
  // A smaller box that still touches something is not reported as blocked; posture and position
  // stay as they were.
  if (rise < 0.0f) return false;
  blocked = true;
  // `posture` still holds the old value here, because the change was refused, and it selects which
  // flags are set. From standing no flag is touched.
  if (posture == kPostureCrouched) {
    player.m_nStanceFlags |= 0x80020;
  } else if (posture == kPostureRunning) {
    player.m_nStanceFlags |= 0x100000;
    player.ChangeStateFlags(0x400, 0);
  }
  return false;
}

}  // namespace vq
