/*
 * Keeps a character's carried items as a list of references and makes the character their holder
 * as they go in. Messages and direct calls end in the same add and remove code, so both obey the
 * same limit and checks. Adding takes either a finished item or a template, from which a new
 * hidden item is first made. Geoms are looked up by reference when needed, since an item can
 * vanish while its state or holder changes.
 */
#include "velmor3/background/inventory/CInventory.h"

#include <algorithm>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(CInventory, ZGEOM, Inventory, 0, kEventKindMessage);

void LinkInventory() {}

namespace inventorymsg {
static ZMessageId MSG_GETINVENTORYLISTPTR("MSG_GETINVENTORYLISTPTR");
}  // namespace inventorymsg

std::uint16_t InventoryListPtrMessage() { return inventorymsg::MSG_GETINVENTORYLISTPTR.Id(); }
std::uint16_t AddItemToInventoryMessage() { return charmsg::MSG_ADDITEMTOINVENTORY.Id(); }
std::uint16_t RemoveItemFromInventoryMessage() { return charmsg::MSG_REMOVEITEMFROMINVENTORY.Id(); }

// The test for 0 keeps a name without an id from matching message 0.
static bool IsMessage(std::uint16_t message, std::uint16_t id) { return id != 0 && message == id; }

int CInventory::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (IsMessage(message, AddItemToInventoryMessage())) {
    AddItem(ZGEOMREF(data));
  } else if (IsMessage(message, RemoveItemFromInventoryMessage())) {
    RemoveItem(ZGEOMREF(data));
  } else if (IsMessage(message, InventoryListPtrMessage())) {
    // Two things can be missing here: the payload behind the handle, and the pointer it carries.
    // The receiver gets the address of the live list, not a copy, so it is good only as long as
    // this event exists.
    if (ZInventoryList** const* out = ZMessagePayload<ZInventoryList**>::Resolve(data); out && *out)
      **out = &m_Items;
  }
  return 0;
}

ZGEOM* CInventory::AddItem(ZGEOMREF ref) {
  ZGEOM* owner = GetOwner();
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  if (!owner || !geom) return nullptr;
  // The limit is tested before a template is turned into an item, so a full list leaves no new
  // item behind in the scene.
  if (int(m_Items.size()) >= kMaxItems) {
    Log("Inventory: \"%s\" carries %d items already; \"%s\" is not added\n",
        owner->GetBaseGeom()->GetDisplayName(), kMaxItems, geom->GetBaseGeom()->GetDisplayName());
    return nullptr;
  }
  const ZGEOMREF ownerRef = GetRefFromGeom(owner);
  ZItem* item = nullptr;
  if (geom->IsKindOf<ZItem>()) {
    item = static_cast<ZItem*>(geom);
    if (!item->GetTemplate()) return nullptr;
    // An item the owner already holds skips the holder change but is still appended below, which
    // is how a reference can stand in the list twice.
    if (item->GetHolderRef() != ownerRef)
      item->SetHolder(ownerRef, owner->GetBaseGeom()->GetParentGroup(), false, true);
  } else if (ZItemTemplate::IsKindOfItemTemplate(geom)) {
    ZSceneServices* scene = FindSceneServices();
    ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    if (!root || !root->IsKindOf<ZGROUP>()) return nullptr;
    item = static_cast<ZItemTemplate*>(geom)->CreateItem(static_cast<ZGROUP*>(root), 0, false, false);
    if (!item) return nullptr;
    // The reference is taken before the state and holder change, as either may delete the item.
    // Each check then compares pointers only and never reads through one that may be gone.
    const ZGEOMREF made = GetRefFromGeom(item);
    item->SetState(IS_HIDE);
    if (GetGeomFromRef(made) != item) return nullptr;
    item->SetHolder(ownerRef, owner->GetBaseGeom()->GetParentGroup(), false, true);
    if (GetGeomFromRef(made) != item) return nullptr;
  } else {
    return nullptr;
  }
  // The item's own reference is stored, because for a template the one passed in names the
  // template.
  m_Items.push_back(GetRefFromGeom(item));
  return item;
}

void CInventory::RemoveItem(ZGEOMREF ref) {
  auto at = std::find(m_Items.begin(), m_Items.end(), ref);
  // Only the first match goes: removing A from A, B, A leaves B, A.
  if (ref && at != m_Items.end()) m_Items.erase(at);
}

bool CInventory::FindItem(ZGEOMREF ref) const {
  return ref && std::find(m_Items.begin(), m_Items.end(), ref) != m_Items.end();
}

const RTP::cDescriptor* CInventory::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_Items", &CInventory::m_Items)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved,
                                            int(std::size(kSaved))};
  return &kDescriptor;
}

CInventory* FindInventory(ZGEOM* geom) {
  return geom ? dynamic_cast<CInventory*>(geom->GetEventByName("Inventory")) : nullptr;
}

CInventory* FindOrAddInventory(ZGEOM* geom) {
  if (!geom) return nullptr;
  if (CInventory* inventory = FindInventory(geom)) return inventory;
  return dynamic_cast<CInventory*>(geom->AddEvent("ZGEOM_Inventory"));
}

}  // namespace vq
