// The arithmetic of one cloth step over a row's working positions, apart from the geom that owns
// the row: integration, the wind's push along the triangles' normals, the distance
// constraints, the bends of a plant, pinned particles back at rest and duplicate vertices. A
// cloth (ZCloth, ZPlant) runs them in this order with what its scene set; the cloth fuzz
// target runs them on any block that binds.
//
// Particles are indexed as in the cloth block (ZClothData); an inverse mass of 0 pins a
// particle. What a block may hold keeps every result finite (see ZClothConstraint); whether a
// position also stays within ZClothData::kMaxCoordinate is the caller's to check
// (ClothPositionsInRange).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/varev/cloth/ZClothData.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// The working copies of one row and of the block's shared arrays.
struct ZClothParticles {
  std::vector<ZVec3> pos, old, rest;
  std::vector<float> invMass;
  std::vector<ZClothConstraint> constraints;
  std::vector<std::uint16_t> triangles;   // three a triangle
  std::vector<std::uint16_t> duplicates;  // pairs (source, copy)

  // The block's rest positions, inverse masses, constraints, triangles and duplicates.
  void LoadShared(const ZClothData& data);
  // Every particle at rest, still.
  void ToRest();
};

// new = pos + (pos - old) x keep + d for every particle that is not pinned.
void ClothIntegrate(ZClothParticles& p, const ZVec3& d, float keep);
// Each triangle's corners that are not pinned move by -n x 2 (q . n), n its unit normal.
void ClothPushAlongNormals(ZClothParticles& p, const ZVec3& q);
// Every constraint in order: c = (1 - k2 / (|b - a|^2 + k1)) x stiffness; a += Δ c w,
// b += Δ (c w - c).
void ClothSolveConstraints(ZClothParticles& p, float stiffness);
// Pinned particles back at their rest positions.
void ClothPinToRest(ZClothParticles& p);
// Each bend keeps c within `maxBend` of a x wa + b x wb, no particle moving further than the
// excess in one projection; bends whose movable particles weigh less than `minMobility` are
// skipped.
void PlantSolveBends(ZClothParticles& p, const std::vector<ZPlantBend>& bends, float maxBend, float minMobility);
// Each duplicate's current position = its source's.
void ClothCopyDuplicates(ZClothParticles& p);
// Every current and previous position finite and within ZClothData::kMaxCoordinate.
bool ClothPositionsInRange(const ZClothParticles& p);

}  // namespace vq
