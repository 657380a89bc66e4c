// ZClothData: the cloth block of a render prim, shared by every cloth geom drawn with that prim.
// The block is prim data (little-endian, packed, counts u32) and is read and written in place:
//
//   0 state (0 untouched, 1 bound, 2 masses set with at least one pin)   4 shared clock (float s)
//   8 mesh count M   12 particle count N   16 constraint count C   20 duplicate entries D
//   24 triangle count T   28 M mesh records of 8 bytes, N rest positions (3 floats, geom-local),
//   N masses, N inverse masses (0 = pinned), C constraints of 16 bytes, D u16 duplicate
//   entries (pairs source, copy), T triangles of three u16, 0 or 2 filler bytes up to a
//   multiple of 4, then one 16-byte row record per simulation row (buffer offset relative to
//   the end of the row table, a reserved word, owner, last time in float seconds), then the
//   row buffers: 2N positions each, current then previous.
//
// The block comes from content, so Bind checks every count, offset and index against the
// block's size before anything reads it, and every value the step computes with against the
// range in which it stays finite (ZClothConstraint; rest positions within kMaxCoordinate,
// masses from 0, inverse masses 0..1). The row's owner word holds the owning geom's
// reference (a checked handle, 0 = free), never an address; buffer offsets stay offsets.
// Alignment is not assumed: every field goes through memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZClothConstraint {
  std::uint16_t a;
  std::uint16_t b;
  float w;   // share of the correction particle a takes: mass(b) / (mass(a) + mass(b)), 0..1
  float k1;  // the correction vanishes at |b - a|^2 = k2 - k1; k1 > 0 and 0 <= k2 <= 2 k1, so
  float k2;  // that the correction factor 1 - k2 / (|b - a|^2 + k1) stays within -1 .. 1
};
static_assert(sizeof(ZClothConstraint) == 16);

struct ZPlantBend {
  static constexpr float kMaxWeight = 16.0f;  // |wa| and |wb|: the point stays near its stem
  std::uint16_t a;
  std::uint16_t b;
  std::uint16_t c;
  std::uint16_t reserved;
  float wa;
  float wb;
};
static_assert(sizeof(ZPlantBend) == 16);

class ZClothData {
 public:
  static constexpr std::uint32_t kHeaderSize = 28;
  static constexpr std::uint32_t kMeshRecordSize = 8;
  static constexpr std::uint32_t kRowRecordSize = 16;
  static constexpr std::uint32_t kMaxParticles = 65536;  // indices are u16
  static constexpr std::uint32_t kMaxRows = 64;
  static constexpr float kPinnedMass = 1e31f;  // a pinned particle's mass; its inverse mass is 0
  static constexpr float kMaxCoordinate = 1000000.0f;  // rest and simulated positions, geom-local
  enum State : std::uint32_t { kUntouched = 0, kBound = 1, kPinned = 2 };

  // Checks the block for `rows` simulation rows and keeps the view; false, with `error` saying
  // what is wrong, when a count, offset or index does not fit (the view is then empty). An
  // untouched block becomes bound: its owner words are cleared (a stored block's owners mean
  // nothing at run time).
  bool Bind(std::uint8_t* block, std::uint32_t size, std::uint32_t rows, std::string& error);
  bool IsBound() const { return m_pBlock != nullptr; }
  std::uint8_t* Block() const { return m_pBlock; }
  std::uint32_t Size() const { return m_nSize; }

  std::uint32_t State() const { return U32(0); }
  void SetState(std::uint32_t state) { SetU32(0, state); }
  float SharedClock() const { return F32(4); }
  void SetSharedClock(float seconds) { SetF32(4, seconds); }
  std::uint32_t MeshCount() const { return m_nMeshes; }
  std::uint32_t ParticleCount() const { return m_nParticles; }
  std::uint32_t ConstraintCount() const { return m_nConstraints; }
  std::uint32_t DuplicatePairCount() const { return m_nDuplicates / 2; }
  std::uint32_t TriangleCount() const { return m_nTriangles; }
  std::uint32_t RowCount() const { return m_nRows; }

  ZVec3 Rest(std::uint32_t i) const { return Vec3(m_oRest + 12 * i); }
  void SetRest(std::uint32_t i, const ZVec3& v) { SetVec3(m_oRest + 12 * i, v); }
  float Mass(std::uint32_t i) const { return F32(m_oMass + 4 * i); }
  void SetMass(std::uint32_t i, float m) { SetF32(m_oMass + 4 * i, m); }
  float InvMass(std::uint32_t i) const { return F32(m_oInvMass + 4 * i); }
  void SetInvMass(std::uint32_t i, float m) { SetF32(m_oInvMass + 4 * i, m); }
  ZClothConstraint Constraint(std::uint32_t i) const;
  void SetConstraintWeight(std::uint32_t i, float w) { SetF32(m_oConstraints + 16 * i + 4, w); }
  // Pair i: the particle whose position the copy takes.
  void DuplicatePair(std::uint32_t i, std::uint16_t& source, std::uint16_t& copy) const {
    source = U16(m_oDuplicates + 4 * i);
    copy = U16(m_oDuplicates + 4 * i + 2);
  }
  void Triangle(std::uint32_t i, std::uint16_t out[3]) const {
    for (std::uint32_t k = 0; k < 3; ++k) out[k] = U16(m_oTriangles + 6 * i + 2 * k);
  }

  // Row records.
  std::uint32_t RowOwner(std::uint32_t row) const { return U32(RowRecord(row) + 8); }
  void SetRowOwner(std::uint32_t row, std::uint32_t ref) { SetU32(RowRecord(row) + 8, ref); }
  float RowTime(std::uint32_t row) const { return F32(RowRecord(row) + 12); }
  void SetRowTime(std::uint32_t row, float seconds) { SetF32(RowRecord(row) + 12, seconds); }
  // The row's buffer: N current positions, then N previous ones.
  void LoadRow(std::uint32_t row, ZVec3* current, ZVec3* previous) const;
  void StoreRow(std::uint32_t row, const ZVec3* current, const ZVec3* previous);
  ZVec3 RowPosition(std::uint32_t row, std::uint32_t i) const { return Vec3(RowBuffer(row) + 12 * i); }

 private:
  std::uint32_t RowRecord(std::uint32_t row) const { return m_oRowTable + kRowRecordSize * row; }
  std::uint32_t RowBuffer(std::uint32_t row) const {
    return m_oRowTable + kRowRecordSize * m_nRows + U32(RowRecord(row));
  }
  std::uint16_t U16(std::uint32_t at) const {
    std::uint16_t v;
    std::memcpy(&v, m_pBlock + at, 2);
    return v;
  }
  std::uint32_t U32(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, m_pBlock + at, 4);
    return v;
  }
  float F32(std::uint32_t at) const {
    float v;
    std::memcpy(&v, m_pBlock + at, 4);
    return v;
  }
  ZVec3 Vec3(std::uint32_t at) const {
    ZVec3 v;
    std::memcpy(&v.x, m_pBlock + at, 4);
    std::memcpy(&v.y, m_pBlock + at + 4, 4);
    std::memcpy(&v.z, m_pBlock + at + 8, 4);
    return v;
  }
  void SetU32(std::uint32_t at, std::uint32_t v) { std::memcpy(m_pBlock + at, &v, 4); }
  void SetF32(std::uint32_t at, float v) { std::memcpy(m_pBlock + at, &v, 4); }
  void SetVec3(std::uint32_t at, const ZVec3& v) {
    std::memcpy(m_pBlock + at, &v.x, 4);
    std::memcpy(m_pBlock + at + 4, &v.y, 4);
    std::memcpy(m_pBlock + at + 8, &v.z, 4);
  }

  std::uint8_t* m_pBlock = nullptr;
  std::uint32_t m_nSize = 0;
  std::uint32_t m_nMeshes = 0, m_nParticles = 0, m_nConstraints = 0, m_nDuplicates = 0, m_nTriangles = 0;
  std::uint32_t m_nRows = 0;
  std::uint32_t m_oRest = 0, m_oMass = 0, m_oInvMass = 0, m_oConstraints = 0, m_oDuplicates = 0,
                m_oTriangles = 0, m_oRowTable = 0;
};

// Finite, and no coordinate beyond ZClothData::kMaxCoordinate.
bool ClothCoordinateInRange(const ZVec3& v);

// A bend prim's block: a u32 count, then that many ZPlantBend records. False, with `error`,
// when the records do not fit the block, name a particle at or past `particles` or have a
// weight that is not a number within ZPlantBend::kMaxWeight.
bool ReadPlantBends(const std::uint8_t* block, std::uint32_t size, std::uint32_t particles,
                    std::vector<ZPlantBend>& out, std::string& error);

}  // namespace vq
