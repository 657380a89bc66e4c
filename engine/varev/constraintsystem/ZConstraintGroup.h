// Varev::ZConstraintGroup: a run of distance constraints of one system that share a kind, a
// stiffness S, a compression slack D and a stretch tolerance E. The group owns the slot range
// [first slot, first slot + slot factor × count); only the first `count` slots hold
// constraints. Kinds 1 and 3 count toward the particles' breakable counts; kind 1 also reports
// a strain. A group takes part in solving, tearing and strain only while enabled with S ≠ 0.
//
// The projections are square-root free: the correction factor is the first Newton step of
// the distance error, 0 for a constraint at its rest length.
#pragma once

#include <cstdint>

#include "engine/varev/constraintsystem/ZConstraintDesc.h"

namespace vq::Varev {

class ZConstraintBody;
class ZConstraintSystem;

class ZConstraintGroup {
 public:
  using SolveFunction = void (*)(const ZConstraintGroup& group, ZConstraintBody& body,
                                 const ZConstraintRest& rest, const ZConstraintPair& pair);

  ZConstraintGroup() = default;
  virtual ~ZConstraintGroup() = default;

  // Runs the solve function over the group's constraints for the body, in slot order.
  void Solve(ZConstraintBody& body) const;
  // Pulls the body's linked particle and the other body's particle onto one point (nothing
  // unless the link is attached).
  static void ApplyLink(ZConstraintBody& body, const ZConstraintLink& link);
  // Splits at most one overstretched constraint's end particle into a particle of the body's
  // reserve; false when none split (E = 0, nothing overstretched or splittable, or no reserve
  // particle left).
  bool Tear(ZConstraintBody& body, std::uint16_t& tornParticle, ZVec3& velocity) const;
  // Kind 1 with constraints only: the summed overstretch beyond (2 − S)² of the rest length,
  // halved; the particle a of the last strained constraint (0 when none); the constraint count.
  bool GetStrain(const ZConstraintBody& body, float& strain, std::uint16_t& count,
                 std::uint16_t& particle) const;

  static void ProjectDistance(const ZConstraintGroup& group, ZConstraintBody& body,
                              const ZConstraintRest& rest, const ZConstraintPair& pair);
  // S = 1 and D = 0: no slack test, no stiffness factor.
  static void ProjectDistanceFast(const ZConstraintGroup& group, ZConstraintBody& body,
                                  const ZConstraintRest& rest, const ZConstraintPair& pair);

  bool IsActive() const { return m_bEnabled && m_fStiffness != 0.0f; }
  std::uint32_t GetKind() const { return m_nKind; }
  bool IsEnabled() const { return m_bEnabled; }
  void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  std::uint16_t GetFirstSlot() const { return m_nFirstSlot; }
  std::uint16_t GetCount() const { return m_nCount; }
  float GetStiffness() const { return m_fStiffness; }
  SolveFunction GetSolveFunction() const { return m_pSolve; }

 private:
  friend class ZConstraintSystem;

  ZConstraintSystem* m_pSystem = nullptr;
  std::uint32_t m_nKind = 0;
  bool m_bEnabled = true;
  SolveFunction m_pSolve = nullptr;
  std::uint16_t m_nFirstSlot = 0;
  std::uint16_t m_nCount = 0;
  float m_fStiffness = 1.0f;         // S
  float m_fCompressionSlack = 0.0f;  // D
  float m_fStretchTolerance = 0.0f;  // E
  float m_fSlackSq = 1.0f;           // (1 − D)²
  float m_fStretchSq = 1.0f;         // (1 + E)²
  float m_fStrainSq = 1.0f;          // (2 − S)²
};

}  // namespace vq::Varev
