#include "engine/geomsextend/items/ZItemScriptHooks.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

namespace itemscripthooks {

ZItem* AsItem(ZGEOM* geom) { return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr; }

ZItemScriptHooks s_Hooks;

}  // namespace itemscripthooks

void InstallItemScriptHooks() {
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
      item->GetCarryTransform(rotation, position);
      if (room->AddChildThunk(item->GetBaseGeom(), 0)) item->SetWorldTransform(rotation, position);
    }
  }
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
  return item ? std::int32_t(item->GetState()) : 0;
}

}  // namespace vq
