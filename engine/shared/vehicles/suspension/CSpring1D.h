// CSpring1D: a damped spring between two CParticle1D (A and B, borrowed; they outlive it).
// Each step adds the spring force to both particles' forces, opposite ways: stiffness K times
// the stretch beyond the rest length, plus damping D times the rate the length changed at.
// The rest length is never 0.
#pragma once

namespace vq {

class CParticle1D;
class ISerializerStream;

class CSpring1D {
 public:
  static constexpr float kDefaultRestLength = 80.0f;
  static constexpr float kDefaultK = 25000.0f;
  static constexpr float kDefaultD = 2000.0f;

  CSpring1D() = default;
  virtual ~CSpring1D() = default;

  // Rest length `length` (80 when 0), K 25,000, D 2,000.
  void Init(float length);
  // Links the particles; current and previous length are their distance, the speed 0.
  void Attach(CParticle1D* a, CParticle1D* b);
  // Adds this step's force to both particles. A step of no time leaves the speed at 0: there is
  // no rate of change to measure.
  void Step(float dt);

  // The fields by name, then both particles' saved forms; false when a field is missing, a
  // value is not finite, the rest length is not positive or the spring has no particles.
  virtual bool Serialize(ISerializerStream& stream);

  float m_fCurLen = 0.0f;
  float m_fPreLen = 0.0f;
  float m_fCurSpd = 0.0f;
  float m_fK = kDefaultK;
  float m_fD = kDefaultD;
  float m_fRestLen = kDefaultRestLength;
  CParticle1D* m_pA = nullptr;
  CParticle1D* m_pB = nullptr;
};

}  // namespace vq
