/*
 * Steps one body of a constraint system by position: a particle's velocity is its position minus
 * its previous one. The particles lie in the system's array and are reached through At. Step keeps
 * a copy of the state, sweeps against the triangles, integrates, solves in rounds, pushes spheres
 * out and tears; CheckState then accepts the outcome or puts the copy back at rest. Relax wraps
 * only integration and solving in the same keep and check.
 */
#include "engine/varev/constraintsystem/ZConstraintBody.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/varev/constraintsystem/ZConstraintGroup.h"
#include "engine/varev/constraintsystem/ZConstraintSystem.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"

namespace vq::Varev {

namespace {

// Compared with squared lengths, so it stands for a distance of 0.001.
constexpr float kMinMoveSq = 1e-6f;

// Finite, and no coordinate beyond the system's limit (NaN fails the comparisons).
bool InRange(const ZVec3& v) {
  constexpr float limit = ZConstraintSystem::kMaxCoordinate;
  return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

ZVec3 Velocity(const ZConstraintParticle& p) {
  ZVec3 v;
  ZVec3::Sub(v, p.position, p.previousPosition);
  return v;
}

// The push's component along the unit normal.
ZVec3 AlongNormal(const ZVec3& push, const ZVec3& normal) {
  ZVec3 out;
  ZVec3::ScaleTo(out, normal, ZVec3::Dot(push, normal));
  return out;
}

// The moving-point basis of a cached triangle: its inverse edge matrix with the plane normal
// in the third column.
ZTriangleBasis BasisOf(const ZFastBoxTriangle& tri) {
  ZTriangleBasis basis;
  const float* f = tri.inverseEdges.Floats();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) basis.m[r][c] = f[r * 3 + c];
  basis.m[0][2] = tri.normal.x;
  basis.m[1][2] = tri.normal.y;
  basis.m[2][2] = tri.normal.z;
  return basis;
}

}  // namespace

// The index is relative to the body's first particle. The assertion allows the whole block, spare
// extras included, so an accepted index is not necessarily below GetParticleCount.
ZConstraintParticle& ZConstraintBody::At(std::uint16_t index) {
  VQ_ASSERT(m_pSystem && std::uint32_t(index) <
                             std::uint32_t(m_pSystem->m_nParticlesPerBody) + m_pSystem->m_nExtraPerBody);
  return m_pSystem->m_Particles[std::size_t(m_nFirstParticle) + index];
}

const ZConstraintParticle& ZConstraintBody::At(std::uint16_t index) const {
  VQ_ASSERT(m_pSystem && std::uint32_t(index) <
                             std::uint32_t(m_pSystem->m_nParticlesPerBody) + m_pSystem->m_nExtraPerBody);
  return m_pSystem->m_Particles[std::size_t(m_nFirstParticle) + index];
}

const ZConstraintParticle& ZConstraintBody::GetParticle(std::uint16_t index) const { return At(index); }

std::uint16_t ZConstraintBody::GetParticleCount() const {
  return m_pSystem ? std::uint16_t(m_pSystem->m_nParticlesPerBody + m_nExtraInUse) : 0;
}

const ZConstraintPair* ZConstraintBody::GetPairs() const {
  return m_OwnPairs.empty() ? m_pSystem->m_Pairs.data() : m_OwnPairs.data();
}

// Without own pairs this hands out the system's list, so a write shows in each body that uses it.
ZConstraintPair* ZConstraintBody::MutablePairs() {
  return m_OwnPairs.empty() ? m_pSystem->m_Pairs.data() : m_OwnPairs.data();
}

bool ZConstraintBody::IsWithinRange() const {
  if (!ZVec3::IsFinite(m_vReference)) return false;
  const std::uint16_t count = GetParticleCount();
  for (std::uint16_t i = 0; i < count; ++i) {
    const ZConstraintParticle& p = At(i);
    if (!InRange(p.position) || !InRange(p.previousPosition) || !std::isfinite(p.mass)) return false;
  }
  return true;
}

void ZConstraintBody::KeepState() {
  const std::uint16_t count = GetParticleCount();
  m_Kept.particles.resize(count);
  for (std::uint16_t i = 0; i < count; ++i) m_Kept.particles[i] = At(i);
  m_Kept.pairs = m_OwnPairs;
  m_Kept.reference = m_vReference;
  m_Kept.extraInUse = m_nExtraInUse;
  // The link reaches a particle of another body, so that one is kept along with the body's own;
  // CheckState puts both back.
  if (m_pLink && m_pLink->other) m_Kept.linked = m_pLink->other->At(m_pLink->otherParticle);
}

bool ZConstraintBody::CheckState() {
  ZConstraintParticle* linked = m_pLink && m_pLink->other ? &m_pLink->other->At(m_pLink->otherParticle) : nullptr;
  const bool linkedInRange = !linked || (InRange(linked->position) && InRange(linked->previousPosition));
  // Coordinates within range can still give an energy that overflows to infinity, hence the last
  // test.
  if (linkedInRange && IsWithinRange() && std::isfinite(GetKineticEnergy())) return true;
  m_nExtraInUse = m_Kept.extraInUse;
  for (std::uint16_t i = 0; i < m_Kept.particles.size(); ++i) {
    ZConstraintParticle& p = At(i);
    p = m_Kept.particles[i];
    // Equal positions mean no velocity, so the movement that led out of range is not carried into
    // the next step.
    p.previousPosition = p.position;
  }
  m_OwnPairs = m_Kept.pairs;
  m_vReference = m_Kept.reference;
  if (linked) {
    *linked = m_Kept.linked;
    linked->previousPosition = linked->position;
  }
  return false;
}

ZConstraintStepResult ZConstraintBody::Step(const ZVec3& reference, const ZFastBoxColi* triangles) {
  ZConstraintStepResult result;
  if (!ZVec3::IsFinite(reference)) {
    // Where the reference is no number the body cannot follow it: it stays, at rest.
    const std::uint16_t count = GetParticleCount();
    for (std::uint16_t i = 0; i < count; ++i) At(i).previousPosition = At(i).position;
    result.restored = true;
    return result;
  }
  KeepState();
  ZConstraintSystem& system = *m_pSystem;
  const bool collide = triangles && triangles->GetTriangleCount() != 0;
  ZVec3 offset;
  // How far the reference moved since the last accepted step. CheckState gives a rejected step its
  // old m_vReference back, so the next offset spans both moves: from 0, a rejected 2 and then 5
  // give an offset of 5.
  ZVec3::Sub(offset, reference, m_vReference);

  // The sweep tests the movement the particles already hold, so it has to come before Integrate,
  // which then starts from corrected positions.
  if (collide) SweepParticles(*triangles, result.collided);
  system.Integrate(*this, offset);
  m_vReference = reference;

  for (std::uint16_t round = 0; round < system.m_nIterations; ++round) {
    if (m_pLink) ZConstraintGroup::ApplyLink(*this, *m_pLink);
    for (const ZConstraintGroup& group : system.m_Groups)
      if (group.IsActive()) group.Solve(*this);
  }

  if (collide) PushOutOfSpheres(*triangles, result.collided);

  for (const ZConstraintGroup& group : system.m_Groups)
    if (group.IsActive() && group.Tear(*this, m_nLastTorn, m_vLastTornVelocity)) result.torn = true;

  if (!CheckState()) {
    // A fresh result drops the collided and torn flags the discarded step had set.
    result = ZConstraintStepResult{};
    result.restored = true;
    return result;
  }
  result.kineticEnergy = GetKineticEnergy();
  return result;
}

// Covers only the first m_nParticlesPerBody particles; extras are left out, as are pinned ones and
// those with a negative radius. A radius of 0 is swept as a point.
void ZConstraintBody::SweepParticles(const ZFastBoxColi& triangles, bool& collided) {
  const std::uint32_t count = triangles.GetTriangleCount();
  for (std::uint16_t i = 0; i < m_pSystem->m_nParticlesPerBody; ++i) {
    ZConstraintParticle& p = At(i);
    if (IsPinnedParticle(p) || p.radius < 0.0f) continue;
    ZVec3 v = Velocity(p);
    float length2 = ZVec3::LengthSq(v);
    if (length2 < kMinMoveSq) continue;
    auto sweepOf = [&p](const ZVec3& velocity, float len2, ZVec3& dir, ZVec3& sweep) {
      const float len = std::sqrt(len2);
      ZVec3::ScaleTo(dir, velocity, 1.0f / len);
      ZVec3::ScaleTo(sweep, dir, len + p.radius);
    };
    ZVec3 dir, sweep;
    sweepOf(v, length2, dir, sweep);
    for (std::uint32_t t = 0; t < count; ++t) {
      const ZFastBoxTriangle& tri = triangles.GetTriangle(t);
      // Triangles are one-sided here: a particle moving out along the normal passes.
      if (ZVec3::Dot(dir, tri.normal) > 0.0f) continue;
      ZVec3 hit;
      float fraction = 0.0f;
      if (!MovingPointHitsTriangle(hit, p.previousPosition, sweep, tri.p0, BasisOf(tri), fraction, false))
        continue;
      ZVec3 push;
      // Takes back the part of the sweep beyond the hit. A particle of radius 1 falling from
      // height 3 to 0 over a floor sweeps 4 and hits at 0.75; the push is a quarter of the sweep,
      // 1 up, and it ends at height 1.
      ZVec3::ScaleTo(push, sweep, fraction - 1.0f);
      // Only the part along the normal is kept, so the particle can still slide along the
      // triangle.
      push = AlongNormal(push, tri.normal);
      if (ZVec3::LengthSq(push) <= kMinMoveSq) continue;
      ZVec3::AddTo(p.position, push);
      v = Velocity(p);
      length2 = ZVec3::LengthSq(v);
      if (length2 >= kMinMoveSq) {
        // The next triangle has to be tested against the corrected path, not the original one.
        sweepOf(v, length2, dir, sweep);
        collided = true;
      }
    }
  }
}

// Runs after the solving rounds, which may have pulled a sphere into a triangle the sweep had kept
// it out of. The velocity is taken once per particle and, unlike in SweepParticles, not refreshed
// after a push.
void ZConstraintBody::PushOutOfSpheres(const ZFastBoxColi& triangles, bool& collided) {
  const std::uint32_t count = triangles.GetTriangleCount();
  for (std::uint16_t i = 0; i < m_pSystem->m_nParticlesPerBody; ++i) {
    ZConstraintParticle& p = At(i);
    if (IsPinnedParticle(p) || p.radius < 0.0f) continue;
    const ZVec3 v = Velocity(p);
    if (ZVec3::LengthSq(v) < kMinMoveSq) continue;
    for (std::uint32_t t = 0; t < count; ++t) {
      const ZFastBoxTriangle& tri = triangles.GetTriangle(t);
      if (ZVec3::Dot(v, tri.normal) > 0.0f) continue;
      if (!(p.radius > 0.0f)) continue;
      const ZVec3 corners[3] = {tri.p0, tri.p1, tri.p2};
      ZVec3 normal;
      float depth = 0.0f;
      if (!SphereTriangleContact(corners, p.position, p.radius, normal, depth)) continue;
      ZVec3 push;
      ZVec3::ScaleTo(push, normal, -depth);
      push = AlongNormal(push, tri.normal);
      // Negated so that a NaN push is skipped as well.
      if (!(ZVec3::LengthSq(push) > kMinMoveSq)) continue;
      ZVec3::AddTo(p.position, push);
      if (ZVec3::LengthSq(Velocity(p)) >= kMinMoveSq) collided = true;
    }
  }
}

// Leaves out the link, the triangles, tearing and the reference. False means the outcome was
// rejected and the body is back where it was, at rest.
bool ZConstraintBody::Relax(bool integrate, std::uint16_t rounds) {
  KeepState();
  ZConstraintSystem& system = *m_pSystem;
  if (integrate) system.Integrate(*this, ZVec3{0.0f, 0.0f, 0.0f});
  for (std::uint16_t round = 0; round < rounds; ++round)
    for (const ZConstraintGroup& group : system.m_Groups)
      if (group.IsActive()) group.Solve(*this);
  return CheckState();
}

bool ZConstraintBody::MoveParticle(std::uint16_t index, const ZVec3& offset, bool force, bool resetVelocity) {
  ZConstraintParticle& p = At(index);
  if (IsPinnedParticle(p) && !force) return false;
  ZVec3 moved;
  ZVec3::Add(moved, p.position, offset);
  if (!InRange(moved)) return false;
  p.position = moved;
  // Without the reset the offset turns into velocity, because the previous position stays behind.
  if (resetVelocity) p.previousPosition = p.position;
  return true;
}

bool ZConstraintBody::Pin(std::uint16_t index) {
  ZConstraintParticle& p = At(index);
  // The pin lives in the mass itself. This test keeps a second Pin from adding the pinned mass
  // again; the answer is true either way.
  if (p.mass < kConstraintPinnedMass) {
    p.mass += kConstraintPinnedMass;
    p.previousPosition = p.position;
  }
  return true;
}

bool ZConstraintBody::Unpin(std::uint16_t index) {
  ZConstraintParticle& p = At(index);
  // Strictly greater: a mass of exactly kConstraintPinnedMass would come out as 0, so it is left
  // as it is.
  if (!(p.mass > kConstraintPinnedMass)) return false;
  p.mass -= kConstraintPinnedMass;
  p.previousPosition = p.position;
  return true;
}

void ZConstraintBody::UnpinAll() {
  const std::uint16_t count = GetParticleCount();
  for (std::uint16_t i = 0; i < count; ++i) Unpin(i);
}

bool ZConstraintBody::IsPinned(std::uint16_t index) const { return IsPinnedParticle(At(index)); }
void ZConstraintBody::GetPosition(std::uint16_t index, ZVec3& out) const { out = At(index).position; }
void ZConstraintBody::GetMass(std::uint16_t index, float& out) const { out = At(index).mass; }
void ZConstraintBody::GetRadius(std::uint16_t index, float& out) const { out = At(index).radius; }

void ZConstraintBody::Link(ZConstraintBody* other, std::uint16_t ownParticle, std::uint16_t otherParticle) {
  if (!other) {
    // Ending a link only sets its state. The object and its pointer to the other body remain, and
    // KeepState still reads through it, so the other body has to outlive it.
    if (m_pLink) m_pLink->state = -1.0f;
    return;
  }
  if (!m_pLink) m_pLink = std::make_unique<ZConstraintLink>();
  m_pLink->other = other;
  m_pLink->ownParticle = ownParticle;
  m_pLink->otherParticle = otherParticle;
  // Taken from the two masses as they are now; Pin and Unpin do not update it.
  m_pLink->weight = PairWeight(At(ownParticle).mass, other->At(otherParticle).mass);
  m_pLink->state = 0.0f;
}

float ZConstraintBody::GetKineticEnergy() const {
  const float inverseStep = m_pSystem->m_fInverseTimeStep;
  const std::uint16_t count = GetParticleCount();
  float sum = 0.0f;
  for (std::uint16_t i = 0; i < count; ++i) {
    const ZConstraintParticle& p = At(i);
    if (IsPinnedParticle(p)) continue;
    ZVec3 v = Velocity(p);
    ZVec3::Scale(v, inverseStep);
    // At 60 steps a second, a particle of mass 2 moving 0.1 a step has speed 6 and adds 72, which
    // the return halves to 36.
    sum += p.mass * ZVec3::LengthSq(v);
  }
  return 0.5f * sum;
}

float ZConstraintBody::GetAverageStrain(std::uint16_t& particle) const {
  particle = 0;
  float strainSum = 0.0f;
  std::uint32_t countSum = 0;
  for (const ZConstraintGroup& group : m_pSystem->m_Groups) {
    if (!group.IsActive()) continue;
    float strain = 0.0f;
    std::uint16_t count = 0, p = 0;
    if (!group.GetStrain(*this, strain, count, p)) continue;
    particle = std::max(particle, p);
    strainSum += strain;
    countSum += count;
  }
  // Weighted by count, not by group: strains of 0.6 over 3 and 0.2 over 1 give 0.8 / 4 = 0.2.
  return countSum == 0 ? 0.0f : strainSum / float(countSum);
}

// Previous positions and radii are not saved; RestoreState brings the body back at rest and leaves
// the radii alone.
void ZConstraintBody::SaveState(ZConstraintBodyState& out) const {
  out.reference = m_vReference;
  const std::uint16_t count = GetParticleCount();
  out.particles.resize(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    const ZConstraintParticle& p = At(i);
    out.particles[i] = ZConstraintBodyState::Particle{p.position, p.mass, p.breakableCount};
  }
  out.pairs = m_OwnPairs;
}

bool ZConstraintBody::RestoreState(const ZConstraintBodyState& state) {
  const ZConstraintSystem& system = *m_pSystem;
  const std::uint32_t block = std::uint32_t(system.m_nParticlesPerBody) + system.m_nExtraPerBody;
  // All checks come before the first write, so a refused state leaves the body untouched. With 10
  // particles a body and 4 extras, 10 to 14 saved ones pass, and 12 put 2 extras in use.
  if (state.particles.size() < system.m_nParticlesPerBody || state.particles.size() > block) return false;
  // A body that uses the system's shared pairs takes only a state with an empty pair list.
  if (state.pairs.size() != m_OwnPairs.size()) return false;
  for (const ZConstraintPair& pair : state.pairs)
    if (pair.a >= state.particles.size() || pair.b >= state.particles.size()) return false;
  for (const ZConstraintBodyState::Particle& p : state.particles)
    if (!InRange(p.position) || !std::isfinite(p.mass)) return false;
  if (!ZVec3::IsFinite(state.reference)) return false;
  m_vReference = state.reference;
  m_nExtraInUse = std::uint16_t(state.particles.size() - system.m_nParticlesPerBody);
  for (std::size_t i = 0; i < state.particles.size(); ++i) {
    ZConstraintParticle& p = At(std::uint16_t(i));
    p.position = p.previousPosition = state.particles[i].position;
    p.mass = state.particles[i].mass;
    p.breakableCount = state.particles[i].breakableCount;
  }
  m_OwnPairs = state.pairs;
  return true;
}

}  // namespace vq::Varev
