/*
 * Turns a description into the arrays that the bodies of one system share, and advances a body's
 * particles by one time step. Init empties the system, has CheckDescription test the description,
 * and only then lets Build fill particles, groups, pairs and rest data; a failure in either
 * empties it again. Each body is an equally large block of m_Particles, found by its first
 * particle, while groups and rest data are common to the bodies. Groups and bodies hold a pointer
 * to the system, so it must stay at its address after Init.
 */
#include "engine/varev/constraintsystem/ZConstraintSystem.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq::Varev {

namespace {

bool Finite(float f) { return std::isfinite(f); }
bool Finite(const ZVec3& v) { return ZVec3::IsFinite(v); }
// The limit itself is allowed. NaN fails the comparisons and infinity exceeds a finite limit, so
// with such a limit a true result also means the vector is finite.
bool Within(const ZVec3& v, float limit) {
  return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// The description's own consistency, before anything is built from it.
bool CheckDescription(const ZConstraintDesc& desc) {
  if (desc.particles.size() != desc.particleCount || desc.groups.size() != desc.groupCount ||
      desc.constraints.size() != desc.constraintCount || desc.bodies.size() != desc.bodyCount) {
    Log("Constraint system: the description's lists do not match its counts");
    return false;
  }
  // Computed in 64 bits, since a large extra count could wrap a 32-bit product and pass. 100
  // bodies of 500 particles plus 150 extra make 65000 and fit; a 101st makes 65650 and is refused.
  // Build relies on this when it narrows indices to 16 bits.
  const std::uint64_t total =
      std::uint64_t(desc.bodyCount) * (std::uint64_t(desc.particleCount) + desc.extraParticlesPerBody);
  if (total > 0xFFFFu) {
    Log("Constraint system: %llu particles do not fit 16-bit indices",
        static_cast<unsigned long long>(total));
    return false;
  }
  if (std::uint32_t(desc.slotFactor) * desc.constraintCount > 0xFFFFu) {
    Log("Constraint system: %u constraint slots do not fit 16-bit indices",
        unsigned(desc.slotFactor) * desc.constraintCount);
    return false;
  }
  if (!Finite(desc.gravity) || !Finite(desc.velocityRetention)) {
    Log("Constraint system: gravity or velocity retention is not finite");
    return false;
  }
  // Comparisons written so that NaN fails them.
  if (!(desc.velocityRetention >= 0.0f && desc.velocityRetention <= 1.0f)) {
    Log("Constraint system: velocity retention %g is outside 0 to 1", double(desc.velocityRetention));
    return false;
  }
  if (!Within(desc.gravity, ZConstraintSystem::kMaxGravity)) {
    Log("Constraint system: gravity %g,%g,%g is beyond %g an axis", double(desc.gravity.x), double(desc.gravity.y),
        double(desc.gravity.z), double(ZConstraintSystem::kMaxGravity));
    return false;
  }
  for (std::size_t i = 0; i < desc.particles.size(); ++i) {
    const auto& p = desc.particles[i];
    if (!Finite(p.position) || !Finite(p.mass) || !Finite(p.radius)) {
      Log("Constraint system: particle %zu has values that are not finite", i);
      return false;
    }
    // Pinning is read from the mass alone, so a plain mass at or above kConstraintPinnedMass would
    // make a free particle count as pinned.
    if (!(p.mass >= 0.0f && p.mass < kConstraintPinnedMass)) {
      Log("Constraint system: particle %zu has mass %g (0 to below %g)", i, double(p.mass),
          double(kConstraintPinnedMass));
      return false;
    }
    // This bounds the template in its own space; Build tests the positions again once each body's
    // transform has been applied.
    if (!Within(p.position, ZConstraintSystem::kMaxCoordinate) ||
        !(std::fabs(p.radius) <= ZConstraintSystem::kMaxCoordinate)) {
      Log("Constraint system: particle %zu lies or reaches beyond %g", i, double(ZConstraintSystem::kMaxCoordinate));
      return false;
    }
  }
  for (std::size_t i = 0; i < desc.groups.size(); ++i) {
    const auto& g = desc.groups[i];
    if (!Finite(g.stiffness) || !Finite(g.compressionSlack) || !Finite(g.stretchTolerance)) {
      Log("Constraint system: group %zu has values that are not finite", i);
      return false;
    }
    // The squares formed in Build need these ranges: a slack of 1.5 would give (1 − 1.5)² = 0.25,
    // the same as a slack of 0.5.
    if (!(g.stiffness >= 0.0f && g.stiffness <= 1.0f) || !(g.compressionSlack >= 0.0f && g.compressionSlack <= 1.0f) ||
        !(g.stretchTolerance >= 0.0f && g.stretchTolerance <= ZConstraintSystem::kMaxStretchTolerance)) {
      Log("Constraint system: group %zu has stiffness %g, slack %g, stretch %g (0 to 1, 0 to 1, 0 to %g)", i,
          double(g.stiffness), double(g.compressionSlack), double(g.stretchTolerance),
          double(ZConstraintSystem::kMaxStretchTolerance));
      return false;
    }
  }
  for (const auto& b : desc.bodies) {
    if (!Finite(b.position) || !Finite(b.right) || !Finite(b.up) || !Finite(b.forward)) {
      Log("Constraint system: a body's start transform is not finite");
      return false;
    }
  }
  // Each group's constraints form one run, since a group owns one range of slots.
  std::vector<std::uint8_t> seen(desc.groupCount, 0);
  // No valid group is −1, so the first constraint opens a run. Group order 0, 0, 1, 0 fails at the
  // last entry; Build would otherwise overwrite group 0's first slot and count.
  std::int32_t previous = -1;
  for (std::size_t i = 0; i < desc.constraints.size(); ++i) {
    const auto& c = desc.constraints[i];
    if (c.group < 0 || c.group >= std::int32_t(desc.groupCount)) {
      Log("Constraint system: constraint %zu names group %d of %u", i, c.group, unsigned(desc.groupCount));
      return false;
    }
    if (c.a >= desc.particleCount || c.b >= desc.particleCount) {
      Log("Constraint system: constraint %zu names particle %u or %u of %u", i, unsigned(c.a), unsigned(c.b),
          unsigned(desc.particleCount));
      return false;
    }
    if (c.group != previous) {
      if (seen[std::size_t(c.group)]) {
        Log("Constraint system: the constraints of group %d are not listed together", c.group);
        return false;
      }
      seen[std::size_t(c.group)] = 1;
      previous = c.group;
    }
  }
  return true;
}

}  // namespace

bool ZConstraintSystem::Init(const ZConstraintDesc& desc) {
  Clear();
  if (desc.bodyCount == 0 || desc.particleCount == 0) {
    Log("Constraint system: a description without bodies or particles");
    return false;
  }
  if (m_nSlotFactor != 0) {
    Log("Constraint system: initialised once already");
    return false;
  }
  m_nSlotFactor = desc.slotFactor;
  if (desc.slotFactor == 0 || desc.slotFactor > kMaxSlotFactor) {
    Log("Constraint system: slot factor %u is not 1 to 3", unsigned(desc.slotFactor));
    // A factor above 3 stays stored and refuses later Inits; 0 leaves the system as new.
    return false;
  }
  // Build indexes the description's lists without bounds tests of its own, so it must not run
  // before the check has passed. It can still fail when a transform takes a particle out of range.
  if (!CheckDescription(desc) || !Build(desc)) {
    Clear();
    // A refused description leaves the system as new: it may be given a sound one.
    m_nSlotFactor = 0;
    return false;
  }
  return true;
}

bool ZConstraintSystem::Build(const ZConstraintDesc& desc) {
  m_nBodyCount = desc.bodyCount;
  m_nIterations = desc.iterations;
  m_fVelocityRetention = desc.velocityRetention;
  m_vGravity = desc.gravity;
  m_fTimeStepSq = kTimeStepSq;
  m_fInverseTimeStep = kInverseTimeStep;

  m_nParticlesPerBody = desc.particleCount;
  m_nExtraPerBody = desc.extraParticlesPerBody;
  // Each body's block has room for the template and the reserve from the start, so tearing needs
  // no reallocation.
  const std::uint32_t stride = std::uint32_t(m_nParticlesPerBody) + m_nExtraPerBody;
  m_nParticleTotal = std::uint16_t(std::uint32_t(m_nBodyCount) * stride);
  m_Particles.assign(m_nParticleTotal, ZConstraintParticle{});
  for (std::uint16_t i = 0; i < m_nParticlesPerBody; ++i) {
    const auto& src = desc.particles[i];
    ZConstraintParticle& p = m_Particles[i];
    p.position = src.position;
    p.previousPosition = src.position;
    p.mass = src.pinned != 0 ? src.mass + kConstraintPinnedMass : src.mass;
    p.radius = src.radius;
    p.breakableCount = 0;
  }

  m_nGroupCount = desc.groupCount;
  m_Groups.assign(m_nGroupCount, ZConstraintGroup{});
  for (std::uint16_t g = 0; g < m_nGroupCount; ++g) {
    const auto& src = desc.groups[g];
    ZConstraintGroup& group = m_Groups[g];
    group.m_pSystem = this;
    group.m_nKind = src.kind;
    group.m_bEnabled = src.enabled != 0;
    group.m_fStiffness = src.stiffness;
    group.m_fCompressionSlack = src.compressionSlack;
    group.m_fStretchTolerance = src.stretchTolerance;
  }

  m_nConstraintSlots = std::uint16_t(m_nSlotFactor * desc.constraintCount);
  m_Pairs.assign(m_nConstraintSlots, ZConstraintPair{});
  m_Rest.assign(m_nConstraintSlots, ZConstraintRest{});
  // Constraints of one group fill consecutive slots; each group's range keeps slot factor − 1
  // spare slots per constraint after them.
  std::uint32_t slot = 0, run = 0;
  std::int32_t previous = -1;
  for (const auto& c : desc.constraints) {
    if (c.group != previous && run > 0) {
      m_Groups[std::size_t(previous)].m_nCount = std::uint16_t(run);
      slot += run * (m_nSlotFactor - 1);
      run = 0;
    }
    m_Pairs[slot] = ZConstraintPair{c.a, c.b};
    ZConstraintGroup& group = m_Groups[std::size_t(c.group)];
    if (c.group != previous) group.m_nFirstSlot = std::uint16_t(slot);
    previous = c.group;
    ++run;
    ++slot;
    if (group.m_nKind == 1 || group.m_nKind == 3) {
      ++m_Particles[c.a].breakableCount;
      ++m_Particles[c.b].breakableCount;
    }
  }
  // The loop closes a run only when the next group begins, so the last one is closed here. A group
  // without constraints keeps a count of zero.
  if (run > 0) m_Groups[std::size_t(previous)].m_nCount = std::uint16_t(run);

  // The copy must follow the breakable counts, which were gathered in body 0's block alone, and
  // precede the placement below, which transforms that block in place.
  for (std::uint16_t b = 1; b < m_nBodyCount; ++b)
    for (std::uint16_t i = 0; i < m_nParticlesPerBody; ++i) m_Particles[b * stride + i] = m_Particles[i];

  m_Bodies.clear();
  m_Bodies.reserve(m_nBodyCount);
  for (std::uint16_t b = 0; b < m_nBodyCount; ++b) {
    const auto& src = desc.bodies[b];
    ZConstraintBody& body = m_Bodies.emplace_back();
    body.m_pSystem = this;
    body.m_nFirstParticle = std::uint16_t(b * stride);
    body.m_nExtraInUse = 0;
    // The start rotation's rows come as right, up, forward; the engine keeps forward, up, right.
    ZMat3 rotation;
    rotation.row0 = src.forward;
    rotation.row1 = src.up;
    rotation.row2 = src.right;
    for (std::uint16_t i = 0; i < m_nParticlesPerBody; ++i) {
      ZConstraintParticle& p = m_Particles[body.m_nFirstParticle + i];
      // Rotation comes before the move so that particles turn about the body's own origin. The
      // previous position is then set to match; otherwise the first Integrate would take the
      // placement for velocity.
      ZVec3::RotateByMat3(p.position, rotation);
      ZVec3::AddTo(p.position, src.position);
      p.previousPosition = p.position;
      if (!Within(p.position, kMaxCoordinate)) {
        Log("Constraint system: body %u places particle %u beyond %g", unsigned(b), unsigned(i),
            double(kMaxCoordinate));
        return false;
      }
    }
    if (m_nExtraPerBody != 0) body.m_OwnPairs = m_Pairs;
  }

  for (ZConstraintGroup& group : m_Groups) {
    const float s = group.m_fStiffness, d = group.m_fCompressionSlack, e = group.m_fStretchTolerance;
    group.m_fSlackSq = (1.0f - d) * (1.0f - d);
    group.m_fStretchSq = (1.0f + e) * (1.0f + e);
    group.m_fStrainSq = (2.0f - s) * (2.0f - s);
    group.m_pSolve = (s == 1.0f && d == 0.0f) ? &ZConstraintGroup::ProjectDistanceFast
                                              : &ZConstraintGroup::ProjectDistance;
  }

  // Measured on body 0, whose block starts at index 0, so pair indices address m_Particles
  // directly. The resulting lengths and weights serve the other bodies too.
  for (const ZConstraintGroup& group : m_Groups) {
    for (std::uint16_t k = 0; k < group.m_nCount; ++k) {
      const std::uint16_t s = std::uint16_t(group.m_nFirstSlot + k);
      const ZConstraintParticle& a = m_Particles[m_Pairs[s].a];
      const ZConstraintParticle& b = m_Particles[m_Pairs[s].b];
      m_Rest[s].restLengthSq = ZVec3::DistanceSq(a.position, b.position);
      // The masses are passed in reverse because a's share is b's part of the sum: with a at 1 and
      // b at 3, a takes 0.75 of the correction.
      m_Rest[s].weight = PairWeight(b.mass, a.mass);
    }
  }
  return true;
}

// References handed out by the getters do not survive this call. The slot factor is left as it is;
// Init reads it as the mark of an earlier initialisation and resets it itself after a refused
// description.
void ZConstraintSystem::Clear() {
  m_Bodies.clear();
  m_Particles.clear();
  m_Groups.clear();
  m_Pairs.clear();
  m_Rest.clear();
  m_nParticlesPerBody = m_nBodyCount = m_nParticleTotal = m_nGroupCount = m_nConstraintSlots = 0;
  m_nExtraPerBody = 0;
}

// Verlet step: the new position is position + retention · (position − previous) + gravity · step².
// Moving from 1.0 to 1.5 with retention 0.9 and no gravity leads to 1.95. Extra particles in use
// are included.
void ZConstraintSystem::Integrate(ZConstraintBody& body, const ZVec3& offset) {
  const std::uint16_t count = body.GetParticleCount();
  for (std::uint16_t i = 0; i < count; ++i) {
    ZConstraintParticle& p = body.At(i);
    // Pinned particles only follow the caller's offset; gravity and velocity do not act on them.
    if (p.mass >= kConstraintPinnedMass) {
      ZVec3::AddTo(p.position, offset);
      continue;
    }
    const ZVec3 saved = p.position;
    ZVec3 velocity;
    ZVec3::Sub(velocity, p.position, p.previousPosition);
    ZVec3::AddScaledTo(p.position, velocity, m_fVelocityRetention);
    ZVec3::AddScaledTo(p.position, m_vGravity, m_fTimeStepSq);
    p.previousPosition = saved;
  }
}

// The index must be below the body count. The reference lasts until Clear, as Build creates the
// bodies once and reserves their storage first.
ZConstraintBody& ZConstraintSystem::GetBody(std::uint16_t index) {
  VQ_ASSERT(index < m_Bodies.size());
  return m_Bodies[index];
}

const ZConstraintBody& ZConstraintSystem::GetBody(std::uint16_t index) const {
  VQ_ASSERT(index < m_Bodies.size());
  return m_Bodies[index];
}

ZConstraintGroup& ZConstraintSystem::GetGroup(std::uint16_t index) {
  VQ_ASSERT(index < m_Groups.size());
  return m_Groups[index];
}

const ZConstraintGroup& ZConstraintSystem::GetGroup(std::uint16_t index) const {
  VQ_ASSERT(index < m_Groups.size());
  return m_Groups[index];
}

// Spare slots are accepted too and give the zero record that Build left in them.
const ZConstraintRest& ZConstraintSystem::GetRest(std::uint16_t slot) const {
  VQ_ASSERT(slot < m_Rest.size());
  return m_Rest[slot];
}

}  // namespace vq::Varev
