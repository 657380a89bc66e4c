/*
 * Ties a linked object to one simulated body in a shared pool of bone extensions, looked up by
 * index at each use instead of kept as a pointer. Scene values choose the extension, body, flags
 * and sound list. OnInit then sets the bound and active bits that gate stepping, messages and
 * frame work. After that the owner's bone state calls Step and UpdateBones to move the body and
 * pose its bones, while messages and the frame update wake, push, grab or strike the same body and
 * start its sounds. A saved game carries the flag byte and a snapshot of the body.
 */
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"

#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "common/basic/ZLog.h"

#include <cstring>
#include <iterator>

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPhysicsBasedAnimated, ZLNKOBJ, PhysicsBasedAnimated, 0, 0x30,
                             &ZPhysicsBasedAnimated::s_SceneValues);

void LinkPhysicsBasedAnimated() {}

static constexpr ZSceneValue kBasedAnimatedValueRows[] = {
    {"m_nExtension", ZSceneValueType::kInt},        {"m_nBody", ZSceneValueType::kInt},
    {"m_bStartAwake", ZSceneValueType::kBool},      {"m_bReactsToProjectiles", ZSceneValueType::kBool},
    {"m_bPushedByPlayer", ZSceneValueType::kBool},  {"m_SoundList", ZSceneValueType::kInt},
};
const ZSceneValues ZPhysicsBasedAnimated::s_SceneValues{kBasedAnimatedValueRows,
                                                        std::size(kBasedAnimatedValueRows)};

// True means the key belongs to this class, even when its value was refused and the field kept its
// old value. False means an unknown key or a known key with the wrong kind, such as "m_nBody" sent
// as a bool.
bool ZPhysicsBasedAnimated::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (value.kind == ZPackedItem::kBool) {
    const std::uint8_t bit = Is(stream, value.key, "m_bStartAwake")            ? kStartAwake
                             : Is(stream, value.key, "m_bReactsToProjectiles") ? kReactsToProjectiles
                             : Is(stream, value.key, "m_bPushedByPlayer")      ? kPushedByPlayer
                                                                               : 0;
    if (bit == 0) return false;
    // Only the named bit changes. With kStartAwake (0x02) set, a true "m_bPushedByPlayer" gives
    // 0x06, and a false one leaves 0x02.
    m_BodyFlags = std::uint8_t(value.boolean ? (m_BodyFlags | bit) : (m_BodyFlags & ~bit));
    return true;
  }
  if (value.kind != ZPackedItem::kInt) return false;
  const std::int32_t v = value.integer;
  if (Is(stream, value.key, "m_nExtension")) {
    // -1 (or the sentinel itself) names no extension: the object stays unbound.
    if (v < -1 || v > std::int32_t(kNoExtension)) {
      Log("PhysicsBasedAnimated: extension %d is refused (0 to %u, or -1 for none)", v, unsigned(kNoExtension) - 1);
      return true;
    }
    // Both -1 and 65535 end up as kNoExtension, the value on which OnInit stops the event.
    m_nExtension = v < 0 ? kNoExtension : std::uint16_t(v);
    return true;
  }
  if (Is(stream, value.key, "m_nBody")) {
    // The range is tested before the cast: 65536 would otherwise wrap to 0 and silently choose
    // body 0.
    if (v < 0 || v > 0xFFFF) {
      Log("PhysicsBasedAnimated: body %d is refused (0 to 65535)", v);
      return true;
    }
    m_nBody = std::uint16_t(v);
    return true;
  }
  if (Is(stream, value.key, "m_SoundList")) {
    m_SoundList = std::uint32_t(v);
    return true;
  }
  return false;
}

namespace {

std::uint16_t BasedMsg(const char* name) { return eventvalues::MessageId(name); }

// A squared distance, so the object must move more than 0.001 units between two checks to count as
// moved.
constexpr float kMovedSq = 1e-6f;
constexpr float kStrainScale = 5.0f;
// Used twice on the scaled strain: as the least value that can sound, and as the least rise since
// the previous check.
constexpr float kStrainStep = 0.001f;

// Instance 0 and a missing sound engine both count as not playing, so callers may treat such a
// slot as free.
bool IsInstancePlaying(std::uint32_t instance) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  return instance && engine && engine->IsInstancePlaying(instance);
}

ZVec3 WorldCentre(const ZGEOM& geom) {
  ZVec3 c{0, 0, 0};
  if (geom.GetBaseGeom()) GetWorldBoundsCentre(c, *geom.GetBaseGeom());
  return c;
}

}  // namespace

namespace {

// Five 4-byte values: three position floats, the mass and the breakable count. This size and the
// offsets in SerializeBody must change together, and a change breaks existing saved games.
constexpr std::uint32_t kParticleRecordBytes = 20;
constexpr std::uint32_t kPairRecordBytes = 4;

// Shifting the bytes out one by one fixes the low-byte-first order whatever the host's byte order:
// 0x01020304 is stored as 04 03 02 01.
void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* in) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
}
// Copies the bit pattern, so a float comes back from GetF32 exactly as it was saved, with no
// rounding.
void PutF32(std::uint8_t* out, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}
float GetF32(const std::uint8_t* in) {
  const std::uint32_t v = GetU32(in);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

}  // namespace

ZPhysicsBasedAnimated::ZPhysicsBasedAnimated() = default;
// An event destroyed before it ran OnStop must not stay behind in the bone state.
ZPhysicsBasedAnimated::~ZPhysicsBasedAnimated() { LeaveBoneState(); }

void ZPhysicsBasedAnimated::LeaveBoneState() {
  // Also called while the owner is being destroyed, when it is no longer a linked object (and
  // its bone state is gone with it): the owner is asked what it still is.
  ZLNKOBJ* owner = dynamic_cast<ZLNKOBJ*>(m_pOwner);
  ZBones* bones = owner ? owner->GetBones() : nullptr;
  // The linkage is cleared only while it is still this event, so one that another object has
  // installed since then survives. This also makes a second call harmless, as when the destructor
  // follows OnStop.
  if (bones && bones->GetLinkage() == this) bones->SetLinkage(nullptr);
}

// Adds one property to those of the base event. The property is the 32-bit m_SavedFlags, not the
// flag byte itself, so Save and Load have to copy between the two.
const RTP::cDescriptor* ZPhysicsBasedAnimated::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      {"m_Flags", eventsave::kSaved, eventsave::OffsetOf(&ZPhysicsBasedAnimated::m_SavedFlags), &eventsave::IntHandler,
       &eventsave::IntHandler},
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZPhysicsBasedAnimated::Save(ISerializerStream* stream) {
  // Must come before the base Save, since m_SavedFlags is the field the descriptor lists; a later
  // copy would leave the old flags in the file.
  m_SavedFlags = m_BodyFlags;
  RTP::cBase::Save(stream);
  if (eventsave::IsSaveGame(stream) && IsBound()) SerializeBody(*stream, true);
}

void ZPhysicsBasedAnimated::Load(ISerializerStream* stream) {
  m_bLoadRefused = false;
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // Tested before the narrowing cast, which would drop the high bits: 0x101 would pass as 0x01.
  // The return also leaves the flags and the body untouched.
  if (m_SavedFlags > 0xFF) {
    Log("PhysicsBasedAnimated: saved flags %u do not fit; the object keeps its set-up", unsigned(m_SavedFlags));
    m_bLoadRefused = true;
    return;
  }
  // The flags are restored before IsBound is asked, so the saved bound bit decides whether body
  // data is read, just as it decided in Save whether any was written.
  m_BodyFlags = std::uint8_t(m_SavedFlags);
  if (IsBound() && !SerializeBody(*stream, false)) {
    Log("PhysicsBasedAnimated: a saved body that does not fit extension %u body %u; it stays as set up",
        unsigned(m_nExtension), unsigned(m_nBody));
    m_bLoadRefused = true;
  }
}

// One routine serves both directions so that the order of fields cannot drift apart: active state,
// reference point, the two counts, then the particle records and the pair records. When loading,
// everything is gathered in a local snapshot and the body is touched only by the final
// RestoreBody, so a stream error halfway leaves the body as it was.
bool ZPhysicsBasedAnimated::SerializeBody(ISerializerStream& stream, bool saving) {
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  ZExtendBodySnapshot snapshot;
  if (saving && extension) extension->SaveBody(body, snapshot);
  std::uint16_t usedPars = std::uint16_t(snapshot.body.particles.size());
  std::uint16_t ownCons = std::uint16_t(snapshot.body.pairs.size());
  bool ok = SerializeKeyedBool(stream, "Active", snapshot.active);
  // The call stands before "&& ok", so a failed field does not skip the ones after it; the
  // combined result is tested once, before the counts are used.
  ok = SerializeKeyedFloats(stream, "RefPoint", &snapshot.body.reference.x, 3) && ok;
  ok = SerializeKeyedUShort(stream, "UsedPars", usedPars) && ok;
  ok = SerializeKeyedUShort(stream, "OwnCons", ownCons) && ok;
  if (!ok || stream.HasError()) return false;
  // The counts come from the file: the records are read one at a time, and only a snapshot the
  // body can take is restored.
  if (!saving) {
    // The counts are 16-bit, which limits what a damaged file can make these calls allocate to
    // 65535 entries each.
    snapshot.body.particles.resize(usedPars);
    snapshot.body.pairs.resize(ownCons);
  }
  for (ZConstraintBodyState::Particle& p : snapshot.body.particles) {
    std::uint8_t record[kParticleRecordBytes];
    if (saving) {
      PutF32(record, p.position.x);
      PutF32(record + 4, p.position.y);
      PutF32(record + 8, p.position.z);
      PutF32(record + 12, p.mass);
      PutU32(record + 16, std::uint32_t(p.breakableCount));
    }
    stream.SerializeBlob(stream.GetKeyId("Pars"), record, kParticleRecordBytes);
    // When loading, the record has no contents until the stream fills it, so the error test has to
    // come before the bytes are decoded.
    if (stream.HasError()) return false;
    if (!saving) {
      p.position = ZVec3{GetF32(record), GetF32(record + 4), GetF32(record + 8)};
      p.mass = GetF32(record + 12);
      p.breakableCount = std::int32_t(GetU32(record + 16));
    }
  }
  for (ZConstraintPair& pair : snapshot.body.pairs) {
    std::uint8_t record[kPairRecordBytes];
    if (saving) {
      // Low byte first, like the 32-bit values: index 0x0102 is stored as 02 01.
      record[0] = std::uint8_t(pair.a);
      record[1] = std::uint8_t(pair.a >> 8);
      record[2] = std::uint8_t(pair.b);
      record[3] = std::uint8_t(pair.b >> 8);
    }
    stream.SerializeBlob(stream.GetKeyId("Cons"), record, kPairRecordBytes);
    if (stream.HasError()) return false;
    if (!saving) {
      pair.a = std::uint16_t(record[0] | record[1] << 8);
      pair.b = std::uint16_t(record[2] | record[3] << 8);
    }
  }
  if (saving) return true;
  // A missing extension fails only here, after the whole snapshot has been read from the stream.
  return extension && extension->RestoreBody(body, snapshot);
}

bool ZPhysicsBasedAnimated::IsEntryActive() const {
  std::uint16_t body = 0;
  return CanRun() && GetExtension(body) != nullptr;
}

// The result is false whether or not the body was stepped, so an unbound or deactivated event does
// not report itself as finished either.
bool ZPhysicsBasedAnimated::Step(float dt) {
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  if (extension && GetOwnerGeom() && CanRun()) extension->Update(body, *GetOwnerGeom(), dt);
  return false;
}

// Passes the owner's current world transform along with the records, so the extension can relate
// the body to the object's place at this moment. It does not test the active bit itself; that
// answer comes from IsEntryActive.
void ZPhysicsBasedAnimated::UpdateBones(float* boneRecords, int boneCount) {
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  ZLNKOBJ* owner = GetOwnerGeom();
  if (!extension || !owner || !boneRecords) return;
  ZMat3 rotation;
  ZVec3 position;
  static_cast<ZGEOM*>(owner)->GetWorldTransform(rotation, position);
  extension->ApplyToBoneRecords(body, boneRecords, boneCount, rotation, position);
}

// The body index is written even when the result is null. A non-null result proves only that the
// extension exists, not the body in it, which is why OnInit also asks HasBody and other callers
// test GetBodyState.
ZBoneExtend* ZPhysicsBasedAnimated::GetExtension(std::uint16_t& body) const {
  body = m_nBody;
  if (!IsBound()) return nullptr;
  ZBoneExtendPool* pool = GetBoneExtendPool();
  return pool ? pool->Get(m_nExtension) : nullptr;
}

// Puts the body to rest but leaves kActive alone, so the event still answers messages and a later
// movement or push can wake the body again.
void ZPhysicsBasedAnimated::SetBodyInactive() {
  std::uint16_t body = 0;
  if (ZBoneExtend* e = GetExtension(body))
    if (ZExtendBodyState* state = e->GetBodyState(body)) state->active = false;
}

void ZPhysicsBasedAnimated::OnInit() {
  ZLNKOBJ* owner = GetOwnerGeom();
  if (m_nExtension == kNoExtension || !owner) {
    Stop();
    return;
  }
  // Set ahead of the lookup because GetExtension returns null for an unbound event. The failure
  // branch below takes the bit back before it stops.
  m_BodyFlags |= kBound;
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  if (!extension || !extension->HasBody(body)) {
    // The scene names what its dynamics block does not hold: the object stays as animated, as
    // one that names no extension does.
    Log("PhysicsBasedAnimated \"%s\": the scene has no body %u of bone extension %u; the object does not move",
        owner->GetBaseGeom() ? owner->GetBaseGeom()->GetDisplayName() : "?", unsigned(body), unsigned(m_nExtension));
    m_BodyFlags &= ~kBound;
    Stop();
    return;
  }
  extension->ResetBody(body, *owner);
  if (m_BodyFlags & kStartAwake)
    extension->WakeBody(body);
  else
    SetBodyInactive();
  if (ZBones* bones = owner->GetBones()) bones->SetLinkage(this);
  // The body steps and drives the bones from the bone state only while the object is drawn;
  // until its render entry exists there is nothing to update.
  owner->SetRenderNotify(true);
  DisableFrameUpdate();
  // Gives the first frame update a real position to compare with. Left at the origin, an object
  // placed elsewhere would seem to have moved and would wake at once, even without kStartAwake.
  m_vLastCentre = WorldCentre(*owner);
  m_BodyFlags |= kActive;

  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  // False without an engine, without a sound list, or when the list has no sound for the
  // variation. If this holds for all three variations, no sound state is created.
  auto has = [&](std::int32_t variation) {
    return engine && m_SoundList && engine->GetSoundListSound(m_SoundList, variation) != 0;
  };
  if (has(kContactSound) || has(kStrainSound) || has(kFractureSound)) {
    m_pSounds = std::make_unique<ZPhysicsSoundState>();
    if (has(kContactSound)) {
      m_pSounds->bits |= ZPhysicsSoundState::kContact;
      m_pSounds->contact = std::make_unique<ZPhysicsContactSounds>();
      // One entry per contact, each starting as "not negative", so a contact that is already
      // negative at the first check counts as a change and sounds.
      m_pSounds->contact->lastSign.assign(extension->ContactCount(), 0);
    }
    if (has(kStrainSound)) {
      m_pSounds->bits |= ZPhysicsSoundState::kStrain;
      m_pSounds->strain = std::make_unique<ZPhysicsSoundState::Strain>();
    }
    if (has(kFractureSound)) m_pSounds->bits |= ZPhysicsSoundState::kFracture;
    m_BodyFlags |= kHasSounds;
  }
}

void ZPhysicsBasedAnimated::OnStop() {
  m_pSounds.reset();
  LeaveBoneState();
}

int ZPhysicsBasedAnimated::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (!IsBound()) return 0;
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  // Handled ahead of the CanRun test below, because a deactivated event fails that test and could
  // then not be activated again.
  if (message == BasedMsg("Activate")) {
    m_BodyFlags |= kActive;
    if (extension) extension->WakeBody(body);
  } else if (message == BasedMsg("Deactivate")) {
    m_BodyFlags &= ~kActive;
    SetBodyInactive();
  }
  if (!CanRun() || !extension) return 0;
  ZExtendBodyState* state = extension->GetBodyState(body);

  if (message == kRenderEntryMade) {
    EnableFrameUpdate(false);
    if (state) state->visible = true;
  } else if (message == kRenderEntryRemoved) {
    DisableFrameUpdate();
    if (state) state->visible = false;
  } else if (message == BasedMsg("ProjectileHit")) {
    const auto* hit = ZMessagePayload<ZProjectileHitInfo>::Resolve(data);
    if (!hit || !(m_BodyFlags & kReactsToProjectiles)) return 0;
    float value = 0.0f;
    if (!GetProjectileLinks().GetWeaponImpactForce(GetGeomFromRef(hit->weapon), hit->distance, value)) return 0;
    ZVec3 impulse = hit->test.segment;
    // The finite test has to come first: a NaN length does not compare equal to 0 and would pass
    // the zero-length test into the simulation.
    if (!ZVec3::IsFinite(impulse) || ZVec3::Normalize(impulse) == 0.0f || !ZVec3::IsFinite(hit->test.hitPoint))
      return 0;
    // The impulse is now a unit direction, so its final length depends on the weapon's force alone
    // and not on the length of the segment: a force of 3 gives 30.
    ZVec3::Scale(impulse, value * kImpactScale);
    extension->ApplyImpulse(body, hit->test.hitPoint, impulse);
  } else if (message == BasedMsg("Fracture")) {
    const auto* record = ZMessagePayload<ZFractureRecord>::Resolve(data);
    // The record names the geom that broke; a fracture of another geom is ignored.
    if (!record || GetGeomFromRef(record->geom) != GetOwner()) return 0;
    // Load replaces the whole flag byte, so kHasSounds can be set while no sound state exists; the
    // pointer is tested as well.
    if ((m_BodyFlags & kHasSounds) && m_pSounds && (m_pSounds->bits & ZPhysicsSoundState::kFracture))
      PlaySoundAtBone(kFractureSound, std::uint16_t(record->bone), true);
  } else if (message == BasedMsg("Grab")) {
    HandleGrab(*extension, data);
  } else if (message == BasedMsg("Release")) {
    HandleRelease(*extension, data);
  }
  return 0;
}

// A grab is a dialogue through one request. Sent with particle 0, it looks for a particle near the
// point and writes its number back; sent again with that number, it moves the held particle to the
// new point. The outcome is returned in the request's mutable fields.
void ZPhysicsBasedAnimated::HandleGrab(ZBoneExtend& extension, std::uint32_t data) {
  const auto* request = ZMessagePayload<ZPhysicsGrabRequest>::Resolve(data);
  if (!request) return;
  if (request->particle != 0) {
    request->held = extension.MoveGrabbed(m_nBody, request->point, request->particle);
  } else {
    std::uint16_t particle = 0;
    request->held = extension.Grab(m_nBody, particle, request->point, request->maxDistance);
    request->particle = particle;
    // Settles the body around the new hold before the strain is read below. Moving a particle
    // already held skips these rounds.
    if (request->held) extension.Relax(m_nBody, kRelaxRounds);
  }
  std::uint16_t bone = 0;
  request->strain = request->held ? extension.GetStrain(m_nBody, bone) : 0.0f;
}

// The payload decides how much is let go: without one, every hold on the body; with a particle
// number, that particle; with number 0, the nearest within maxDistance. "held" comes back true
// when nothing was released.
void ZPhysicsBasedAnimated::HandleRelease(ZBoneExtend& extension, std::uint32_t data) {
  const auto* request = ZMessagePayload<ZPhysicsGrabRequest>::Resolve(data);
  if (!request) {
    extension.ReleaseAll(m_nBody);
    return;
  }
  if (request->particle != 0) {
    const bool released = extension.ReleaseParticle(m_nBody, request->particle);
    request->held = !released;
    if (released) extension.Relax(m_nBody, kRelaxRounds);
  } else {
    request->held = !extension.ReleaseNearest(m_nBody, request->point, request->maxDistance);
  }
}

void ZPhysicsBasedAnimated::OnFrameUpdate() {
  if (!CanRun()) return;
  std::uint16_t body = 0;
  ZBoneExtend* extension = GetExtension(body);
  ZLNKOBJ* owner = GetOwnerGeom();
  if (!extension || !owner) return;
  ZExtendBodyState* state = extension->GetBodyState(body);
  if (!state) return;

  if (!state->active) {
    // A moved object starts to swing.
    const ZVec3 c = WorldCentre(*owner);
    // The centre is refreshed at each check while the body rests, so the test measures movement
    // per frame, not in total. A step of 0.002 (4e-6 squared) wakes the body, while a drift of
    // 0.0005 a frame (2.5e-7) does not, however long it lasts.
    if (ZVec3::DistanceSq(c, m_vLastCentre) > kMovedSq) extension->WakeBody(body);
    m_vLastCentre = c;
  }
  if (m_BodyFlags & kPushedByPlayer) {
    if (ZGEOM* player = GetGeomFromRef(GetPlayerGeomRef(0)); player && player->GetBaseGeom()) {
      const ZVec3& size = player->GetBaseGeom()->GetSize();
      // Half the player's size across, but 0.9 of it in y: a size of 2, 2, 2 gives extents 1, 1.8,
      // 1.
      const ZVec3 extents{0.5f * size.x, 0.9f * size.y, 0.5f * size.z};
      if (extension->PushAway(body, *player, extents)) extension->WakeBody(body);
    }
  }
  // The active state is read again here, after the movement and push checks, so a body they have
  // just woken can sound in the same frame.
  if ((m_BodyFlags & kHasSounds) && m_pSounds && state->active) {
    if (m_pSounds->bits & ZPhysicsSoundState::kStrain) PlayStrainSound(*extension);
    if (m_pSounds->bits & ZPhysicsSoundState::kContact) PlayContactSounds(*extension);
  }
}

// Sounds only while the strain rises. One instance is kept and reused as long as it plays, and its
// volume is only ever raised here, so a falling strain does not turn it down.
void ZPhysicsBasedAnimated::PlayStrainSound(ZBoneExtend& extension) {
  ZPhysicsSoundState::Strain* strain = m_pSounds->strain.get();
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!strain || !engine) return;
  std::uint16_t bone = 0;
  const float s = kStrainScale * extension.GetStrain(m_nBody, bone);
  if (s > kStrainStep && s - strain->last > kStrainStep) {
    bool playing = IsInstancePlaying(strain->instance);
    if (!playing) {
      strain->instance = PlaySoundAtBone(kStrainSound, bone, true);
      // Started silent so that the comparison below accepts the first computed volume, however
      // small.
      if (strain->instance) engine->SetInstanceVolume(strain->instance, 0.0f);
      playing = strain->instance != 0;
    }
    if (playing) {
      // Equals 2s / (s + 1), which climbs steeply at first and levels off towards 2. A raw strain
      // of 0.2 gives s = 1 and volume 1; a raw strain of 0.6 gives s = 3 and volume 1.5.
      const float v = (1.0f - 1.0f / (s + 1.0f)) * 2.0f;
      if (v > engine->GetInstanceVolume(strain->instance)) engine->SetInstanceVolume(strain->instance, v);
    }
  }
  // Stored on falls too, so the next rise is measured from the lower value. A rise slower than
  // kStrainStep per frame starts nothing.
  strain->last = s;
}

// A contact sounds when its value changes sign in either direction, compared by index with the
// previous call. The order of the computed contacts must therefore stay the same from frame to
// frame.
void ZPhysicsBasedAnimated::PlayContactSounds(ZBoneExtend& extension) {
  ZPhysicsContactSounds* contact = m_pSounds->contact.get();
  if (!contact) return;
  std::vector<ZBoneContact> values;
  extension.ComputeContacts(m_nBody, values);
  std::uint16_t j = 0;
  // The sign list was sized at init, so the shorter length guards both arrays.
  const std::size_t n = std::min(values.size(), contact->lastSign.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t sign = values[i].value < 0.0f ? 1 : 0;
    // The cursor is not advanced after a sound starts: the next change finds that voice busy and
    // moves on by itself, while a sound that failed to start leaves the voice to be tried again.
    if (j < ZPhysicsContactSounds::kVoices && sign != contact->lastSign[i]) {
      // From voice j on, the first free one takes the sound; a busy one moves the cursor on.
      while (j < ZPhysicsContactSounds::kVoices && IsInstancePlaying(contact->voices[j])) ++j;
      if (j < ZPhysicsContactSounds::kVoices)
        contact->voices[j] = PlaySoundAtBone(kContactSound, values[i].bone, true);
    }
    // Recorded even when all voices were busy, so a missed change is dropped instead of sounding
    // late.
    contact->lastSign[i] = sign;
  }
}

std::uint32_t ZPhysicsBasedAnimated::PlaySoundAtBone(std::int32_t sound, std::uint16_t bone, bool fromList) {
  ZLNKOBJ* owner = GetOwnerGeom();
  if (!owner || !owner->GetBaseGeom()) return 0;
  if (fromList) {
    ZGeomSoundEngine* engine = FindGeomSoundEngine();
    // The variation number is replaced here by the list's own sound, and 0 stands for none.
    // Without fromList the caller's number is passed on unchanged.
    sound = engine && m_SoundList ? engine->GetSoundListSound(m_SoundList, sound) : 0;
    if (!sound) return 0;
  }
  const float* records = ZBones::GetBoneMatrices(owner->GetBones(), *owner);
  // A bone outside the skeleton (a fracture notice names any bone) plays at the object.
  ZMat3 boneRotation;
  ZMat3::SetIdentity(boneRotation);
  ZVec3 bonePosition{0, 0, 0};
  if (records && bone < owner->GetBoneCount()) {
    boneRotation = bone_records::RecordMatrix(records, bone);
    bonePosition = bone_records::RecordPosition(records, bone);
  }
  const ZBaseGeom* local = owner->GetBaseGeom();
  const ZMat3& r = local->m_mRotation;
  ZMat3 rotation;
  // Carries the bone from the object's space into that of its parent group, which plays the sound:
  // rotate by the object, then add its position. With no rotation, an object at (10, 0, 0) and a
  // bone at (0, 1, 0) give (10, 1, 0).
  ZMat3::MulRotateVec(rotation, boneRotation, r);
  ZVec3 position;
  ZMat3::RotateVec(position, bonePosition, r);
  ZVec3::AddTo(position, local->m_vPosition);
  ZGROUP* parent = local->GetParentGroup();
  if (!parent) return 0;
  return parent->PlaySound(&rotation, position, sound, 0, 0, 0);
}

bool ZPhysicsBasedAnimated::LinkTo(ZPhysicsBasedAnimated* other, std::uint16_t otherBone) {
  if (!other || otherBone == 0 || m_nLinkBone == 0) return false;
  std::uint16_t body = 0, otherBody = 0;
  ZBoneExtend* own = GetExtension(body);
  ZBoneExtend* theirs = other->GetExtension(otherBody);
  // Both sides are resolved before either is linked, so a failure cannot leave a one-way link.
  // Both events must be bound by then, which normally means their OnInit has run.
  if (!own || !theirs) return false;
  own->Link(body, m_nLinkBone, theirs, otherBody, otherBone);
  theirs->Link(otherBody, otherBone, own, body, m_nLinkBone);
  return true;
}

}  // namespace vq
