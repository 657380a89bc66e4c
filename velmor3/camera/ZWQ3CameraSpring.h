// ZWQ3CameraSpring: a damped spring that smooths a point the camera follows. Each update pulls
// the smoothed position toward the target by
//   f = ((d - rest length) × stiffness + damping × distance rate) / d
// of the way, d the distance still to go, so with rest length 0 and damping 0 it covers the
// stiffness's fraction of the remaining way per update whatever the frame time. Updates less
// than 1/8192 s apart change nothing. Times are game-time EngineTicks (1/1024 s); distances in
// world units.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZWQ3CameraSpring : public RTP::cBase {
 public:
  static constexpr float kDefaultStiffness = 0.01f;
  static constexpr float kMinStep = 1.0f / 8192.0f;  // seconds, and units of distance

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The last update time becomes now (after the position was written directly).
  void ResetTime();
  // One step toward `target` over the time since the last update; `target` becomes the new
  // smoothed position. Within 1/8192 s of the last update nothing changes and `target` is
  // handed back as it came.
  void Update(ZVec3& target);
  // All saved.
  float m_fDistance = 0.0f;      // distance to the target at the last step
  float m_fRestLength = 0.0f;    // the spring's length at rest
  float m_fPrevDistance = 0.0f;  // distance of the step before
  float m_fDistanceRate = 0.0f;  // change of the distance, units per second
  float m_fStiffness = kDefaultStiffness;
  float m_fDamping = 0.0f;
  EngineTicks m_tLastUpdate = 0;
  ZVec3 m_vPosition{0.0f, 0.0f, 0.0f};  // the smoothed point

 private:
  void Step(const ZVec3& target, float seconds);
};

}  // namespace vq
