/*
 * Answers the script natives' questions about items and containers by turning plain geoms into
 * ZItem or ZItemContainer and calling these. Each hook first passes its geom through AsItem or
 * AsContainer, and a null or a geom of another class ends in a neutral answer (false, 0, -1 or no
 * action) instead of an error. The hooks object keeps no data of its own here; holders, states and
 * contents live in the items. Questions about contents share one walk, AnyContent, which stops at
 * the first item its visitor accepts.
 */
#include "engine/geomsextend/items/ZItemScriptHooks.h"

#include <strings.h>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

namespace itemscripthooks {

// Accepts null, so the result of a failed ref lookup can be passed straight in.
ZItem* AsItem(ZGEOM* geom) { return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr; }

ZItemContainer* AsContainer(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZItemContainer>() ? static_cast<ZItemContainer*>(geom) : nullptr;
}

// Item types of weapon templates that are no real weapon.
constexpr const char* kNotRealWeapons[] = {
    "NoType",
    "Equip_Bomb_01",
    "Equip_BombRemote_01",
    "CC_FiberWire_01",
    "CC_Syringe_Anastetic_01",
    "CC_Syringe_HeartAttack_01",
    "CC_Syringe_Laxative_01",
    "CC_Syringe_Poison_01",
    "CC_Syringe_Antidote_01",
};
constexpr const char* kSmokes[] = {"Item_Cigarette_01", "Item_CigaretteLit_01", "Item_CigarUnLit_01", "Item_Cigar_01"};

template <std::size_t N>
bool IsOneOf(const char* name, const char* const (&names)[N]) {
  // The comparison is exact, including case, unlike the one in FindByTemplateName.
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// A template's item type: its name.
const char* ItemTypeOf(const ZGEOM& templ) { return templ.GetBaseGeom()->GetDisplayName(); }

// Calls `visit` with every item of the container's contents until it answers true.
template <class Visit>
bool AnyContent(ZItemContainer& container, Visit visit) {
  REFTAB* contents = container.m_pContents.get();
  if (!contents) return false;
  for (int i = 0; i < contents->GetCount(); ++i) {
    // Entries that do not resolve to an item are skipped; level data may also list templates here.
    ZItem* item = AsItem(GetGeomFromRef(ZGEOMREF(contents->GetAt(i))));
    if (item && visit(*item)) return true;
  }
  return false;
}

ZItemScriptHooks s_Hooks;

}  // namespace itemscripthooks

void InstallItemScriptHooks() {
  // Setting first is how the earlier hooks are learnt; if they were another set, they go straight
  // back. A repeated call finds s_Hooks itself and changes nothing.
  ZItemHooks* previous = SetItemHooks(&itemscripthooks::s_Hooks);
  // Hooks installed by someone else stay.
  if (previous && previous != &itemscripthooks::s_Hooks) SetItemHooks(previous);
}

bool ZItemScriptHooks::SetHolder(ZGEOM* holder, ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  if (!item) return false;
  ZGEOM* current = item->GetHolder();
  if (!holder && current) {
    // Let go where it is: into the old holder's room, at the place it has now.
    if (ZROOM* room = ZROOM::EnclosingRoomOf(current->GetBaseGeom())) {
      ZMat3 rotation;
      ZVec3 position;
      // Read before the item changes groups and written back after it, so that the new parent does
      // not shift the item. Without a room, or when the room does not take it, the item is not
      // placed anew but still loses its holder below.
      item->GetCarryTransform(rotation, position);
      if (room->AddChildThunk(item->GetBaseGeom(), 0)) item->SetWorldTransform(rotation, position);
    }
  }
  // The item goes under the group the holder stands in, not under the holder itself; SetHolderFull
  // passes the character as the parent instead.
  ZGROUP* parent = holder ? holder->GetBaseGeom()->GetParentGroup() : nullptr;
  item->SetHolder(holder ? GetRefFromGeom(holder) : 0, parent, true, true);
  return true;
}

std::uint32_t ZItemScriptHooks::GetHolder(ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  return item ? item->GetHolderRef() : 0;
}

void ZItemScriptHooks::SetState(ZGEOM* geom, std::int32_t state) {
  ZItem* item = itemscripthooks::AsItem(geom);
  if (!item) return;
  const std::uint32_t bits = std::uint32_t(state);
  // Clearing the lowest set bit must leave nothing: 0x10 & 0x0F is 0 and passes, 0x06 & 0x05 is
  // 0x04 and fails. Zero would pass that test, so it is excluded by itself. A negative state
  // becomes a large unsigned number and fails the upper bound, as 0x100 does.
  const bool oneState = bits != 0 && bits <= IS_LASTITEM && (bits & (bits - 1)) == 0;
  const bool weaponRefuses = item->IsKindOf<ZItemWeapon>() && (bits == IS_ACTIVATE2 || bits == IS_LASTITEM);
  if (!oneState || weaponRefuses) {
    Log("Items: a script asks \"%s\" for state 0x%x, which it does not have; nothing changes",
        item->GetBaseGeom()->GetDisplayName(), bits);
    return;
  }
  item->SetState(ITEMSTATE(bits));
}

std::int32_t ZItemScriptHooks::GetState(ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  // 0 is no ITEMSTATE value, so it can only mean that the geom is not an item.
  return item ? std::int32_t(item->GetState()) : 0;
}

}  // namespace vq

namespace vq {

bool ZItemScriptHooks::IsItem(ZGEOM* geom) { return itemscripthooks::AsItem(geom) != nullptr; }

bool ZItemScriptHooks::SetHolderFull(std::uint32_t holder, ZGEOM* character, ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  if (!item) return false;
  // The parent the item is put under must be a group: another geom leaves the parent as it is.
  ZGROUP* parent = character && character->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(character) : nullptr;
  // The holder ref goes in as given, and a 0 does not move the item into a room as SetHolder does.
  item->SetHolder(holder, parent, true, true);
  return true;
}

void ZItemScriptHooks::SetActionEnabled(ZGEOM* geom, bool on) {
  if (ZItem* item = itemscripthooks::AsItem(geom)) item->SetActionEnabled(on);
}

bool ZItemScriptHooks::SetSeeable(ZGEOM* geom, bool on) {
  ZItem* item = itemscripthooks::AsItem(geom);
  if (!item) return false;
  item->SetSeeable(on);
  return true;
}

std::uint32_t ZItemScriptHooks::GetTemplate(ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  return item ? item->GetTemplateRef() : 0;
}

std::int32_t ZItemScriptHooks::FindAttachBoxAnimation(ZGEOM* geom, const char* name) {
  ZItem* item = itemscripthooks::AsItem(geom);
  ZGEOM* box = item ? item->GetAttachBox() : nullptr;
  if (!box || !box->IsKindOf<ZLNKOBJ>()) return -1;
  // Preset so that the answer stays -1, the same as for a missing or unsuitable box, if the lookup
  // writes no id.
  ZAnimSlotId id = -1;
  static_cast<ZLNKOBJ*>(box)->FindAnimationId(&id, name);
  return id;
}

bool ZItemScriptHooks::IsCigarOrCigarette(ZGEOM* geom) {
  ZItem* item = itemscripthooks::AsItem(geom);
  ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  // Only plain item templates (the engine's and the game's own) answer with an item type;
  // weapon (and bomb), ammunition and container templates do not.
  if (!templ || templ->IsKindOf<ZItemTemplateWeapon>() || templ->IsKindOf<ZItemTemplateAmmo>() ||
      templ->IsKindOf<ZItemTemplateContainer>())
    return false;
  return itemscripthooks::IsOneOf(itemscripthooks::ItemTypeOf(*templ), itemscripthooks::kSmokes);
}

void ZItemScriptHooks::PutDown(ZGEOM* geom, const ZVec3& position) {
  ZItem* item = itemscripthooks::AsItem(geom);
  if (!item) return;
  item->SetState(IS_NORMAL);
  item->SetActionEnabled(true);
  // The hands are emptied while the item still knows its holder; once SetHolder has cleared it,
  // the character could not be found from the item. Each hand is checked by itself, and only a
  // hand that holds this very item is emptied, so another item in the other hand stays.
  if (ZGEOM* holder = item->GetHolder(); holder && holder->IsKindOf<ZLNKWHANDS>()) {
    auto* hands = static_cast<ZLNKWHANDS*>(holder);
    if (hands->GetRightHandItem() == item) hands->AttachToRightHand(0);
    if (hands->GetLeftHandItem() == item) hands->AttachToLeftHand(0);
  }
  item->SetHolder(0, nullptr, true, true);
  // Comes last, after the change of holder and parent; only the position is given, no rotation.
  item->SetWorldPosition(position);
}

bool ZItemScriptHooks::IsContainer(ZGEOM* geom) { return itemscripthooks::AsContainer(geom) != nullptr; }

void ZItemScriptHooks::Insert(ZGEOM* container, ZGEOM* item) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  // Not forced, so the template may still refuse the item, and the script gets no answer about it.
  // Contains tells whether the item went in.
  if (c && itemscripthooks::AsItem(item) && item != container) c->Insert(GetRefFromGeom(item), false);
}

void ZItemScriptHooks::Remove(ZGEOM* container, ZGEOM* item) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  if (c && itemscripthooks::AsItem(item)) c->Remove(GetRefFromGeom(item));
}

int ZItemScriptHooks::GetContentCount(ZGEOM* container) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  if (!c) return -1;
  REFTAB* contents = c->m_pContents.get();
  // An item still waiting in the container's pending list is not counted, so the number can lag
  // behind an Insert until the container's next frame. -1 above means no container, 0 an empty
  // one.
  return contents ? contents->GetCount() : 0;
}

bool ZItemScriptHooks::Contains(ZGEOM* container, ZGEOM* item) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  return c && itemscripthooks::AsItem(item) && c->Contains(GetRefFromGeom(item));
}

bool ZItemScriptHooks::HasWeapon(ZGEOM* container, bool real) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  if (!c) return false;
  return itemscripthooks::AnyContent(*c, [real](ZItem& item) {
    if (!item.IsKindOf<ZItemWeapon>()) return false;
    if (!real) return true;
    // A weapon without a weapon template cannot be shown to be real and does not count. A case
    // holding only a weapon of type "CC_FiberWire_01" thus answers true when `real` is false, and
    // false when it is true.
    ZItemTemplate* templ = item.GetTemplate();
    if (!templ || !templ->IsKindOf<ZItemTemplateWeapon>()) return false;
    return !itemscripthooks::IsOneOf(itemscripthooks::ItemTypeOf(*templ), itemscripthooks::kNotRealWeapons);
  });
}

std::uint32_t ZItemScriptHooks::FindByTemplateName(ZGEOM* container, const char* name) {
  ZItemContainer* c = itemscripthooks::AsContainer(container);
  ZGEOMREF found = 0;
  if (!c || !name) return 0;
  itemscripthooks::AnyContent(*c, [&](ZItem& item) {
    ZItemTemplate* templ = item.GetTemplate();
    // Case is ignored here. Answering false moves on to the next item, so the first match in
    // contents order wins, and `found` stays 0 when there is none.
    if (!templ || strcasecmp(templ->GetBaseGeom()->GetDisplayName(), name) != 0) return false;
    found = GetRefFromGeom(&item);
    return true;
  });
  return found;
}

// A ref that resolves to no geom, or to one that is not an item, gives null.
ZItem* RefToZItem(std::uint32_t ref) { return itemscripthooks::AsItem(GetGeomFromRef(ZGEOMREF(ref))); }

}  // namespace vq
