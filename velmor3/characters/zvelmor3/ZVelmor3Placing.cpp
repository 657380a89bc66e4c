// The player puts things somewhere in the level: a remote bomb where he aims or at a bomb
// place, an item onto a prepared spot, into a container or back out of it, the weapon in his
// hand into a weapon storage box. What may be placed where is asked here (the offer checks
// call these), and the starters hand the action what it needs.
#include <cmath>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/placing/ZPlaceBomb.h"
#include "velmor3/background/placing/ZPlaceItemToPos.h"
#include "velmor3/background/placing/ZVelmorWeaponStorage.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceItemToPos.h"
#include "velmor3/characters/zvelmor3actions/items/ZWQ3PlaceAction.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace velmor3placing {

constexpr std::int32_t kActPlaceItemToPos = 0x10000026;
constexpr std::int32_t kTypeRemoteBomb = 8;
// Where a weapon storage box is offered: its height against his at most this far off, its
// ground distance at most this, and not behind him.
constexpr float kStorageHeight = 150.0f;
constexpr float kStorageDistance = 200.0f;
constexpr const char* kPutRight = "/PickPut/Right";
constexpr const char* kPutLeft = "/PickPut/Left";

// The carried or held item the spot wants: the hands first, then the inventory.
ZItem* FindWantedItem(ZVelmor3& player, const ZPlaceItemToPos& spot) {
  for (ZItem* held : {player.GetRightHandItem(), player.GetLeftHandItem()})
    if (spot.Wants(held)) return held;
  if (const ZInventoryList* list = player.GetItemList()) {
    for (ZGEOMREF ref : *list) {
      ZGEOM* geom = GetGeomFromRef(ref);
      if (geom && geom->IsKindOf<ZItem>() && spot.Wants(static_cast<ZItem*>(geom))) return static_cast<ZItem*>(geom);
    }
  }
  return nullptr;
}

// The remote bomb he plants: the one in a hand, else the first carried.
ZItem* FindRemoteBomb(ZVelmor3& player) {
  for (ZItem* held : {player.GetRightHandItem(), player.GetLeftHandItem()})
    if (held && ZVelmor3::HandItemType(held) == kTypeRemoteBomb) return held;
  return player.FindItemByType(kTypeRemoteBomb);
}

// What the level's bomb places and item spots ask of the player when he chooses them.
bool StartPlacingBomb(ZPlaceBomb& place) {
  ZVelmor3* player = ZVelmor3::GetGamePlayer();
  ZItem* bomb = player ? FindRemoteBomb(*player) : nullptr;
  if (!bomb) {
    Log("Player: he carries no remote bomb to plant\n");
    return false;
  }
  if (bomb->IsKindOf<ZWQ3ItemBomb>()) static_cast<ZWQ3ItemBomb*>(bomb)->m_rBombPlace = GetRefFromGeom(place.GetOwner());
  const Animation::Header* animation =
      place.m_sAnimation.empty() ? nullptr : player->FindStarterAnimation(place.m_sAnimation.c_str());
  return player->StartPlaceBomb(place.m_nActionEnable, place.m_fCallbackFrame, bomb, place.m_rApproach,
                                place.m_rFinal, animation, place.m_bSpecialPlay) == 0;
}

bool StartPlacingItem(ZPlaceItemToPos& spot) {
  ZVelmor3* player = ZVelmor3::GetGamePlayer();
  ZItem* item = player ? FindWantedItem(*player, spot) : nullptr;
  if (!item) {
    Log("Player: he carries nothing the spot wants\n");
    return false;
  }
  return player->StartPlaceItemToPos(spot.GetOwner(), item, spot.m_nActionEnable) == 0;
}

}  // namespace velmor3placing

namespace vp = velmor3placing;

void InstallPlacingStarters() {
  ZPlaceBomb::s_Starter = &vp::StartPlacingBomb;
  ZPlaceItemToPos::s_Starter = &vp::StartPlacingItem;
}

std::int32_t ZVelmor3::PlaceBombAtAim(ZItem* bomb) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  // The bomb sits on the surface the crosshair rests on, its face turned out along the
  // surface's normal.
  const ZWQ3AimRay& ray = GetAimRay();
  ZVec3 normal = ray.GetHitNormal();
  if (ZVec3::LengthSq(normal) > 0.0f) ZVec3::Normalize(normal);
  ZMat3 rotation;
  ZMat3::SetFromDirection(rotation, &normal, nullptr);
  m_ActionStart = ActionStart{};
  m_ActionStart.id = vp::kActPlaceItemToPos;
  ZLnkAction* action = CreateAction(vp::kActPlaceItemToPos);
  if (!action) return 0;
  if (bomb && bomb->IsKindOf<ZWQ3ItemBomb>()) static_cast<ZWQ3ItemBomb*>(bomb)->m_rBombPlace = m_pBombSpot;
  if (auto* place = dynamic_cast<ZVelmorActionPlaceItemToPos*>(action)) {
    place->m_rItem = GetRefFromGeom(GetRightHandWeapon());
    place->m_TargetRotation = rotation;
    place->m_vTargetPosition = ray.GetHitPoint();
    place->m_nActionEnable = 1;
    place->m_bExplicitTransform = true;
  }
  StartAction(action);
  return 0;
}

bool ZVelmor3::CanPlaceBombAt(ZGEOM* geom) {
  const ZPlaceBomb* place = FindPlaceBomb(geom);
  return place && place->CanPlaceBomb();
}

bool ZVelmor3::CanPlaceItemAt(ZGEOM* geom) {
  const ZPlaceItemToPos* spot = FindPlaceItemToPos(geom);
  // A spot that holds its item already takes no other.
  return spot && !spot->IsFull() && vp::FindWantedItem(*this, *spot) != nullptr;
}

bool ZVelmor3::CanUseWeaponStorage(ZAction* operation) {
  ZGEOM* storage = operation ? operation->GetOwnerGeom() : nullptr;
  ZItemWeapon* weapon = GetRightHandWeapon();
  if (!storage || !weapon || HasDualWeapons()) return false;
  const ZItemTemplate* templ = weapon->GetTemplate();
  if (templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() && !static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->m_bStorable)
    return false;
  ZMat3 rotation;
  ZVec3 origin, at, local;
  m_pBaseGeom->GetWorldTransform(rotation, origin);
  storage->GetWorldPosition(at);
  ZVec3::Sub(local, at, origin);
  ZMat3::InvRotateVec(local, local, rotation);
  if (std::fabs(local.y) > vp::kStorageHeight) return false;
  if (local.x * local.x + local.z * local.z > vp::kStorageDistance * vp::kStorageDistance) return false;
  if (local.z > 0.0f) return false;  // he faces his -z
  const ZVelmorWeaponStorage* event = FindWeaponStorage(storage);
  return event && event->Accepts(weapon, HasDualWeapons());
}

std::int32_t ZVelmor3::StartUseWeaponStorage(ZAction* operation) {
  if (const std::int32_t running = PrepareActionStart(true, true)) return running;
  ZGEOM* storage = operation ? operation->GetOwnerGeom() : nullptr;
  ZVelmorWeaponStorage* event = FindWeaponStorage(storage);
  if (!event) {
    Log("Player: the weapon storage is gone or is none; nothing is stored\n");
    return 0;
  }
  event->Refresh();
  m_ActionStart = ActionStart{};
  m_ActionStart.id = vp::kActPlaceItemToPos;
  ZLnkAction* action = CreateAction(vp::kActPlaceItemToPos);
  if (!action) return 0;
  if (auto* place = dynamic_cast<ZVelmorActionPlaceItemToPos*>(action)) {
    place->m_rItem = GetRefFromGeom(GetRightHandWeapon());
    place->m_rTarget = GetRefFromGeom(storage);
    place->m_nActionEnable = 1;
    place->m_nActionType = AT_WQUSEWEAPONSTORAGE;
    place->m_rOperationGeom = GetRefFromGeom(storage);
  }
  StartAction(action);
  return 0;
}

void ZVelmor3::OnItemPlaced(std::int32_t actionType, ZGEOM* geom, ZItem* item) {
  if (actionType != AT_WQUSEWEAPONSTORAGE || !item) return;
  if (ZVelmorWeaponStorage* event = FindWeaponStorage(geom)) event->StoreWeapon(item);
}

bool ZVelmor3::IsBombTemplate(const ZGEOM* geom) { return geom && geom->IsKindOf<ZWQ3ItemTemplateBomb>(); }

std::int32_t ZVelmor3::StartPlaceAction(std::int32_t id, ZGEOM* target, ZItem* item) {
  ActionStart start;
  start.id = id;
  start.geoms[0] = GetRefFromGeom(target);
  start.item = GetRefFromGeom(item);
  start.anims[0] = FindStarterAnimation(id == ZWQ3PlaceAction::kFromRight ? vp::kPutRight : vp::kPutLeft);
  start.anims[1] = start.anims[0];
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartRetrieveAction(std::int32_t id, ZGEOM* container, ZItem* item) {
  ActionStart start;
  start.id = id;
  start.geoms[0] = GetRefFromGeom(container);
  start.item = GetRefFromGeom(item);
  start.anims[0] = FindStarterAnimation(id == ZWQ3PlaceAction::kIntoRight ? vp::kPutRight : vp::kPutLeft);
  start.anims[1] = start.anims[0];
  StartGameAction(start);
  return 0;
}

}  // namespace vq
