// The player's hands: storing items in the inventory and the bookkeeping when items come into
// or leave the hands.
#include <cstdint>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3putaway {

ZOSD* Hud() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pOSD : nullptr;
}

}  // namespace velmor3putaway

using namespace velmor3putaway;

void ZVelmor3::OnItemReleased(ZItem*) { m_bSeenStateDirty = true; }

void ZVelmor3::OnItemTaken(ZItem* item) {
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyTakenOut(this);
  m_bSeenStateDirty = true;
}

void ZVelmor3::StoreItemInInventory(ZItem* item) {
  if (!item) return;
  const ZGEOMREF ref = GetRefFromGeom(item);
  OnItemReleased(item);
  if (!ContainsItem(ref))
    AddItem(ref);
  else if (item->GetHolderRef() != GetRefFromGeom(this))
    item->SetHolder(GetRefFromGeom(this), m_pBaseGeom->GetParentGroup(), true, true);
  if (GetGeomFromRef(ref) != item) return;
  item->SetState(IS_NORMAL);
  if (ZOSD* hud = Hud()) hud->HideHeldItem(ref);
}

}  // namespace vq
