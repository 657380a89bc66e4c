// Closed-form path of a projectile under gravity and linear drag.
//
// With drag k >= 0.001: v(t) = vt - k*C2*e^(-k*tau), x(t) = C1 + C2*e^(-k*tau) + vt*tau, where
// vt = g/k is the terminal velocity. Below that the drag is ignored:
// x(t) = x0 + u0*tau + g*tau^2/2. tau = t - m_fTime0; both forms give x0 and u0 at tau = 0.
//
// The saved fields are floats, but with small drags C1 and C2 reach |g|/k^2 (~1e7 at
// k = 0.001), where a float keeps no fraction. The curve is therefore evaluated from double
// working values (x0 = C1 + C2, C2, vt) as x0 + C2*(e^(-k*tau) - 1) + vt*tau, which never
// forms the large terms' sum in float. Init sets them exactly; loading derives them from the
// saved floats, so a loaded curve is the saved one evaluated without further loss.
#pragma once

#include "engine/zstdlib/streams/ZSerializeFields.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBallisticCurve {
 public:
  // A negative drag is taken as 0.
  void Init(const ZVec3& startPosition, const ZVec3& startVelocity, const ZVec3& gravity, float drag, float startTime);
  void GetPosition(ZVec3& out, float time) const;
  void GetVelocity(ZVec3& out, float time) const;
  void GetPositionAndVelocity(ZVec3& position, ZVec3& velocity, float time) const;

  // The five fields under their keys; vectors as float arrays of 3. Reading rebuilds the
  // working values from them.
  template <class Stream>
  void Serialize(Stream& s) {
    s.SerializeFloatArray(s.GetKeyId("m_vScaledGrav"), &m_vScaledGrav.x, 3);
    SerializeFloatField(s, "m_fDrag", m_fDrag);
    s.SerializeFloatArray(s.GetKeyId("m_vC1"), &m_vC1.x, 3);
    s.SerializeFloatArray(s.GetKeyId("m_vC2"), &m_vC2.x, 3);
    SerializeFloatField(s, "m_fTime0", m_fTime0);
    if (!s.IsWriting()) DeriveWorkingValues();
  }

  // The saved form. Init and loading keep it consistent with the working values below;
  // assigning these directly does not.
  ZVec3 m_vScaledGrav = {0.0f, 0.0f, 0.0f};  // vt with drag, g/2 without
  float m_fDrag = 0.0f;
  ZVec3 m_vC1 = {0.0f, 0.0f, 0.0f};
  ZVec3 m_vC2 = {0.0f, 0.0f, 0.0f};
  float m_fTime0 = 0.0f;

 private:
  void DeriveWorkingValues();

  double m_start[3] = {0.0, 0.0, 0.0};   // x0 = C1 + C2
  double m_c2[3] = {0.0, 0.0, 0.0};      // C2 with drag, u0 without
  double m_scaled[3] = {0.0, 0.0, 0.0};  // vt with drag, g/2 without
};

}  // namespace vq
