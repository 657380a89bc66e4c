/*
 * Flies its owner along a ballistic curve, with optional spin, collision and a lifetime. OnInit
 * keeps the scene's velocity and gravity as start values, and OnStage1 or the "Activate" message
 * turns them into a world-space launch. Launch builds m_Path, which OnFrameUpdate evaluates at the
 * engine clock, so position follows from time and is not summed up frame by frame. Each bounce or
 * slide replaces the path with a new one, while m_rLastContact and m_vContactNormal carry the
 * touched surface into the next pass or frame.
 */
#include "engine/eventsbase/particles/ZGeomParticle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/eventsbase/particles/ZRequireMatPosSpeed.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZGeomParticle, ZGEOM, GeomParticle, 0, 0x30, &ZGeomParticle::s_SceneValues);

void LinkGeomParticle() {}

namespace geomparticle {
// Compared with a squared length: a sideways move below about 0.032 units counts as standing
// still.
constexpr float kRestLengthSq = 0.001f;
constexpr float kSurfaceOffset = 0.001f;
constexpr std::uint32_t kLineTestFlag = 0x200000;
constexpr int kLineTestMode = 1;
// However many hits a scene asks for, one update handles at most this many.
constexpr int kMaxBounces = 16;

// The clock runs at 1024 ticks a second, so 2.5 seconds give 2560. Negative, infinite and NaN
// input gives 0, and large values stop at INT32_MAX instead of overflowing the cast.
EngineTicks Ticks(float seconds) {
  const double t = std::isfinite(seconds) ? std::trunc(double(seconds) * 1024.0) : 0.0;
  return t >= double(INT32_MAX) ? INT32_MAX : t <= 0.0 ? 0 : EngineTicks(t);
}
}  // namespace geomparticle

static constexpr ZSceneValue kZGeomParticleValueRows[] = {
    {"m_fLifetime", ZSceneValueType::kFloat},        {"m_bCollide", ZSceneValueType::kBool},
    {"m_bAlignToMotion", ZSceneValueType::kBool},    {"m_vVelocity", ZSceneValueType::kVec3},
    {"m_vGravity", ZSceneValueType::kVec3},          {"m_fDrag", ZSceneValueType::kFloat},
    {"m_fTangentialFactor", ZSceneValueType::kFloat}, {"m_fBounceFactor", ZSceneValueType::kFloat},
    {"m_iBounceLimit", ZSceneValueType::kInt},       {"m_bDisableInstead", ZSceneValueType::kBool},
};
const ZSceneValues ZGeomParticle::s_SceneValues{kZGeomParticleValueRows, std::size(kZGeomParticleValueRows)};

bool ZGeomParticle::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  float* f = Is(stream, value.key, "m_fLifetime")          ? &m_fLifetime
             : Is(stream, value.key, "m_fDrag")             ? &m_fDrag
             : Is(stream, value.key, "m_fTangentialFactor") ? &m_fTangentialFactor
             : Is(stream, value.key, "m_fBounceFactor")     ? &m_fBounceFactor
                                                            : nullptr;
  if (f) return sceneprop::AsFloat(value, *f);
  if (Is(stream, value.key, "m_iBounceLimit")) return sceneprop::AsInt(value, m_iBounceLimit);
  bool* b = Is(stream, value.key, "m_bCollide")          ? &m_bCollide
            : Is(stream, value.key, "m_bAlignToMotion")  ? &m_bAlignToMotion
            : Is(stream, value.key, "m_bDisableInstead") ? &m_bDisableInstead
                                                         : nullptr;
  // A value of another kind, such as an integer, is refused rather than converted.
  if (!b || value.kind != ZPackedItem::kBool) return false;
  *b = value.boolean;
  return true;
}

bool ZGeomParticle::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_vVelocity")) return sceneprop::AsVec3(elements, m_vVelocity);
  if (sceneprop::Is(stream, key, "m_vGravity")) return sceneprop::AsVec3(elements, m_vGravity);
  return false;
}

namespace geomparticle {
// The curve serialises itself, so one function serves both the load and the save slot of the
// field.
void PathField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZBallisticCurve>(object)->Serialize(*stream);
}
}  // namespace geomparticle

const RTP::cDescriptor* ZGeomParticle::GetPropertyDescriptor() const {
  using eventsave::Field;
  using P = ZGeomParticle;
  static const RTP::cProperty kSaved[] = {
      {"m_Path", eventsave::kSaved, eventsave::OffsetOf(&P::m_Path), &geomparticle::PathField,
       &geomparticle::PathField},
      Field("m_vInitialPosition", &P::m_vInitialPosition),
      Field("m_mInitialRotation", &P::m_mInitialRotation),
      Field("m_fLifetime", &P::m_fLifetime),
      Field("m_bCollide", &P::m_bCollide),
      Field("m_bAlignToMotion", &P::m_bAlignToMotion),
      Field("m_vSpin", &P::m_vSpin),
      Field("m_vSpinDamping", &P::m_vSpinDamping),
      Field("m_vVelocity", &P::m_vVelocity),
      Field("m_vGravity", &P::m_vGravity),
      Field("m_fDrag", &P::m_fDrag),
      Field("m_fTangentialFactor", &P::m_fTangentialFactor),
      Field("m_fBounceFactor", &P::m_fBounceFactor),
      Field("m_StartTime", &P::m_StartTime),
      Field("m_iBounceLimit", &P::m_iBounceLimit),
      Field("m_rLastContact", &P::m_rLastContact),
      Field("m_vContactNormal", &P::m_vContactNormal),
      Field("m_bAtRest", &P::m_bAtRest),
      Field("m_bDisableInstead", &P::m_bDisableInstead),
      Field("m_vStartVelocity", &P::m_vStartVelocity),
      Field("m_vStartGravity", &P::m_vStartGravity),
      eventsave::FrameUpdateField<P>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZGeomParticle::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // A saved factor above 1 is taken as 1, as the scene's is.
  m_fTangentialFactor = std::min(m_fTangentialFactor, 1.0f);
  // This time is not saved. Hit times are interpolated from it, so it has to start at the loaded
  // game's clock.
  m_PreviousTime = eventvalues::Now();
}

void ZGeomParticle::OnInit() {
  // The scene's velocity and gravity are what every launch starts from.
  m_vStartVelocity = m_vVelocity;
  m_vStartGravity = m_vGravity;
  // A factor above 1 would let the particle gain sideways speed at each hit.
  m_fTangentialFactor = std::min(m_fTangentialFactor, 1.0f);
  // Kept in the owner's own transform, not in world space, so that "Activate" can put it back with
  // SetMatrixAndPosition.
  GetOwnerGeom()->GetBaseGeom()->GetTransform(m_mInitialRotation, m_vInitialPosition);
  m_vSpin = m_vSpinDamping = ZVec3{};
  m_StartTime = m_PreviousTime = eventvalues::Now();
  m_bAtRest = false;
  m_rLastContact = 0;
  m_Activate = eventvalues::MessageId("Activate");
}

// Takes over the scene settings alone. The path, spin, clock times and last contact belong to the
// source's flight; OnInit and the launch set them for this event.
void ZGeomParticle::CopyFrom(const ZEventBase* source) {
  const auto* o = dynamic_cast<const ZGeomParticle*>(source);
  if (!o) return;
  // After its init the source's velocity and gravity are its flight's; the scene's are kept
  // as the start values.
  const bool initialised = o->m_nState >= kEventInitialised;
  m_vVelocity = initialised ? o->m_vStartVelocity : o->m_vVelocity;
  m_vGravity = initialised ? o->m_vStartGravity : o->m_vGravity;
  m_fLifetime = o->m_fLifetime;
  m_bCollide = o->m_bCollide;
  m_bAlignToMotion = o->m_bAlignToMotion;
  m_fDrag = o->m_fDrag;
  m_fTangentialFactor = o->m_fTangentialFactor;
  m_fBounceFactor = o->m_fBounceFactor;
  m_iBounceLimit = o->m_iBounceLimit;
  m_bDisableInstead = o->m_bDisableInstead;
}

// From here on m_vVelocity is in world space, which is why callers reload it from m_vStartVelocity
// before turning it into the world again. The time is in clock seconds and is the moment the path
// stands at the position; gravity and drag are read from the members, so they must be set first.
void ZGeomParticle::Launch(const ZVec3& position, const ZVec3& worldVelocity, float time) {
  m_vVelocity = worldVelocity;
  m_Path.Init(position, worldVelocity, m_vGravity, m_fDrag, time);
}

void ZGeomParticle::OnStage1() {
  ZGEOM* owner = GetOwnerGeom();
  const ZEVENTREF self = GetRef();
  m_vVelocity = m_vStartVelocity;
  m_vGravity = m_vStartGravity;
  ZMatPosSpeedReply reply;
  ZMessagePayload<ZMatPosSpeedReply> payload(reply);
  // Other events of the owner may fill in the reply. If the message is not handled or this event
  // has gone meanwhile, nothing is launched.
  if (!owner->HandleMessage(kMsgRequireMatPosSpeed, payload.Handle(), owner) || GetEventFromRef(self) != this) return;
  const ZMatPosSpeedReply& answer = *ZMessagePayload<ZMatPosSpeedReply>::Resolve(payload.Handle());
  ZMat3 matrix;
  ZVec3 position;
  owner->GetWorldTransform(matrix, position);
  if (answer.answered) {
    m_vVelocity = answer.velocity;
    m_vSpin = answer.spin;
    m_vSpinDamping = answer.spinDamping;
    matrix = answer.rotation;
    position = answer.position;
    // The answer is given in the parent group's space, so it is brought into the world before the
    // owner is placed; without a parent it is used as it is.
    if (ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup())
      parent->GetBaseGeom()->TransformToWorld(matrix, position);
    owner->SetWorldTransform(matrix, position);
  }
  ZVec3 velocity;
  ZMat3::RotateVec(velocity, m_vVelocity, matrix);
  // The path begins at the start time set by OnInit, not at the present clock, so time passed
  // since init counts as flight.
  Launch(position, velocity, float(m_StartTime) / 1024.0f);
}

// Launches the particle again from the scene's start values, with a new lifetime. Id 0 is refused
// even if m_Activate is 0. With data 0 the owner first returns to its transform from init; other
// data launches it from where it is. The reset has to precede the conversions to world space,
// which read the owner's transform.
int ZGeomParticle::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != m_Activate) return 0;
  ZGEOM* owner = GetOwnerGeom();
  m_bAtRest = false;
  m_vVelocity = m_vStartVelocity;
  m_vGravity = m_vStartGravity;
  m_StartTime = m_PreviousTime = eventvalues::Now();
  if (data == 0) owner->SetMatrixAndPosition(m_mInitialRotation, m_vInitialPosition);
  ZVec3 origin{};
  owner->GetBaseGeom()->LocalToWorldPoint(origin);
  ZVec3 velocity = m_vVelocity;
  owner->GetBaseGeom()->LocalToWorldDirection(velocity);
  Launch(origin, velocity, float(m_StartTime) / 1024.0f);
  return 0;
}

// Writes the position at time t to p and, when aligning, turns m towards the path. Row 0 ends up
// pointing against the motion. The turn is a blend per call, not per second: at speed 5 it goes a
// quarter of the way, at 20 or more all the way. At speed 0 there is no direction, so m is kept.
void ZGeomParticle::PathPoint(float t, ZMat3& m, ZVec3& p) const {
  if (!m_bAlignToMotion) {
    m_Path.GetPosition(p, t);
    return;
  }
  ZVec3 v;
  m_Path.GetPositionAndVelocity(p, v, t);
  const float speed = ZVec3::Length(v);
  if (speed <= 0.0f) return;
  const float f = std::min(1.0f, speed * 0.05f);
  ZVec3 forward;
  ZVec3::ScaleTo(forward, v, -1.0f / speed);
  ZVec3::Lerp(forward, m.row0, forward, f);
  // Copied because SetFromDirection overwrites the matrix this row comes from.
  const ZVec3 up = m.row1;
  ZMat3::SetFromDirection(m, &forward, &up);
}

void ZGeomParticle::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  const EngineTicks now = eventvalues::Now();
  const EngineTicks previous = m_PreviousTime;
  // Updated ahead of the early returns, so the next interval starts at this frame even if nothing
  // moves now.
  m_PreviousTime = now;
  const float t = float(now) / 1024.0f;
  if (now == m_StartTime) return;
  // The sum is made in double because start plus lifetime can exceed the tick range. A start of
  // 1000 and a lifetime of 2 seconds end the particle on the first frame after tick 3048; a
  // lifetime of 0 means no end.
  if (m_fLifetime != 0.0f && double(now) > double(m_StartTime) + double(geomparticle::Ticks(m_fLifetime))) {
    if (m_bDisableInstead) {
      DisableFrameUpdate();
      owner->Disable();
    } else {
      ZGEOM::DeleteGeom(owner);  // this event goes with it
    }
    return;
  }
  // Tested after the lifetime, so a resting particle still expires.
  if (m_bAtRest) return;

  ZMat3 m;
  ZVec3 c;
  owner->GetWorldTransform(m, c);
  if (!ZVec3::IsZero(m_vSpin)) {
    // Damping is applied per frame, before the turn: a spin of 10 with damping 0.9 turns by 9,
    // then by 8.1.
    ZVec3::Mul(m_vSpin, m_vSpinDamping);
    ZMat3::RotateEuler(m, m_vSpin);
  }
  ZVec3 p;
  if (!m_bCollide) {
    PathPoint(t, m, p);
    owner->SetWorldTransform(m, p);
    return;
  }

  ZBaseGeom* record = owner->GetBaseGeom();
  // Remembered so that an owner without this flag does not receive it afterwards. The loop below
  // leaves by break alone; a return inside it would skip the restore and leave the owner
  // untestable.
  const bool wasTestable = (record->GetFlags() & 1u) != 0;
  if (wasTestable) record->ChangeFlags(0, 1u);  // the particle never hits itself
  // A limit of 0 or less still allows one hit, and 40 becomes 16.
  int bounces = std::clamp(m_iBounceLimit, 1, geomparticle::kMaxBounces);
  // Each pass tests the straight line from c to the path's point at the present time. A hit moves
  // c to the surface and starts a new path there, and the next pass covers what is left of the
  // frame.
  for (;;) {
    PathPoint(t, m, p);
    bool sliding = false;
    // A move into the surface touched last becomes a slide along it. With normal (0, 0, 1) and
    // move (0.5, 0, -0.2), d is -0.2 and the move becomes (0.5, 0, 0), then is lifted by 0.001. A
    // move away drops the contact, and a contact whose geom is gone is ignored.
    if (m_rLastContact != 0 && GetGeomFromRef(m_rLastContact)) {
      ZVec3 s;
      ZVec3::Sub(s, p, c);
      const float d = ZVec3::Dot(s, m_vContactNormal);
      if (d >= 0.0f) {
        m_rLastContact = 0;
      } else {
        ZVec3::AddScaledTo(s, m_vContactNormal, -d);
        // Next to no sideways motion is left, so the particle stays at c; later frames return
        // early until "Activate" clears the flag.
        if (ZVec3::LengthSq(s) < geomparticle::kRestLengthSq) {
          m_bAtRest = true;
          p = c;
          break;
        }
        ZVec3::AddScaledTo(s, m_vContactNormal, geomparticle::kSurfaceOffset);
        ZVec3::Add(p, c, s);
        sliding = true;
      }
    }
    ZVec3 delta;
    ZVec3::Sub(delta, p, c);
    ZCollisionHit hit;
    if (!GetCollisionWorld().LineTest(0, c, delta, 1, geomparticle::kLineTestMode, geomparticle::kLineTestFlag, 0,
                                      hit)) {
      // The old path leads into the surface, so it is restarted at the slid point. It takes the
      // velocity left by the last bounce, which keeps the fall from building up during a slide.
      if (sliding) Launch(p, m_vVelocity, t);
      break;
    }
    m_rLastContact = hit.record && hit.record->GetGeom() ? hit.record->GetRef() : 0;
    ZVec3 e1, e2, n;
    ZVec3::Sub(e1, hit.corners[1], hit.corners[0]);
    ZVec3::Sub(e2, hit.corners[2], hit.corners[0]);
    ZVec3::Cross(n, e2, e1);
    ZVec3::Normalize(n);
    // The corners are in the hit geom's space, so the normal is turned into the world; without a
    // record it is used as computed.
    if (hit.record) hit.record->LocalToWorldDirection(n);
    m_vContactNormal = n;
    // For the first hit of a frame from tick 1000 to 1032, a fraction of 0.25 gives tick 1008. The
    // velocity is read from the old path at that time, before Launch replaces it.
    const double h = double(previous) + double(hit.fraction) * double(now - previous);
    m_Path.GetVelocity(m_vVelocity, float(h / 1024.0));
    // Set slightly off the surface so that the next line test does not start in it.
    ZVec3::AddScaled(c, hit.point, n, geomparticle::kSurfaceOffset);
    ZVec3 vN;
    // Splits the velocity at the normal and scales the parts separately. Velocity (3, 0, -4) on
    // normal (0, 0, 1) with tangential factor 0.5 and bounce factor 0.25 becomes (1.5, 0, 1), plus
    // 0.001 along the normal.
    ZVec3::ScaleTo(vN, n, ZVec3::Dot(m_vVelocity, n));
    ZVec3 along;
    ZVec3::Sub(along, m_vVelocity, vN);
    ZVec3::ScaleTo(m_vVelocity, along, m_fTangentialFactor);
    ZVec3::AddScaledTo(m_vVelocity, vN, -m_fBounceFactor);
    ZVec3::AddScaledTo(m_vVelocity, n, geomparticle::kSurfaceOffset);
    // A hit in the last hundredth of the move, or the last permitted one, ends the frame at the
    // surface. The new path starts at the present time, so the remaining motion is dropped.
    if (hit.fraction > 0.99f || --bounces <= 0) {
      p = c;
      Launch(c, m_vVelocity, t);
      break;
    }
    // Started at the time of the hit, so the next pass finds the particle where the rebound has
    // taken it by now.
    Launch(c, m_vVelocity, float(h / 1024.0));
  }
  if (wasTestable) record->ChangeFlags(1u, 0);
  owner->SetWorldTransform(m, p);
}

}  // namespace vq
