/*
 * Routes script questions about a geom to the game class behind it. Each method tests the geom's
 * class first and does nothing, or answers 0 or false, when it does not fit. One static object
 * serves all calls; it holds no item state, which stays in the items themselves.
 */
#include "velmor3/items/ZWQ3ItemScriptHooks.h"

#include <cstdint>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace wq3itemhooks {

ZWQ3Item* AsGameItem(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3Item>() ? static_cast<ZWQ3Item*>(geom) : nullptr;
}

ZWQ3ItemContainer* AsGameContainer(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3ItemContainer>() ? static_cast<ZWQ3ItemContainer*>(geom) : nullptr;
}

// The pickup-lock byte of a game item or game container; null for other geoms.
std::uint8_t* PickupLockOf(ZGEOM* geom) {
  // Items and containers each declare their own lock byte, so both classes are tried; the pointer
  // serves reading and writing alike.
  if (ZWQ3Item* item = AsGameItem(geom)) return &item->m_bPickupLock;
  if (ZWQ3ItemContainer* container = AsGameContainer(geom)) return &container->m_bPickupLock;
  return nullptr;
}

ZWQ3ItemScriptHooks s_GameItemHooks;

}  // namespace wq3itemhooks

void InstallGameItemScriptHooks() { SetItemHooks(&wq3itemhooks::s_GameItemHooks); }

void ZWQ3ItemScriptHooks::PutDown(ZGEOM* geom, const ZVec3& position) {
  // Runs first, so the old use count still stands during the framework's put-down.
  ZItemScriptHooks::PutDown(geom, position);
  if (ZWQ3Item* item = wq3itemhooks::AsGameItem(geom)) item->SetUseCount(0);
}

void ZWQ3ItemScriptHooks::ClearGameFlags(ZGEOM* geom) {
  if (ZWQ3Item* item = wq3itemhooks::AsGameItem(geom)) item->ClearAdditives();
}

std::int32_t ZWQ3ItemScriptHooks::PlayModelAnimation(ZGEOM* geom, std::int32_t id, std::uint32_t flags,
                                                     float startFrame, float endFrame, float speed) {
  // Stays 0 for any other geom, weapons included, and then ItemModelOf gives null and the answer
  // is 0.
  ZGEOMREF model = 0;
  if (ZWQ3Item* item = wq3itemhooks::AsGameItem(geom))
    model = item->m_rModel;
  else if (ZWQ3ItemContainer* container = wq3itemhooks::AsGameContainer(geom))
    model = container->m_rModel;
  // A script's id outside the short ids names no animation.
  ZLNKOBJ* object = ItemModelOf(model);
  // Tested before the cast below: cut to 16 bits, an id of 40000 would become -25536 and could
  // pick a different animation.
  if (!object || id < INT16_MIN || id > INT16_MAX) return 0;
  const Animation::Header* header = object->GetAnimation(ZAnimSlotId(id));
  return header ? object->PlayAnimationGetId(header, flags, startFrame, endFrame, speed) : 0;
}

bool ZWQ3ItemScriptHooks::PlayUseAnimation(ZGEOM* geom) {
  if (!geom || !geom->IsKindOf<ZWQ3ItemWeapon>()) return false;
  // The caller gets true for any game weapon, even when its model has no use animation to play.
  static_cast<ZWQ3ItemWeapon*>(geom)->PlayUseAnimation();
  return true;
}

void ZWQ3ItemScriptHooks::SetGameFlag(ZGEOM* geom, bool on) {
  if (std::uint8_t* lock = wq3itemhooks::PickupLockOf(geom)) *lock = on ? 1 : 0;
}

bool ZWQ3ItemScriptHooks::GetGameFlag(ZGEOM* geom) {
  const std::uint8_t* lock = wq3itemhooks::PickupLockOf(geom);
  return lock && *lock != 0;
}

}  // namespace vq
