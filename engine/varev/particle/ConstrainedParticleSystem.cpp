/*
 * Moves a general particle set and holds it together. Step advances ok_x by its difference to
 * oldx, ProjectConstraints pulls ok_x back towards the rest lengths, and CommitPositions publishes
 * the result in x. Motion is thus implied by ok_x − oldx; Step does not read v. Constraints point
 * into the particle array, which the constructors allocate once, so the pointers hold for the
 * object's life, and Serialize turns them into indices and back.
 */
#include "engine/varev/particle/ConstrainedParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ConstrainedParticleSystem::ConstrainedParticleSystem(int kind, int count) {
  m_bHumanoid = kind == kGeneralKind ? 0 : m_bHumanoid;
  // An empty set keeps null arrays and zero counts, so the particle loops run no times and the
  // slot setters refuse every index.
  if (count <= 0) return;
  m_pParticles = std::make_unique<ZParticle[]>(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const ZVec3 p{MathRandomSigned(), MathRandomSigned(), MathRandomSigned()};
    // With all three positions equal, ok_x − oldx is zero and the first Step adds gravity alone.
    m_pParticles[i] = ZParticle{p, p, p, ZVec3{0, 0, 0}, 1.0f};
  }
  m_pConstraints = std::make_unique<ZParticleConstraint[]>(std::size_t(4 * count));
  m_pSpecial = std::make_unique<ZParticleConstraint[]>(std::size_t(kSpecialCapacity));
  for (int i = 0; i < 4 * count; ++i) m_pConstraints[i] = ZParticleConstraint{nullptr, nullptr, 0.0f};
  for (int i = 0; i < kSpecialCapacity; ++i) m_pSpecial[i] = ZParticleConstraint{nullptr, nullptr, 0.0f};
  m_iNumParticles = m_nParticleCapacity = count;
  m_iNumConstraints = m_nConstraintCapacity = 4 * count;
  m_iNumSpecialConstraints = m_nSpecialCapacity = kSpecialCapacity;
  // Inside a constructor this virtual call runs this class's version, not an override of a derived
  // class.
  CommitPositions();
}

// Defined here because destroying m_pCache needs the complete ZFastBoxColi, which the header only
// declares.
ConstrainedParticleSystem::~ConstrainedParticleSystem() = default;

void ConstrainedParticleSystem::CommitPositions() {
  for (int i = 0; i < m_iNumParticles; ++i) m_pParticles[i].x = m_pParticles[i].ok_x;
}

void ConstrainedParticleSystem::SetParticle(int i, const ZVec3& position, const ZVec3& velocity, float mass) {
  if (i < 0 || i >= m_iNumParticles) return;
  ZParticle& p = m_pParticles[i];
  p.ok_x = position;
  // Step sees no movement after this; the given velocity acts through StepHumanoid, which rebuilds
  // oldx from v.
  p.oldx = position;
  p.v = velocity;
  p.mass = mass;
}

// The particles must stand in place first, since the length is measured now. Slots are checked
// against the current count, not the capacity.
void ConstrainedParticleSystem::SetDistanceConstraint(int slot, int a, int b) {
  if (slot < 0 || slot >= m_iNumConstraints || a < 0 || b < 0 || a >= m_iNumParticles || b >= m_iNumParticles) return;
  ZParticleConstraint& c = m_pConstraints[slot];
  c.a = &m_pParticles[a];
  c.b = &m_pParticles[b];
  c.value = ZVec3::Distance(c.a->ok_x, c.b->ok_x);
}

// Raise the count before filling slots: those at or above it are ignored.
void ConstrainedParticleSystem::SetSpecialConstraint(int slot, int a, int b, float value) {
  if (slot < 0 || slot >= m_iNumSpecialConstraints || a < 0 || b < 0 || a >= m_iNumParticles ||
      b >= m_iNumParticles)
    return;
  m_pSpecial[slot] = ZParticleConstraint{&m_pParticles[a], &m_pParticles[b], value};
}

// Lowering the count only hides the slots above it; their contents return when it is raised again.
void ConstrainedParticleSystem::SetConstraintCount(int n) { m_iNumConstraints = std::clamp(n, 0, m_nConstraintCapacity); }
void ConstrainedParticleSystem::SetSpecialConstraintCount(int n) {
  m_iNumSpecialConstraints = std::clamp(n, 0, m_nSpecialCapacity);
}
// Not a number gives 0, like any value below the range.
void ConstrainedParticleSystem::SetDamping(float d) { m_fDamping = d > 0.0f ? std::min(d, 1.0f) : 0.0f; }

// Both fields need clearing: Step takes its motion from oldx, StepHumanoid from v.
void ConstrainedParticleSystem::ResetMotion() {
  for (int i = 0; i < m_iNumParticles; ++i) {
    m_pParticles[i].v = ZVec3{0, 0, 0};
    m_pParticles[i].oldx = m_pParticles[i].ok_x;
  }
}

void ConstrainedParticleSystem::Step(float dt) {
  float ratio = 1.0f;
  // The carried displacement was covered in the previous step's time, so it is rescaled: 0.02 s
  // after 0.04 s gives 0.5. The clamp bounds the effect of uneven steps; the first step, with −1
  // stored, uses 1.
  if (m_fPreviousStepTime > 0.0f) ratio = std::clamp(dt / m_fPreviousStepTime, 0.2f, 5.0f);
  m_fPreviousStepTime = dt;
  // At dt 0.02 the drop is 0.0004 × 1500 × 1.333333 = 0.8 units, and k is 0.96^0.4, about 0.984,
  // times ratio. m_fDamping has no part in this step.
  const float drop = dt * dt * float(kGravity) * 1.333333f;
  const float k = std::pow(0.96f, 20.0f * dt) * ratio;
  for (int i = 0; i < m_iNumParticles; ++i) {
    ZParticle& p = m_pParticles[i];
    ZVec3 d;
    ZVec3::Sub(d, p.ok_x, p.oldx);
    // Taken before ok_x moves, and for pinned particles too, so one that is released later carries
    // no stale displacement.
    p.oldx = p.ok_x;
    if (p.mass < kPinnedMass) {
      ZVec3::AddScaledTo(p.ok_x, d, k);
      p.ok_x.y -= drop;
    }
  }
}

void ConstrainedParticleSystem::ProjectConstraints(int passes) {
  if (m_iNumParticles >= 5) {
    ZParticle* P = m_pParticles.get();
    ZVec3 a, b, c, ba;
    ZVec3::Sub(a, P[1].ok_x, P[4].ok_x);
    ZVec3::Sub(b, P[2].ok_x, P[4].ok_x);
    ZVec3::Sub(c, P[3].ok_x, P[4].ok_x);
    ZVec3::Cross(ba, b, a);
    // The sign of the volume spanned from particle 4 tells the orientation; a flat tetrahedron
    // gives 0 and is left alone.
    if (ZVec3::Dot(ba, c) < 0.0f) {
      // Turned inside out: the fastest particle trades places with the next in the cycle.
      int fastest = 1;
      // Below any squared distance, so slot 1 wins when nothing moved; ties keep the lower slot.
      float best = -1.0f;
      for (int i = 1; i <= 4; ++i) {
        const float s = ZVec3::DistanceSq(P[i].ok_x, P[i].oldx);
        if (s > best) {
          best = s;
          fastest = i;
        }
      }
      const int next = fastest == 4 ? 1 : fastest + 1;
      // Exchanging any two corners negates the signed volume, so one swap is enough whichever pair
      // is taken. Mass and velocity travel with the positions.
      std::swap(P[fastest], P[next]);
    }
  }
  // Pairs are corrected one after another on live positions, so a later pair can disturb an
  // earlier one; more passes bring the lengths closer.
  for (int pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < m_iNumConstraints; ++i) {
      ZParticleConstraint& c = m_pConstraints[i];
      if (!c.a || !c.b) continue;
      RigidDistanceProjection(c.a->ok_x, c.b->ok_x, c.a->mass, c.b->mass, c.value);
    }
  }
}

void ConstrainedParticleSystem::ApplyRadialImpulse(const ZVec3& centre, float strength) {
  if (!(strength >= 0.001f) || m_iNumParticles == 0 || !std::isfinite(strength)) return;
  for (int i = 0; i < m_iNumParticles; ++i) {
    ZParticle& p = m_pParticles[i];
    ZVec3 e;
    ZVec3::Sub(e, p.ok_x, centre);
    // The push is 500 × strength / distance: at strength 1, 10 units at distance 50 and 50 at
    // distance 10. Nearer than 10 the floor of 100 makes it shrink again, 25 at distance 5, and
    // avoids a division by zero at the centre.
    const float s = std::max(ZVec3::LengthSq(e), 100.0f);
    ZVec3::Scale(e, 500.0f * strength / s);
    ZVec3::AddTo(p.v, e);
    // Moving oldx back by the same amount is what makes Step see the push.
    ZVec3::SubFrom(p.oldx, e);
  }
}

void ConstrainedParticleSystem::ApplyDirectionalImpulse(const ZVec3& centre, float strength, const ZVec3& direction) {
  if (!(strength >= 0.001f) || !std::isfinite(strength) || m_iNumParticles == 0) return;
  const float len = ZVec3::Length(direction);
  if (!std::isfinite(len)) return;
  // Too short to normalise: without a usable direction the push goes outwards from the centre.
  if (len < 0.0001f) {
    ApplyRadialImpulse(centre, strength);
    return;
  }
  ZVec3 n;
  ZVec3::ScaleTo(n, direction, 1.0f / len);
  std::vector<float> w(static_cast<std::size_t>(m_iNumParticles));
  float total = 0.0f;
  for (int i = 0; i < m_iNumParticles; ++i) {
    // Nearer particles take a larger share, and dividing by the total makes the shares sum to 500
    // × strength. Distances 0 and 1 weigh 1 and 0.5, so they get two thirds and one third.
    w[i] = 1.0f / (ZVec3::Distance(m_pParticles[i].ok_x, centre) + 1.0f);
    total += w[i];
  }
  for (int i = 0; i < m_iNumParticles; ++i) ZVec3::AddScaledTo(m_pParticles[i].v, n, 500.0f * strength * w[i] / total);
}

namespace {

void SerializeVec(ISerializerStream& stream, const char* name, ZVec3& v) {
  SerializeKeyedFloats(stream, name, &v.x, 3);
}

}  // namespace

bool ConstrainedParticleSystem::Serialize(ISerializerStream& stream) {
  const bool writing = stream.IsWriting();
  std::int32_t numParticles = m_iNumParticles;
  if (!SerializeKeyedInt(stream, "m_iNumParticles", numParticles)) return false;
  // Checked before the loop, since the working copy holds m_nParticleCapacity elements and a
  // larger count would index past it.
  if (!writing && (numParticles < 0 || numParticles > m_nParticleCapacity)) {
    Log("Particle system: a saved body of %d particles does not fit one of %d", numParticles, m_nParticleCapacity);
    return false;
  }
  // Read into copies so that a record that does not fit leaves this object as it was.
  std::vector<ZParticle> particles(m_pParticles.get(), m_pParticles.get() + m_nParticleCapacity);
  for (int i = 0; i < numParticles; ++i) {
    SerializeVec(stream, "x", particles[i].x);
    SerializeVec(stream, "ok_x", particles[i].ok_x);
    SerializeVec(stream, "oldx", particles[i].oldx);
    SerializeVec(stream, "v", particles[i].v);
    const ZParticle& q = particles[i];
    if (!writing && !(ZVec3::IsFinite(q.x) && ZVec3::IsFinite(q.ok_x) && ZVec3::IsFinite(q.oldx) && ZVec3::IsFinite(q.v))) {
      Log("Particle system: saved particle %d is not a finite position", i);
      return false;
    }
  }
  struct Saved {
    std::int32_t a, b;
    float value;
  };
  auto list = [&](const char* countKey, ZParticleConstraint* records, std::int32_t count, std::int32_t capacity,
                  std::int32_t& countOut, std::vector<Saved>& out) {
    countOut = count;
    if (!SerializeKeyedInt(stream, countKey, countOut)) return false;
    if (!writing && (countOut < 0 || countOut > capacity)) {
      Log("Particle system: %d saved constraints do not fit %d slots", countOut, capacity);
      return false;
    }
    out.resize(std::size_t(countOut));
    for (int i = 0; i < countOut; ++i) {
      Saved& s = out[i];
      if (writing) {
        s.a = records[i].a ? IndexOf(records[i].a) : 0;
        s.b = records[i].b ? IndexOf(records[i].b) : 0;
        s.value = records[i].value;
      }
      SerializeKeyedInt(stream, "ix1", s.a);
      SerializeKeyedInt(stream, "ix2", s.b);
      SerializeKeyedFloat(stream, "m_fDist", s.value);
      // Compared with the count being loaded, not the present one, because that is the range the
      // pointers will address.
      if (!writing && (s.a < 0 || s.b < 0 || s.a >= numParticles || s.b >= numParticles)) {
        Log("Particle system: a saved constraint names particles %d and %d of %d", s.a, s.b, numParticles);
        return false;
      }
      if (!writing && !std::isfinite(s.value)) {
        Log("Particle system: a saved constraint's length is not a number");
        return false;
      }
    }
    return true;
  };
  std::int32_t numConstraints = 0, numSpecial = 0;
  std::vector<Saved> constraints, special;
  if (!list("m_iNumConstraints", m_pConstraints.get(), m_iNumConstraints, m_nConstraintCapacity, numConstraints,
            constraints))
    return false;
  if (!list("m_iNumSpecialConstraints", m_pSpecial.get(), m_iNumSpecialConstraints, m_nSpecialCapacity, numSpecial,
            special))
    return false;
  float damping = m_fDamping;
  SerializeKeyedFloat(stream, "m_fDamping", damping);
  if (stream.HasError()) return false;
  if (!writing && !std::isfinite(damping)) {
    Log("Particle system: the saved damping is not a number");
    return false;
  }
  // Loading has passed its last check here; nothing below can fail, so the object changes as a
  // whole or not at all.
  if (writing) return true;

  for (int i = 0; i < numParticles; ++i) {
    ZParticle& p = m_pParticles[i];
    const float mass = p.mass;  // not saved
    p = particles[std::size_t(i)];
    p.mass = mass;
  }
  m_iNumParticles = numParticles;
  for (int i = 0; i < numConstraints; ++i)
    m_pConstraints[i] = {&m_pParticles[constraints[i].a], &m_pParticles[constraints[i].b], constraints[i].value};
  for (int i = 0; i < numSpecial; ++i)
    m_pSpecial[i] = {&m_pParticles[special[i].a], &m_pParticles[special[i].b], special[i].value};
  m_iNumConstraints = numConstraints;
  m_iNumSpecialConstraints = numSpecial;
  // Through the setter, so a saved damping outside 0 to 1 is clamped instead of refused.
  SetDamping(damping);
  return true;
}

}  // namespace vq
