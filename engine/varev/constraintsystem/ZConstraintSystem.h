// Varev::ZConstraintSystem: a small position-based solver. Point masses are joined by distance
// constraints, advanced by Verlet integration and relaxed by repeated projection. One system
// holds several identical bodies, each an instance of one particle template placed by its own
// start transform; the constraints are organised in groups that share stiffness and slack.
//
// Layout: body b's particles start at b × (particles per body + extra particles per body); the
// constraint pairs name particles relative to a body's first particle and are shared by all
// bodies unless a body keeps its own copy. The rest data (rest length squared, weight) is
// measured once on body 0. A system is initialised once: a stored slot factor refuses every
// later Init, and Clear keeps it.
//
// Units: lengths in engine units; the step is a fixed 0.04 s as far as gravity (scaled by the
// step squared) and the kinetic energy (by the inverse step) are concerned, whatever rate the
// owner steps at.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/varev/constraintsystem/ZConstraintBody.h"
#include "engine/varev/constraintsystem/ZConstraintDesc.h"
#include "engine/varev/constraintsystem/ZConstraintGroup.h"

namespace vq::Varev {

class ZConstraintSystem {
 public:
  static constexpr float kTimeStepSq = 0.0016f;
  static constexpr float kInverseTimeStep = 25.0f;
  static constexpr std::uint16_t kMaxSlotFactor = 3;
  // The ranges a description's values must keep to. Within them a projection never moves a
  // particle further than its constraint's own length (weights and stiffness in 0..1, slack
  // in 0..1), integration never gains speed (retention 0..1) and the step's gravity stays small
  // beside any coordinate (160 units a step at most); outside them bodies of a few particles
  // turn to NaN within a few hundred steps, or never come to rest.
  static constexpr float kMaxGravity = 100000.0f;     // per axis
  static constexpr float kMaxCoordinate = 1000000.0f;  // particle coordinates, placed, and radii
  static constexpr float kMaxStretchTolerance = 100.0f;

  ZConstraintSystem() = default;
  virtual ~ZConstraintSystem() { Clear(); }
  ZConstraintSystem(const ZConstraintSystem&) = delete;
  ZConstraintSystem& operator=(const ZConstraintSystem&) = delete;

  // Builds bodies, particles, groups, pairs and rest data; false leaves the system empty.
  // Refused: no bodies or particles, a system initialised before, a slot factor outside 1..3
  // (stored all the same, so later Inits are refused too), lists that do not match their
  // counts, a particle total or slot count beyond 16 bits, a constraint naming a group or a
  // template particle that does not exist, a group whose constraints are not listed together,
  // values that are not finite or outside their ranges (velocity retention 0..1; gravity at
  // most kMaxGravity an axis; masses from 0 to below the pinned mass; group stiffness and
  // compression slack 0..1, stretch tolerance 0..kMaxStretchTolerance; coordinates, placed
  // particles and radii within kMaxCoordinate). A message in the log says which.
  bool Init(const ZConstraintDesc& desc);
  // Frees everything and sets every count to 0; the slot factor stays.
  void Clear();
  // One Verlet step of the body's particles; pinned ones move by `offset` only.
  void Integrate(ZConstraintBody& body, const ZVec3& offset);

  std::uint16_t GetBodyCount() const { return m_nBodyCount; }
  ZConstraintBody& GetBody(std::uint16_t index);
  const ZConstraintBody& GetBody(std::uint16_t index) const;
  std::uint16_t GetGroupCount() const { return m_nGroupCount; }
  ZConstraintGroup& GetGroup(std::uint16_t index);
  const ZConstraintGroup& GetGroup(std::uint16_t index) const;
  std::uint16_t GetParticlesPerBody() const { return m_nParticlesPerBody; }
  std::uint32_t GetExtraParticlesPerBody() const { return m_nExtraPerBody; }
  std::uint16_t GetParticleTotal() const { return m_nParticleTotal; }
  std::uint16_t GetConstraintSlots() const { return m_nConstraintSlots; }
  std::uint32_t GetSlotFactor() const { return m_nSlotFactor; }
  std::uint16_t GetIterations() const { return m_nIterations; }
  const ZVec3& GetGravity() const { return m_vGravity; }
  float GetVelocityRetention() const { return m_fVelocityRetention; }
  const ZConstraintRest& GetRest(std::uint16_t slot) const;
  const ZConstraintPair* GetSharedPairs() const { return m_Pairs.data(); }
  bool IsEmpty() const { return m_Bodies.empty(); }

 private:
  friend class ZConstraintBody;
  friend class ZConstraintGroup;

  bool Build(const ZConstraintDesc& desc);

  std::vector<ZConstraintBody> m_Bodies;         // sized once by Init; bodies point at each other
  std::vector<ZConstraintParticle> m_Particles;  // all bodies' blocks
  std::vector<ZConstraintGroup> m_Groups;
  std::vector<ZConstraintPair> m_Pairs;  // one per constraint slot
  std::vector<ZConstraintRest> m_Rest;   // one per constraint slot
  std::uint16_t m_nParticlesPerBody = 0;
  std::uint16_t m_nBodyCount = 0;
  std::uint16_t m_nParticleTotal = 0;
  std::uint16_t m_nGroupCount = 0;
  std::uint16_t m_nConstraintSlots = 0;
  std::uint32_t m_nExtraPerBody = 0;
  ZVec3 m_vGravity{0.0f, 0.0f, 0.0f};
  std::uint32_t m_nSlotFactor = 0;  // 1..3 once initialised
  std::uint16_t m_nIterations = 1;
  float m_fTimeStepSq = kTimeStepSq;
  float m_fInverseTimeStep = kInverseTimeStep;
  float m_fVelocityRetention = 1.0f;
};

}  // namespace vq::Varev
