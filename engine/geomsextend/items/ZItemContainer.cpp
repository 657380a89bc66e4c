/*
 * Keeps items inside another item. A list of references says what is inside, and a slot table
 * pairs the template's "Pos_Place" children with the items lying on them. Scene data and CopyFrom
 * only fill the list; UpdateStates then rebuilds it, passing each entry through Insert, which
 * takes the item over, places it and hides it in a closed container. An item without an attach box
 * waits in a pending table that OnFrameUpdate retries, and Remove puts an item back into the
 * world. Holder and state changes can delete the container or the item, so methods take their own
 * reference first and test it before touching members again.
 */
#include "engine/geomsextend/items/ZItemContainer.h"

#include <cstdio>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace itemcontainerclass {

using itemprops::kBoth;
using itemprops::kSave;
using itemprops::OffsetOf;
using itemprops::PlainField;

// The place slots are not among the saved properties, so ReclaimPlaceSlots has to work them out
// again after a load.
const RTP::cProperty kProperties[] = {
    {"m_rPlaceAction", kSave, OffsetOf(&ZItemContainer::m_rPlaceAction), &PlainField<ZEVENTREF>,
     &PlainField<ZEVENTREF>},
    {"m_Contents", kBoth, OffsetOf(&ZItemContainer::m_pContents), &itemprops::RefListField,
     &itemprops::RefListField},
};

// Whether `pattern` occurs in `text`, letters compared case-blind.
bool NameHolds(const char* text, const char* pattern) {
  // Tries a match at each start position: "pos_place_01" holds "Pos_Place" at the first letter.
  // Only A to Z are folded, an empty text holds nothing, and neither pointer may be null.
  for (; *text; ++text) {
    const char* a = text;
    const char* b = pattern;
    for (; *a && *b; ++a, ++b) {
      char x = *a, y = *b;
      if (x >= 'A' && x <= 'Z') x = char(x + 32);
      if (y >= 'A' && y <= 'Z') y = char(y + 32);
      if (x != y) break;
    }
    if (!*b) return true;
  }
  return false;
}

// The localised text of an action under "AllLevels/Actions"; the key stands in for a text the
// level does not have.
std::string ActionText(const char* key) {
  // Without a system or an engine database the key itself is returned, so the action still gets a
  // text such as "PlaceItem".
  if (g_pSys)
    if (auto* database = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()))
      return database->Resources().GetText("AllLevels/Actions", key);
  return key;
}

// Templates are allowed beside items because UpdateStates creates an item from each template it
// finds in the list.
bool AcceptsContentsEntry(const ZGEOM* geom) {
  return geom && (geom->IsKindOf<ZItem>() || ZItemTemplate::IsKindOfItemTemplate(geom));
}

// The scene root as a group.
ZGROUP* SceneRootGroup() {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  return root && root->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(root) : nullptr;
}

// The room a geom stands in: a dynamic record's first room, else the room above it.
ZGROUP* RoomOf(const ZGEOM* geom) {
  // The last resort is the scene root, so an item leaving the container still gets a parent group
  // when no room is found. The result is null only when there is no root group either.
  ZROOM* room = nullptr;
  if (ZROOM::GetRoomsOf(geom->GetBaseGeom(), &room, 1) > 0 && room) return room;
  if ((room = ZROOM::EnclosingRoomOf(geom->GetBaseGeom()))) return room;
  return SceneRootGroup();
}

}  // namespace itemcontainerclass

ZGeomClassEntry& ZItemContainer::StaticClassEntry() { return geomclass::ZItemContainer; }

static constexpr ZSceneValue kZItemContainerValueRows[] = {
    {"m_Contents", ZSceneValueType::kGeoms},
};
const ZSceneValues ZItemContainer::s_SceneValues{kZItemContainerValueRows, std::size(kZItemContainerValueRows),
                                                 &ZItem::s_SceneValues};

// The list exists from construction on, because IsFull and GetContents assert that it does.
ZItemContainer::ZItemContainer() : m_pContents(std::make_unique<REFTAB>(8, 0)) {}

// The contained items are children of the container group and go with it.
ZItemContainer::~ZItemContainer() = default;

const RTP::cDescriptor* ZItemContainer::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItem::GetPropertyDescriptor(), itemcontainerclass::kProperties,
                                           int(std::size(itemcontainerclass::kProperties))};
  return &descriptor;
}

bool ZItemContainer::AcceptsTemplate(const ZGEOM* templ) const {
  return templ && templ->IsKindOf<ZItemTemplateContainer>();
}

bool ZItemContainer::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  if (!m_pContents) m_pContents = std::make_unique<REFTAB>(8, 0);
  return itemscene::TakeRefList(stream, key, elements, "m_Contents", *m_pContents, m_pBaseGeom->GetDisplayName(),
                                &itemcontainerclass::AcceptsContentsEntry) ||
         ZItem::SetSceneArray(stream, key, elements);
}

void ZItemContainer::DescribeSelf(std::string& out) const {
  ZItem::DescribeSelf(out);
  int used = 0;
  for (int i = 0; i < GetPlaceSlotCount(); ++i) used += GetPlaceSlotItem(i) != 0;
  // 64 characters are enough: the fixed text takes 18 and three 32-bit numbers at most 11 each, 52
  // with the terminator. Three items of which two lie on four slots give " contents=3 slots=2/4".
  char text[64];
  std::snprintf(text, sizeof text, " contents=%d slots=%d/%d", m_pContents ? m_pContents->GetCount() : 0, used,
                GetPlaceSlotCount());
  out += text;
}

// --- Template and capacity

ZItemTemplateContainer* ZItemContainer::GetContainerTemplate() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZItemTemplateContainer>() ? static_cast<ZItemTemplateContainer*>(templ) : nullptr;
}

bool ZItemContainer::IsClosed() const {
  const ZItemTemplateContainer* templ = GetContainerTemplate();
  return templ && templ->m_bClosed;
}

// The value -1 means no limit. Without a container template the capacity is 0, which IsFull
// reports as full.
std::int32_t ZItemContainer::GetCapacity() const {
  const ZItemTemplateContainer* templ = GetContainerTemplate();
  return templ ? std::int32_t(templ->m_Capacity) : 0;
}

bool ZItemContainer::IsFull() const {
  VQ_ASSERT_MSG(m_pContents != nullptr, "a container without its contents list");
  const std::int32_t capacity = GetCapacity();
  // Has to come before the comparison, since any count is at least -1 and an unlimited container
  // would look full. With capacity 3, the third item makes it full.
  if (capacity == -1) return false;
  return m_pContents->GetCount() >= capacity;
}

// Only the container itself and the template's rule are tested here. Insert checks IsFull
// separately, so a forced insertion skips this rule but not the capacity.
bool ZItemContainer::CanInsert(const ZItem* item) const {
  if (!item || item == this) return false;
  const ZItemTemplateContainer* templ = GetContainerTemplate();
  return templ && templ->CanContain(item);
}

// The container keeps ownership. UpdateStates replaces the list object, so a pointer obtained
// earlier must not be used after it.
REFTAB* ZItemContainer::GetContents() {
  VQ_ASSERT_MSG(m_pContents != nullptr, "a container without its contents list");
  return m_pContents.get();
}

// --- Place slots

void ZItemContainer::FillPlaceSlots() {
  // An element's first word is the reference of the box and its second the item lying there, 0 for
  // a free slot. Refilling forgets who lay where.
  m_PlaceSlots.Clear();
  ZItemTemplate* templ = GetTemplate();
  if (!templ) return;
  for (ZBaseGeom* child = templ->GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* name = child->GetName();
    if (child->GetGeom() && name && itemcontainerclass::NameHolds(name, "Pos_Place"))
      *m_PlaceSlots.Add(RefWord(GetRefFromGeom(child->GetGeom()))) = 0;
  }
}

ZGEOMREF ZItemContainer::GetPlaceSlotBox(int slot) const {
  const RefWord* element = m_PlaceSlots.GetElementAt(slot);
  return element ? ZGEOMREF(element[0]) : 0;
}

ZGEOMREF ZItemContainer::GetPlaceSlotItem(int slot) const {
  const RefWord* element = m_PlaceSlots.GetElementAt(slot);
  return element ? ZGEOMREF(element[1]) : 0;
}

// Takes the first free slot: with slot 0 occupied and slot 1 free the result is 1. A slot whose
// box is gone is still taken but gives -1, and Insert then uses the container's origin as if there
// were no slot.
int ZItemContainer::AssignPlaceSlot(ZGEOMREF item) {
  for (int i = 0; i < m_PlaceSlots.GetCount(); ++i) {
    RefWord* element = m_PlaceSlots.GetElementAt(i);
    if (element[1] != 0) continue;
    element[1] = RefWord(item);
    return GetGeomFromRef(ZGEOMREF(element[0])) ? i : -1;
  }
  return -1;
}

void ZItemContainer::ReleasePlaceSlot(ZGEOMREF item) {
  for (int i = 0; i < m_PlaceSlots.GetCount(); ++i) {
    RefWord* element = m_PlaceSlots.GetElementAt(i);
    if (element[1] == RefWord(item)) element[1] = 0;
  }
}

// --- Init stages and frames

void ZItemContainer::OnInitStage1() {
  ZItem::OnInitStage1();
  FillPlaceSlots();
}

// Finds the occupied slots of a restored container by position. Insert gave each item its box's
// local transform, so an item still lying on its place has nearly the same local position as the
// box.
void ZItemContainer::ReclaimPlaceSlots() {
  FillPlaceSlots();
  if (!m_pContents) return;
  for (int i = 0; i < m_pContents->GetCount(); ++i) {
    const ZGEOMREF ref = ZGEOMREF(m_pContents->GetAt(i));
    ZGEOM* item = GetGeomFromRef(ref);
    if (!item) continue;
    ZVec3 at;
    item->GetBaseGeom()->GetPosition(at);
    for (int slot = 0; slot < m_PlaceSlots.GetCount(); ++slot) {
      RefWord* element = m_PlaceSlots.GetElementAt(slot);
      ZGEOM* box = GetGeomFromRef(ZGEOMREF(element[0]));
      if (element[1] != 0 || !box) continue;
      ZVec3 place;
      box->GetBaseGeom()->GetPosition(place);
      const float dx = at.x - place.x, dy = at.y - place.y, dz = at.z - place.z;
      // Compares squares, which spares the root: offsets of 3, 4 and 0 give 25, a distance of 5.
      // The first free slot within range wins, not the nearest, and the item takes no second one.
      if (dx * dx + dy * dy + dz * dz > kPlaceMatchDistance * kPlaceMatchDistance) continue;
      element[1] = RefWord(ref);
      break;
    }
  }
}

// The first-init flag is read before the base stage runs, because it only stays set until that
// stage has run once.
void ZItemContainer::OnInitStage3() {
  // A restored container (its saved state loaded before this stage) has its contents already.
  const bool restored = !m_bFirstInit;
  const ZGEOMREF self = GetRefFromGeom(this);
  SetupContainerActions();
  ZItem::OnInitStage3();
  if (!StillAlive(self, this)) return;
  if (!m_pContents) m_pContents = std::make_unique<REFTAB>(32, 0);
  if (restored) ReclaimPlaceSlots();
}

void ZItemContainer::SetupContainerActions() {
  // A place action that still resolves, for example one from a saved game, means the setup was
  // done before.
  if (m_rPlaceAction && GetEventFromRef(m_rPlaceAction)) return;
  IItemActions* actions = FindItemActions();
  if (!actions) return;
  struct Kind {
    int kind;
    const char* text;
  };
  for (const Kind& k : {Kind{kItemActionPlace, "PlaceItem"}, Kind{kItemActionRetrieve, "RetrieveItem"}}) {
    const std::string text = itemcontainerclass::ActionText(k.text);
    // An action of that kind already on the item is renamed, so it does not get a second one.
    ZEventBase* action = actions->FindAction(*this, k.kind);
    if (action) {
      actions->SetText(action, text.c_str());
    } else {
      action = actions->AddAction(*this, k.kind, text.c_str(), kContainerActionPriority);
    }
    if (!action) {
      Log("Items: container \"%s\" could not get its %s action; the scene's events are used up",
          GetBaseGeom()->GetDisplayName(), k.text);
      continue;
    }
    // Only the place action is remembered. The retrieve action has to be looked up by its kind.
    if (k.kind == kItemActionPlace) m_rPlaceAction = action->GetRef();
  }
}

void ZItemContainer::UpdateStates() {
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItem::UpdateStates();
  if (!StillAlive(self, this)) return;
  std::vector<ZGEOMREF> listed;
  if (m_pContents)
    for (int i = 0; i < m_pContents->GetCount(); ++i) listed.push_back(ZGEOMREF(m_pContents->GetAt(i)));
  // The list has to be empty before the loop, because Insert refuses an item that is listed
  // already. The old entries live on in the local copy, and those that cannot be inserted now drop
  // out of the contents.
  m_pContents = std::make_unique<REFTAB>(32, 0);
  for (ZGEOMREF ref : listed) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (ZItemTemplate::IsKindOfItemTemplate(geom)) {
      ZGROUP* root = itemcontainerclass::SceneRootGroup();
      if (!root) continue;
      ZItem* made = static_cast<ZItemTemplate*>(geom)->CreateItem(root, kItemCreateTag, false, false);
      if (!StillAlive(self, this)) return;
      // The new item starts under the scene root and Insert moves it into the container. Creation
      // can fail, for instance when the item pool is used up.
      if (made) Insert(GetRefFromGeom(made), false);
    } else if (geom->IsKindOf<ZItem>()) {
      Insert(ref, false);
    }
    if (!StillAlive(self, this)) return;
  }
}

void ZItemContainer::OnFrameUpdate() {
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItem::OnFrameUpdate();
  if (!StillAlive(self, this) || m_Pending.GetCount() == 0) return;
  // The entries are copied and the table cleared first, because Insert puts an item that still has
  // no attach box back into the same table.
  std::vector<std::pair<ZGEOMREF, bool>> waiting;
  for (int i = 0; i < m_Pending.GetCount(); ++i) {
    const RefWord* element = m_Pending.GetElementAt(i);
    waiting.emplace_back(ZGEOMREF(element[0]), element[1] != 0);
  }
  m_Pending.Clear();
  for (const auto& [item, force] : waiting) {
    // An item that went away meanwhile is forgotten.
    if (!GetGeomFromRef(item) || Contains(item)) continue;
    Insert(item, force);
    if (!StillAlive(self, this)) return;
  }
}

void ZItemContainer::AddPending(ZGEOMREF item, bool force) {
  RefWord* words = m_Pending.FindElement(RefWord(item));
  if (words) {
    // A forced request wins over an unforced one, in whichever order they come: false then true
    // gives true, and so does true then false.
    words[1] = words[1] || force;
  } else {
    *m_Pending.Add(RefWord(item)) = force ? 1 : 0;
  }
  // Needed on each retry as well: the base frame update drops the request when its schedules are
  // empty, and it runs before the pending items are tried.
  RequestUpdates();
}

// --- Insertion and removal

void ZItemContainer::Insert(ZGEOMREF ref, bool force) {
  // Works in a fixed order: checks, hands emptied, holder changed, item placed, state set, entry
  // listed, container given back to its carrier. A wrong kind of geom or a duplicate is logged;
  // the other refusals are silent.
  const char* name = GetBaseGeom()->GetDisplayName();
  ZGEOM* geom = GetGeomFromRef(ref);
  if (!geom || !geom->IsKindOf<ZItem>()) {
    Log("Items: container \"%s\" cannot take %s: it is no item", name, geom ? geom->GetBaseGeom()->GetDisplayName() : "a dead reference");
    return;
  }
  auto* item = static_cast<ZItem*>(geom);
  if (!m_pContents) m_pContents = std::make_unique<REFTAB>(32, 0);
  if (Contains(ref)) {
    Log("Items: \"%s\" is in container \"%s\" already", item->GetBaseGeom()->GetDisplayName(), name);
    return;
  }
  if (item == this) return;
  if (!force && !CanInsert(item)) return;
  // The attach box is normally found when the item's own states are updated, so an item without
  // one is postponed, not refused. The force flag is kept for the retry.
  if (!item->GetAttachBox()) {
    AddPending(ref, force);
    return;
  }
  if (IsFull()) return;

  const ZGEOMREF self = GetRefFromGeom(this);
  ZGROUP* root = itemcontainerclass::SceneRootGroup();
  // A container carried in a hand goes out of the hand for the insertion and comes back to
  // the same hand.
  ZLNKWHANDS* carrier = nullptr;
  bool fromRightHand = false;
  if (ZGEOM* holder = GetHolder(); holder && holder->IsKindOf<ZLNKWHANDS>()) {
    carrier = static_cast<ZLNKWHANDS*>(holder);
    if (carrier->GetRightHandItem() == this) {
      fromRightHand = true;
      carrier->AttachToRightHand(0);
    } else if (carrier->GetLeftHandItem() == this) {
      carrier->AttachToLeftHand(0);
    }
    SetHolder(0, root, true, true);
    if (!StillAlive(self, this)) return;
    SetDynamic(true);
    SetRoamingRooms(true);
  }
  // The carrier is kept as a reference too, since the calls below may delete it. The pointer is
  // used again only if the reference still leads to it.
  const ZGEOMREF carrierRef = carrier ? GetRefFromGeom(carrier) : 0;
  if (ZGEOM* holder = item->GetHolder(); holder && holder->IsKindOf<ZLNKWHANDS>()) {
    auto* character = static_cast<ZLNKWHANDS*>(holder);
    // Recorded before the hands are emptied, because afterwards neither hand would report the
    // item. An item the character holds but not in a hand goes straight to the holder change
    // below.
    const bool inHand = character->GetRightHandItem() == item || character->GetLeftHandItem() == item;
    if (character->GetRightHandItem() == item) character->AttachToRightHand(0);
    if (character->GetLeftHandItem() == item) character->AttachToLeftHand(0);
    if (inHand) item->SetHolder(0, root, true, true);
  }
  if (!StillAlive(self, this) || GetGeomFromRef(ref) != item) return;

  // The container becomes both holder and parent group, without inventory messages. From here on
  // the item's local transform is relative to the container.
  item->SetHolder(self, this, false, true);
  if (!StillAlive(self, this) || GetGeomFromRef(ref) != item) return;

  const int slot = AssignPlaceSlot(ref);
  ZGEOM* box = slot >= 0 ? GetGeomFromRef(GetPlaceSlotBox(slot)) : nullptr;
  if (box) {
    ZMat3 rotation;
    ZVec3 position;
    // The box's transform within the template is used unchanged within the container: a box at
    // (10, 0, 5) puts the item at (10, 0, 5) from the container's origin.
    box->GetBaseGeom()->GetTransform(rotation, position);
    item->SetMatrixAndPosition(rotation, position);
  } else {
    // Without a usable slot the item goes to the container's origin and is then turned upright in
    // the world. In a turned container at (100, 0, 20) it lies at that point with no rotation of
    // its own.
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    item->SetMatrixAndPosition(identity, ZVec3{0.0f, 0.0f, 0.0f});
    ZMat3 world;
    ZVec3 worldPosition;
    item->GetWorldTransform(world, worldPosition);
    item->SetWorldTransform(identity, worldPosition);
  }
  item->SetActionEnabled(false);
  if (IsClosed()) item->SetState(IS_HIDE);
  if (!StillAlive(self, this) || GetGeomFromRef(ref) != item) return;
  // Listed only now, after the last call that could delete the item, so Contains answers false
  // during the steps above.
  m_pContents->Add(RefWord(ref));

  auto* back = static_cast<ZLNKWHANDS*>(GetGeomFromRef(carrierRef));
  if (back && back == carrier) {
    if (fromRightHand) {
      back->TakeInRightHand(this, true);
    } else {
      back->TakeInLeftHand(this, true);
    }
  }
}

void ZItemContainer::Remove(ZGEOMREF ref) {
  // A dead reference, a geom that is no item and an item not listed here are all refused with a
  // message, and nothing changes.
  ZGEOM* geom = GetGeomFromRef(ref);
  if (!geom || !geom->IsKindOf<ZItem>() || !Contains(ref)) {
    Log("Items: container \"%s\" does not hold %s", GetBaseGeom()->GetDisplayName(),
        geom ? geom->GetBaseGeom()->GetDisplayName() : "a dead reference");
    return;
  }
  auto* item = static_cast<ZItem*>(geom);
  const ZGEOMREF self = GetRefFromGeom(this);
  // Where the item is in the world: its place in the container carried by the container's
  // carry transform (which also holds while the container hangs on a hand bone).
  ZMat3 carryRotation, local, rotation;
  ZVec3 carryPosition, localPosition, position;
  // Has to be worked out before the holder changes, since the local transform is only meaningful
  // while the container is the item's parent.
  GetCarryTransform(carryRotation, carryPosition);
  item->GetBaseGeom()->GetTransform(local, localPosition);
  // The local place is turned by the carry rotation, then moved by the carry position. With an
  // unturned container at (10, 0, 5), an item at local (1, 0, 0) ends at (11, 0, 5).
  ZMat3::MulRotateVec(rotation, local, carryRotation);
  ZMat3::RotateVec(position, localPosition, carryRotation);
  ZVec3::AddTo(position, carryPosition);
  if (GetBaseGeom()->GetFlags() & kGeomExcluded) item->GetBaseGeom()->SetExcluded(false);
  item->SetHolder(0, itemcontainerclass::RoomOf(this), false, true);
  if (!StillAlive(self, this) || GetGeomFromRef(ref) != item) return;
  // Undoes the IS_HIDE that Insert set for a closed container; any state other than IS_HIDE
  // enables the item again.
  if (IsClosed()) item->SetState(IS_SHOW);
  if (!StillAlive(self, this)) return;
  m_pContents->Remove(RefWord(ref));
  // The world transform is set after the item has its new parent. The list entry and the slot are
  // released by reference, so that also works when the state change deleted the item.
  if (GetGeomFromRef(ref) == item) item->SetWorldTransform(rotation, position);
  ReleasePlaceSlot(ref);
}

// --- Messages and copies

int ZItemContainer::OnMessage(std::uint32_t message, std::uint32_t data) {
  // The message's data is the reference of the item to remove. Message 0 is never taken for it,
  // even if the identifier were 0, and an item not held here is left to the base class.
  if (message != 0 && message == charmsg::MSG_REMOVEITEMFROMINVENTORY.Id()) {
    if (Contains(ZGEOMREF(data))) {
      Remove(ZGEOMREF(data));
      return 1;
    }
  }
  return ZItem::OnMessage(message, data);
}

void ZItemContainer::CopyFrom(ZGEOM* other) {
  ZItem::CopyFrom(other);
  if (!other || !other->IsKindOf<ZItemContainer>()) return;
  auto* source = static_cast<ZItemContainer*>(other);
  if (!m_pContents) m_pContents = std::make_unique<REFTAB>(8, 0);
  // Copies references, not items, and adds them to those already listed. A template entry gives
  // the copy an item of its own at UpdateStates, while an item entry names the same item as in the
  // source.
  if (source->m_pContents)
    for (int i = 0; i < source->m_pContents->GetCount(); ++i) m_pContents->Add(source->m_pContents->GetAt(i));
}

}  // namespace vq
