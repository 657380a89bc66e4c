/*
 * Carries a geom along a ballistic curve, bounces it off what it meets and sets off its explosion.
 * Launch or SetTarget start the curve in m_Path; OnFrameUpdate reads the position for the current
 * game time, tests the way against the scene and hands a hit to Explode or Bounce, which replaces
 * the curve with one that starts at the moment of contact. m_fLaunchTime drives the fuse and
 * m_fLastUpdate the length of a step, so Reset starts both together. Messages and hit effects can
 * remove the projectile, which is why StillHere is asked before the work goes on.
 */
#include "engine/eventsbase/projectiles/ZProjectileBallistic.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZProjectileBallistic, ZGEOM, ProjectileBallistic, 0, 0x30,
                             &ZProjectileBallistic::s_SceneValues);

void LinkProjectileBallistic() {}

namespace grenade {
constexpr std::uint32_t kStaticSurface = 0x02;         // a record without it is moved by something
constexpr std::uint32_t kMovingRecord = 0x40000 | 0x40000000;  // dynamic or dynamic-owned
constexpr float kSurfaceOffset = 1.0f;
constexpr float kImpactVolumeStart = 5.0f;
constexpr float kImpactVolumeScale = 0.05f;
constexpr std::uint32_t kImpactSoundKind = 11;

const ZVec3 kGravity{0.0f, -ZProjectileBallistic::kGravity, 0.0f};

// The last contact's point, fraction and triangle as one float array.
constexpr int kContactFloats = 13;
void ContactHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZLineTest& t = *p.Member<ZLineTest>(object);
  // One handler serves both directions: the array is filled from the record first, so writing
  // sends it as it is, while reading overwrites it and copies the values back below. The 13 floats
  // are 3 for the point, 1 for the fraction and 9 for the three corners; their order is the save
  // format.
  float v[kContactFloats] = {t.hitPoint.x, t.hitPoint.y, t.hitPoint.z, t.fraction};
  for (int i = 0; i < 3; ++i) {
    v[4 + 3 * i] = t.corners[i].x;
    v[5 + 3 * i] = t.corners[i].y;
    v[6 + 3 * i] = t.corners[i].z;
  }
  stream->SerializeFloatArray(stream->GetKeyId(p.name), v, kContactFloats);
  if (stream->IsWriting()) return;
  t.hitPoint = ZVec3{v[0], v[1], v[2]};
  t.fraction = v[3];
  for (int i = 0; i < 3; ++i) t.corners[i] = ZVec3{v[4 + 3 * i], v[5 + 3 * i], v[6 + 3 * i]};
}

void PathHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZBallisticCurve>(object)->Serialize(*stream);
}


// A contact record with every field set: nothing hit.
ZLineTest NoContact() {
  ZLineTest t;
  t.start = t.segment = t.hitPoint = ZVec3{};
  for (std::uint32_t& r : t.result) r = 0;
  for (ZVec3& c : t.corners) c = ZVec3{};
  return t;
}
}  // namespace grenade

static constexpr ZSceneValue kZProjectileBallisticValueRows[] = {
    {"m_fFuse", ZSceneValueType::kFloat},
    {"m_bHideOnExplode", ZSceneValueType::kBool},
};
const ZSceneValues ZProjectileBallistic::s_SceneValues{kZProjectileBallisticValueRows,
                                                       std::size(kZProjectileBallisticValueRows)};

bool ZProjectileBallistic::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fFuse")) {
    float fuse = 0.0f;
    if (!sceneprop::AsFloat(value, fuse)) return false;
    // The finite test is needed beside the sign test because NaN < 0 is false and would get
    // through. A fuse of 0 is accepted.
    if (!std::isfinite(fuse) || fuse < 0.0f) {
      Log("ProjectileBallistic: a fuse of %g seconds is refused; it keeps %g", double(fuse), double(m_fFuse));
      return false;
    }
    m_fFuse = fuse;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bHideOnExplode") && value.kind == ZPackedItem::kBool) {
    m_bHideOnExplode = value.boolean;
    return true;
  }
  return false;
}

const RTP::cDescriptor* ZProjectileBallistic::GetPropertyDescriptor() const {
  using eventsave::Field;
  using P = ZProjectileBallistic;
  const std::uint32_t contact = eventsave::OffsetOf(&P::m_LastContact);
  // The two integer rows point inside m_LastContact by adding the member's offset to that of the
  // record, since ContactHandler carries only its floats. The names are the keys in the saved
  // game, so renaming one loses the value from existing saves.
  static const RTP::cProperty kSaved[] = {
      {"m_LastContact", eventsave::kSaved, contact, &grenade::ContactHandler, &grenade::ContactHandler},
      {"m_LastContactGeom", eventsave::kSaved, std::uint32_t(contact + offsetof(ZLineTest, hitGeom)),
       &eventsave::IntHandler, &eventsave::IntHandler},
      {"m_LastContactMaterial", eventsave::kSaved, std::uint32_t(contact + offsetof(ZLineTest, result)),
       &eventsave::IntHandler, &eventsave::IntHandler},
      Field("m_fFuse", &P::m_fFuse),
      Field("m_bHideOnExplode", &P::m_bHideOnExplode),
      Field("m_fLaunchTime", &P::m_fLaunchTime),
      Field("m_fLastImpactSound", &P::m_fLastImpactSound),
      Field("m_vContactNormal", &P::m_vContactNormal),
      {"m_Path", eventsave::kSaved, eventsave::OffsetOf(&P::m_Path), &grenade::PathHandler, &grenade::PathHandler},
      eventsave::FrameUpdateField<P>(),
  };
  static const RTP::cDescriptor kDescriptor{ZProjectileBase::GetPropertyDescriptor(), kSaved,
                                            int(std::size(kSaved))};
  return &kDescriptor;
}

void ZProjectileBallistic::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  m_fLastUpdate = projectile::NowSeconds();
  ZVec3 p, v;
  // The curve is checked by its result: one evaluation at the load time gives a position and
  // velocity, and a damaged curve shows there as a value that is not finite.
  m_Path.GetPositionAndVelocity(p, v, m_fLastUpdate);
  if (!std::isfinite(m_fFuse) || m_fFuse < 0.0f || !std::isfinite(m_fLaunchTime) ||
      !std::isfinite(m_fLastImpactSound) || !ZVec3::IsFinite(p) || !ZVec3::IsFinite(v)) {
    Log("ProjectileBallistic: a damaged saved state (fuse %g, launch time %g); the projectile ends",
        double(m_fFuse), double(m_fLaunchTime));
    m_fFuse = 0.0f;
    m_fLaunchTime = m_fLastUpdate;
    m_fLastImpactSound = 0.0f;
    // These replacements only have to be finite: with kFinished set, the next OnFrameUpdate
    // disables the geom and returns before it reads the curve or the fuse.
    m_Path.Init(ZVec3{}, ZVec3{}, grenade::kGravity, 0.0f, m_fLastUpdate);
    m_ProjectileFlags |= kFinished | kAtRest;
  }
}

ZProjectileBallistic::ZProjectileBallistic() : m_LastContact(grenade::NoContact()) {}

void ZProjectileBallistic::OnInit() {
  m_fLastUpdate = projectile::NowSeconds();
  m_fLaunchTime = m_fLastUpdate;
  ZVec3 at;
  GetOwnerGeom()->GetWorldPosition(at);
  m_Path.Init(at, ZVec3{}, grenade::kGravity, 0.0f, m_fLastUpdate);
}

// Leaves the old curve in m_Path. In a launch by message, Launch follows at once and replaces it,
// with or without a target.
void ZProjectileBallistic::Reset() {
  ZProjectileBase::Reset();
  m_fLastImpactSound = 0.0f;
  m_fLaunchTime = projectile::NowSeconds();
  m_fLastUpdate = m_fLaunchTime;
  m_LastContact = grenade::NoContact();
}

void ZProjectileBallistic::SetTarget(const ZVec3& point) {
  ZProjectileBase::SetTarget(point);
  ZVec3 start;
  GetOwnerGeom()->GetWorldPosition(start);
  ZVec3 velocity;
  // The difference is not normalized, so the launch speed grows with the distance: a target 800
  // units away gives 800 units/s. After one second the shot has covered that distance but dropped
  // 491 units (half of 982) below the line. The base's Spread turns only the geom's matrix and so
  // does not bend this curve.
  ZVec3::Sub(velocity, point, start);
  m_Path.Init(start, velocity, grenade::kGravity, 0.0f, projectile::NowSeconds());
}

void ZProjectileBallistic::Launch(const ZProjectileLaunch& params) {
  // The base calls SetTarget only for a target that is not zero, so without one the curve has to
  // be started here.
  if (ZVec3::IsZero(params.target)) {
    ZVec3 at;
    GetOwnerGeom()->GetWorldPosition(at);
    m_Path.Init(at, ZVec3{}, grenade::kGravity, 0.0f, projectile::NowSeconds());
  }
  ZProjectileBase::Launch(params);
}

void ZProjectileBallistic::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  if (m_ProjectileFlags & kFinished) {
    owner->Disable();
    return;
  }
  const ZEVENTREF self = GetRef();
  float t0 = m_fLastUpdate;
  const float t1 = projectile::NowSeconds();
  m_fLastUpdate = t1;
  // Launched at 10.0 s with a fuse of 4 s, at 12.6 s there are 1.4 s left, so the warning goes
  // out. With a fuse of 0 the value is 0 or less from the start, which is why the explosion below
  // also asks for a fuse other than 0.
  const float fuseLeft = m_fLaunchTime + m_fFuse - t1;
  if (!(m_ProjectileFlags & kWarningSent) && fuseLeft < kWarningTime) {
    m_ProjectileFlags |= kWarningSent;
    ZVec3 at;
    m_Path.GetPosition(at, t1);
    ZMessagePayload<ZVec3> payload(at);
    owner->HandleMessage(m_ExplodeWarning, payload.Handle(), owner);
    if (!StillHere(self)) return;
  }
  if (m_fFuse != 0.0f && fuseLeft < 0.0f && !(m_ProjectileFlags & kExploded)) {
    Explode(ZVec3{});
    if (!StillHere(self)) return;
  }
  // Must stay below the fuse checks: a grenade lying still has to warn and explode too. Explode
  // sets kAtRest itself, so an update in which the fuse ran out also ends here.
  if (m_ProjectileFlags & kAtRest) return;

  ZVec3 p1;
  // Gives p1 a value when the loop does not run at all, as in an update at the same game time as
  // the launch.
  m_Path.GetPosition(p1, t1);
  for (int step = 0; step < kMaxSubSteps && t0 != t1; ++step) {
    m_Path.GetPosition(p1, t1);
    ZVec3 p;
    owner->GetWorldPosition(p);
    m_Test = ZLineTest();
    m_Test.start = p;
    ZVec3::Sub(m_Test.segment, p1, p);
    ZBaseGeom* record = nullptr;
    if (!projectile::SceneLineTest(m_Test, &record)) {
      // Marks the whole step as flown, so the check after the loop keeps p1 at the curve's point
      // for t1.
      t0 = t1;
      break;
    }
    m_LastContact = m_Test;
    // Turns the share of the segment into a time: from 2.00 to 2.04 s with a hit at fraction 0.25,
    // contact is at 2.01 s. The velocity is read there and the new curve starts there.
    t0 += (t1 - t0) * m_Test.fraction;
    ZVec3 v;
    m_Path.GetVelocity(v, t0);
    ZVec3 n;
    m_Test.GetTriangleNormal(n);
    if (record) record->LocalToWorldDirection(n);
    // Makes the normal face the side the projectile came from, whichever way the triangle is
    // wound; the offset in Bounce relies on this to push outwards.
    if (ZVec3::Dot(n, m_Test.segment) > 0.0f) ZVec3::Negate(n);
    m_vContactNormal = n;
    // A hit without a record reads as flags 0, which the test below takes as not static.
    const std::uint32_t recordFlags = record ? record->m_Flags : 0;
    if (m_ProjectileFlags & kExplodeOnImpact) {
      Explode(v);
      return;
    }
    if (!(recordFlags & grenade::kStaticSurface)) {
      if (ZEventBase* emitter = owner->GetEventByName("ParticleEmitter")) emitter->Stop();
      owner->SetHidden(true);
      m_ProjectileFlags |= kAtRest;
    }
    // Also called when the projectile was just put at rest above, so that the impact is still
    // heard.
    Bounce(m_Test.hitPoint, v, t0, fuseLeft, recordFlags, m_Test.hitGeom);
    if (!StillHere(self)) return;
    if (m_ProjectileFlags & kAtRest) {
      // At rest where it bounced off, not where the new path would carry it this frame.
      ZVec3::AddScaled(p1, m_Test.hitPoint, n, grenade::kSurfaceOffset);
      break;
    }
  }
  if (t0 != t1 && !(m_ProjectileFlags & kAtRest)) {
    // Out of sub-steps after a bounce: the point aimed at lay beyond the surface just met. The
    // grenade waits at its last bounce; the next frame tests on from there.
    m_Path.GetPosition(p1, t0);
  }
  ZMat3 m;
  ZVec3 unused;
  // Only the position changes; the rotation is read back and kept.
  owner->GetWorldTransform(m, unused);
  owner->SetWorldTransform(m, p1);
}

void ZProjectileBallistic::Bounce(const ZVec3& point, ZVec3 v, float time, float fuseLeft, std::uint32_t recordFlags,
                                  ZGEOMREF hitGeom) {
  const ZVec3 n = m_vContactNormal;
  ZVec3 p;
  ZVec3::AddScaled(p, point, n, grenade::kSurfaceOffset);
  // Mirrors v about the surface, for which n must have length 1. With n = (0, 1, 0), a velocity of
  // (300, -400, 0) becomes (300, 400, 0), and after the factor 0.35 it is (105, 140, 0), or 175
  // units/s.
  ZVec3::AddScaledTo(v, n, -2.0f * ZVec3::Dot(v, n));
  const float speed = ZVec3::Length(v);
  // The limit comes before the factor, so no bounce leaves faster than 525 units/s.
  if (speed > kMaxBounceSpeed) ZVec3::Scale(v, kMaxBounceSpeed / speed);
  ZVec3::Scale(v, kBounceFactor);
  m_Path.Init(p, v, grenade::kGravity, 0.0f, time);
  const float after = ZVec3::Length(v);
  // On a moving record with time left on the fuse even a slow projectile goes on bouncing, since
  // what it would lie on may move away.
  if (after < kRestSpeed && (fuseLeft < 0.0f || !(recordFlags & grenade::kMovingRecord))) m_ProjectileFlags |= kAtRest;

  // One impact sound at most every 0.2 s; every impact restarts the wait.
  const float now = projectile::NowSeconds();
  const bool due = now - m_fLastImpactSound >= kImpactSoundInterval;
  m_fLastImpactSound = now;
  // Only the sign is used here: a bounce that leaves at 5 units/s or less is silent. The negated
  // test below also drops a NaN.
  const float volume = (after - grenade::kImpactVolumeStart) * grenade::kImpactVolumeScale;
  if (!due || !(volume > 0.0f)) return;
  ZGEOM* hit = GetGeomFromRef(hitGeom);
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!hit || !hit->GetBaseGeom()->GetParentGroup() || !engine) return;
  ZMaterialCell sound;
  const std::int32_t material = m_Test.result[0] ? std::int32_t(m_Test.result[0]) : 1;
  if (!GetProjectileLinks().GetMaterialCell("SoundEnter", material, sound)) return;
  ZGROUP* room = hit->GetBaseGeom()->GetLightRoom();
  if (!room) return;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZVec3 at = point;
  // The sound is played in the light room of the geom hit, so the world point has to be taken into
  // that room's space first.
  room->GetBaseGeom()->WorldToLocalPoint(at);
  room->PlaySound(&identity, at, std::int32_t(sound.word), grenade::kImpactSoundKind, hitGeom, 0);
}

void ZProjectileBallistic::Explode(const ZVec3& velocity) {
  ZGEOM* owner = GetOwnerGeom();
  const ZEVENTREF self = GetRef();
  // Uses the last contact, not the last test: when the fuse runs out in free flight, the effects
  // belong to the surface touched last.
  ZProjectileBase::OnHit(m_LastContact);
  if (!StillHere(self)) return;
  ZImpactInfo impact;
  // The point is set only if the latest segment test hit something; otherwise the message carries
  // a zero vector.
  impact.point = m_Test.fraction < 1.0f ? m_Test.hitPoint : ZVec3{};
  impact.velocity = velocity;
  impact.normal = m_vContactNormal;
  impact.shooter = m_rShooter;
  impact.hitGeom = m_Test.hitGeom;
  ZMessagePayload<ZImpactInfo> payload(impact);
  owner->HandleMessage(eventvalues::MessageId("EXPLODE_Explode_Impact"), payload.Handle(), owner);
  if (!StillHere(self)) return;
  if (m_bHideOnExplode) owner->Disable();
  // kExploded keeps the next update from exploding again, as the fuse stays below 0 from now on.
  m_ProjectileFlags |= kAtRest | kExploded;
}

}  // namespace vq
