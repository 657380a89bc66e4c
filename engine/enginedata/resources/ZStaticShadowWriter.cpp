/*
 * Turns regions given cell by cell into the bytes of one static-shadow block, and builds
 * straight-down projectors for light regions. The block is appended front to back: header, all
 * region records, each grid with its projector, then the optional cell index. Offsets that point
 * forward are first written as 0 and patched once their target's position is known, so the region
 * records must all be out before the first grid.
 */
#include "engine/enginedata/resources/ZStaticShadowWriter.h"

#include <algorithm>
#include <bit>

namespace vq {

namespace {

using namespace staticshadow;

// Goes byte by byte from the low end, so the block is little-endian whatever the host's byte
// order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void PutFloat(std::vector<std::uint8_t>& out, float v) { Put32(out, std::bit_cast<std::uint32_t>(v)); }
void PutVec3(std::vector<std::uint8_t>& out, const ZVec3& v) {
  PutFloat(out, v.x);
  PutFloat(out, v.y);
  PutFloat(out, v.z);
}
// Overwrites four bytes that must already be there; the buffer does not grow.
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}
void Align4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// A constant flag overrides the payload: kFlagLight and kFlagPayload together with kFlagConstantOn
// give no projector record.
bool CarriesProjector(std::uint8_t flags) {
  return (flags & kFlagLight) && (flags & kFlagPayload) && !(flags & (kFlagConstantOff | kFlagConstantOn));
}

}  // namespace

ZStaticShadowProjector MakeTopDownProjector(const ZVec3& min, const ZVec3& max) {
  ZStaticShadowProjector p;
  const float dx = max.x - min.x, dz = max.z - min.z;
  // An axis without extent gets scale 0 instead of a division by zero, so its texture coordinate
  // is 0 everywhere.
  const float sx = dx != 0.0f ? 1.0f / dx : 0.0f, sz = dz != 0.0f ? 1.0f / dz : 0.0f;
  // Row vector times matrix: u = x sx - min.x sx, v = z sz - min.z sz.
  p.projection[0] = sx;
  p.projection[9] = sz;
  // Moves the box's low corner to 0: for x from 100 to 300, sx is 0.005 and this is -0.5, so x =
  // 200 gives u = 0.5.
  p.projection[12] = -min.x * sx;
  p.projection[13] = -min.z * sz;
  p.projection[15] = 1.0f;
  p.position = {(min.x + max.x) * 0.5f, max.y, (min.z + max.z) * 0.5f};
  return p;
}

bool WriteStaticShadowBlock(const ZStaticShadowSource& source, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  const std::size_t n = source.regions.size();
  const bool indexed = source.indexColumns != 0 && source.indexRows != 0;
  if (indexed && n >= kEndOfList) {
    error = "a cell index lists at most 254 regions, not " + std::to_string(n);
    return false;
  }
  Put32(out, std::uint32_t(n));
  Put32(out, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = source.regions[i];
    // The bit loop below runs over the cells, but the grid is sized from width and height: surplus
    // cells would set bits beyond it.
    if (r.cells.size() != std::size_t(r.width) * r.height) {
      error = "region " + std::to_string(i) + ": " + std::to_string(r.cells.size()) + " cells for a " +
              std::to_string(r.width) + "x" + std::to_string(r.height) + " grid";
      return false;
    }
    PutVec3(out, r.min);
    PutVec3(out, r.max);
    Put32(out, 0);  // the grid offset, set below
    Put16(out, 0);
    out.push_back(r.flags);
    out.push_back(r.intensity);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = source.regions[i];
    Align4(out);
    const std::size_t grid = out.size();
    // 24 skips the record's two corner vectors, 12 bytes each.
    Set32(out, kHeaderBytes + i * kRegionBytes + 24, std::uint32_t(grid));
    Put16(out, r.width);
    Put16(out, r.height);
    // The zero fill covers bits and padding, so only shadowed cells need writing: cell 10 sets bit
    // 2 of byte 1.
    out.resize(grid + ZStaticShadowBlock::PayloadDistance(r.width, r.height), 0);
    for (std::size_t k = 0; k < r.cells.size(); ++k)
      if (r.cells[k]) out[grid + 4 + k / 8] |= std::uint8_t(1u << (k % 8));
    if (CarriesProjector(r.flags)) {
      for (float v : r.projector.projection) PutFloat(out, v);
      for (float v : r.projector.colour) PutFloat(out, v);
      PutVec3(out, r.projector.position);
      Put32(out, r.projector.textureWord);
    }
  }
  if (!indexed) return true;

  // Starts from the first region's box, not from zero, which would stretch the union to the
  // origin.
  ZVec3 lo = source.regions.empty() ? ZVec3{0, 0, 0} : source.regions[0].min;
  ZVec3 hi = source.regions.empty() ? ZVec3{0, 0, 0} : source.regions[0].max;
  for (const auto& r : source.regions) {
    lo = {std::min(lo.x, r.min.x), std::min(lo.y, r.min.y), std::min(lo.z, r.min.z)};
    hi = {std::max(hi.x, r.max.x), std::max(hi.y, r.max.y), std::max(hi.z, r.max.z)};
  }
  Align4(out);
  const std::size_t index = out.size();
  Set32(out, 4, std::uint32_t(index));
  PutVec3(out, lo);
  PutVec3(out, hi);
  const int columns = source.indexColumns, rows = source.indexRows;
  out.push_back(std::uint8_t(columns));
  out.push_back(std::uint8_t(rows));
  Put16(out, 0);
  const std::size_t table = out.size();
  out.resize(table + std::size_t(columns) * rows * 2, 0);
  const float cw = (hi.x - lo.x) / float(columns), ch = (hi.z - lo.z) / float(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      // Counted from the table's start, so the table itself uses up range: 200 x 200 cells take
      // 80000 bytes, and the first list already fails.
      const std::size_t list = out.size() - table;
      if (list > 0xFFFF) {
        error = "the cell index's lists pass 64 KiB";
        return false;
      }
      const std::size_t cell = (std::size_t(row) * columns + column) * 2;
      out[table + cell] = std::uint8_t(list);
      out[table + cell + 1] = std::uint8_t(list >> 8);
      const float x0 = lo.x + cw * float(column), x1 = x0 + cw;
      const float z0 = lo.z + ch * float(row), z1 = z0 + ch;
      for (std::size_t i = 0; i < n; ++i) {
        const auto& r = source.regions[i];
        // Borders count as meeting: with 50-unit columns from 0, a region from 0 to 50 is listed
        // in columns 0 and 1.
        if (r.min.x <= x1 && r.max.x >= x0 && r.min.z <= z1 && r.max.z >= z0) out.push_back(std::uint8_t(i));
      }
      out.push_back(kEndOfList);
    }
  return true;
}

}  // namespace vq
