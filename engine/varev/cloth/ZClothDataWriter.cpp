/*
 * Builds cloth and bend blocks as byte vectors in the layout that ZClothData::Bind and
 * ReadPlantBends read. MakeClothSheet produces a description of a flat rectangular grid, and
 * WriteClothData turns such a description into a block, reporting on request where its tables
 * start. Tables are simply appended, so the order of the writes is the format.
 */
#include "engine/varev/cloth/ZClothDataWriter.h"

namespace vq {

namespace {

// Appends the low byte first by shifting, so the output is little-endian on any host; floats go
// through their bit pattern.
struct Writer {
  std::vector<std::uint8_t> bytes;
  void U16(std::uint16_t v) {
    bytes.push_back(std::uint8_t(v));
    bytes.push_back(std::uint8_t(v >> 8));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void F32(float v) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    U32(w);
  }
};

}  // namespace

std::vector<std::uint8_t> WriteClothData(const ZClothDataDesc& d, ZClothDataLayout* layout) {
  Writer w;
  const auto n = std::uint32_t(d.rest.size());
  std::vector<bool> pinned(n, false);
  for (std::uint16_t i : d.pinned)
    if (i < n) pinned[i] = true;
  w.U32(d.pinned.empty() ? ZClothData::kUntouched : ZClothData::kPinned);
  w.F32(0.0f);
  w.U32(d.meshes);
  w.U32(n);
  w.U32(std::uint32_t(d.constraints.size()));
  w.U32(std::uint32_t(d.duplicates.size()));
  w.U32(std::uint32_t(d.triangles.size() / 3));
  w.bytes.resize(w.bytes.size() + std::size_t(ZClothData::kMeshRecordSize) * d.meshes, 0);
  for (const ZVec3& p : d.rest) w.F32(p.x), w.F32(p.y), w.F32(p.z);
  for (std::uint32_t i = 0; i < n; ++i) w.F32(pinned[i] ? ZClothData::kPinnedMass : 1.0f);
  for (std::uint32_t i = 0; i < n; ++i) w.F32(pinned[i] ? 0.0f : 1.0f);
  ZClothDataLayout l;
  l.constraints = std::uint32_t(w.bytes.size());
  for (const ZClothConstraint& c : d.constraints)
    w.U16(c.a), w.U16(c.b), w.F32(c.w), w.F32(c.k1), w.F32(c.k2);
  l.duplicates = std::uint32_t(w.bytes.size());
  for (std::uint16_t v : d.duplicates) w.U16(v);
  l.triangles = std::uint32_t(w.bytes.size());
  // Leftover indices that do not fill a triangle are dropped, in step with the count in the
  // header: 7 indices give 2 triangles.
  for (std::size_t t = 0; t + 2 < d.triangles.size(); t += 3)
    w.U16(d.triangles[t]), w.U16(d.triangles[t + 1]), w.U16(d.triangles[t + 2]);
  while (w.bytes.size() % 4) w.bytes.push_back(0);
  l.rowTable = std::uint32_t(w.bytes.size());
  for (std::uint32_t r = 0; r < d.rows; ++r) {
    // Offsets count from the end of the row table: with 4 particles, row 1 starts at 96.
    w.U32(r * 24 * n);
    w.U32(0);
    w.U32(0);
    w.F32(0.0f);
  }
  l.buffers = std::uint32_t(w.bytes.size());
  // Row buffers start as zeros, not as the rest positions.
  w.bytes.resize(w.bytes.size() + std::size_t(d.rows) * 24 * n, 0);
  if (layout) *layout = l;
  return w.bytes;
}

std::vector<std::uint8_t> WritePlantBends(const std::vector<ZPlantBend>& bends) {
  Writer w;
  w.U32(std::uint32_t(bends.size()));
  for (const ZPlantBend& b : bends)
    w.U16(b.a), w.U16(b.b), w.U16(b.c), w.U16(b.reserved), w.F32(b.wa), w.F32(b.wb);
  return w.bytes;
}

// The sheet lies in the plane y = 0 with nothing pinned. Indices run along x first, so with nx = 3
// the point x = 1, z = 2 is 7; they are cut to 16 bits, so nx * nz must not exceed 65536.
ZClothDataDesc MakeClothSheet(int nx, int nz, float spacing, std::uint32_t rows) {
  ZClothDataDesc d;
  d.rows = rows;
  auto at = [nx](int x, int z) { return std::uint16_t(z * nx + x); };
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x) d.rest.push_back(ZVec3{float(x) * spacing, 0.0f, float(z) * spacing});
  // k1 = S^2, k2 = 2 S^2: the correction is the first Newton step towards the spacing S
  // without a square root, zero at S and never beyond the link's own length.
  const float k1 = spacing * spacing, k2 = 2.0f * k1;
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x) {
      // Linking only towards higher x and z makes each link once: a 3 by 2 sheet gets 4 + 3 = 7.
      if (x + 1 < nx) d.constraints.push_back({at(x, z), at(x + 1, z), 0.5f, k1, k2});
      if (z + 1 < nz) d.constraints.push_back({at(x, z), at(x, z + 1), 0.5f, k1, k2});
      if (x + 1 < nx && z + 1 < nz) {
        // Two triangles share the cell's diagonal: with nx = 3 the first cell gives 0, 1, 3 and 1,
        // 4, 3.
        for (std::uint16_t i : {at(x, z), at(x + 1, z), at(x, z + 1)}) d.triangles.push_back(i);
        for (std::uint16_t i : {at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)}) d.triangles.push_back(i);
      }
    }
  return d;
}

}  // namespace vq
