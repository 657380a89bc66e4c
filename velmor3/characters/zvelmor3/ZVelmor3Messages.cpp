// The player character's message handler and the use of the operations level objects offer
// him (ZAction events): what each operation code does when he carries it out, and the small
// exchanges that go with them (grabbing, combining items, the elevator's height).
//
// Everything named in a message or an operation (items, linked geoms, the event of
// "ActivateObject") is outside input: it is resolved by its reference when used, and a
// reference that no longer resolves is refused with a log line.
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3messages {

// The start-drag-body action.
constexpr std::int32_t kActStartDragBody = 0x10000033;
// Stance bits that keep him from starting a drag (crouched, moving crouched).
constexpr std::int32_t kNoDragStance = 0x20 | 0x80000;
// The linked item of a pick-up is placed this far along the owner's hand, towards where it
// faces.
constexpr float kHandItemReach = 40.0f;
// The standard bone channel of the right hand.
constexpr std::int32_t kHandChannel = 25;

// A registered id equals the message; 0 (a name the scene does not know) matches nothing.
bool Is(std::uint32_t message, std::uint16_t id) { return id != 0 && message == id; }

ZItem* ItemOf(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// The localised text of a key in a section; the key itself without one.
const char* LocalisedText(const char* section, const char* key) {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  const char* text = database ? database->Resources().GetText(section, key) : nullptr;
  return text && *text ? text : key;
}

// Whether the weapon template loads that ammunition template.
bool LoadsAmmo(const ZItemTemplateWeapon& weapon, const ZItemTemplate* ammo) {
  const REFTAB* list = weapon.GetAmmoTemplates();
  const int count = list ? list->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    const ZItemTemplateAmmo* loaded = weapon.GetAmmoTemplate(i);
    if (loaded && static_cast<const ZItemTemplate*>(loaded) == ammo) return true;
  }
  return false;
}

}  // namespace velmor3messages

namespace vm = velmor3messages;

// --- Messages

int ZVelmor3::OnMessage(std::uint32_t message, std::uint32_t data) {
  const bool drop = vm::Is(message, charmsg::MSG_DROPITEM.Id());
  const bool pickup = vm::Is(message, charmsg::MSG_PICKUPITEM.Id());

  // 1. A pick-up or a drop ends the aim first.
  if ((drop || pickup) && GetAimTarget().GetCallback() != nullptr) {
    StopAim(0.0f, nullptr);
    m_fActionTime = 0.0f;
  }

  // 2. Ammunition goes onto the weapon it fits and never reaches the base.
  if (pickup) {
    CCom* const* store = ZMessagePayload<CCom*>::Resolve(data);
    CCom* com = store ? *store : nullptr;
    std::int32_t ref = 0;
    if (com && com->GetIntKind("rItem", &ref)) {
      ZGEOM* geom = ref ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr;
      if (ref && !geom)
        Log("Player: the item %u of a pick-up no longer exists; nothing is picked up\n", unsigned(ref));
      if (geom && geom->IsKindOf<ZItemAmmo>()) {
        TakeAmmunition(static_cast<ZItemAmmo*>(geom));
        com->SetInt("rItem", 0);
        return 0;
      }
    }
  }

  // 3. A level object asks him to use one of its operations.
  if (vm::Is(message, m_aMessageIds[kMsgActivateObject])) {
    ZAction* operation = GetActionFromRef(ZEVENTREF(data));
    if (!operation) {
      Log("Player: \"ActivateObject\" names the event %u, which is no offered operation (or no longer "
          "exists)\n",
          unsigned(data));
    } else if (CanUseGeomAction(operation)) {
      operation->Use(m_rSelf ? m_rSelf : GetRefFromGeom(this));
    }
  }

  // 4. A locked door.
  if (vm::Is(message, m_aMessageIds[kMsgDoorLocked]))
    if (ZOSD* hud = CurrentHud()) hud->ShowInformation(vm::LocalisedText("AllLevels/Info", "Locked"), true);

  // 5. A projectile: a hit naming shooter and weapon is a projectile hit, anything else its
  // plain damage.
  if (vm::Is(message, m_aMessageIds[kMsgProjectileHit])) {
    if (const ZDamageInfo* hit = ZMessagePayload<ZDamageInfo>::Resolve(data)) {
      if (hit->m_rAttacker && hit->m_rWeapon)
        ApplyProjectileHit(*hit);
      else
        ApplyDamage(hit->m_fAmount);
    } else if (const ZProjectileHitInfo* info = ZMessagePayload<ZProjectileHitInfo>::Resolve(data)) {
      // The engine's projectiles name shooter and weapon; their damage is the weapon's.
      ZDamageInfo record;
      record.Init(0, info->shooter);
      record.m_rWeapon = info->weapon;
      record.m_Hit = info->test;
      if (info->shooter && info->weapon) ApplyProjectileHit(record);
    }
  }

  // 6. A bite: its amount, at its hit point from its direction.
  if (vm::Is(message, m_aMessageIds[kMsgBiteAttack])) {
    if (const ZDamageInfo* bite = ZMessagePayload<ZDamageInfo>::Resolve(data)) ApplyRecordedHit(*bite);
  }

  // 7. Killed outright, whatever state he is in.
  if (vm::Is(message, m_aMessageIds[kMsgForceDie])) {
    OnDeath(true, false);
    return 0;
  }

  return ZPlayer::OnMessage(message, data);
}

// The carried rounds of the ammunition's kind when he also carries a weapon that loads it;
// null otherwise.
ZItemAmmo* ZVelmor3::FindCarriedRoundsFor(const ZItemAmmo* ammo) {
  const ZItemTemplate* ammoTemplate = ammo->GetTemplate();
  ZItemWeapon* weapon = nullptr;
  ZItemAmmo* carried = nullptr;
  if (ZInventoryList* list = GetItemList(); list && ammoTemplate) {
    const ZInventoryList items = *list;
    for (ZGEOMREF ref : items) {
      ZItem* item = vm::ItemOf(ref);
      if (!item || item == ammo) continue;
      if (!weapon && item->IsKindOf<ZItemWeapon>())
        if (const ZItemTemplateWeapon* templ = static_cast<ZItemWeapon*>(item)->GetWeaponTemplate();
            templ && vm::LoadsAmmo(*templ, ammoTemplate))
          weapon = static_cast<ZItemWeapon*>(item);
      if (!carried && item->IsKindOf<ZItemAmmo>() && item->GetTemplate() == ammoTemplate)
        carried = static_cast<ZItemAmmo*>(item);
    }
  }
  return weapon ? carried : nullptr;
}

bool ZVelmor3::CarriesRoundsFor(const ZItemAmmo* ammo) { return ammo && FindCarriedRoundsFor(ammo) != nullptr; }

void ZVelmor3::TakeAmmunition(ZItemAmmo* ammo) {
  const ZGEOMREF ammoRef = GetRefFromGeom(ammo);
  if (ZItemAmmo* carried = FindCarriedRoundsFor(ammo)) {
    // The weapon's rounds are the carried ones: the picked-up rounds join them and the item
    // that brought them stays behind, hidden and empty.
    carried->AddRounds(ammo->GetRounds());
    ammo->SetRounds(0);
  } else {
    // No weapon for it yet (or no rounds for it carried): the item itself is carried.
    AddItem(ammoRef);
  }
  if (GetGeomFromRef(ammoRef) != ammo) return;
  if (ZOSD* hud = CurrentHud()) hud->ShowHeldItem(ammoRef);
  ammo->SetState(IS_HIDE);
}

// --- Offered operations

bool ZVelmor3::CanUseGeomAction(std::uint32_t action, std::uint32_t, std::uint32_t, std::uint32_t) {
  ZAction* operation = GetActionFromRef(ZEVENTREF(action));
  if (!operation) {
    Log("Player: the offered operation %u no longer exists; it cannot be used\n", unsigned(action));
    return false;
  }
  return CanUseGeomAction(operation);
}

void ZVelmor3::UseGeomAction(std::uint32_t action) {
  ZAction* operation = GetActionFromRef(ZEVENTREF(action));
  if (!operation) {
    Log("Player: the offered operation %u no longer exists; nothing is done\n", unsigned(action));
    return;
  }
  UseGeomAction(operation);
}

bool ZVelmor3::UseGeomAction(ZAction* operation) {
  if (!operation) return false;
  ZGEOM* owner = operation->GetOwnerGeom();
  const std::int32_t code = std::int32_t(operation->m_eType);
  if (!owner) {
    Log("Player: an offered operation of code %d has no owner; nothing is done\n", int(code));
    return false;
  }
  const ZEVENTREF operationRef = operation->GetRef();
  // Triggering an operation on his behalf hands the codes the engine does not carry out back
  // to him: there is nothing more to do then (and asking again would never end).
  if (m_rUsingOperation != 0 && m_rUsingOperation == operationRef) return false;

  switch (code) {
    case AT_PICKUP:
      return PickUpOffered(*operation, *owner);
    case AT_CLOTHES:
      if (owner->IsKindOf<ZWQ3Actor>())
        return StartChangeClothesFromBody(static_cast<ZWQ3Actor*>(owner)->m_rDisguise, owner);
      if (owner->IsKindOf<ZActor>()) return StartChangeClothesFromBody(0, owner);
      return StartChangeClothesFromBundle(operation);
    case AT_DRAG: {
      if (m_nStanceFlags & vm::kNoDragStance) return false;
      ActionStart start;
      start.id = vm::kActStartDragBody;
      start.anims[0] = FindStarterAnimation("/Drag/PickUpBody");
      start.geoms[0] = GetRefFromGeom(owner);
      m_ActionStart = start;
      ZLnkAction* action = CreateAction(vm::kActStartDragBody);
      if (!action) return false;
      StartAction(action);
      return true;
    }
    case AT_DROPBODY:
      if (!(GetStateFlags() & kStateDragging)) return false;
      DropItem(nullptr);
      return true;
    case AT_HIDECLOSET:
      return EnterHidingPlace(operation);
    case AT_GRAB:
      return Grab(*owner);
    case AT_RELEASE:
      return Release();
    case AT_JUMPBALCONY:
      return StartBalconyJump(operation);
    case AT_ACTIONKILL:
      return StartCutSequenceFrom(operation) != 0;
    case AT_HIDEBODYTABLE:
      return StartHideBodyOnTable(operation);
    case AT_WQUSEWEAPONSTORAGE:
      return StartsAnAction([&] { return StartUseWeaponStorage(operation); });
    case AT_LAST: {
      ZGEOM* linked = operation->m_rTarget ? GetGeomFromRef(operation->m_rTarget) : nullptr;
      if (!linked) {
        Log("Player: the combination offered by \"%s\" names no geom that exists; nothing is combined\n",
            owner->GetName());
        return false;
      }
      const ZGEOMREF linkedRef = operation->m_rTarget;
      ZItem* item = GetCombineWithItem(operation);
      linked = GetGeomFromRef(linkedRef);
      if (!item || !linked) return false;
      SendCombineItems(linked, std::int32_t(GetRefFromGeom(item)), 0);
      return true;
    }
    case AT_OPENDOOR:
    case AT_CLOSEDOOR:
    case AT_PICKDOOR:
    case AT_PEEKHOLE:
    case AT_OPERATEDOOR:
      Log("Player: door operation %d of \"%s\" reached the offered-operation use; the action control does "
          "those\n",
          int(code), owner->GetName());
      return false;
    default:
      break;
  }

  if (code == AT_GENERIC) {
    if (!operation->m_rTarget || !operation->m_Message) {
      Log("Player: the generic operation of \"%s\" has no linked geom or message; nothing is done\n",
          owner->GetName());
      return false;
    }
    if (!GetGeomFromRef(operation->m_rTarget)) {
      Log("Player: the generic operation of \"%s\" names a geom that no longer exists; nothing is done\n",
          owner->GetName());
      return false;
    }
  }
  const ZEVENTREF outer = m_rUsingOperation;
  m_rUsingOperation = operationRef;
  operation->Use(m_rSelf ? m_rSelf : GetRefFromGeom(this));
  m_rUsingOperation = outer;
  return true;
}

template <class Start>
bool ZVelmor3::StartsAnAction(Start start) {
  ZLnkActionQueue* queue = GetActionQueue();
  const int before = queue ? queue->GetQueuedCount() : 0;
  if (start() != 0) return false;  // another action runs
  return queue && queue->GetQueuedCount() > before;
}

bool ZVelmor3::PickUpOffered(ZAction& operation, ZGEOM& owner) {
  if (owner.IsKindOf<ZItem>()) {
    SendPickupItemMessage(&owner);
    return true;
  }
  ZBaseGeom* parentRecord = owner.GetBaseGeom()->GetParent();
  ZGEOM* group = parentRecord ? parentRecord->GetGeom() : nullptr;
  if (group && group->IsKindOf<ZItem>()) {
    SendPickupItemMessage(group);
    return true;
  }
  ZItem* item = vm::ItemOf(operation.m_rUserRef);
  if (!item) {
    Log("Player: the pick-up offered by \"%s\" names no item that exists; nothing is picked up\n",
        owner.GetName());
    return false;
  }
  // The item appears where the owner offers it: at a character's hand, reaching forward, or at
  // the owner's position.
  ZVec3 at;
  if (owner.IsKindOf<ZIKLNKOBJ>())
    at = ZLNKWHANDS::GetAimPoint(&owner, vm::kHandChannel, ZVec3{0.0f, 0.0f, -vm::kHandItemReach});
  else
    owner.GetWorldPosition(at);
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  item->SetWorldTransform(rotation, at);
  SendPickupItemMessage(item);
  return true;
}

bool ZVelmor3::Grab(ZGEOM& target) {
  if (m_pGrabbedGeom != 0 && GetGeomFromRef(m_pGrabbedGeom)) return false;
  m_pGrabbedGeom = 0;
  const ZGEOMREF targetRef = GetRefFromGeom(&target);
  GrabBonePosition(m_GrabRequest.point);
  m_GrabRequest.word = 0;
  m_GrabRequest.accepted = false;
  GrabRequest* request = &m_GrabRequest;
  {
    ZMessagePayload<GrabRequest*> payload(request);
    SendMessageTo(&target, m_aMessageIds[kMsgGrab], payload.Handle());
  }
  if (!m_GrabRequest.accepted || GetGeomFromRef(targetRef) != &target) return false;
  m_pGrabbedGeom = targetRef;
  return true;
}

bool ZVelmor3::Release() {
  ZGEOM* grabbed = m_pGrabbedGeom ? GetGeomFromRef(m_pGrabbedGeom) : nullptr;
  if (!grabbed) {
    if (m_pGrabbedGeom) Log("Player: the geom he held grabbed no longer exists; it is forgotten\n");
    m_pGrabbedGeom = 0;
    m_GrabRequest.word = 0;
    return false;
  }
  GrabRequest* request = &m_GrabRequest;
  {
    ZMessagePayload<GrabRequest*> payload(request);
    SendMessageTo(grabbed, m_aMessageIds[kMsgRelease], payload.Handle());
  }
  if (!m_GrabRequest.accepted || !GetGeomFromRef(m_pGrabbedGeom)) {
    m_pGrabbedGeom = 0;
    m_GrabRequest.word = 0;
  }
  return true;
}

void ZVelmor3::GrabBonePosition(ZVec3& out) {
  const int bone = m_nGrabBone >= 0 ? m_nGrabBone : GetHeadBone();
  ZMat3 rotation;
  ZVec3 position;
  if (bone >= 0 && GetBoneTransform(bone, rotation, position)) {
    m_pBaseGeom->TransformToWorld(rotation, position);
    out = position;
    return;
  }
  GetHeadPosition(out);
}

// --- Exchanges

float ZVelmor3::GetElevatorDeltaY() {
  ZGEOM* elevator = m_rElevator ? GetGeomFromRef(m_rElevator) : nullptr;
  if (!elevator) return 0.0f;
  float deltaY = 0.0f;
  float* out = &deltaY;
  ZMessagePayload<float*> payload(out);
  SendMessageTo(elevator, m_aMessageIds[kMsgRequestDeltaY], payload.Handle());
  return deltaY;
}

ZItem* ZVelmor3::GetCombineWithItem(ZAction* operation) {
  ZGEOM* linked = operation && operation->m_rTarget ? GetGeomFromRef(operation->m_rTarget) : nullptr;
  if (!linked) return nullptr;
  ZGEOMREF answer = 0;
  {
    ZGEOMREF* out = &answer;
    ZMessagePayload<ZGEOMREF*> payload(out);
    SendMessageTo(linked, m_aMessageIds[kMsgGetCombineWithItem], payload.Handle());
  }
  if (answer == 0) return nullptr;
  auto madeFrom = [answer](ZItem* item) {
    const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
    return templ && GetRefFromGeom(const_cast<ZItemTemplate*>(templ)) == answer;
  };
  if (ZItem* right = GetRightHandItem(); madeFrom(right)) return right;
  if (ZItem* left = GetLeftHandItem(); madeFrom(left)) return left;
  return nullptr;
}

void ZVelmor3::SendCombineItems(ZGEOM* geom, std::int32_t first, std::int32_t second) {
  if (!geom) return;
  const ZGEOMREF pair[2] = {ZGEOMREF(first), ZGEOMREF(second)};
  ZMessagePayload<const ZGEOMREF*> payload(pair);
  SendMessageTo(geom, m_aMessageIds[kMsgCombineItems], payload.Handle());
}

bool ZVelmor3::MissionControllerDecides(ZAction* operation, bool& usable) {
  usable = true;
  ZWQ3GameData* data = ZWQ3GameData::Get();
  ZWQ3LevelControl* level = data ? data->m_pLevelControl : nullptr;
  if (!level || !operation) return false;
  bool answer = true;
  bool decides = false;
  switch (operation->m_eType) {
    case AT_GENERIC:
      decides = level->DecideGenericAction(operation, answer);
      break;
    case AT_PLACEITEM:
    case AT_RETRIEVEITEM:
      decides = level->DecidePlacementAction(operation, answer);
      break;
    case AT_ELEVATORBUTTON:
    case AT_PUTITEMELEVATOR:
      decides = level->DecideElevatorAction(operation, answer);
      break;
    default:
      break;
  }
  if (decides) usable = answer;
  return decides;
}

}  // namespace vq
