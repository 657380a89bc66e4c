// CDamper: one wheel's suspension. A wheel particle (mass 20) stands on the ground found by a
// probe straight down; a body particle (mass 200) hangs on a spring above it and may never sink
// to within one unit of the wheel. Gravity (times a load factor that the car raises to shift
// weight when it brakes, speeds up or turns) pulls both down; the body's height is what tilts
// and rolls the car.
//
// m_vPos is the wheel's point in world space with y the body point's height. Heights are
// world y; times are seconds (the car steps its dampers at a fixed small step).
#pragma once

#include <cstdint>

#include "engine/shared/vehicles/suspension/CParticle1D.h"
#include "engine/shared/vehicles/suspension/CSpring1D.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;

class CDamper {
 public:
  enum ECarEnd : std::int32_t { kFront = 0, kBack = 1 };
  enum ECarSide : std::int32_t { kLeft = 0, kRight = 1 };

  static constexpr float kWheelMass = 20.0f;
  static constexpr float kBodyMass = 200.0f;
  static constexpr float kGravity = -1000.0f;
  // The ground probe starts this far above the asked height and reaches this far down.
  static constexpr float kProbeRise = 100.0f;
  static constexpr float kProbeDepth = 5000.0f;

  // The wheel of bone `bone` at that end and side, on a spring of rest `length`.
  CDamper(std::uint8_t bone, ECarEnd end, ECarSide side, float length);
  virtual ~CDamper() = default;
  // The spring points at this damper's own particles: copies re-link it.
  CDamper(const CDamper& other);
  CDamper& operator=(const CDamper& other);

  // Puts the damper at `position`: the wheel on the ground below it, the body above at the
  // spring's static deflection, everything at rest.
  void Place(const ZVec3& position);
  // One step of dt seconds: gravity, the spring, the wheel, then the body above the wheel.
  void Step(float dt);
  // The ground height below (x, y + 100, z) of m_vPos, or the wheel's current floor when the
  // probe finds nothing (no scene, no hit).
  float FindGround(float height);
  // With `probe`, the wheel's floor becomes the ground found below the body; else it stays.
  void FollowGround(float dt, bool probe);
  // Moves the wheel by 10 x and the body by 5 x (positions only).
  void Kick(float x);
  // The wheel's point in the ground plane; the heights stay.
  void SetPosition(const ZVec3& position) {
    m_vPos.x = position.x;
    m_vPos.z = position.z;
  }
  float GetBodyHeight() const { return m_Body.m_fPos; }
  float GetWheelHeight() const { return m_Wheel.m_fPos; }

  // The saved form: m_vPos, m_bDamperAtMinLen, m_fGravity, m_fMinLen, m_fMaxLen,
  // m_fMinLenForSound, the spring with its particles, the wheel, the body, m_iBoneWheelID,
  // m_eCarEnd, m_eCarSide. False when a field is missing or does not fit.
  virtual bool Serialize(ISerializerStream& stream);

  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  float m_fLoadFactor = 1.0f;  // multiplies gravity; 1 at rest
  bool m_bDamperAtMinLen = false;
  float m_fGravity = kGravity;
  float m_fMinLen;
  float m_fMaxLen;
  float m_fMinLenForSound;
  CSpring1D m_Spring;
  CParticle1D m_Wheel;
  CParticle1D m_Body;
  ZLineTest m_GroundTest;
  std::uint8_t m_iBoneWheelID;
  ECarEnd m_eCarEnd;
  ECarSide m_eCarSide;
};

}  // namespace vq
