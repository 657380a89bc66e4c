// CParticle1D: a point mass on a vertical line, the building block of a wheel's suspension.
// Verlet integration: the velocity is the difference of the current and previous positions,
// so moving `m_fPos` alone (a kick) changes the velocity too. One step never moves the particle
// more than kMaxStep; a floor below which it cannot fall throws half the overshoot back up.
// Units: engine units (100 to the metre) and seconds.
#pragma once

namespace vq {

class ISerializerStream;

class CParticle1D {
 public:
  static constexpr float kNoFloor = -1e38f;
  static constexpr float kInfiniteMass = 1e38f;
  static constexpr float kMaxStep = 1.5f;  // units per step, either way

  CParticle1D() = default;
  virtual ~CParticle1D() = default;

  // 1e38 means infinite mass (inverse 0); 0 means no mass at all (inverse 1e38).
  void SetMass(float mass);
  // 1 / inverse mass, or 1e38 for infinite mass.
  float GetMass() const;
  // One Verlet step of dt seconds under m_fForce, limited to kMaxStep, then the floor.
  void Integrate(float dt);
  // Position, previous position and floor all at `height`: at rest there.
  void Reset(float height) { m_fPos = m_fPrePos = m_fMinPos = height; }

  // Writes or reads the fields by name, in declaration order; false when one is missing or a
  // value read is not finite.
  virtual bool Serialize(ISerializerStream& stream);

  float m_fPos = 0.0f;
  float m_fPrePos = 0.0f;
  float m_fForce = 0.0f;
  float m_fMinPos = kNoFloor;  // the floor
  float m_fInvMass = 1.0f;     // 0 for infinite mass
};

}  // namespace vq
