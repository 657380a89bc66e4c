/*
 * Launches an item at a point in the world by handing its rigid body a starting velocity, after
 * which the body does the flying. The flight time follows from the distance, and the velocity from
 * that time and the body's gravity, so the arc passes through the target. Spin mode and facing are
 * read at the moment of the throw, so they must be set before it. The body is looked up by
 * reference around each message, because handling one may remove it or the item.
 */
#include "velmor3/background/knifethrower/ZKnifeThrower.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(ZKnifeThrower, ZGEOM, KnifeThrower, 0, kEventKindMessage);

void LinkKnifeThrower() {}

namespace knifethrower {

ZMessageId Activate("Activate");
ZMessageId SetVelocity("SetVelocity");

// The rigid body's messages come as this kind.
constexpr std::uint32_t kRigidBodyMessageKind = 32;
// The rigid body's particles fall by g dt² x 4/3 a step: its gravity, units/s².
constexpr float kBodyGravity = float(ConstrainedParticleSystem::kGravity) * 1.333333f;
// The body never steps more than this, seconds.
constexpr float kLongestStep = 0.05f;

// Without a system interface, or with a frame time of zero or less, a step counts as 1/60 s. A
// slow frame of 0.1 s is cut to 0.05.
float StepSeconds() {
  const float seconds = g_pSys ? g_pSys->FrameSeconds() : 1.0f / 60.0f;
  return seconds > 0.0f ? std::min(seconds, kLongestStep) : 1.0f / 60.0f;
}

}  // namespace knifethrower

// The facing is flattened to the ground plane. One that is not finite or points straight up or
// down, such as (0, 5, 0), leaves the earlier facing in place, though the mode still changes.
void ZKnifeThrower::SetSpin(std::int32_t mode, const ZVec3& facing) {
  m_lSpinMode = mode;
  ZVec3 flat{facing.x, 0.0f, facing.z};
  if (ZVec3::IsFinite(flat) && ZVec3::Normalize(flat) > 0.0f) m_vFacing = flat;
}

float ZKnifeThrower::FlightSeconds(float distance) {
  // A target at the item's own position has distance 0 but still gets the shortest flight, so the
  // velocity is not divided by zero.
  return std::max(kShortestFlight, distance / kFlightSpeed);
}

ZVec3 ZKnifeThrower::BallisticVelocity(const ZVec3& from, const ZVec3& target, float seconds, float gravity) {
  // target = from + v t - g t² / 2 (down): v = (target - from) / t + g t / 2 up.
  ZVec3 v;
  ZVec3::Sub(v, target, from);
  ZVec3::Scale(v, 1.0f / seconds);
  // With 0.5 s and gravity 1000, a level target 10 units away needs 20 along and 250 up: the climb
  // of 125 and the fall of 125 cancel on arrival.
  v.y += 0.5f * gravity * seconds;
  return v;
}

bool ZKnifeThrower::ThrowAt(const ZVec3& target) {
  ZGEOM* item = GetOwner();
  if (!item) return false;
  const char* name = item->GetBaseGeom()->GetDisplayName();
  // Tested before any field is written, so a refused target leaves the last throw's values as they
  // were.
  if (!ZVec3::IsFinite(target)) {
    Log("Knife thrower: \"%s\" was thrown at no point; it is not launched\n", name);
    return false;
  }
  ZMat3 rotation;
  ZVec3 from;
  item->GetBaseGeom()->GetWorldTransform(rotation, from);
  const float seconds = FlightSeconds(std::sqrt(ZVec3::DistanceSq(from, target)));
  m_vTarget = target;
  m_vLaunchVelocity = BallisticVelocity(from, target, seconds, knifethrower::kBodyGravity);

  const ZGEOMREF ref = GetRefFromGeom(item);
  // Finds the body anew on every call instead of keeping a pointer; null once the item or its body
  // is gone.
  auto body = [ref]() -> ZEventBase* {
    ZGEOM* geom = GetGeomFromRef(ref);
    return geom ? geom->GetEventByName("*QRigidBody") : nullptr;
  };
  // A body already on the item is reused; one is attached only when there is none.
  ZEventBase* rigid = body() ? body() : item->AddEvent("ZGEOM_QRigidBody");
  if (!rigid) {
    Log("Knife thrower: \"%s\" has no rigid body to fly with; it stays where it is\n", name);
    return false;
  }
  rigid->SendMessage(knifethrower::kRigidBodyMessageKind, 0, knifethrower::Activate.Id());

  // The body takes its velocity as the step from where it was a step ago, and its turn as the
  // rotation from then to now.
  const float step = knifethrower::StepSeconds();
  ZDropVelocityRecord move;
  ZMat3::SetIdentity(move.rotation);
  ZMat3::SetIdentity(move.rotationCopy);
  if (m_lSpinMode == kSpinEndOverEnd) {
    ZVec3 right;
    // The tumble axis is level and square to the facing: for (0, 0, 1) it is (1, 0, 0). Other spin
    // modes keep the identity rotation and fly without turning.
    ZVec3::Cross(right, ZVec3{0.0f, 1.0f, 0.0f}, m_vFacing);
    if (ZVec3::Normalize(right) > 0.0f) ZMat3::SetAxisAngle(move.rotation, -kTumbleRate * step, right);
  }
  move.position = from;
  // The two positions lie one step of travel apart: at 600 units/s and a step of 0.05 s that is 30
  // units.
  move.fallen = ZVec3{from.x + m_vLaunchVelocity.x * step, from.y + m_vLaunchVelocity.y * step,
                      from.z + m_vLaunchVelocity.z * step};
  ZMessagePayload<ZDropVelocityRecord> payload(move);
  if ((rigid = body())) rigid->SendMessage(knifethrower::kRigidBodyMessageKind, payload.Handle(), knifethrower::SetVelocity.Id());
  return true;
}

const RTP::cDescriptor* ZKnifeThrower::GetPropertyDescriptor() const {
  // The target and launch velocity are not in this list; each throw works them out again.
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_rOwner", &ZKnifeThrower::m_rOwner),
      eventsave::Field("m_lSpinMode", &ZKnifeThrower::m_lSpinMode),
      eventsave::Field("m_vFacing", &ZKnifeThrower::m_vFacing),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

ZKnifeThrower* FindKnifeThrower(ZGEOM* item) {
  return item ? dynamic_cast<ZKnifeThrower*>(item->GetEventByName("KnifeThrower")) : nullptr;
}

ZKnifeThrower* FindOrAddKnifeThrower(ZGEOM* item) {
  if (!item) return nullptr;
  // A thrower already on the item is returned as it is, with the spin and facing it was last
  // given.
  if (ZKnifeThrower* thrower = FindKnifeThrower(item)) return thrower;
  return dynamic_cast<ZKnifeThrower*>(item->AddEvent("ZGEOM_KnifeThrower"));
}

}  // namespace vq
