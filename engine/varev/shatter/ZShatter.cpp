#include "engine/varev/shatter/ZShatter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"
#include "engine/varev/shatter/ZRoomShatterList.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZShatter, ZGEOM, Shatter, 0, 0x20, &ZShatter::s_SceneValues);

void LinkShatter() {}

static constexpr ZSceneValue kShatterValueRows[] = {
    {"m_rShardGroup", ZSceneValueType::kGeoms},      {"m_HideList", ZSceneValueType::kGeoms},
    {"m_ShowList", ZSceneValueType::kGeoms},         {"m_bMoveShardGroup", ZSceneValueType::kBool},
    {"m_ImpactSound", ZSceneValueType::kInt},        {"m_SoundMaterial", ZSceneValueType::kInt},
    {"m_ShardSoundMaterial", ZSceneValueType::kInt}, {"m_fMinCollisionEnergy", ZSceneValueType::kFloat},
    {"m_bBreakWhenShot", ZSceneValueType::kBool},    {"m_bFrozen", ZSceneValueType::kBool},
    {"m_bMayEvict", ZSceneValueType::kBool},
};
const ZSceneValues ZShatter::s_SceneValues{kShatterValueRows, std::size(kShatterValueRows)};

namespace {

// Sounds played when the object breaks also tell the hearing of an impact.
constexpr std::uint32_t kImpactEventFlag = 17;

// The frame's step in seconds (not its time stamp, which grows all game long); without a
// running system (tools, tests) a 60th.
float FrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 1.0f / 60.0f; }

// Both records finite: a shot, blast or collision that is not breaks nothing, and takes no
// slot.
bool Fits(const ZDropVelocityRecord& v, const ZRigidBodyExplosion& e) {
  return ZVec3::IsFinite(v.fallen) && ZVec3::IsFinite(e.position) && std::isfinite(e.strength);
}

// Identity rotations, first position 0, second position `v`: the body moves by `v` a step.
ZDropVelocityRecord VelocityRecord(const ZVec3& v) {
  ZDropVelocityRecord r;
  ZMat3::SetIdentity(r.rotation);
  ZMat3::SetIdentity(r.rotationCopy);
  r.position = ZVec3{0, 0, 0};
  r.fallen = v;
  return r;
}

ZGROUP* AsGroup(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(geom) : nullptr;
}

}  // namespace

ZShatter::ZShatter() {
  m_ProjectileHit = eventvalues::MessageId("ProjectileHit");
  m_CanPenetrate = eventvalues::MessageId("CanPenetrate");
  m_Collision = eventvalues::MessageId("Collision");
  m_ExplodeBomb = eventvalues::MessageId("ExplodeBomb");
  m_Activate = eventvalues::MessageId("Activate");
  m_Freeze = eventvalues::MessageId("Freeze");
  m_Thaw = eventvalues::MessageId("Thaw");
  if (ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance()) pools->CreatePool(kPoolName);
}

ZRigidBodyPool* ZShatter::FindShardPool() {
  ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance();
  return pools ? pools->FindPool(kPoolName) : nullptr;
}

std::uint32_t ZShatter::PoolCapacityFor(std::int32_t largest, std::int32_t total, std::int32_t events) {
  if (events <= 0 || total <= 0) return 0;
  const std::int64_t spread = std::min<std::int64_t>(total, 8 * std::int64_t(total) / events);
  const std::int64_t capacity = std::max<std::int64_t>(largest, spread);
  return std::uint32_t(std::min<std::int64_t>(capacity, ZRigidBodyPoolManager::kMaxSlots));
}

// --- Properties

bool ZShatter::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  auto flag = [this](std::uint8_t bit, bool on) {
    m_Flags = std::uint8_t(on ? (m_Flags | bit) : (m_Flags & ~bit));
  };
  if (value.kind == ZPackedItem::kBool) {
    if (Is(stream, value.key, "m_bMoveShardGroup")) {
      flag(kMoveShardGroup, value.boolean);
    } else if (Is(stream, value.key, "m_bBreakWhenShot")) {
      flag(kBreakWhenShot, value.boolean);
    } else if (Is(stream, value.key, "m_bFrozen")) {
      flag(kFrozen, value.boolean);
    } else if (Is(stream, value.key, "m_bMayEvict")) {
      flag(kMayEvict, value.boolean);
    } else {
      return false;
    }
    return true;
  }
  std::uint32_t* sound = Is(stream, value.key, "m_ImpactSound")          ? &m_ImpactSound
                         : Is(stream, value.key, "m_SoundMaterial")      ? &m_SoundMaterial
                         : Is(stream, value.key, "m_ShardSoundMaterial") ? &m_ShardSoundMaterial
                                                                         : nullptr;
  if (sound) {
    std::int32_t v = 0;
    if (value.kind != ZPackedItem::kInt || !sceneprop::AsInt(value, v)) return false;
    *sound = std::uint32_t(v);
    return true;
  }
  if (Is(stream, value.key, "m_fMinCollisionEnergy")) {
    float v = 0.0f;
    if (!sceneprop::AsFloat(value, v)) return false;
    if (!std::isfinite(v)) {
      Log("Shatter: a minimum collision energy of %g is refused", double(v));
      return false;
    }
    m_fMinCollisionEnergy = v;  // below 0 becomes 0 at set-up
    return true;
  }
  return false;
}

bool ZShatter::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                             const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_rShardGroup"))
    return eventvalues::AsGeomRef(elements, m_rShardGroup, "Shatter");
  std::vector<ZGEOMREF>* list = sceneprop::Is(stream, key, "m_HideList")   ? &m_HideList
                                : sceneprop::Is(stream, key, "m_ShowList") ? &m_ShowList
                                                                           : nullptr;
  if (!list) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "Shatter")) return false;
  list->assign(refs.begin(), refs.end());
  return true;
}

const RTP::cDescriptor* ZShatter::GetPropertyDescriptor() const {
  using eventsave::Field;
  using S = ZShatter;
  static const RTP::cProperty kSaved[] = {
      Field("m_Flags", &S::m_SavedFlags),
      Field("m_rShardGroup", &S::m_rShardGroup),
      Field("m_ImpactSound", &S::m_ImpactSound),
      Field("m_SoundMaterial", &S::m_SoundMaterial),
      Field("m_ShardSoundMaterial", &S::m_ShardSoundMaterial),
      Field("m_fMinCollisionEnergy", &S::m_fMinCollisionEnergy),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved,
                                            int(std::size(kSaved))};
  return &kDescriptor;
}

void ZShatter::Save(ISerializerStream* stream) {
  m_SavedFlags = m_Flags;
  RTP::cBase::Save(stream);
}

void ZShatter::Load(ISerializerStream* stream) {
  const ZGEOMREF group = m_rShardGroup;
  const std::uint32_t impact = m_ImpactSound, material = m_SoundMaterial,
                      shardMaterial = m_ShardSoundMaterial;
  const float energy = m_fMinCollisionEnergy;
  m_SavedFlags = m_Flags;
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  const bool fits = (m_SavedFlags & ~std::uint32_t(kKnownFlags)) == 0 &&
                    std::isfinite(m_fMinCollisionEnergy) && m_fMinCollisionEnergy >= 0.0f;
  m_bLoadRefused = !fits;
  if (!fits) {
    Log("Shatter: a saved state that does not fit (flags 0x%X, minimum energy %g) is refused",
        unsigned(m_SavedFlags), double(m_fMinCollisionEnergy));
    m_rShardGroup = group;
    m_ImpactSound = impact;
    m_SoundMaterial = material;
    m_ShardSoundMaterial = shardMaterial;
    m_fMinCollisionEnergy = energy;
  } else {
    m_Flags = std::uint8_t(m_SavedFlags);
  }
  // The shards stay out of sight until the object breaks.
  ZGEOM* shards = GetGeomFromRef(m_rShardGroup);
  if (shards && shards != GetOwnerGeom()) shards->Disable();
}

void ZShatter::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZShatter*>(source);
  if (!other) return;
  m_rShardGroup = other->m_rShardGroup;
  m_ImpactSound = other->m_ImpactSound;
  m_SoundMaterial = other->m_SoundMaterial;
  m_fMinCollisionEnergy = other->m_fMinCollisionEnergy;
  m_Flags = other->m_Flags;
}

// --- Life

void ZShatter::OnInit() {
  const ZEVENTREF self = GetRef();
  const std::int32_t count = PrepareShards();
  if (!StillHere(self) || GetState() > kEventRunning) return;
  m_nShardCount = count;
  s_nLargestShards = std::max(s_nLargestShards, count);
  s_nTotalShards += count;
  if (count > 0) ++s_nEventsWithShards;
}

void ZShatter::OnStage1() {
  ZRigidBodyPool* pool = FindShardPool();
  if (!pool || pool->GetCapacity() != 0 || s_nEventsWithShards <= 0) return;
  const std::uint32_t capacity = PoolCapacityFor(s_nLargestShards, s_nTotalShards, s_nEventsWithShards);
  if (capacity > 0) pool->SizePool(capacity);
}

void ZShatter::OnStop() {
  s_nTotalShards -= m_nShardCount;
  if (m_nShardCount > 0) --s_nEventsWithShards;
  m_nShardCount = 0;
  RegisterWithRoom(true);
  if (s_nTotalShards > 0) return;
  // The level's last shatter event: the next level counts and sizes afresh.
  s_nTotalShards = s_nLargestShards = s_nEventsWithShards = 0;
  if (ZRigidBodyPool* pool = FindShardPool()) pool->FreePool();
}

bool ZShatter::StillHere(ZEVENTREF self) const { return GetEventFromRef(self) == this; }

std::int32_t ZShatter::PrepareShards() {
  ZGEOM* owner = GetOwnerGeom();
  ZGROUP* group = AsGroup(GetGeomFromRef(m_rShardGroup));
  if (!group) {
    std::string path;
    if (owner) owner->GetPathName(path, false);
    Log("Shatter: \"%s\" has no shard group; it will not break", path.c_str());
    Stop();
    return 0;
  }
  if (group != owner) group->SetHidden(true);
  std::int32_t count = 0;
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* child = c->GetGeom();
    if (child && !child->GetEventByName("QRigidBody")) ++count;
  }
  for (ZGEOMREF ref : m_ShowList)
    if (ZGEOM* geom = GetGeomFromRef(ref)) geom->Disable();
  if (m_fMinCollisionEnergy < 0.0f) m_fMinCollisionEnergy = 0.0f;
  RegisterWithRoom(false);
  return count;
}

void ZShatter::RegisterWithRoom(bool leave) {
  ZGEOM* owner = GetOwnerGeom();
  ZBaseGeom* record = owner ? owner->GetBaseGeom()->GetParent() : nullptr;
  while (record && !(record->GetGeom() && record->GetGeom()->IsKindOf<ZROOM>())) record = record->GetParent();
  if (!record || !record->GetParent()) return;  // none, or the scene's default room
  ZGEOM* room = record->GetGeom();
  ZEventBase* list = room->GetEventByName("RoomShatterList");
  if (!list) {
    if (leave) return;
    list = room->AddEvent("ZROOM_RoomShatterList");
    if (!list) return;
  }
  // Only the room list's routine class has that name.
  REFTAB& refs = static_cast<ZRoomShatterList*>(list)->m_List;
  const ZGEOMREF self = GetRefFromGeom(owner);
  if (leave) {
    refs.Remove(self);
  } else {
    refs.FindOrAdd(self);
  }
}

// --- Breaking

ZGROUP* ZShatter::TakeShards(std::int32_t count, std::vector<ZGEOM*>& left) {
  ZRigidBodyPool* pool = FindShardPool();
  if (!pool || count < 0) return nullptr;
  const bool mayEvict = (m_Flags & kMayEvict) != 0;
  std::uint32_t wanted = std::uint32_t(count);
  if (pool->GetFreeCount() < wanted) {
    if (mayEvict) {
      if (pool->GetCapacity() < wanted) return nullptr;
    } else {
      if (pool->GetFreeCount() == 0) return nullptr;
      wanted = pool->GetFreeCount();
    }
  }
  ZGEOM* owner = GetOwnerGeom();
  ZGROUP* group = AsGroup(GetGeomFromRef(m_rShardGroup));
  if (!group) return nullptr;
  if (group->IsKindOf<ZAllocMany>()) {
    // A copy of the shards in the object's place.
    auto* copies = static_cast<ZAllocMany*>(group);
    ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
    if (copies->IsElement() || copies->m_nAvailable <= 0 || !parent) return nullptr;
    ZMat3 m;
    ZVec3 p;
    owner->GetBaseGeom()->GetTransform(m, p);
    group = AsGroup(copies->CloneAtWithPose(parent, &m, &p));
    if (!group) return nullptr;
  }
  group->SetHidden(true);
  group->Enable();
  if (!pool->TakeFromGroup(group, wanted, nullptr, &left, mayEvict)) return nullptr;
  return group;
}

void ZShatter::Shatter(ZGROUP* group, const ZDropVelocityRecord* velocity,
                       const ZRigidBodyExplosion* explosion, float spread, const std::vector<ZGEOM*>& left) {
  const ZEVENTREF self = GetRef();
  ZGEOM* owner = GetOwnerGeom();
  const ZGEOMREF groupRef = GetRefFromGeom(group);
  const bool separate = group != owner;
  {
    std::string path;
    owner->GetPathName(path, false);
    Log("Shatter: \"%s\" breaks", path.c_str());
  }
  // 1.
  if (separate) owner->SetHidden(true);
  // 2.
  BreakLights();
  if (!StillHere(self)) return;
  // 3.
  if ((m_Flags & kMoveShardGroup) && separate) {
    ZMat3 m;
    ZVec3 p;
    owner->GetWorldTransform(m, p);
    group->SetWorldTransform(m, p);
  }
  // 4. Lists may change under the messages sent: work from copies.
  const std::vector<ZGEOMREF> hide = m_HideList, show = m_ShowList;
  const ZGEOMREF ownerRef = GetRefFromGeom(owner);
  for (ZGEOMREF ref : hide)
    if (ZGEOM* geom = ref != ownerRef ? GetGeomFromRef(ref) : nullptr) geom->Disable();
  for (ZGEOMREF ref : show) {
    ZGEOM* geom = ref != ownerRef ? GetGeomFromRef(ref) : nullptr;
    if (!geom) continue;
    geom->Enable();
    geom->HandleMessage(m_Activate, 0, owner);
    if (!StillHere(self)) return;
  }
  // 5.
  group = AsGroup(GetGeomFromRef(groupRef));
  if (!group) return;
  group->Enable();
  group->SetHidden(false);
  std::vector<ZGEOMREF> shards;
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) shards.push_back(c->GetRef());
  const std::uint16_t setMaterial = eventvalues::MessageId("SetMaterial");
  const std::uint16_t setVelocity = eventvalues::MessageId("SetVelocity");
  for (ZGEOMREF ref : shards) {
    ZGEOM* shard = GetGeomFromRef(ref);
    if (!shard) continue;
    shard->Enable();
    shard->SetHidden(false);
    if (m_ShardSoundMaterial != 0) {
      const std::int32_t material = std::int32_t(m_ShardSoundMaterial);
      ZMessagePayload<std::int32_t> payload(material);
      shard->HandleMessage(setMaterial, payload.Handle(), owner);
    }
    if ((shard = GetGeomFromRef(ref)) != nullptr) shard->HandleMessage(m_Thaw, 0, owner);
    if (velocity && explosion) {
      // Each shard spins its own way: the second rotation's unit entries, from the unperturbed
      // record every time.
      ZDropVelocityRecord v = *velocity;
      v.rotationCopy.row0.z += MathRandomSigned() * spread;
      v.rotationCopy.row1.y += MathRandomSigned() * spread;
      v.rotationCopy.row2.x += MathRandomSigned() * spread;
      {
        ZMessagePayload<ZDropVelocityRecord> payload(v);
        if ((shard = GetGeomFromRef(ref)) != nullptr)
          shard->HandleMessage(setVelocity, payload.Handle(), owner);
      }
      ZMessagePayload<ZRigidBodyExplosion> payload(*explosion);
      if ((shard = GetGeomFromRef(ref)) != nullptr)
        shard->HandleMessage(m_ExplodeBomb, payload.Handle(), owner);
    } else if ((shard = GetGeomFromRef(ref)) != nullptr) {
      shard->HandleMessage(m_Activate, 0, owner);
    }
    if (!StillHere(self)) return;
  }
  // 6.
  for (ZGEOM* geom : left) geom->Disable();
  // 7.
  Stop();
  if (separate) owner->Disable();
}

void ZShatter::BreakLights() {
  ZGEOM* owner = GetOwnerGeom();
  ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
  ZEventBase* flicker = owner->GetEventByName("LightFlicker");
  if (!flicker && parent) flicker = parent->GetEventByName("LightFlicker");
  DeleteEvent(flicker);
  ZEventBase* affected = owner->GetEventByName("AffectedByLightSwitch");
  if (!affected && parent && !parent->IsKindOf<ZROOM>())
    affected = parent->GetEventByName("AffectedByLightSwitch");
  if (!affected) return;
  ZGEOM* lit = affected->GetOwner();
  DeleteEvent(affected);
  ZROOM* room = lit ? ZROOM::EnclosingRoomOf(lit->GetBaseGeom()) : nullptr;
  if (!room || room->m_LightSwitches.GetCount() == 0) return;
  ZGEOM* lightSwitch = GetGeomFromRef(ZGEOMREF(room->m_LightSwitches.GetAt(0)));
  if (lightSwitch && lightSwitch->GetEventByName("LightSwitch")) GetProjectileLinks().BreakLight(lightSwitch);
}

void ZShatter::PlayImpact(std::int32_t sound) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  ZGEOM* owner = GetOwnerGeom();
  if (!engine || sound == 0 || GetSceneHooks().IsSoundMutedAt(owner->GetBaseGeom())) return;
  owner->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, sound, kImpactEventFlag, GetRefFromGeom(owner), 0);
}

// --- Triggers

int ZShatter::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == m_CanPenetrate) {
    if (const auto* query = ZMessagePayload<ZPenetrationQuery>::Resolve(data)) query->answer = 1;
  } else if (message == m_Freeze) {
    m_Flags |= kFrozen;
  } else if (message == m_Thaw) {
    m_Flags = std::uint8_t(m_Flags & ~kFrozen);
  } else if (message == m_Collision) {
    OnCollision(data);
  } else if (IsFrozen()) {
    return 0;
  } else if (message == m_ProjectileHit) {
    OnProjectileHit(data);
  } else if (message == m_ExplodeBomb) {
    OnExplosion(data);
  } else if (message == m_Activate) {
    std::vector<ZGEOM*> left;
    if (ZGROUP* group = TakeShards(m_nShardCount, left)) Shatter(group, nullptr, nullptr, 0.0f, left);
  }
  return 0;
}

void ZShatter::OnProjectileHit(std::uint32_t data) {
  const auto* hit = ZMessagePayload<ZProjectileHitInfo>::Resolve(data);
  if (!hit || !(m_Flags & kBreakWhenShot)) return;
  const ZProjectileHitInfo info = *hit;
  ZGEOM* weapon = GetGeomFromRef(info.weapon);
  IProjectileLinks& links = GetProjectileLinks();
  float damage = 0.0f;
  if (!weapon || !links.GetWeaponDamage(weapon, info.distance, damage) || !(damage > 0.0f)) return;
  float force = 0.0f;
  if (!links.GetWeaponImpactForce(weapon, info.distance, force)) force = 0.0f;
  ZVec3 direction = info.test.segment;
  ZVec3::Normalize(direction);
  const float ft = FrameSeconds();
  ZVec3::Scale(direction, (ft * 980.0f - 2.5f) * force);
  const ZDropVelocityRecord velocity = VelocityRecord(direction);
  const ZRigidBodyExplosion explosion{info.test.hitPoint, (ft * 9.0f + 0.03f) * force};
  if (!Fits(velocity, explosion)) return;
  std::vector<ZGEOM*> left;
  ZGROUP* group = TakeShards(m_nShardCount, left);
  if (!group) return;
  const ZEVENTREF self = GetRef();
  if (m_ImpactSound != 0) PlayImpact(std::int32_t(m_ImpactSound));
  if (StillHere(self)) Shatter(group, &velocity, &explosion, 0.0f, left);
}

void ZShatter::OnCollision(std::uint32_t data) {
  const auto* record = ZMessagePayload<ZLineTest>::Resolve(data);
  if (!record) return;
  const ZLineTest test = *record;
  const float energy = test.fraction;
  if (!std::isfinite(energy) || (m_fMinCollisionEnergy > 0.0f && energy < m_fMinCollisionEnergy)) return;
  const ZDropVelocityRecord velocity = VelocityRecord(test.start);
  ZRigidBodyExplosion explosion;
  ZVec3::AddScaled(explosion.position, test.hitPoint, test.segment, 2.0f);
  explosion.strength = (energy - m_fMinCollisionEnergy) * (FrameSeconds() * 0.085f + 0.0003f);
  if (!Fits(velocity, explosion)) return;
  std::vector<ZGEOM*> left;
  ZGROUP* group = TakeShards(m_nShardCount, left);
  if (!group) return;
  const ZEVENTREF self = GetRef();
  ZGEOM* owner = GetOwnerGeom();
  // The object's own body goes (finished at once, even from inside its own update).
  if (ZEventBase* body = owner->GetEventByName("QRigidBody"))
    body->SendMessage(kEventKindMessage, 0, eventvalues::MessageId("Remove"));
  if (!StillHere(self)) return;
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (GetGeomFromRef(test.hitGeom) && engine) {
    std::int32_t sound = std::int32_t(m_ImpactSound);
    if (m_SoundMaterial != 0) {
      const std::int32_t surface = test.result[0] != 0 ? std::int32_t(test.result[0]) : 1;
      std::int32_t surfaceSound = 0;
      sound = GetRigidBodyHooks().GetSurfaceSoundMaterial(surface, surfaceSound)
                  ? engine->MapSound(std::int32_t(m_SoundMaterial), surfaceSound)
                  : 0;
    }
    PlayImpact(sound);
    if (!StillHere(self)) return;
  }
  Shatter(group, &velocity, &explosion, 0.0f, left);
}

void ZShatter::OnExplosion(std::uint32_t data) {
  const auto* bomb = ZMessagePayload<ZRigidBodyExplosion>::Resolve(data);
  if (!bomb) return;
  const ZRigidBodyExplosion blast = *bomb;
  ZVec3 d;
  GetOwnerGeom()->GetWorldPosition(d);
  ZVec3::SubFrom(d, blast.position);
  d.y *= 0.1f;
  // A blast at the object's own centre has no direction: it throws straight up, as from a unit
  // below, so that the spin spread (200 / r) stays finite.
  float r = ZVec3::Normalize(d);
  if (r < kMinExplosionDistance) {
    if (r == 0.0f) d = ZVec3{0, 1, 0};
    r = kMinExplosionDistance;
  }
  const ZDropVelocityRecord velocity = VelocityRecord(d);
  const ZRigidBodyExplosion explosion{
      blast.position, (5.39f - r * 0.0078f) * blast.strength * (FrameSeconds() * 80.0f + 0.5f)};
  if (!Fits(velocity, explosion)) return;
  std::vector<ZGEOM*> left;
  ZGROUP* group = TakeShards(m_nShardCount, left);
  if (!group) return;
  Shatter(group, &velocity, &explosion, 200.0f / r, left);
}

}  // namespace vq
