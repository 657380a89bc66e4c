// The scene's static-shadow block: boxes (regions) baked with the level, each with a coarse bit
// grid of shadowed 50-unit cells; a light region names a projector instead, whose record (its
// payload) follows the region's grid. Moving objects sample it each frame for their ambient
// level and their light links. Little-endian, offsets from the block start:
//   0   u32 region count n
//   4   u32 offset of the cell index, 0 for none
//   8   n × 32-byte regions: min xyz f32, max xyz f32, u32 grid offset, 2 bytes unused,
//       flags byte (kFlag*), intensity byte (0..255)
//   grid: u16 width w, u16 height h, w × h bits row-major (bit x + w z; bit k is bit k % 8 of
//       byte k / 8); a light region's payload at 4 + J, J = (w h / 8 + 4) rounded down to a
//       multiple of 4 (ZStaticShadowProjector, kProjectorBytes)
//   cell index: min xyz f32, max xyz f32, byte columns c, byte rows r, 2 bytes unused, c × r
//       u16 offsets (row-major) from byte 28 of the index, each of a list of region numbers
//       ended by 255.
// Attach checks every grid, payload, cell-index offset and region number against the block, so
// the sampling reads it without checks of its own. A block is refused whole. A light link
// names a projector by its key: the block offset of its payload plus the block's key base
// (never an address). A scene holds a block of its own and one per room that carries one; the
// scene database gives each a base of its own, so that the keys of two blocks never meet and
// a link made in one room's block names nothing in another's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

namespace staticshadow {
constexpr std::uint8_t kFlagConstantOff = 1u << 1;  // alone: the region samples 0
constexpr std::uint8_t kFlagConstantOn = 1u << 2;   // alone: the region samples 1
constexpr std::uint8_t kFlagLight = 1u << 3;        // a light region: it names a projector
constexpr std::uint8_t kFlagPayload = 1u << 4;      // the light region carries its projector
constexpr std::uint8_t kEndOfList = 255;            // ends a cell's region list
constexpr float kCellSize = 50.0f;
constexpr std::uint32_t kHeaderBytes = 8;
constexpr std::uint32_t kRegionBytes = 32;
constexpr std::uint32_t kCellIndexHeaderBytes = 28;
// Projector record: 16 f32 projection (row-major, as the shader constant takes it), colour
// r, g, b (f32 0..1), world position x, y, z (f32), u32 texture word (low 16 bits the texture
// id, bit 31 wrap U, bit 30 wrap V).
constexpr std::uint32_t kProjectorBytes = 92;
}  // namespace staticshadow

struct ZStaticShadowRegion {
  ZVec3 min{0.0f, 0.0f, 0.0f};
  ZVec3 max{0.0f, 0.0f, 0.0f};
  std::uint32_t gridOffset = 0;
  std::uint8_t flags = 0;
  std::uint8_t intensity = 0;
};

struct ZStaticShadowGrid {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  const std::uint8_t* bits = nullptr;
};

struct ZStaticShadowCellIndex {
  ZVec3 min{0.0f, 0.0f, 0.0f};
  ZVec3 max{0.0f, 0.0f, 0.0f};
  std::uint8_t columns = 0;
  std::uint8_t rows = 0;
};

struct ZStaticShadowProjector {
  float projection[16] = {};
  float colour[3] = {1.0f, 1.0f, 1.0f};
  ZVec3 position{0.0f, 0.0f, 0.0f};
  // Low 16 bits the texture id; bit 31 wrap U, bit 30 wrap V, bit 29 an additive projection.
  std::uint32_t textureWord = 0;
};

class ZStaticShadowBlock {
 public:
  // The payload of a grid of w × h cells: its offset from the grid's start.
  static std::uint32_t PayloadDistance(std::uint32_t width, std::uint32_t height);

  // Takes and checks the block, whose projector keys start at `keyBase` (see above). False
  // with `what` saying what does not hold (the block is then empty); so is a block whose keys
  // would run past 32 bits.
  bool Attach(std::vector<std::uint8_t> bytes, std::string& what, std::uint32_t keyBase = 0);
  void Clear();
  bool IsAttached() const { return !m_bytes.empty(); }
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

  std::uint32_t RegionCount() const { return m_nRegions; }
  // Region i (below RegionCount).
  ZStaticShadowRegion Region(std::uint32_t i) const;
  ZStaticShadowGrid Grid(const ZStaticShadowRegion& region) const;
  // The block offset of a light region's projector, 0 when it carries none.
  std::uint32_t PayloadOffset(const ZStaticShadowRegion& region) const;
  // The key of a light region's projector (its offset plus the key base), 0 when it carries
  // none.
  std::uint32_t PayloadKey(const ZStaticShadowRegion& region) const;
  std::uint32_t KeyBase() const { return m_nKeyBase; }

  bool HasCellIndex() const { return m_lCellIndex != 0; }
  ZStaticShadowCellIndex CellIndex() const;
  // The region numbers listed for a cell (column below columns, row below rows), `count` of
  // them (the end mark not counted); null without an index.
  const std::uint8_t* CellRegions(std::uint32_t column, std::uint32_t row, std::uint32_t& count) const;

  // The projector whose key is `key`; false when no light region of this block has it.
  bool ReadProjector(std::uint32_t key, ZStaticShadowProjector& out) const;

 private:
  bool Check(std::string& what);

  std::vector<std::uint8_t> m_bytes;
  std::uint32_t m_nRegions = 0;
  std::uint32_t m_lCellIndex = 0;
  std::uint32_t m_nKeyBase = 0;           // added to a payload's offset for its key
  std::vector<std::uint32_t> m_Payloads;  // sorted block offsets of the light regions' projectors
};

}  // namespace vq
