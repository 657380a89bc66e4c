/*
 * Checks raw cloth and bend blocks and moves particle rows between a cloth block and the caller's
 * arrays. Bind works out where each table starts from the header counts, tests those offsets
 * against the block size, then checks the table contents through the class's own accessors. The
 * accessors and the row copies test nothing themselves, so they depend on a Bind that succeeded.
 * The view copies no particle data: what one cloth stores in the block is seen by every other view
 * of it. Bends come from a separate block and are copied out into a vector.
 */
#include "engine/varev/cloth/ZClothData.h"

#include <cmath>

namespace vq {

// A comparison with NaN is false and infinity exceeds the limit, so both fail without a separate
// test. A coordinate exactly at the limit passes.
bool ClothCoordinateInRange(const ZVec3& v) {
  constexpr float limit = ZClothData::kMaxCoordinate;
  return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

namespace {

std::string Describe(const char* what, std::uint64_t value, std::uint64_t limit) {
  return std::string(what) + " " + std::to_string(value) + " (limit " + std::to_string(limit) + ")";
}

}  // namespace

// The view is emptied first, so a failed call also drops an earlier binding. The block itself is
// written only after the last check, so a refused block stays unchanged. The row count is not in
// the header: the caller supplies it, and it decides where the row buffers begin.
bool ZClothData::Bind(std::uint8_t* block, std::uint32_t size, std::uint32_t rows, std::string& error) {
  *this = ZClothData{};
  if (!block || size < kHeaderSize) {
    error = "cloth block of " + std::to_string(size) + " bytes is shorter than its header";
    return false;
  }
  if (rows == 0 || rows > kMaxRows) {
    error = "cloth asks for " + Describe("rows", rows, kMaxRows);
    return false;
  }
  // Reads the block directly because the accessors need m_pBlock, which is not set until the sizes
  // have passed.
  auto u32 = [block](std::uint32_t at) {
    std::uint32_t v;
    std::memcpy(&v, block + at, 4);
    return v;
  };
  const std::uint32_t state = u32(0);
  if (state > kPinned) {
    error = "cloth block state " + std::to_string(state) + " is unknown";
    return false;
  }
  const std::uint64_t meshes = u32(8), particles = u32(12), constraints = u32(16), duplicates = u32(20),
                      triangles = u32(24);
  if (particles > kMaxParticles) {
    error = "cloth block holds " + Describe("particles", particles, kMaxParticles);
    return false;
  }
  // Entries come in pairs. An even count also keeps the triangle table's start on a multiple of 4,
  // so at most 2 filler bytes follow the triangles.
  if (duplicates % 2 != 0) {
    error = "cloth block has an odd duplicate entry count " + std::to_string(duplicates);
    return false;
  }
  // 64-bit sums: no count can wrap an offset past the size test.
  const std::uint64_t oRest = kHeaderSize + kMeshRecordSize * meshes;
  const std::uint64_t oMass = oRest + 12 * particles;
  const std::uint64_t oInv = oMass + 4 * particles;
  const std::uint64_t oCons = oInv + 4 * particles;
  const std::uint64_t oDup = oCons + 16 * constraints;
  const std::uint64_t oTri = oDup + 2 * duplicates;
  // Rounds up to a multiple of 4: with triangles at 100 and one triangle, 106 + 3 = 109 becomes
  // 108.
  const std::uint64_t oRows = (oTri + 6 * triangles + 3) & ~std::uint64_t(3);
  const std::uint64_t oBuffers = oRows + std::uint64_t(kRowRecordSize) * rows;
  // Must come before the loop below, which reads the row table and so needs it to lie inside the
  // block.
  if (oBuffers > size) {
    error = "cloth block of " + std::to_string(size) + " bytes is too short for its tables and " +
            std::to_string(rows) + " rows (" + std::to_string(oBuffers) + " bytes)";
    return false;
  }
  // Two positions of 12 bytes for each particle, current and previous.
  const std::uint64_t rowBytes = 24 * particles;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint64_t offset = u32(std::uint32_t(oRows + kRowRecordSize * r));
    if (oBuffers + offset + rowBytes > size) {
      error =
          "cloth row " + std::to_string(r) + " buffer at " + std::to_string(offset) + " runs past the block";
      return false;
    }
  }
  m_pBlock = block;
  m_nSize = size;
  m_nMeshes = std::uint32_t(meshes);
  m_nParticles = std::uint32_t(particles);
  m_nConstraints = std::uint32_t(constraints);
  m_nDuplicates = std::uint32_t(duplicates);
  m_nTriangles = std::uint32_t(triangles);
  m_nRows = rows;
  // The offsets fit in 32 bits because none is larger than oBuffers, which was just found to be
  // within the 32-bit size.
  m_oRest = std::uint32_t(oRest);
  m_oMass = std::uint32_t(oMass);
  m_oInvMass = std::uint32_t(oInv);
  m_oConstraints = std::uint32_t(oCons);
  m_oDuplicates = std::uint32_t(oDup);
  m_oTriangles = std::uint32_t(oTri);
  m_oRowTable = std::uint32_t(oRows);

  // Every index must name a particle and every rest position must be a number.
  std::string bad;
  // The checks from here on use the accessors, so the members above must be set first. Each loop
  // stops once a problem is recorded, so the error names the first one found.
  for (std::uint32_t i = 0; i < m_nParticles && bad.empty(); ++i) {
    if (!ClothCoordinateInRange(Rest(i)))
      bad = "rest position " + std::to_string(i) + " is not a number within " + std::to_string(int(kMaxCoordinate));
    else if (!(Mass(i) >= 0.0f && Mass(i) <= kPinnedMass) || !(InvMass(i) >= 0.0f && InvMass(i) <= 1.0f))
      bad = "particle " + std::to_string(i) + " has mass " + std::to_string(Mass(i)) + " and inverse mass " +
            std::to_string(InvMass(i)) + " (0 up; 0 to 1)";
  }
  for (std::uint32_t i = 0; i < m_nConstraints && bad.empty(); ++i) {
    const ZClothConstraint c = Constraint(i);
    if (c.a >= m_nParticles || c.b >= m_nParticles)
      bad = "constraint " + std::to_string(i) + " names a particle past the count";
    // Comparisons NaN fails: a weight of 0..1, k1 above 0 and k2 from 0 to 2 k1 keep each
    // correction within the constraint's own length.
    else if (!(c.w >= 0.0f && c.w <= 1.0f) || !(c.k1 > 0.0f && std::isfinite(c.k1)) ||
             !(c.k2 >= 0.0f && c.k2 <= 2.0f * c.k1))
      bad = "constraint " + std::to_string(i) + " has weight " + std::to_string(c.w) + ", k1 " +
            std::to_string(c.k1) + ", k2 " + std::to_string(c.k2) + " (0 to 1; above 0; 0 to 2 k1)";
  }
  for (std::uint32_t i = 0; i < DuplicatePairCount() && bad.empty(); ++i) {
    std::uint16_t s, c;
    DuplicatePair(i, s, c);
    if (s >= m_nParticles || c >= m_nParticles)
      bad = "duplicate pair " + std::to_string(i) + " names a particle past the count";
  }
  for (std::uint32_t i = 0; i < m_nTriangles && bad.empty(); ++i) {
    std::uint16_t t[3];
    Triangle(i, t);
    if (t[0] >= m_nParticles || t[1] >= m_nParticles || t[2] >= m_nParticles)
      bad = "triangle " + std::to_string(i) + " names a particle past the count";
  }
  if (!bad.empty()) {
    error = "cloth block: " + bad;
    *this = ZClothData{};
    return false;
  }
  // Only an untouched block has its owners cleared. In a block that is already bound, other cloths
  // may hold rows, and clearing those would give them away.
  if (state == kUntouched) {
    for (std::uint32_t r = 0; r < rows; ++r) SetRowOwner(r, 0);
    SetState(kBound);
  }
  return true;
}

// Returns a copy with the fields at bytes 0, 2, 4, 8 and 12 of the record; changing it does not
// change the block.
ZClothConstraint ZClothData::Constraint(std::uint32_t i) const {
  const std::uint32_t at = m_oConstraints + 16 * i;
  return ZClothConstraint{U16(at), U16(at + 2), F32(at + 4), F32(at + 8), F32(at + 12)};
}

// Both arrays need room for ParticleCount() entries. The previous positions follow all the current
// ones: with 4 particles they start 48 bytes into the buffer.
void ZClothData::LoadRow(std::uint32_t row, ZVec3* current, ZVec3* previous) const {
  const std::uint32_t at = RowBuffer(row);
  for (std::uint32_t i = 0; i < m_nParticles; ++i) current[i] = Vec3(at + 12 * i);
  for (std::uint32_t i = 0; i < m_nParticles; ++i) previous[i] = Vec3(at + 12 * (m_nParticles + i));
}

// The inverse of LoadRow, with the same layout. The row's owner and time are left alone and have
// their own setters.
void ZClothData::StoreRow(std::uint32_t row, const ZVec3* current, const ZVec3* previous) {
  const std::uint32_t at = RowBuffer(row);
  for (std::uint32_t i = 0; i < m_nParticles; ++i) SetVec3(at + 12 * i, current[i]);
  for (std::uint32_t i = 0; i < m_nParticles; ++i) SetVec3(at + 12 * (m_nParticles + i), previous[i]);
}

// The output is cleared at the start and again on a bad record, so a false result never leaves a
// partial list.
bool ReadPlantBends(const std::uint8_t* block, std::uint32_t size, std::uint32_t particles,
                    std::vector<ZPlantBend>& out, std::string& error) {
  out.clear();
  if (!block || size < 4) {
    error = "bend block of " + std::to_string(size) + " bytes has no count";
    return false;
  }
  std::uint32_t count;
  std::memcpy(&count, block, 4);
  // Dividing avoids a product that a huge count could wrap, and it limits the resize below to what
  // the block can hold. A block of 36 bytes has room for (36 - 4) / 16 = 2 bends; spare bytes at
  // the end are accepted.
  if ((size - 4) / sizeof(ZPlantBend) < count) {
    error =
        "bend block of " + std::to_string(size) + " bytes cannot hold " + std::to_string(count) + " bends";
    return false;
  }
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = block + 4 + sizeof(ZPlantBend) * i;
    ZPlantBend& b = out[i];
    std::memcpy(&b.a, at, 2);
    std::memcpy(&b.b, at + 2, 2);
    std::memcpy(&b.c, at + 4, 2);
    std::memcpy(&b.reserved, at + 6, 2);
    std::memcpy(&b.wa, at + 8, 4);
    std::memcpy(&b.wb, at + 12, 4);
    if (b.a >= particles || b.b >= particles || b.c >= particles) {
      error = "bend " + std::to_string(i) + " names a particle past the cloth's " + std::to_string(particles);
      out.clear();
      return false;
    }
    // Written as a negated comparison so that a NaN weight is refused too.
    if (!(std::fabs(b.wa) <= ZPlantBend::kMaxWeight) || !(std::fabs(b.wb) <= ZPlantBend::kMaxWeight)) {
      error = "bend " + std::to_string(i) + " has a weight that is not a number within " +
              std::to_string(int(ZPlantBend::kMaxWeight));
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace vq
