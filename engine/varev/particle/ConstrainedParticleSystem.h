// ConstrainedParticleSystem: a set of particles integrated with Verlet's scheme and held
// together by distance constraints projected onto their positions. Rigid bodies use a general
// set (a tetrahedron of particles 1 to 4; particle 0 unused); the humanoid body of ragdolls is
// the same object set up with its own limits.
//
// Two constraint lists: distance constraints (value = rest length) and special constraints
// (value > 0: minimum distance, < 0: maximum distance of |value|). Constraints name particle
// slots, not particles: when the orientation check exchanges two records, the constraints stay
// on the slots. Gravity is kGravity units/s² along −Y. Saving writes indices, never pointers;
// loading refuses counts above the capacities this object was built with and indices outside
// its particles (the object is then left as it was and the load fails).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/varev/particle/ZParticle.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ISerializerStream;
class ZFastBoxColi;

// What a humanoid step tells its ragdoll: whether it was in water (and which box), and which of
// six body points touched the level: 0 waist, 1 head, 2 left hand, 3 right hand, 4 left foot,
// 5 right foot, with the surface value (the touched triangle's owner word).
struct ZHumanoidStepReport {
  struct Contact {
    bool touched = false;
    std::uint32_t surface = 0;
  };
  bool inWater = false;
  std::uint32_t waterBox = 0;  // ZGEOMREF, 0 = none
  Contact contacts[6];
};

// What a humanoid body asks of the character it belongs to.
class IHumanoidBodyOwner {
 public:
  virtual ~IHumanoidBodyOwner() = default;
  // How far the elevator the character stands on rose this frame (units, negative going down);
  // 0 when it stands on none.
  virtual float GetElevatorRise() = 0;
};

class ParticleSystem {
 public:
  virtual ~ParticleSystem() = default;
  virtual void OnChanged() = 0;
};

struct ZParticleConstraint {
  ZParticle* a;
  ZParticle* b;
  float value;  // rest length, or the special limit
};

class ConstrainedParticleSystem : public ParticleSystem {
 public:
  static constexpr int kGravity = 1500;
  static constexpr int kSpecialCapacity = 150;
  static constexpr int kGeneralKind = 3;

  // `count` default particles (all positions one signed-random point, v 0, mass 1), 4 × count
  // distance constraints and kSpecialCapacity special ones, zeroed; the counts are the
  // capacities until the caller lowers them.
  ConstrainedParticleSystem(int kind, int count);
  // The humanoid body: 16 particles in the standing pose (+X the character's left, +Y up), 24
  // bone-length constraints and room for 18 special ones; the joint limit frames are built once
  // per process and shared.
  struct Humanoid {};
  explicit ConstrainedParticleSystem(Humanoid);
  static constexpr int kHumanoidParticles = 16;
  static constexpr int kHumanoidConstraints = 24;
  static constexpr int kHumanoidSpecial = 18;
  // An elevator that moves a humanoid's character by more than this (units a frame, either
  // way) carries the body along and makes it gather its triangles again; smaller changes are
  // left to the collisions.
  static constexpr float kElevatorMinRise = 0.05f;
  static bool IsElevatorRise(float dy) { return std::isfinite(dy) && std::fabs(dy) > kElevatorMinRise; }
  ~ConstrainedParticleSystem() override;
  ConstrainedParticleSystem(const ConstrainedParticleSystem&) = delete;
  ConstrainedParticleSystem& operator=(const ConstrainedParticleSystem&) = delete;

  void OnChanged() override {}
  // x = ok_x for every particle.
  virtual void CommitPositions();

  // Unchecked accessors: the index is below GetParticleCount().
  ZParticle& GetParticle(int i) { return m_pParticles[i]; }
  const ZParticle& GetParticle(int i) const { return m_pParticles[i]; }
  ZParticle* GetParticles() { return m_pParticles.get(); }
  const ZVec3& GetX(int i) const { return m_pParticles[i].x; }
  void SetX(int i, const ZVec3& p) { m_pParticles[i].x = p; }
  const ZVec3& GetOkX(int i) const { return m_pParticles[i].ok_x; }
  void SetOkX(int i, const ZVec3& p) { m_pParticles[i].ok_x = p; }
  const ZVec3& GetOldX(int i) const { return m_pParticles[i].oldx; }
  void SetOldX(int i, const ZVec3& p) { m_pParticles[i].oldx = p; }
  const ZVec3& GetV(int i) const { return m_pParticles[i].v; }
  void SetV(int i, const ZVec3& v) { m_pParticles[i].v = v; }

  // ok_x and oldx = position, v, mass; ignored for an index out of range. x untouched.
  void SetParticle(int i, const ZVec3& position, const ZVec3& velocity, float mass);
  // Rest length = the current distance of the pair's ok_x; ignored for a slot out of range.
  void SetDistanceConstraint(int slot, int a, int b);
  void SetSpecialConstraint(int slot, int a, int b, float value);
  const ZParticleConstraint& GetDistanceConstraint(int slot) const { return m_pConstraints[slot]; }
  void SetDistanceConstraintLength(int slot, float length) { m_pConstraints[slot].value = length; }
  const ZParticleConstraint& GetSpecialConstraint(int slot) const { return m_pSpecial[slot]; }
  // Indices of a constraint's particles.
  int IndexOf(const ZParticle* p) const { return int(p - m_pParticles.get()); }

  // v = 0 and oldx = ok_x for every particle.
  void ResetMotion();
  // The general Verlet step of dt seconds.
  void Step(float dt);
  // Orientation check of the tetrahedron 1..4, then `passes` rigid passes over the distance list.
  void ProjectConstraints(int passes);
  void ApplyRadialImpulse(const ZVec3& centre, float strength);
  void ApplyDirectionalImpulse(const ZVec3& centre, float strength, const ZVec3& direction);
  // --- The humanoid body (nothing happens without the humanoid flag).
  // Rest lengths from the current pose and the 15 special constraints derived from it.
  void BuildSpecialConstraints();
  // Joint limits, arm inversion corrections and leg separation (humanoid only), then four
  // rounds of the special and distance constraints, `passes` times.
  void ProjectHumanoidConstraints(int passes);
  // One step of dt seconds in 3 (`fewer`) or 4 sub-steps; the motion measure |Σ v| / dt.
  float StepHumanoid(ZHumanoidStepReport& report, float dt, bool fewer);
  // The box of the body's particles into the collision cache (when the level can give
  // triangles) and the near-water test. The cache gathers again even inside its box while the
  // owner's elevator moves (IsElevatorRise): the cabin's triangles moved with it.
  void UpdateCollisionCache();
  // The character the body belongs to (borrowed, null for none: nothing carries the body).
  void SetOwner(IHumanoidBodyOwner* owner) { m_pOwner = owner; }
  IHumanoidBodyOwner* GetOwner() const { return m_pOwner; }
  void CollideHumanoid(ZHumanoidStepReport& report);
  // Moves b, c and d (and a against them) to lower V = ((pb − pa) × (pc − pa)) · (pd − pa) when
  // it is positive.
  static void InversionCorrection(ZParticle* particles, int a, int b, int c, int d);
  // The shared limit frames: built by the first humanoid body, reused by every other one.
  static const ZMat3* GetLimitFrames(int& buildCount);
  bool IsNearWater() const { return m_bNearWater != 0; }

  // False when a load met counts or indices that do not fit this object (nothing changed then)
  // or the stream failed.
  bool Serialize(ISerializerStream& stream);

  int GetParticleCount() const { return m_iNumParticles; }
  int GetConstraintCount() const { return m_iNumConstraints; }
  int GetSpecialConstraintCount() const { return m_iNumSpecialConstraints; }
  void SetConstraintCount(int n);
  void SetSpecialConstraintCount(int n);
  float GetDamping() const { return m_fDamping; }
  void SetDamping(float d);
  float GetPreviousStepTime() const { return m_fPreviousStepTime; }
  void SetPreviousStepTime(float seconds) { m_fPreviousStepTime = seconds; }
  bool IsHumanoid() const { return m_bHumanoid != 0; }

 protected:
  std::unique_ptr<ZParticle[]> m_pParticles;
  std::unique_ptr<ZParticleConstraint[]> m_pConstraints;
  std::unique_ptr<ZParticleConstraint[]> m_pSpecial;
  std::int32_t m_iNumParticles = 0;
  std::int32_t m_iNumConstraints = 0;
  std::int32_t m_iNumSpecialConstraints = 0;
  std::int32_t m_nParticleCapacity = 0;
  std::int32_t m_nConstraintCapacity = 0;
  std::int32_t m_nSpecialCapacity = 0;
  std::uint8_t m_bHumanoid = 0;
  float m_fPreviousStepTime = -1.0f;  // seconds; -1 before the first step
  float m_fDamping = 0.01f;           // 0 to 1
  std::unique_ptr<ZFastBoxColi> m_pCache;  // the humanoid's level triangles, made on first use
  std::uint8_t m_bNearWater = 0;
  std::uint8_t m_bInWater = 0;
  std::uint8_t m_bWasInWater = 0;
  IHumanoidBodyOwner* m_pOwner = nullptr;
};

}  // namespace vq
