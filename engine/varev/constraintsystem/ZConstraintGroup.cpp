/*
 * Pulls pairs of particles towards their rest distance, splits overstretched constraints and
 * measures how far a group is stretched. Solve walks the group's slots and calls the projection
 * that Build stored in m_pSolve; both projections work out a factor and hand it to Correct.
 * Corrections change the position alone, so the next Integrate, which takes velocity from position
 * minus previousPosition, carries them on as motion. Rest data is shared by the system's bodies,
 * while the pairs come from the body because Tear rewrites them.
 */
#include "engine/varev/constraintsystem/ZConstraintGroup.h"

#include "engine/varev/constraintsystem/ZConstraintBody.h"
#include "engine/varev/constraintsystem/ZConstraintSystem.h"

namespace vq::Varev {

namespace {

// Moves a and b along Δ = b − a by the correction factor c: a by w·c, b by (w − 1)·c. A pinned
// end takes no share; two pinned ends stay where their reference puts them.
void Correct(ZConstraintParticle& a, ZConstraintParticle& b, const ZVec3& delta, float c, float weight) {
  if (IsPinnedParticle(a) && IsPinnedParticle(b)) return;
  const float w = IsPinnedParticle(a) ? 0.0f : IsPinnedParticle(b) ? 1.0f : weight;
  // The separation becomes (1 − c)·Δ whatever the weight. With c = 0.2 and w = 0.75, a moves by
  // 0.15·Δ and b by −0.05·Δ, leaving 0.8·Δ.
  ZVec3::AddScaledTo(a.position, delta, w * c);
  ZVec3::AddScaledTo(b.position, delta, w * c - c);
}

}  // namespace

void ZConstraintGroup::Solve(ZConstraintBody& body) const {
  const ZConstraintPair* pairs = body.GetPairs();
  // Each constraint sees the positions the earlier ones have just left, so slot order affects the
  // result.
  for (std::uint16_t k = 0; k < m_nCount; ++k) {
    const std::uint16_t slot = std::uint16_t(m_nFirstSlot + k);
    m_pSolve(*this, body, m_pSystem->m_Rest[slot], pairs[slot]);
  }
}

void ZConstraintGroup::ProjectDistance(const ZConstraintGroup& group, ZConstraintBody& body,
                                       const ZConstraintRest& rest, const ZConstraintPair& pair) {
  ZConstraintParticle& a = body.At(pair.a);
  ZConstraintParticle& b = body.At(pair.b);
  ZVec3 delta;
  ZVec3::Sub(delta, b.position, a.position);
  const float d2 = ZVec3::LengthSq(delta);
  // A slack of 0.25 makes m_fSlackSq 0.5625, so only particles nearer than three quarters of the
  // rest length are pushed.
  const float target = group.m_fSlackSq * rest.restLengthSq;
  // With slack the constraint only pushes apart.
  if (group.m_fCompressionSlack != 0.0f && d2 >= target) return;
  // Coincident particles of a zero-length constraint have no direction to move in.
  if (!(target + d2 > 0.0f)) return;
  // With S = 1, rest length 1 and distance 2, c = 1 − 2/5 = 0.6 and the separation drops to 0.8; a
  // second round gives c ≈ −0.22 and about 0.976.
  const float c = (1.0f - 2.0f * target / (target + d2)) * group.m_fStiffness;
  Correct(a, b, delta, c, rest.weight);
}

// Gives the same result as ProjectDistance for S = 1 and D = 0, the only case in which Build
// selects it.
void ZConstraintGroup::ProjectDistanceFast(const ZConstraintGroup&, ZConstraintBody& body,
                                           const ZConstraintRest& rest, const ZConstraintPair& pair) {
  ZConstraintParticle& a = body.At(pair.a);
  ZConstraintParticle& b = body.At(pair.b);
  ZVec3 delta;
  ZVec3::Sub(delta, b.position, a.position);
  const float d2 = ZVec3::LengthSq(delta);
  const float target = rest.restLengthSq;
  if (!(target + d2 > 0.0f)) return;
  const float c = 1.0f - 2.0f * target / (target + d2);
  Correct(a, b, delta, c, rest.weight);
}

void ZConstraintGroup::ApplyLink(ZConstraintBody& body, const ZConstraintLink& link) {
  if (link.state != 0.0f || !link.other) return;
  ZConstraintParticle& o = link.other->At(link.otherParticle);
  ZConstraintParticle& a = body.At(link.ownParticle);
  ZVec3 delta;
  ZVec3::Sub(delta, a.position, o.position);
  // Both particles end at o + w·Δ: with own mass 3 and other mass 1, the other particle covers
  // 0.75 of the gap. Unlike in Correct, two pinned ends are still joined, with a moving onto o.
  const float w = IsPinnedParticle(o) ? 0.0f : IsPinnedParticle(a) ? 1.0f : link.weight;
  ZVec3::AddScaledTo(o.position, delta, w);
  ZVec3::AddScaledTo(a.position, delta, w - 1.0f);
}

bool ZConstraintGroup::Tear(ZConstraintBody& body, std::uint16_t& tornParticle, ZVec3& velocity) const {
  if (m_fStretchTolerance == 0.0f) return false;
  ZConstraintSystem& system = *m_pSystem;
  const std::uint32_t factor = system.m_nSlotFactor;
  for (std::uint16_t k = 0; k < m_nCount; ++k) {
    const std::uint16_t slot = std::uint16_t(m_nFirstSlot + k);
    const ZConstraintPair pair = body.GetPairs()[slot];
    ZConstraintParticle& a = body.At(pair.a);
    ZConstraintParticle& b = body.At(pair.b);
    // E = 0.5 and rest length 2 give a limit of 2.25 · 4 = 9, so only a distance above 3 counts as
    // overstretched.
    if (!(ZVec3::DistanceSq(a.position, b.position) > m_fStretchSq * system.m_Rest[slot].restLengthSq))
      continue;
    const bool splitA = a.breakableCount > std::int32_t(factor);
    const bool splitB = b.breakableCount > std::int32_t(factor);
    if (!splitA && !splitB) continue;
    bool takeB = splitB;
    if (splitA && splitB) {
      ZVec3 va, vb;
      ZVec3::Sub(va, a.position, a.previousPosition);
      ZVec3::Sub(vb, b.position, b.previousPosition);
      // When both ends qualify, the one that moved further in the last step splits; a tie goes to
      // b.
      takeB = !(ZVec3::LengthSq(va) > ZVec3::LengthSq(vb));
    }
    // The new particle comes from the body's reserve; a body whose reserve is used up (or
    // that has none) keeps its constraint whole rather than write into another body's block.
    if (std::uint32_t(body.m_nExtraInUse) >= system.m_nExtraPerBody) return false;
    const std::uint16_t e = takeB ? pair.b : pair.a;
    const std::uint16_t other = takeB ? pair.a : pair.b;
    ZConstraintParticle& split = body.At(e);
    split.breakableCount -= 1;
    const std::uint16_t n = std::uint16_t(system.m_nParticlesPerBody + body.m_nExtraInUse);
    body.m_nExtraInUse += 1;
    body.At(n) = split;
    body.Unpin(n);
    tornParticle = e;
    ZConstraintPair& stored = body.MutablePairs()[slot];
    if (takeB) {
      stored.b = n;
    } else {
      stored.a = n;
    }
    ZVec3::Sub(velocity, split.position, split.previousPosition);
    body.Pin(n);
    body.Pin(other);
    return true;
  }
  return false;
}

bool ZConstraintGroup::GetStrain(const ZConstraintBody& body, float& strain, std::uint16_t& count,
                                 std::uint16_t& particle) const {
  if (m_nKind != 1 || m_nCount == 0) return false;
  const ZConstraintPair* pairs = body.GetPairs();
  float sum = 0.0f;
  particle = 0;
  for (std::uint16_t k = 0; k < m_nCount; ++k) {
    const std::uint16_t slot = std::uint16_t(m_nFirstSlot + k);
    const float limit = m_fStrainSq * m_pSystem->m_Rest[slot].restLengthSq;
    // A constraint of zero rest length has no stretch ratio.
    if (!(limit > 0.0f)) continue;
    const float d2 = ZVec3::DistanceSq(body.At(pairs[slot].a).position, body.At(pairs[slot].b).position);
    // With S = 1, rest length 2 and distance 3 the term is 9/4 − 1 = 1.25, halved to 0.625 below.
    // Unstretched constraints add nothing but still count in m_nCount.
    const float term = d2 / limit - 1.0f;
    if (term > 0.0f) {
      sum += term;
      particle = pairs[slot].a;
    }
  }
  strain = sum * 0.5f;
  count = m_nCount;
  return true;
}

}  // namespace vq::Varev
