// Varev::ZConstraintBody: one instance of its system's particle template, with its own block of
// particles (the template's, then a reserve of extra particles that tearing fills), the
// animated reference point its pinned particles follow, an optional link to a particle of
// another body and, when it has a reserve, its own copy of the constraint pairs (tearing
// rewrites them for this body alone).
//
// Particle indices are relative to the body's first particle and must lie below the template
// count plus the extra particles in use; a wrong index is a programming error.
//
// Every value of a body stays finite, every coordinate within ZConstraintSystem::kMaxCoordinate:
// Step and Relax keep the state they start from, and a step or relaxation that leaves a value
// outside (its own particles, or the linked particle of another body) puts the body back where
// it was, at rest, and says so (ZConstraintStepResult::restored). Moves, snapshots and
// references that would leave the range are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/varev/constraintsystem/ZConstraintDesc.h"

namespace vq {
class ZFastBoxColi;
}

namespace vq::Varev {

class ZConstraintSystem;
class ZConstraintGroup;

class ZConstraintBody {
 public:
  ZConstraintBody() = default;
  virtual ~ZConstraintBody() = default;
  ZConstraintBody(ZConstraintBody&&) = default;
  ZConstraintBody& operator=(ZConstraintBody&&) = default;

  // One step: the sweep of moving template particles against the triangles, integration
  // towards the new reference point, the projection rounds (link first), the sphere pass,
  // tearing. `triangles` may be null or empty (no collision).
  ZConstraintStepResult Step(const ZVec3& reference, const ZFastBoxColi* triangles);
  // Optionally one integration without a reference move, then `rounds` projection rounds;
  // false when that left a value that is not finite (the body is back as it was, at rest).
  bool Relax(bool integrate, std::uint16_t rounds);

  // False (nothing moved) for a pinned particle unless forced, and for an offset that would
  // take the particle out of range.
  bool MoveParticle(std::uint16_t index, const ZVec3& offset, bool force, bool resetVelocity);
  bool Pin(std::uint16_t index);
  // False when the particle was not pinned.
  bool Unpin(std::uint16_t index);
  void UnpinAll();
  bool IsPinned(std::uint16_t index) const;
  void GetPosition(std::uint16_t index, ZVec3& out) const;
  void GetMass(std::uint16_t index, float& out) const;
  void GetRadius(std::uint16_t index, float& out) const;
  const ZConstraintParticle& GetParticle(std::uint16_t index) const;
  // A point that is not finite is refused (the reference stays).
  void SetReference(const ZVec3& point) {
    if (ZVec3::IsFinite(point)) m_vReference = point;
  }
  // Every particle of the body (template and extra in use) finite and within range, and the
  // reference finite.
  bool IsWithinRange() const;
  const ZVec3& GetReference() const { return m_vReference; }

  // Ties the own particle to the other body's particle; a null body releases an existing link.
  void Link(ZConstraintBody* other, std::uint16_t ownParticle, std::uint16_t otherParticle);
  const ZConstraintLink* GetLink() const { return m_pLink.get(); }

  // 0.5 × Σ m |v|² over the unpinned particles, v = the last step's move × the inverse step.
  float GetKineticEnergy() const;
  // Strain summed over the active groups that report one, divided by their constraint count;
  // `particle` the largest particle they name (0 when none).
  float GetAverageStrain(std::uint16_t& particle) const;

  void SaveState(ZConstraintBodyState& out) const;
  // False (nothing changed) for a snapshot that does not fit the body: a particle count outside
  // the template count .. template plus reserve, a pair count other than the body's, or a
  // pair naming a particle outside the block, or a particle out of range.
  bool RestoreState(const ZConstraintBodyState& state);

  std::uint16_t GetFirstParticle() const { return m_nFirstParticle; }
  std::uint16_t GetExtraInUse() const { return m_nExtraInUse; }
  // Template particles plus extra particles in use.
  std::uint16_t GetParticleCount() const;
  std::uint16_t GetLastTornParticle() const { return m_nLastTorn; }
  const ZVec3& GetLastTornVelocity() const { return m_vLastTornVelocity; }
  bool HasOwnPairs() const { return !m_OwnPairs.empty(); }
  // The pairs the body's constraints use: its own when it has them, else the system's.
  const ZConstraintPair* GetPairs() const;
  ZConstraintSystem* GetSystem() const { return m_pSystem; }

 private:
  friend class ZConstraintSystem;
  friend class ZConstraintGroup;

  ZConstraintParticle& At(std::uint16_t index);
  const ZConstraintParticle& At(std::uint16_t index) const;
  ZConstraintPair* MutablePairs();
  // The state a step starts from, kept to go back to.
  void KeepState();
  // Whether the body (and its linked particle) is still within range; if not, back to the kept
  // state at rest, and false.
  bool CheckState();
  void SweepParticles(const ZFastBoxColi& triangles, bool& collided);
  void PushOutOfSpheres(const ZFastBoxColi& triangles, bool& collided);

  ZConstraintSystem* m_pSystem = nullptr;
  std::unique_ptr<ZConstraintLink> m_pLink;  // made on first Link
  std::vector<ZConstraintPair> m_OwnPairs;   // one per constraint slot, or empty
  std::uint16_t m_nFirstParticle = 0;
  std::uint16_t m_nExtraInUse = 0;
  std::uint16_t m_nLastTorn = 0;
  ZVec3 m_vLastTornVelocity{0.0f, 0.0f, 0.0f};
  ZVec3 m_vReference{0.0f, 0.0f, 0.0f};
  // The state before the current step: the body's particles, its pairs (when it has its
  // own), reference and extra count, and the linked particle of the other body.
  struct Kept {
    std::vector<ZConstraintParticle> particles;
    std::vector<ZConstraintPair> pairs;
    ZVec3 reference;
    std::uint16_t extraInUse = 0;
    ZConstraintParticle linked;
  };
  Kept m_Kept;
};

}  // namespace vq::Varev
