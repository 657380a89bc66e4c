// The character with hands: item handling. Creating and starting the item actions, choosing,
// taking, dropping and putting down items, reloading, chambering and refilling weapons, and
// the character's message handling.
#include "engine/geomsextend/hands/ZLNKWHANDS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/hands/actions/ZActionChamberItem.h"
#include "engine/geomsextend/hands/actions/ZActionDropItem.h"
#include "engine/geomsextend/hands/actions/ZActionGetItem.h"
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"
#include "engine/geomsextend/hands/actions/ZActionPutItem.h"
#include "engine/geomsextend/hands/actions/ZActionReloadItem.h"
#include "engine/geomsextend/hands/actions/ZActionSwapItems.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace handsitems {

ZMessageId s_CutSequenceEnd("CutSequence_End");
ZMessageId s_SetMaterial("SetMaterial");
ZMessageId s_SendImpactEvent("SendImpactEvent");
ZMessageId s_SetVelocity("SetVelocity");

// The bytes of the collision query that gathers the level around an item being put down.
constexpr std::size_t kPlaceQueryBytes = 51200;
constexpr std::uint32_t kPlaceCollectFlags = 32;
// Event messages to the rigid body go as kind 32.
constexpr std::uint32_t kRigidBodyMessageKind = 32;
// Pickup reach: an item this far above or below the pelvis cannot be reached at all, one
// closer than 80 units horizontally (squared) can be picked up where it lies.
constexpr float kPickupMaxHeight = 200.0f;
constexpr float kPickupReachSquared = 6400.0f;

// The start velocity of a put-down item's rigid body: two poses a time step apart.
ZItem* AsItem(ZGEOM* geom) { return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr; }
ZItem* ItemOfRef(ZGEOMREF ref) { return AsItem(GetGeomFromRef(ref)); }

CCom* ComOfMessage(std::uint32_t data) {
  CCom* const* store = ZMessagePayload<CCom*>::Resolve(data);
  return store ? *store : nullptr;
}

ITEMSIZE SizeOf(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ ? templ->GetItemSize() : ITEMSIZE_SMALL;
}

ITEMHANDS CarryKindOf(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ ? templ->GetCarryKind() : IH_NONE;
}

// The axis-aligned half extent of a box of half size `half` under `rotation`.
ZVec3 AxisExtent(const ZMat3& rotation, const ZVec3& half) {
  ZVec3 out;
  ZMat3::RotateExtents(out, rotation, half);
  return out;
}

void PoseAt(const ZMat3& start, const ZMat3& end, const ZVec3& from, const ZVec3& to, float t, ZMat3& rotation,
            ZVec3& position) {
  ZMat3::Interpolate(rotation, start, end, t);
  position = ZVec3{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

}  // namespace handsitems

// --- Creating and starting item actions

ZLnkAction* ZLNKWHANDS::CreateAction(std::int32_t actionType) {
  if (actionType < kActPickupLeft || actionType > kActChamberLeft) return nullptr;
  const SharedAnimIds& s = s_SharedAnims;
  // No id, no animation (and no draw of the random variant).
  auto anim = [this](ZAnimSlotId id) { return id < 0 ? nullptr : GetAnimation(id); };
  const bool left = actionType == kActPickupLeft || actionType == kActPutLeft || actionType == kActGetLeft ||
                    actionType == kActDropLeft || actionType == kActReloadLeft || actionType == kActChamberLeft;
  ZIKHAND* hand = left ? &m_LeftHand : &m_RightHand;
  ZLnkAction* action = nullptr;
  switch (actionType) {
    case kActPickupLeft:
    case kActPickupRight:
      action = new ZActionPickupItem(actionType, this, hand,
                                     anim(m_AnimIds[left ? kAnimPickupLeft : kAnimPickupRight]));
      break;
    case kActPutLeft:
    case kActPutRight:
      action = new ZActionPutItem(actionType, this, hand, anim(left ? s.putItemLeft : s.putItemRight),
                                  anim(left ? s.putWeaponLeft : s.putWeaponRight), true);
      break;
    case kActGetLeft:
    case kActGetRight:
      action = new ZActionGetItem(actionType, this, hand, anim(m_AnimIds[kAnimGetItem]), anim(s.getWeapon), true);
      break;
    case kActDropLeft:
    case kActDropRight:
      action = new ZActionDropItem(actionType, this, hand, anim(left ? s.dropLeft : s.dropRight));
      break;
    case kActSwap:
      action = new ZActionSwapItems(actionType, this, &m_RightHand, &m_LeftHand, anim(m_AnimIds[kAnimSwap]));
      break;
    case kActReloadLeft:
    case kActReloadRight:
      action = new ZActionReloadItem(
          actionType, this, hand, anim(m_AnimIds[left ? kAnimReloadRevolverLeft : kAnimReloadRevolverRight]),
          anim(m_AnimIds[kAnimReloadPistol]), anim(m_AnimIds[kAnimReloadSubMachineGun]),
          anim(m_AnimIds[kAnimReloadRifle]), anim(m_AnimIds[kAnimReloadPumpgun]),
          anim(m_AnimIds[kAnimReloadShotgun]), anim(m_AnimIds[kAnimReloadRocketLauncher]));
      break;
    default:  // chamber: 14 right, 15 left
      action = new ZActionChamberItem(actionType, this, hand,
                                      anim(left ? s.chamberHandgunLeft : s.chamberHandgunRight), anim(s.chamberRifle),
                                      anim(s.chamberPumpgun), anim(s.chamberShotgun), anim(s.chamberRocketLauncher),
                                      anim(s.chamberGrenade));
      break;
  }
  if (!action) {
    std::string path;
    GetPathName(path, false);
    Log("Character %s: the action pool is full; item action %d does not start", path.c_str(), int(actionType));
  }
  return action;
}

bool ZLNKWHANDS::DoItemAction(std::int32_t actionType, ZGEOMREF item) {
  VQ_ASSERT_MSG(actionType >= kActPickupLeft && actionType <= kActChamberLeft,
                "ZLNKWHANDS::DoItemAction: not an item action type");
  if (actionType < kActPickupLeft || actionType > kActChamberLeft) return false;
  std::string path;
  // The character's own dispatcher runs one action at a time and queues nothing: a second
  // action while one runs is dropped (a character with an action queue installs its own).
  if (GetCurrentDispatcher() == &m_Dispatcher && GetCurrentAction() != nullptr) {
    GetPathName(path, false);
    Log("Character %s: item action %d is dropped while action %d runs", path.c_str(), int(actionType),
        int(GetCurrentActionId()));
    return false;
  }
  // Taking and getting out need the item; a reference that names no item starts nothing.
  const bool takes = actionType == kActPickupLeft || actionType == kActPickupRight || actionType == kActGetLeft ||
                     actionType == kActGetRight;
  ZItem* taken = takes ? handsitems::ItemOfRef(item) : nullptr;
  if (takes && !taken) {
    GetPathName(path, false);
    Log("Character %s: item action %d names no item; it does not start", path.c_str(), int(actionType));
    return false;
  }
  ZLnkAction* action = CreateAction(actionType);
  if (!action) return false;
  if (actionType == kActPickupLeft || actionType == kActPickupRight)
    static_cast<ZActionPickupItem*>(action)->SetItem(taken);
  else if (takes)
    static_cast<ZActionGetItem*>(action)->SetItem(taken);
  StartAction(action);
  return true;
}

// --- Choosing, taking and dropping

void ZLNKWHANDS::SelectItem(ZGEOMREF itemRef) {
  ZItem* item = handsitems::ItemOfRef(itemRef);
  ZItem* right = GetRightHandItem();
  ZItem* left = GetLeftHandItem();
  if (item == right) return;
  if (item && item == left) {
    DoItemAction(kActSwap, 0);
    return;
  }
  if (right) {
    if (handsitems::SizeOf(right) == ITEMSIZE_SMALL)
      DoItemAction(kActPutRight, 0);
    else if (handsitems::CarryKindOf(right) == IH_TWOHANDED || left)
      DoItemAction(kActDropRight, 0);
    else
      DoItemAction(kActSwap, 0);
  }
  if (itemRef != 0) DoItemAction(kActGetRight, itemRef);
}

std::int32_t ZLNKWHANDS::TakeItem(ZItem* item) {
  VQ_ASSERT_MSG(item != nullptr, "ZLNKWHANDS::TakeItem: no item");
  if (!item) return 0;
  const std::int32_t running = GetCurrentActionId();
  if (running == kActPickupLeft || running == kActPickupRight) return 0;
  if (item->IsKindOf<ZItemContainer>()) {
    ZItem* left = GetLeftHandItem();
    if (!left) return 1;
    if (handsitems::SizeOf(left) == ITEMSIZE_SMALL) {
      if (running == kActPutLeft) return 0;
      DoItemAction(kActPutLeft, 0);
    } else {
      if (running == kActDropLeft) return 0;
      DoItemAction(kActDropLeft, 0);
    }
    return 1;
  }
  ZItem* right = GetRightHandItem();
  if (!right) return 2;
  if (handsitems::CarryKindOf(right) == IH_TWOHANDED) {
    if (running == kActDropRight) return 0;
    DoItemAction(kActDropRight, 0);
  } else if (handsitems::SizeOf(right) == ITEMSIZE_SMALL) {
    if (running == kActPutRight) return 0;
    DoItemAction(kActPutRight, 0);
  }
  return 2;
}

void ZLNKWHANDS::DropItem(ZItem* item) {
  const std::int32_t running = GetCurrentActionId();
  if (item && item == GetLeftHandItem()) {
    if (running != kActDropLeft) DoItemAction(kActDropLeft, 0);
  } else if (!item || item == GetRightHandItem()) {
    if (running != kActDropRight) DoItemAction(kActDropRight, 0);
  }
}

// Takes `item` (or nothing) into `hand` at once, or makes room when the hand is busy.
static void HandsTakeIn(ZLNKWHANDS& character, ZIKHAND& hand, ZItem* item, bool force, bool left) {
  ZItem* current = hand.GetItem();
  const std::int32_t kind = hand.GetItemCarryKind();
  if (force || kind == IH_NONE) {
    const ZGEOMREF ref = GetRefFromGeom(item);
    left ? character.AttachToLeftHand(ref) : character.AttachToRightHand(ref);
    if (item) item->SetState(IS_NORMAL, nullptr);
    return;
  }
  if (kind == IH_ONEHANDED) {
    current->SetState(IS_HIDE, nullptr);
    hand.BlendOut(character, 0.0f, nullptr);
    hand.AttachItem(character, 0);
    return;
  }
  // A two-handed item is laid down; it leaves the hand bone first, so the hand does not keep
  // an item that lies in the world.
  hand.BlendOut(character, 0.0f, nullptr);
  hand.AttachItem(character, 0);
  character.PutDownItem(current);
}

void ZLNKWHANDS::TakeInLeftHand(ZItem* item, bool force) { HandsTakeIn(*this, m_LeftHand, item, force, true); }

void ZLNKWHANDS::TakeInRightHand(ZItem* item, bool force) {
  if (item && item == GetRightHandItem()) return;
  HandsTakeIn(*this, m_RightHand, item, force, false);
}

// --- Weapons

void ZLNKWHANDS::StartReload(ZItemWeapon* weapon) {
  VQ_ASSERT_MSG(weapon && weapon->IsKindOf<ZItemWeapon>(), "ZLNKWHANDS::StartReload: not a weapon");
  if (!weapon || GetAmmoForWeapon(weapon) == 0) return;
  if (weapon == GetRightHandItem())
    DoItemAction(kActReloadRight, GetRefFromGeom(weapon));
  else if (weapon == GetLeftHandItem())
    DoItemAction(kActReloadLeft, GetRefFromGeom(weapon));
}

void ZLNKWHANDS::StartChamber(ZItem* weapon) {
  if (!weapon) return;
  const std::int32_t running = GetCurrentActionId();
  if (weapon == GetRightHandItem()) {
    if (running != kActChamberRight) DoItemAction(kActChamberRight, 0);
  } else if (weapon == GetLeftHandItem()) {
    if (running != kActChamberLeft) DoItemAction(kActChamberLeft, 0);
  }
}

void ZLNKWHANDS::RefillWeapon(ZItemWeapon* weapon) {
  VQ_ASSERT_MSG(weapon && weapon->IsKindOf<ZItemWeapon>() && weapon->GetAmmoTemplate(),
                "ZLNKWHANDS::RefillWeapon: not a weapon with ammunition");
  if (!weapon) return;
  // Counts from a character class or a save never go below zero here.
  const std::int64_t carried = std::max<std::int64_t>(0, GetAmmoForWeapon(weapon));
  const std::int64_t capacity = std::max<std::int64_t>(0, weapon->GetClipCapacity());
  const std::int64_t loaded = weapon->GetRoundsInClip();
  const std::int64_t filled = std::min(capacity, carried + loaded);
  SetAmmoForWeapon(weapon, static_cast<std::int32_t>(carried + loaded - filled));
  weapon->SetRoundsInClip(static_cast<std::uint32_t>(filled));
  weapon->SetTriggerDown(true);
}

// --- Putting down

void ZLNKWHANDS::PutDownItem(ZItem* item) { PlaceItemInFront(item, true, 0); }

void ZLNKWHANDS::PlaceItemInFront(ZItem* item, bool physical, std::uint8_t value) {
  if (!item) return;
  item->SetState(IS_NORMAL, nullptr);
  // End pose: where the item is carried, its box centre as the position.
  ZMat3 end;
  ZVec3 endPosition;
  item->GetCarryTransformThunk(end, endPosition);
  const ZVec3 centre = item->GetBaseGeom()->GetCenter();
  const ZVec3 half = item->GetBaseGeom()->GetSize();
  ZVec3 turned;
  ZMat3::RotateVec(turned, centre, end);
  ZVec3::AddTo(endPosition, turned);
  // Start pose: the eyes, turned so the item lies across the view.
  ZMat3 eye;
  ZVec3 start;
  GetEyeTransform(eye, start);
  ZMat3 begin;
  begin.row0 = eye.row2;
  begin.row1 = eye.row0;
  begin.row2 = eye.row1;

  // The last tenth of the way from the eyes to the carry pose at which the item touches
  // nothing; without a gathering query (none, or it is out) the item stays where it is carried.
  float free = 1.0f;
  ZCollisionBase& world = GetCollisionWorld();
  ZCollisionQuery* query = world.IsQueryActive() ? nullptr : world.BeginQuery(handsitems::kPlaceQueryBytes);
  if (query) {
    const ZVec3 a = handsitems::AxisExtent(begin, half);
    const ZVec3 b = handsitems::AxisExtent(end, half);
    const ZVec3 lo{std::min(start.x - a.x, endPosition.x - b.x), std::min(start.y - a.y, endPosition.y - b.y),
                   std::min(start.z - a.z, endPosition.z - b.z)};
    const ZVec3 hi{std::max(start.x + a.x, endPosition.x + b.x), std::max(start.y + a.y, endPosition.y + b.y),
                   std::max(start.z + a.z, endPosition.z + b.z)};
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    query->SetBox(identity, ZVec3{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f},
                  ZVec3{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f});
    query->Collect(handsitems::kPlaceCollectFlags);
    free = 0.0f;
    for (int step = 1; step <= 10; ++step) {
      const float t = 0.1f * float(step);
      ZMat3 rotation;
      ZVec3 position;
      handsitems::PoseAt(begin, end, start, endPosition, t, rotation, position);
      if (query->TestBox(rotation, position, half)) break;
      free = t;
    }
    world.EndQuery(query);
  }
  ZMat3 rotation;
  ZVec3 position;
  handsitems::PoseAt(begin, end, start, endPosition, free, rotation, position);
  item->SetHolder(0, ZROOM::EnclosingRoomOf(GetBaseGeom()), true, true);
  ZMat3::RotateVec(turned, centre, rotation);
  position = ZVec3{position.x - turned.x, position.y - turned.y, position.z - turned.z};
  item->SetWorldTransform(rotation, position);

  const ZItemTemplate* templ = item->GetTemplate();
  std::int32_t material = templ ? templ->GetPhysicsMaterial() : 0;
  if (!physical) return;
  ZEventBase* body = item->AddEvent("ZGEOM_QRigidBody");
  if (!body) return;
  const ZGEOMREF self = GetRefFromGeom(item);
  // A message may end the routine; each send looks it up again.
  auto bodyOf = [self]() -> ZEventBase* {
    ZGEOM* geom = GetGeomFromRef(self);
    return geom ? geom->GetEventByName("*QRigidBody") : nullptr;
  };
  if (templ) {
    ZMessagePayload<std::int32_t> payload(material);
    body->SendMessage(handsitems::kRigidBodyMessageKind, payload.Handle(), handsitems::s_SetMaterial.Id());
    if (!(body = bodyOf())) return;
  }
  if (templ && !templ->GetImpactEvents()) {
    ZMessagePayload<std::uint8_t> payload(0);
    body->SendMessage(handsitems::kRigidBodyMessageKind, payload.Handle(), handsitems::s_SendImpactEvent.Id());
    if (!(body = bodyOf())) return;
  }
  (void)value;  // the rigid-body routine's impact byte: kept by the routine once it exists
  // The body turns by 5° about a random axis in its first step.
  ZDropVelocityRecord pair;
  item->GetBaseGeom()->GetWorldTransform(pair.rotation, pair.position);
  ZVec3 axis;
  ZVec3::SetRandomUnit(axis);
  ZMat3 spin;
  ZMat3::SetAxisAngleDeg(spin, 5.0f, axis);
  ZMat3::MulRotateVec(pair.rotationCopy, pair.rotation, spin);
  pair.fallen = pair.position;
  ZMessagePayload<ZDropVelocityRecord> payload(pair);
  body->SendMessage(handsitems::kRigidBodyMessageKind, payload.Handle(), handsitems::s_SetVelocity.Id());
}

// --- Messages

void ZLNKWHANDS::StartSpeechLipSync(std::uint32_t instance) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  std::uint32_t flags = 0;
  if (!sound || !sound->GetInstanceFlags(instance, flags)) return;
  const std::uint8_t* meta = sound->GetInstanceSpeechData(instance);
  if (!meta || std::memcmp(meta, "LIP", 3) != 0) return;
  // The mouth follows a pitched voice: a higher pitch speaks faster.
  const float pitch = sound->GetInstancePitchFactor(instance);
  const float rate = pitch > 0.0f && std::isfinite(pitch) ? 1.0f / pitch : 1.0f;
  StartLipSync(meta, sound->GetInstanceDuration(instance), instance, rate);
}

int ZLNKWHANDS::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message == charmsg::MSG_CALCMATS.Id()) return ZCTRLIKLNKOBJ::OnMessage(message, data);
  CCom* com = nullptr;
  ZItem* item = nullptr;
  const ZItemTemplate* templ = nullptr;
  const bool carriesItem = message == charmsg::MSG_DROPITEM.Id() || message == charmsg::MSG_USEITEM.Id() ||
                           message == charmsg::MSG_CANPICKUPITEM.Id() || message == charmsg::MSG_PICKUPITEM.Id() ||
                           message == charmsg::MSG_RELOADWEAPON.Id();
  if (carriesItem) {
    com = handsitems::ComOfMessage(data);
    if (com && message == charmsg::MSG_CANPICKUPITEM.Id()) com->SetInt("lGrey", 1);
    std::int32_t ref = 0;
    if (com && com->GetIntKind("rItem", &ref)) item = handsitems::ItemOfRef(static_cast<ZGEOMREF>(ref));
    templ = item ? item->GetTemplate() : nullptr;
  }

  if (message == charmsg::MSG_DROPITEM.Id()) {
    DropItem(item);
    return 0;
  }
  if (message == charmsg::MSG_USEITEM.Id()) {
    const std::uint8_t* list = com ? com->GetValueData("lItems") : nullptr;
    const std::uint32_t size = com ? com->GetSize("lItems") : 0;
    // {4 + 4 x count, the references}: a list that does not hold what it says is no list.
    std::uint32_t bytes = 0;
    if (list && size >= 4) std::memcpy(&bytes, list, 4);
    const std::uint32_t count = bytes >= 4 && bytes <= size ? (bytes - 4) / 4 : 0;
    if (count == 0) return ZCTRLIKLNKOBJ::OnMessage(message, data);
    std::uint32_t first = 0, second = 0;
    std::memcpy(&first, list + 4, 4);
    if (count == 2) std::memcpy(&second, list + 8, 4);
    std::int32_t type = 0;
    com->GetIntKind("lItemType", &type);
    if (type == 2) {
      if (count == 2)
        UseItemOfType(first, second);
      else
        UseItem(first);
    } else {
      SelectItem(first);
    }
    return 0;
  }
  if (message == charmsg::MSG_ENTERITEMRANGE.Id()) AddActionInReach(data);
  if (message == charmsg::MSG_LEAVEITEMRANGE.Id()) RemoveActionInReach(data);

  if ((message == charmsg::MSG_PICKUPITEM.Id() || message == charmsg::MSG_CANPICKUPITEM.Id()) && item && templ &&
      templ->GetCarryKind() != IH_NONE) {
    ZVec3 itemPosition;
    item->GetWorldPosition(itemPosition);
    ZMat3 rotation;
    ZVec3 pelvis;
    if (!GetBoneTransform(GetPelvisBone(), rotation, pelvis)) GetLocalTransform(rotation, pelvis);
    GetBaseGeom()->TransformToWorld(rotation, pelvis);
    ZVec3 d{itemPosition.x - pelvis.x, itemPosition.y - pelvis.y, itemPosition.z - pelvis.z};
    if (std::fabs(d.y) < handsitems::kPickupMaxHeight) {
      d.y = 0.0f;
      if (message == charmsg::MSG_CANPICKUPITEM.Id()) {
        // A question: it answers whether the item is within reach and starts nothing.
        if (d.x * d.x + d.z * d.z < handsitems::kPickupReachSquared) com->SetInt("lGrey", 0);
      } else {
        const std::int32_t code = TakeItem(item);
        const ZGEOMREF ref = GetRefFromGeom(item);
        // An item an actor who is down, dead or in the game's own state still holds is taken
        // from it first.
        ZGEOM* holder = item->GetHolder();
        if (code != 0 && holder && holder->IsKindOf<ZActor>()) {
          const std::int8_t state = static_cast<ZActor*>(holder)->GetActorState();
          if (state == 0 || state == 2 || state == 3) {
            item->SetHolder(0, nullptr, true, true);
            if (GetGeomFromRef(ref) == item) item->SetState(IS_HIDE, nullptr);
          }
        }
        switch (code) {
          case 1: DoItemAction(kActPickupLeft, ref); break;
          case 2: DoItemAction(kActPickupRight, ref); break;
          case 3: DoItemAction(d.x > 0.0f ? kActPickupLeft : kActPickupRight, ref); break;
          case 4:
            DoItemAction(kActPickupLeft, ref);
            DoItemAction(kActPutLeft, 0);
            break;
          case 5: {
            ZItem* held = GetRightHandItem();
            const ZGEOMREF heldRef = GetRefFromGeom(held);
            if (held) DoItemAction(kActPutRight, 0);
            DoItemAction(kActPickupRight, ref);
            DoItemAction(kActPutRight, 0);
            if (held) DoItemAction(kActGetRight, heldRef);
            break;
          }
          case 6:
            DoItemAction(kActPickupRight, ref);
            DoItemAction(kActSwap, 0);
            break;
          case 7:
            DoItemAction(kActPickupRight, ref);
            DoItemAction(kActPutRight, 0);
            break;
          default: break;
        }
      }
    }
  }
  if (message == handsitems::s_CutSequenceEnd.Id() && data == m_lCutSequenceHandle) {
    if (ZItem* left = GetLeftHandItem()) left->SetHidden(false);
  }
  if (message == charmsg::MSG_SOUNDMETASTREAMREADY.Id()) StartSpeechLipSync(data);
  if (message == charmsg::MSG_SOUNDNOTIFYSTOPPED.Id()) {
    std::uint32_t flags = 0;
    ZGeomSoundEngine* sound = FindGeomSoundEngine();
    if (sound && sound->GetInstanceFlags(data, flags)) StopLipSync(data, false);
  }
  if (message == charmsg::MSG_RELOADWEAPON.Id()) {
    // Data names the item: anything but a weapon is no reload.
    if (item && item->IsKindOf<ZItemWeapon>()) StartReload(static_cast<ZItemWeapon*>(item));
  }
  if (!templ) return ZCTRLIKLNKOBJ::OnMessage(message, data);
  return 0;
}

}  // namespace vq
