// Closed-form path of a projectile under gravity and linear drag.
//
// With drag k >= 0.001: v(t) = vt - k*C2*e^(-k*tau), x(t) = C1 + C2*e^(-k*tau) + vt*tau, where
// vt = g/k is the terminal velocity. Below that the drag is ignored:
// x(t) = x0 + u0*tau + g*tau^2/2. tau = t - m_fTime0; both forms give x0 and u0 at tau = 0.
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

  // The five fields under their keys; vectors as float arrays of 3.
  template <class Stream>
  void Serialize(Stream& s) {
    s.SerializeFloatArray(s.GetKeyId("m_vScaledGrav"), &m_vScaledGrav.x, 3);
    SerializeFloatField(s, "m_fDrag", m_fDrag);
    s.SerializeFloatArray(s.GetKeyId("m_vC1"), &m_vC1.x, 3);
    s.SerializeFloatArray(s.GetKeyId("m_vC2"), &m_vC2.x, 3);
    SerializeFloatField(s, "m_fTime0", m_fTime0);
  }

  ZVec3 m_vScaledGrav = {0.0f, 0.0f, 0.0f};  // vt with drag, g/2 without
  float m_fDrag = 0.0f;
  ZVec3 m_vC1 = {0.0f, 0.0f, 0.0f};
  ZVec3 m_vC2 = {0.0f, 0.0f, 0.0f};
  float m_fTime0 = 0.0f;
};

}  // namespace vq
