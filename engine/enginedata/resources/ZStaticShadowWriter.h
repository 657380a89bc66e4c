// Writes a static-shadow block (layout in ZStaticShadowBlock.h) from regions given cell by
// cell: for the scene compiler, the tests and the fuzz seeds. Grids follow the regions, each
// 4-aligned with its projector after it; the cell index, when asked for, spans the regions'
// union on x and z, and lists for every cell the regions whose x/z box meets it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZStaticShadowBlock.h"

namespace vq {

struct ZStaticShadowSource {
  struct Region {
    // A box of `flags` with a width × height grid, every cell set.
    static Region Box(const ZVec3& min, const ZVec3& max, std::uint8_t flags, std::uint16_t width = 0,
                      std::uint16_t height = 0) {
      Region r;
      r.min = min;
      r.max = max;
      r.flags = flags;
      r.width = width;
      r.height = height;
      r.cells.assign(std::size_t(width) * height, 1);
      return r;
    }
    ZVec3 min{0.0f, 0.0f, 0.0f};
    ZVec3 max{0.0f, 0.0f, 0.0f};
    std::uint8_t flags = 0;  // staticshadow::kFlag*
    std::uint8_t intensity = 255;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> cells;  // width × height, row-major; non-zero is shadowed (covered)
    ZStaticShadowProjector projector;  // written for a light region with kFlagPayload
  };
  std::vector<Region> regions;
  std::uint8_t indexColumns = 0;  // 0: no cell index
  std::uint8_t indexRows = 0;
};

// A projector looking straight down on a region: world x and z over the region's box map to
// texture u and v 0..1; it stands above the box's centre; white, texture word 0.
ZStaticShadowProjector MakeTopDownProjector(const ZVec3& min, const ZVec3& max);

// False with `error` when a region's cells do not match its size, or a cell index is asked for
// with more than 254 regions or a block past 64 KiB (its lists are reached by 16-bit offsets).
bool WriteStaticShadowBlock(const ZStaticShadowSource& source, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace vq
