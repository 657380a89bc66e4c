/*
 * Smooths a followed point: Update turns the elapsed game time into seconds, has Step move the
 * stored position along the line to the target, and hands that position back through the same
 * argument. Each step uses the distance rate left by an earlier one, so the object must live on
 * between updates.
 */
#include "velmor3/camera/ZWQ3CameraSpring.h"

#include <iterator>

#include "engine/geomsbase/services/ZSceneServices.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"

namespace vq {

namespace wq3cameraspring {
using namespace wq3cameraprops;
using S = ZWQ3CameraSpring;
const RTP::cProperty kProperties[] = {
    {"m_fDistance", kSave, OffsetOf<S>(&S::m_fDistance), FloatField, FloatField},
    {"m_fRestLength", kSave, OffsetOf<S>(&S::m_fRestLength), FloatField, FloatField},
    {"m_fPrevDistance", kSave, OffsetOf<S>(&S::m_fPrevDistance), FloatField, FloatField},
    {"m_fDistanceRate", kSave, OffsetOf<S>(&S::m_fDistanceRate), FloatField, FloatField},
    {"m_fStiffness", kSave, OffsetOf<S>(&S::m_fStiffness), FloatField, FloatField},
    {"m_fDamping", kSave, OffsetOf<S>(&S::m_fDamping), FloatField, FloatField},
    {"m_tLastUpdate", kSave, OffsetOf<S>(&S::m_tLastUpdate), IntField, IntField},
    {"m_vPosition", kSave, OffsetOf<S>(&S::m_vPosition), Vec3Field, Vec3Field},
};
}  // namespace wq3cameraspring

const RTP::cDescriptor* ZWQ3CameraSpring::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{nullptr, wq3cameraspring::kProperties,
                                           int(std::size(wq3cameraspring::kProperties))};
  return &descriptor;
}

static EngineTicks SpringNow() {
  return SceneGameTime();
}

void ZWQ3CameraSpring::ResetTime() { m_tLastUpdate = SpringNow(); }

void ZWQ3CameraSpring::Update(ZVec3& target) {
  const EngineTicks now = SpringNow();
  const float seconds = float(now - m_tLastUpdate) / 1024.0f;
  // m_tLastUpdate stays put on this return, so the short time counts toward the next update.
  if (seconds < kMinStep) return;
  Step(target, seconds);
  m_tLastUpdate = now;
  target = m_vPosition;
}

void ZWQ3CameraSpring::Step(const ZVec3& target, float seconds) {
  ZVec3 toTarget;
  ZVec3::Sub(toTarget, target, m_vPosition);
  const float d = ZVec3::Length(toTarget);
  m_fDistance = d;
  // Keeps the division by d below away from zero.
  if (d < kMinStep) return;
  // With stiffness 0.01, no damping and a distance of 200, rest length 0 gives f = 0.01, a move of
  // 2 units; rest length 100 gives 0.005, a move of 1. Closer than the rest length the spring term
  // turns negative and pushes the point away.
  const float f = ((d - m_fRestLength) * m_fStiffness + m_fDamping * m_fDistanceRate) / d;
  ZVec3::AddScaledTo(m_vPosition, toTarget, f);
  m_fDistanceRate = (d - m_fPrevDistance) / seconds;
  m_fPrevDistance = d;
}

}  // namespace vq
