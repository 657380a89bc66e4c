/*
 * Moves a row's particles by position alone: velocity is the difference between pos and old, so
 * whatever shifts pos after ClothIntegrate carries on as speed in the next step. The passes work
 * in place and in list order, each correction seeing the ones before it. Inverse mass 0 marks a
 * pin, but ClothSolveConstraints does not test it, so ClothPinToRest has to follow.
 */
#include "engine/varev/cloth/ZClothStep.h"

#include <algorithm>
#include <cmath>

namespace vq {

// pos and old are only sized here; ToRest or the caller has to fill them before a step.
void ZClothParticles::LoadShared(const ZClothData& data) {
  const std::uint32_t n = data.ParticleCount();
  pos.resize(n);
  old.resize(n);
  rest.resize(n);
  invMass.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    rest[i] = data.Rest(i);
    invMass[i] = data.InvMass(i);
  }
  constraints.resize(data.ConstraintCount());
  for (std::uint32_t c = 0; c < data.ConstraintCount(); ++c) constraints[c] = data.Constraint(c);
  triangles.resize(std::size_t(data.TriangleCount()) * 3);
  for (std::uint32_t t = 0; t < data.TriangleCount(); ++t) data.Triangle(t, &triangles[std::size_t(t) * 3]);
  duplicates.resize(std::size_t(data.DuplicatePairCount()) * 2);
  for (std::uint32_t i = 0; i < data.DuplicatePairCount(); ++i)
    data.DuplicatePair(i, duplicates[std::size_t(i) * 2], duplicates[std::size_t(i) * 2 + 1]);
}

void ZClothParticles::ToRest() {
  std::copy(rest.begin(), rest.end(), pos.begin());
  std::copy(rest.begin(), rest.end(), old.begin());
}

void ClothIntegrate(ZClothParticles& p, const ZVec3& d, float keep) {
  for (std::size_t i = 0; i < p.pos.size(); ++i) {
    if (p.invMass[i] == 0.0f) continue;
    ZVec3 next = p.pos[i];
    ZVec3 velocity;
    ZVec3::Sub(velocity, p.pos[i], p.old[i]);
    ZVec3::AddScaledTo(next, velocity, keep);
    ZVec3::AddTo(next, d);
    p.old[i] = p.pos[i];
    p.pos[i] = next;
  }
}

void ClothPushAlongNormals(ZClothParticles& p, const ZVec3& q) {
  for (std::size_t t = 0; t + 2 < p.triangles.size(); t += 3) {
    const std::uint16_t i0 = p.triangles[t], i1 = p.triangles[t + 1], i2 = p.triangles[t + 2];
    ZVec3 e1, e2, n;
    ZVec3::Sub(e1, p.pos[i0], p.pos[i1]);
    ZVec3::Sub(e2, p.pos[i1], p.pos[i2]);
    ZVec3::Cross(n, e1, e2);
    // A flat triangle has no normal, nor one too large for its length to be a number.
    const float length = ZVec3::Normalize(n);
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    ZVec3 f;
    // The normal enters twice, so the winding does not matter: q (0, 1, 0) gives f (0, 2, 0)
    // whether n points up or down.
    ZVec3::ScaleTo(f, n, 2.0f * ZVec3::Dot(q, n));
    for (std::uint16_t i : {i0, i1, i2})
      if (p.invMass[i] != 0.0f) ZVec3::SubFrom(p.pos[i], f);
  }
}

void ClothSolveConstraints(ZClothParticles& p, float stiffness) {
  for (const ZClothConstraint& k : p.constraints) {
    ZVec3& pa = p.pos[k.a];
    ZVec3& pb = p.pos[k.b];
    ZVec3 delta;
    ZVec3::Sub(delta, pb, pa);
    // No square root is needed: c is 0 where the squared distance equals k2 - k1. With k1 1, k2 2,
    // w 0.5, stiffness 1 and a squared distance of 3, c is 0.5 and each end moves a quarter of
    // delta towards the other.
    const float c = (1.0f - k.k2 / (ZVec3::LengthSq(delta) + k.k1)) * stiffness;
    const float e = c * k.w;
    ZVec3::AddScaledTo(pa, delta, e);
    ZVec3::AddScaledTo(pb, delta, e - c);
  }
}

void ClothPinToRest(ZClothParticles& p) {
  for (std::size_t i = 0; i < p.pos.size(); ++i)
    if (p.invMass[i] == 0.0f) p.pos[i] = p.rest[i];
}

void PlantSolveBends(ZClothParticles& p, const std::vector<ZPlantBend>& bends, float maxBend, float minMobility) {
  for (const ZPlantBend& bend : bends) {
    ZVec3 target;
    ZVec3::ScaleTo(target, p.pos[bend.a], bend.wa);
    ZVec3::AddScaledTo(target, p.pos[bend.b], bend.wb);
    ZVec3 delta;
    ZVec3::Sub(delta, target, p.pos[bend.c]);
    const float length = ZVec3::Length(delta);
    // The second test covers a negative maxBend, where a zero length would otherwise reach the
    // divisions below, and a length that is NaN.
    if (length <= maxBend || !(length > 0.0f)) continue;
    const float ia = p.invMass[bend.a], ib = p.invMass[bend.b], ic = p.invMass[bend.c];
    // With wa and wb 0.5, inverse masses 1, length 3 and maxBend 1, h is 1.5: a and b move back
    // 0.67, c forward 1.33, and the gap becomes 1. If only a can move, h is 0.25 but the divisor
    // 0.5, so a moves the excess of 2 and half of it remains.
    const float h = bend.wb * bend.wb * ib + bend.wa * bend.wa * ia + ic;
    if (!(h > minMobility)) continue;
    // No particle moves further than the bend's excess in one projection.
    const float l = (length - maxBend) / std::max({h, ia * std::fabs(bend.wa), ib * std::fabs(bend.wb), ic});
    ZVec3 n;
    ZVec3::ScaleTo(n, delta, 1.0f / length);
    ZVec3::AddScaledTo(p.pos[bend.a], n, -ia * bend.wa * l);
    ZVec3::AddScaledTo(p.pos[bend.b], n, -ib * bend.wb * l);
    ZVec3::AddScaledTo(p.pos[bend.c], n, ic * l);
  }
}

// Only pos is copied; a copy keeps its own old position.
void ClothCopyDuplicates(ZClothParticles& p) {
  for (std::size_t i = 0; i + 1 < p.duplicates.size(); i += 2) p.pos[p.duplicates[i + 1]] = p.pos[p.duplicates[i]];
}

bool ClothPositionsInRange(const ZClothParticles& p) {
  for (std::size_t i = 0; i < p.pos.size(); ++i)
    if (!ClothCoordinateInRange(p.pos[i]) || !ClothCoordinateInRange(p.old[i])) return false;
  return true;
}

}  // namespace vq
