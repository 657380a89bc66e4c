/*
 * Makes an object breakable: hits and explosion splashes arrive in OnMessage, TakeDamage takes
 * them off the health, and Break runs once the health is used up. Break puts out lights, switches
 * on the geoms of the activate list, deletes those of the delete list and then ends the event or
 * deletes its owner. A delayed splash goes through a countdown in OnFrameUpdate and then takes the
 * same path. Messages sent on the way may delete this event, so Break checks StillHere after each
 * such step before it touches a member again.
 */
#include "engine/eventsbase/projectiles/ZShotActivate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/projectiles/ZRoomShotActivateList.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZShotActivate, ZSTDOBJ, ShotActivate, 0, 0x0, &ZShotActivate::s_SceneValues);
VQ_ROUTINE_CLASS(ZShotPenetrate, ZSTDOBJ, ShotPenetrate, 0, 0x0);

namespace shotactivate {
constexpr std::uint32_t kPieceFlags = 0x4000 | 0x40000;  // roaming and dynamic: loose pieces
constexpr int kMaxDelay = 255;

bool RangeOk(std::int32_t delay) { return delay >= 0 && delay <= kMaxDelay; }

// The root must be a group because SwitchOn hangs loose pieces under it; null means that pieces
// stay where they are.
ZGROUP* SceneRoot() {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  return root && root->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(root) : nullptr;
}
}  // namespace shotactivate

static constexpr ZSceneValue kZShotActivateValueRows[] = {
    {"m_bBroken", ZSceneValueType::kBool},         {"m_rDuplicateReceiver", ZSceneValueType::kGeoms},
    {"m_nDelay", ZSceneValueType::kInt},           {"m_ActivateList", ZSceneValueType::kGeoms},
    {"m_DeleteList", ZSceneValueType::kGeoms},     {"m_fHealth", ZSceneValueType::kFloat},
    {"m_fThreshold", ZSceneValueType::kFloat},
};
const ZSceneValues ZShotActivate::s_SceneValues{kZShotActivateValueRows, std::size(kZShotActivateValueRows)};

void LinkShotReactions() { LinkRoomShotActivateList(); }

ZShotActivate::ZShotActivate() {
  m_ProjectileHit = eventvalues::MessageId("ProjectileHit");
  m_CanPenetrate = eventvalues::MessageId("CanPenetrate");
  m_AdjustSoundGraph = eventvalues::MessageId("MsgAdjustSoundGraph");
  m_NotifyDuplicate = eventvalues::MessageId("MSG_NOTIFYDUPLICATEGEOM");
  m_Activate = eventvalues::MessageId("Activate");
  m_Splash = eventvalues::MessageId("ExplosionSplash");
  m_SplashDelayed = eventvalues::MessageId("ExplosionSplashDelayed");
}

bool ZShotActivate::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_bBroken") && value.kind == ZPackedItem::kBool) {
    m_bBroken = value.boolean;
    return true;
  }
  if (Is(stream, value.key, "m_nDelay")) {
    std::int32_t delay = 0;
    if (!sceneprop::AsInt(value, delay)) return false;
    // The range is checked before the member is written, so a refused delay leaves the old one in
    // force.
    if (!shotactivate::RangeOk(delay)) {
      Log("ShotActivate: a delay of %d frames is refused (0 to 255)", delay);
      return false;
    }
    m_nDelay = delay;
    return true;
  }
  float* f = Is(stream, value.key, "m_fHealth")      ? &m_fHealth
             : Is(stream, value.key, "m_fThreshold") ? &m_fThreshold
                                                      : nullptr;
  float v = 0.0f;
  if (!f || !sceneprop::AsFloat(value, v)) return false;
  // A NaN health would fail the "above 0" test in TakeDamage and break the object at the first
  // hit, and a NaN threshold would keep damage from ever counting.
  if (!std::isfinite(v)) {
    Log("ShotActivate: a health or threshold of %g is refused", double(v));
    return false;
  }
  *f = v;
  return true;
}

bool ZShotActivate::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_rDuplicateReceiver")) {
    return eventvalues::AsGeomRef(elements, m_rDuplicateReceiver, "ShotActivate");
  }
  std::vector<ZGEOMREF>* list = sceneprop::Is(stream, key, "m_ActivateList") ? &m_ActivateList
                                : sceneprop::Is(stream, key, "m_DeleteList") ? &m_DeleteList
                                                                             : nullptr;
  if (!list) return false;
  // The references are gathered in a temporary first, so a refused array leaves the old list
  // whole. A good one replaces the list rather than adding to it.
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "ShotActivate")) return false;
  list->assign(refs.begin(), refs.end());
  return true;
}

const RTP::cDescriptor* ZShotActivate::GetPropertyDescriptor() const {
  using eventsave::Field;
  using P = ZShotActivate;
  // Both geom lists and the threshold are absent here, so a saved game does not carry them. The
  // frame update state goes along with the delay so that a running countdown can continue.
  static const RTP::cProperty kSaved[] = {
      Field("m_bBroken", &P::m_bBroken),
      Field("m_rDuplicateReceiver", &P::m_rDuplicateReceiver),
      Field("m_nDelay", &P::m_nDelay),
      Field("m_fHealth", &P::m_fHealth),
      eventsave::FrameUpdateField<P>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZShotActivate::Load(ISerializerStream* stream) {
  // The values from before loading are kept as the fallback for a saved state that fails the check
  // below.
  const std::int32_t delay = m_nDelay;
  const float health = m_fHealth;
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  if (!shotactivate::RangeOk(m_nDelay) || !std::isfinite(m_fHealth)) {
    Log("ShotActivate: a damaged saved state (delay %d, health %g) is refused", m_nDelay, double(m_fHealth));
    m_nDelay = delay;
    m_fHealth = health;
    // The loaded state may have switched frame updates on; with a restored delay of 0 there is
    // nothing to count down.
    if (m_nDelay == 0) DisableFrameUpdate();
  }
}

void ZShotActivate::OnInit() {
  m_bBroken = false;
  m_rDuplicateReceiver = 0;
  m_nDelay = 0;
}

void ZShotActivate::OnStart() { RegisterWithRoom(false); }

void ZShotActivate::OnStop() {
  m_ActivateList.clear();
  m_DeleteList.clear();
  RegisterWithRoom(true);
}

// Compares the looked-up address with this one and reads no member, so the caller must have taken
// the reference before sending anything.
bool ZShotActivate::StillHere(ZEVENTREF self) const { return GetEventFromRef(self) == this; }

// Climbs from the owner's parent to the nearest enclosing room and enters or removes the owner in
// that room's list. The list event is created on the first entry, but never just to remove
// something.
void ZShotActivate::RegisterWithRoom(bool remove) {
  ZGEOM* owner = GetOwner();
  ZBaseGeom* record = owner ? owner->GetBaseGeom()->GetParent() : nullptr;
  while (record && !(record->GetGeom() && record->GetGeom()->IsKindOf<ZROOM>())) record = record->GetParent();
  if (!record || !record->GetParent()) return;  // none, or the scene root
  ZGEOM* room = record->GetGeom();
  ZEventBase* list = room->GetEventByName("RoomShotActivateList");
  if (!list) {
    if (remove) return;
    list = room->AddEvent("ZROOM_RoomShotActivateList");
    if (!list) return;
  }
  // Only the room list's routine class has that name.
  REFTAB& refs = static_cast<ZRoomShotActivateList*>(list)->m_List;
  const ZGEOMREF self = GetRefFromGeom(owner);
  if (remove) {
    refs.Remove(self);
  } else {
    // Starting again does not list the owner twice.
    refs.FindOrAdd(self);
  }
}

bool ZShotActivate::InDeleteList(ZGEOMREF ref) const {
  return std::find(m_DeleteList.begin(), m_DeleteList.end(), ref) != m_DeleteList.end();
}

int ZShotActivate::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == m_CanPenetrate) {
    // A shot may pass only when the owner is in its own delete list, that is, when breaking would
    // remove it. Otherwise the answer is left as the sender set it.
    if (InDeleteList(GetRefFromGeom(GetOwner()))) {
      if (const ZPenetrationQuery* query = ZMessagePayload<ZPenetrationQuery>::Resolve(data)) query->answer = 1;
    }
    return 0;
  }
  if (message == m_SplashDelayed) {
    // The payload is not read: the damage comes from a constant when the countdown ends. Another
    // delayed splash during the countdown starts it afresh.
    m_nDelay = kSplashDelayFrames;
    EnableFrameUpdate(false);
    return 0;
  }
  if (message == m_NotifyDuplicate) {
    m_rDuplicateReceiver = data;
    return 0;
  }
  // Once broken, further hits and splashes are ignored, including a delayed one that runs out
  // later.
  if ((message == m_ProjectileHit || message == m_Splash) && !m_bBroken) TakeDamage(message, data);
  return 0;
}

void ZShotActivate::OnFrameUpdate() {
  // With a delay of 3, two updates return here and the third delivers the splash.
  if (--m_nDelay > 0) return;
  m_nDelay = 0;
  DisableFrameUpdate();
  ZExplosionSplash splash;
  splash.values[3] = kDelayedSplashDamage;
  ZMessagePayload<ZExplosionSplash> payload(splash);
  // This comes last because the splash may break the object and delete this event with its owner.
  OnMessage(m_Splash, payload.Handle());
}

void ZShotActivate::TakeDamage(std::uint16_t message, std::uint32_t data) {
  float damage = 0.0f;
  ZBaseGeom* struck = nullptr;
  const ZExplosionSplash* splash = nullptr;
  if (message == m_ProjectileHit) {
    const ZProjectileHitInfo* info = ZMessagePayload<ZProjectileHitInfo>::Resolve(data);
    if (!info) return;
    // A hit counts as 1 unless the links know a damage figure for the weapon at the distance
    // flown.
    damage = 1.0f;
    float weaponDamage = 0.0f;
    if (GetProjectileLinks().GetWeaponDamage(GetGeomFromRef(info->weapon), info->distance, weaponDamage)) {
      damage = weaponDamage;
    }
    struck = GetBaseGeomFromRef(info->test.hitGeom);
  } else {
    splash = ZMessagePayload<ZExplosionSplash>::Resolve(data);
    if (!splash) return;
    damage = splash->values[3];
    struck = GetOwner()->GetBaseGeom();
  }
  // Damage must exceed the threshold to count, and then counts in full. With health 25 and
  // threshold 10, a hit of 10 changes nothing, one of 15 leaves 10, and a second 15 gives -5 and
  // breaks the object.
  if (damage > m_fThreshold) m_fHealth -= damage;
  // This looks at the health alone, so an object whose health is already 0 breaks even from a hit
  // below the threshold.
  if (m_fHealth > 0.0f) return;
  Break(struck, splash);
}

void ZShotActivate::Break(ZBaseGeom* struck, const ZExplosionSplash* splash) {
  const ZEVENTREF self = GetRef();
  ZGEOM* owner = GetOwner();
  const ZGEOMREF ownerRef = GetRefFromGeom(owner);
  const ZGEOMREF struckRef = struck ? struck->GetRef() : 0;
  // Set before any message goes out, so that a hit or splash coming back during the break cannot
  // start a second one.
  m_bBroken = true;
  std::string path;
  owner->GetPathName(path, false);
  Log("ShotActivate: \"%s\" breaks; pieces to switch on: %zu", path.c_str(), m_ActivateList.size());
  const float one = 1.0f;
  ZMessagePayload<float> sound(one);
  owner->HandleMessage(m_AdjustSoundGraph, sound.Handle(), owner);
  if (!StillHere(self)) return;
  if (struckRef) {
    PutOutLights();
    if (!StillHere(self)) return;
  }
  // Pieces and lists may change under the messages sent: work from copies.
  const std::vector<ZGEOMREF> activate = m_ActivateList;
  const std::vector<ZGEOMREF> remove = m_DeleteList;
  ZExplosionSplash splashCopy;
  // The splash belongs to the sender's payload, so its values are copied before other code runs.
  if (splash) splashCopy = *splash;
  for (ZGEOMREF ref : activate) {
    // The struck geom is looked up for each entry, since switching on an earlier one may have
    // deleted it.
    SwitchOn(ref, GetBaseGeomFromRef(struckRef), splash ? &splashCopy : nullptr);
    if (!StillHere(self)) return;
  }
  bool deleteOwner = false;
  for (ZGEOMREF ref : remove) {
    if (ref == ownerRef) {
      // The owner goes last: deleting it here would take this event along and leave the rest of
      // the list undone.
      deleteOwner = true;
      continue;
    }
    if (ZGEOM* geom = GetGeomFromRef(ref)) ZGEOM::DeleteGeom(geom);
    if (!StillHere(self)) return;
  }
  if (deleteOwner) {
    // No member may be used after this, as the event belongs to the deleted owner.
    ZGEOM::DeleteGeom(GetGeomFromRef(ownerRef));
    return;
  }
  Stop();
}

void ZShotActivate::PutOutLights() {
  ZGEOM* owner = GetOwner();
  ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
  ZEventBase* flicker = owner->GetEventByName("LightFlicker");
  if (!flicker && parent) flicker = parent->GetEventByName("LightFlicker");
  DeleteEvent(flicker);
  ZEventBase* affected = owner->GetEventByName("AffectedByLightSwitch");
  // The parent group stands in when the owner has no such event itself, but a room does not, since
  // its event would concern more than this object.
  if (!affected && parent && !parent->IsKindOf<ZROOM>()) affected = parent->GetEventByName("AffectedByLightSwitch");
  if (!affected) return;
  // Read before the event is deleted, because the room is found from this geom.
  ZGEOM* lit = affected->GetOwner();
  DeleteEvent(affected);
  ZROOM* room = lit ? ZROOM::EnclosingRoomOf(lit->GetBaseGeom()) : nullptr;
  if (!room || room->m_LightSwitches.GetCount() == 0) return;
  // Only the first switch in the room's list is tried.
  ZGEOM* lightSwitch = GetGeomFromRef(ZGEOMREF(room->m_LightSwitches.GetAt(0)));
  if (lightSwitch && lightSwitch->GetEventByName("LightSwitch")) GetProjectileLinks().BreakLight(lightSwitch);
}

// Brings one geom of the activate list into play: clones it if it is a ZAllocMany, moves its loose
// pieces to the scene root, then enables and activates it. The order matters, since pieces must be
// collected before any is moved.
void ZShotActivate::SwitchOn(ZGEOMREF ref, ZBaseGeom* struck, const ZExplosionSplash* splash) {
  ZGEOM* geom = GetGeomFromRef(ref);
  if (!geom) return;
  ZGEOM* owner = GetOwner();
  ZGROUP* parent = struck ? struck->GetParentGroup() : nullptr;
  ZMat3 m;
  ZVec3 p;
  if (struck) struck->GetWorldTransform(m, p);
  bool clone = false;
  // The clone takes the struck geom's place and parent. Without a struck geom or parent group, the
  // listed geom itself is switched on instead.
  if (geom->IsKindOf<ZAllocMany>() && parent) {
    // A clone made here comes out initialised: it counts as started.
    geom = geom->CloneAt(parent, &m, &p, nullptr, 1);
    if (!geom) return;
    geom->Enable();
    clone = true;
  }
  const ZGEOMREF geomRef = GetRefFromGeom(geom);
  if (m_rDuplicateReceiver) {
    owner->SendMessageToRef(m_rDuplicateReceiver, eventvalues::MessageId("MSG_NOTIFYZSHOTACTIVCATEGEOM"), geomRef);
  }
  // The loose pieces (roaming dynamic records) leave the object for the scene root.
  std::vector<ZGEOMREF> pieces;
  ZBaseGeom* own = geom->GetBaseGeom();
  if (ZGROUP::IsGroupRecord(own)) {
    ZBaseGeom* r = own;
    geom->NextDescendant(r);
    while (r) {
      // Both bits are needed: flags of 0x4000 alone give 0x4000, not 0x44000, and the record stays
      // with its object. References are collected first because moving records during the walk
      // would change the tree being walked.
      if ((r->m_Flags & shotactivate::kPieceFlags) == shotactivate::kPieceFlags) pieces.push_back(r->GetRef());
      geom->NextDescendant(r);
    }
  } else if ((own->m_Flags & shotactivate::kPieceFlags) == shotactivate::kPieceFlags) {
    pieces.push_back(geomRef);
  }
  ZGROUP* root = shotactivate::SceneRoot();
  const std::uint16_t setPosition = eventvalues::MessageId("SetPosition");
  for (ZGEOMREF pieceRef : pieces) {
    ZBaseGeom* piece = GetBaseGeomFromRef(pieceRef);
    if (!piece || !root) continue;
    ZMat3 pm;
    ZVec3 pp;
    // The world transform is read before the change of parent and set again afterwards, so the
    // piece stays where it was in the world.
    piece->GetWorldTransform(pm, pp);
    root->AddChild(piece, 0);
    piece->SetWorldTransform(pm, pp);
    // The geom itself is left out here because it is enabled and activated at the end of the
    // method.
    if (pieceRef != geomRef) {
      // A clone's pieces are already initialised; others must pass their init stages or they are
      // not activated.
      if (!clone && piece->GetGeom() && !piece->GetGeom()->RunInitStages()) continue;
      piece->Enable();
      piece->CallGeomMessage(m_Activate, 0, owner);
    }
  }
  for (ZGEOMREF pieceRef : pieces) {
    // Looked up again, since activating one piece may have deleted another.
    ZBaseGeom* piece = GetBaseGeomFromRef(pieceRef);
    if (!piece) continue;
    ZVec3 at;
    ZMat3 unused;
    piece->GetWorldTransform(unused, at);
    ZMessagePayload<ZVec3> payload(at);
    piece->CallGeomMessage(setPosition, payload.Handle(), owner);
  }
  // The messages above may have deleted the geom, so the old pointer is not reused.
  geom = GetGeomFromRef(geomRef);
  if (!geom || (!clone && !geom->RunInitStages())) return;
  geom->Enable();
  // The splash is handed on only if the geom answered the activation with a nonzero result. It
  // goes as the delayed message, so a shot-activate on that geom breaks some frames later rather
  // than within this call.
  if (!geom->HandleMessage(m_Activate, 0, owner) || !splash) return;
  ZMessagePayload<ZExplosionSplash> payload(*splash);
  geom->HandleMessage(m_SplashDelayed, payload.Handle(), owner);
}

ZShotPenetrate::ZShotPenetrate() { m_CanPenetrate = eventvalues::MessageId("CanPenetrate"); }

// Lets every queried shot through, without the delete list condition of ZShotActivate. The answer
// travels in the payload, so the return value stays 0.
int ZShotPenetrate::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != m_CanPenetrate) return 0;
  if (const ZPenetrationQuery* query = ZMessagePayload<ZPenetrationQuery>::Resolve(data)) query->answer = 1;
  return 0;
}

}  // namespace vq
