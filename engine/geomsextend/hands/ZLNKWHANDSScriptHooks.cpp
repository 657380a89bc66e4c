// The hands part of the item hooks (ZItemScriptHooks.h): what the script natives do with the
// hands of ZLNKWHANDS characters, and DropHandItem, which the game's code uses as well.
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace handsscripthooks {

// Script natives pass geoms of unknown kind, so null and other kinds both give null here and
// callers need just one test.
ZLNKWHANDS* AsHands(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZLNKWHANDS>() ? static_cast<ZLNKWHANDS*>(geom) : nullptr;
}

ZItem* AsHandsItem(ZGEOM* geom) { return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr; }

// The character itself or its parent group holds the item.
bool HeldBy(const ZItem& item, ZLNKWHANDS& character) {
  // A holder ref of 0 means nobody holds the item, and that is settled before any comparison. The
  // parent group counts too, so an item carried by the character's group passes even when the
  // character itself is not the holder.
  const ZGEOMREF holder = item.GetHolderRef();
  if (holder == 0) return false;
  ZGROUP* parent = character.GetBaseGeom()->GetParentGroup();
  return holder == GetRefFromGeom(&character) || (parent && holder == GetRefFromGeom(parent));
}

ZItem* HandItem(ZLNKWHANDS& character, bool left) {
  return left ? character.GetLeftHandItem() : character.GetRightHandItem();
}

// Attaching ref 0 empties the hand. Nothing here places the item or changes its state; that is
// left to the caller.
void LetGo(ZLNKWHANDS& character, bool left) {
  if (left)
    character.AttachToLeftHand(0);
  else
    character.AttachToRightHand(0);
}

// A geom message to the rigid body; false when the body ended on the way.
bool SendToBody(ZEVENTREF body, const char* name, std::uint32_t data) {
  // Handling a message can end the body, so it is looked up from its ref both before and after
  // sending. A false result tells the caller to send nothing more.
  ZEventBase* event = GetEventFromRef(body);
  if (!event) return false;
  const std::uint16_t message = GetSceneServices().RegisterMessageName(name);
  event->SendMessage(kEventKindMessage, data, message);
  return GetEventFromRef(body) != nullptr;
}

// Without a system object the answer is 0, which gives a dropped item no fall distance in its
// first frame.
float LastFrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }

}  // namespace handsscripthooks

ZLNKWHANDS* RefToZLNKWHANDS(std::uint32_t ref) { return handsscripthooks::AsHands(GetGeomFromRef(ZGEOMREF(ref))); }

// False means the item was in neither hand and nothing was changed. Once a hand has let go the
// answer is true, even if no rigid body could be added or the body ended during the messages
// below.
bool DropHandItem(ZLNKWHANDS* character, ZItem* item, bool impact) {
  if (!character || !item) return false;
  if (item == character->GetLeftHandItem()) {
    character->AttachToLeftHand(0);
  } else if (item == character->GetRightHandItem()) {
    character->AttachToRightHand(0);
  } else {
    return false;
  }
  // A copy from a pool of pre-made copies goes back with its pool.
  if (ZGROUP* parent = item->GetBaseGeom()->GetParentGroup(); parent && parent->IsKindOf<ZAllocMany>()) return true;

  // The item's place in the world is read before the change of holder and written back after it,
  // so moving it into the character's room does not shift it.
  ZMat3 rotation;
  ZVec3 position;
  item->GetWorldTransform(rotation, position);
  item->SetHolder(0, ZROOM::EnclosingRoomOf(character->GetBaseGeom()), true, true);
  item->SetWorldTransform(rotation, position);

  // Without this event the item has no physics and stays where it was let go, which still counts
  // as dropped.
  ZEventBase* event = item->AddEvent("ZGEOM_QRigidBody");
  if (!event) return true;
  // A ref is kept instead of the pointer, since any of the messages below may end the body.
  const ZEVENTREF body = event->GetRef();
  ZItemTemplate* templ = item->GetTemplate();
  if (templ) {
    ZMessagePayload<std::int32_t> material(templ->GetPhysicsMaterial());
    if (!handsscripthooks::SendToBody(body, "SetMaterial", material.Handle())) return true;
  }
  if (impact || (templ && !templ->GetImpactEvents())) {
    ZMessagePayload<std::uint8_t> none(0);
    if (!handsscripthooks::SendToBody(body, "SendImpactEvent", none.Handle())) return true;
  }
  const float t = handsscripthooks::LastFrameSeconds();
  // The record holds one rotation twice, so there is no spin, and two positions one frame of free
  // fall apart: 4.9 is half of 9.8, giving half g times t squared. A frame of 0.04 s puts the
  // second position 0.00784 lower; with t at 0 both positions are equal.
  const ZDropVelocityRecord record{rotation, rotation, position,
                                   ZVec3{position.x, position.y - 4.9f * t * t, position.z}};
  ZMessagePayload<ZDropVelocityRecord> velocity(record);
  if (!handsscripthooks::SendToBody(body, "SetVelocity", velocity.Handle())) return true;
  // Activation comes last, after the material and the velocity have been delivered. The result is
  // not needed because no message follows.
  handsscripthooks::SendToBody(body, "Activate", 0);
  return true;
}

std::uint32_t ZItemScriptHooks::GetHandItem(ZGEOM* geom, bool left) {
  ZLNKWHANDS* character = handsscripthooks::AsHands(geom);
  ZItem* item = character ? handsscripthooks::HandItem(*character, left) : nullptr;
  return item ? GetRefFromGeom(item) : 0;
}

// The item must already belong to the character or its parent group. An item lying in a room, or
// held by someone else, is refused and left unchanged.
bool ZItemScriptHooks::TakeInHand(ZGEOM* geom, ZGEOM* itemGeom, bool left) {
  ZLNKWHANDS* character = handsscripthooks::AsHands(geom);
  ZItem* item = handsscripthooks::AsHandsItem(itemGeom);
  if (!character || !item || !handsscripthooks::HeldBy(*item, *character)) return false;
  // A carried item may be hidden or disabled, so it is made visible and enabled before the hand
  // takes it.
  item->SetHidden(false);
  item->Enable();
  if (left)
    character->TakeInLeftHand(item, false);
  else
    character->TakeInRightHand(item, false);
  return true;
}

// Just empties the hand: unlike a drop, it adds no rigid body and does not call SetHolder. An item
// in the other hand is refused, so the flag and the item must agree.
bool ZItemScriptHooks::ReleaseHandItem(ZGEOM* geom, ZGEOM* itemGeom, bool left) {
  ZLNKWHANDS* character = handsscripthooks::AsHands(geom);
  ZItem* item = handsscripthooks::AsHandsItem(itemGeom);
  if (!character || !item) return false;
  if (handsscripthooks::HandItem(*character, left) != item || !handsscripthooks::HeldBy(*item, *character)) return false;
  handsscripthooks::LetGo(*character, left);
  return true;
}

std::uint32_t ZItemScriptHooks::DropHandItem(ZGEOM* geom, bool left, bool impact) {
  ZLNKWHANDS* character = handsscripthooks::AsHands(geom);
  ZItem* item = character ? handsscripthooks::HandItem(*character, left) : nullptr;
  if (!item) return 0;
  // Taken before the drop, so the answer does not rely on the item pointer after physics messages
  // have run.
  const ZGEOMREF ref = GetRefFromGeom(item);
  // The leading scope is needed: inside this method the plain name finds the member function of
  // the same name, not the free one.
  return ::vq::DropHandItem(character, item, impact) ? ref : 0;
}

// Puts the item exactly at the given position without a rigid body, so it does not fall. The
// transform is set last, after the hand and the holder have changed.
std::uint32_t ZItemScriptHooks::PlaceHandItem(ZGEOM* geom, bool left, const ZVec3& position) {
  ZLNKWHANDS* character = handsscripthooks::AsHands(geom);
  ZItem* item = character ? handsscripthooks::HandItem(*character, left) : nullptr;
  if (!item) return 0;
  item->SetState(IS_NORMAL);
  handsscripthooks::LetGo(*character, left);
  item->SetHolder(0, ZROOM::EnclosingRoomOf(character->GetBaseGeom()), true, true);
  // Facing the character: its rotation turned half about the up axis.
  ZMat3 rotation;
  ZVec3 where;
  character->GetBaseGeom()->GetWorldTransform(rotation, where);
  // Negating rows 0 and 2 and leaving row 1 alone is a half turn about y. The identity becomes
  // (-1,0,0), (0,1,0), (0,0,-1). Negating a single row would mirror the item instead.
  rotation.row0 = ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
  rotation.row2 = ZVec3{-rotation.row2.x, -rotation.row2.y, -rotation.row2.z};
  item->SetWorldTransform(rotation, position);
  return GetRefFromGeom(item);
}

}  // namespace vq
