// The crowd grid: the precomputed 2D map a crowd lives on, a block of the scene's data. Cells
// are W across (gx, the area's width) by H deep (gz, its depth), cell (x, z) at x + z * W.
//
// Block layout, little-endian, in order:
//   int32 version (1), 12 bytes the crowd does not read, int32 W, int32 H,
//   W * H uint32 cells: 0 = nobody stands or moves there; bits 4q..4q+3 the openness (0-15) of
//     heading quadrant q (headings q * 16384 .. q * 16384 + 16383); bits 24-31 the floor height,
//   visibility map: int32 bw, int32 bh, (bw / 8) * bh bytes (drawing's occluder bits),
//   light-index map: int32 w1, int32 h1, w1 * h1 bytes (lighting record per map cell),
//   1024 bytes, parade map: int32 w2, int32 h2, w2 * h2 bytes (bit 7: off the route, else
//   bits 0-6 the parade heading in steps of 512), 1024 bytes,
//   256 lighting records of 112 bytes,
//   int32 circle count, then 52 bytes each: 36 unread, ZVec3 position (world), float radius.
//
// Load copies the block into memory of its own after checking every size against the bytes
// that remain, so a grid that loaded can be indexed anywhere inside its dimensions; the
// light-index map stays writable (a dance party relights it every frame). Every look-up by a
// grid position is bounds-checked: a position off the grid reads as a blocked cell (0), the
// light index 0 and an off-route parade byte (0x80).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZHFlowCircle {
  ZVec3 position;  // world units
  float radius;    // world units
};

class ZHFlowGrid {
 public:
  static constexpr std::int32_t kVersion = 1;
  static constexpr std::uint32_t kHeaderBytes = 24;         // version, 12 bytes, W, H
  static constexpr std::uint32_t kGapBytes = 1024;          // each of the two unread tables
  static constexpr std::uint32_t kLightingRecords = 256;
  static constexpr std::uint32_t kLightingRecordBytes = 112;
  static constexpr std::uint32_t kCircleBytes = 52;
  // Largest side of the grid and of each map, and most cells of the grid.
  static constexpr std::int32_t kMaxSide = 2047;  // a saved position (cells x 16) fits an int16
  static constexpr std::uint32_t kMaxCells = 1u << 20;
  static constexpr std::uint8_t kOffRoute = 0x80;

  // The openness nibble of quadrant q (0-3) of a cell value.
  static int Openness(std::uint32_t cell, int q) { return int(cell >> (4 * q)) & 15; }
  // The floor height byte of a cell value.
  static int FloorHeight(std::uint32_t cell) { return int(cell >> 24); }

  // False (with `error` saying what does not fit, the grid left empty) when the block is not
  // a version-1 grid that lies wholly inside `size` bytes.
  bool Load(const std::uint8_t* data, std::uint32_t size, std::string& error);
  bool IsLoaded() const { return m_W > 0; }
  // The block's size as loaded (the bytes Load read).
  std::uint32_t ByteSize() const { return m_nBytes; }

  int Width() const { return m_W; }
  int Height() const { return m_H; }
  bool Contains(int x, int z) const { return x >= 0 && z >= 0 && x < m_W && z < m_H; }
  // The cell value, 0 off the grid.
  std::uint32_t Cell(int x, int z) const { return Contains(x, z) ? m_Cells[std::size_t(x) + std::size_t(z) * m_W] : 0; }
  // The cell under a grid position (int(x), int(z)); 0 off the grid.
  std::uint32_t CellAt(float x, float z) const;
  const std::vector<std::uint32_t>& Cells() const { return m_Cells; }

  int VisibilityWidth() const { return m_VisW; }
  int VisibilityHeight() const { return m_VisH; }
  // Bit `x` of row `z` of the visibility map (bit x & 7 of byte x / 8); false off the map.
  bool IsOccluder(int x, int z) const;

  // The maps of other resolutions, indexed by scaling a grid position: map x = int(w * gx / W).
  int LightMapWidth() const { return m_LightW; }
  int LightMapHeight() const { return m_LightH; }
  std::uint8_t LightIndexAt(float gx, float gz) const;
  std::vector<std::uint8_t>& LightMap() { return m_LightMap; }
  std::uint8_t ParadeAt(float gx, float gz) const;
  // Lighting record 0-255 (112 bytes).
  const std::uint8_t* LightingRecord(int index) const { return &m_Lighting[std::size_t(index & 255) * kLightingRecordBytes]; }
  const std::vector<ZHFlowCircle>& Circles() const { return m_Circles; }

 private:
  void Clear();
  // The index into a w x h map of a grid position, or -1 off the map.
  int MapIndex(int w, int h, float gx, float gz) const;

  std::int32_t m_W = 0, m_H = 0;
  std::int32_t m_VisW = 0, m_VisH = 0;
  std::int32_t m_LightW = 0, m_LightH = 0;
  std::int32_t m_ParadeW = 0, m_ParadeH = 0;
  std::uint32_t m_nBytes = 0;
  std::vector<std::uint32_t> m_Cells;
  std::vector<std::uint8_t> m_Visibility;
  std::vector<std::uint8_t> m_LightMap;
  std::vector<std::uint8_t> m_ParadeMap;
  std::vector<std::uint8_t> m_Lighting;
  std::vector<ZHFlowCircle> m_Circles;
};

}  // namespace vq
