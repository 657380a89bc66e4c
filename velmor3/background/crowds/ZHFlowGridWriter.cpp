/*
 * Turns a map of open cells into packed cell values and serialises a grid description into a
 * little-endian byte block. The two steps meet in the description's cells, which can take the
 * vector MakeHFlowCells returns. WriteHFlowGrid appends its sections one after another, so the
 * order of its calls is the layout.
 */
#include "velmor3/background/crowds/ZHFlowGridWriter.h"

#include <bit>

#include "common/basic/ZByteOrder.h"

namespace vq {

std::vector<std::uint32_t> MakeHFlowCells(int width, int height, const std::vector<bool>& open,
                                          const std::vector<std::uint8_t>& floors) {
  std::vector<std::uint32_t> cells(std::size_t(width) * std::size_t(height), 0);
  auto isOpen = [&](int x, int z) {
    return x >= 0 && z >= 0 && x < width && z < height && open[std::size_t(x) + std::size_t(z) * width];
  };
  // Quadrant q covers headings q * 90 .. q * 90 + 90 degrees, heading 0 along +x, 90 along +z.
  static constexpr int kDir[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int z = 0; z < height; ++z) {
    for (int x = 0; x < width; ++x) {
      if (!isOpen(x, z)) continue;
      std::uint32_t value = 0;
      for (int q = 0; q < 4; ++q) {
        const int dx = kDir[q][0], dz = kDir[q][1];
        int steps = 0;
        // A step counts when both axis cells and the diagonal cell at that distance are open, so a
        // closed cell on either axis ends the quadrant.
        while (steps < 14 && isOpen(x + (steps + 1) * dx, z) && isOpen(x, z + (steps + 1) * dz) &&
               isOpen(x + (steps + 1) * dx, z + (steps + 1) * dz))
          ++steps;
        // With at most 14 steps the value stays within 15 and fits the quadrant's four bits. The 1
        // keeps an open cell nonzero even when hemmed in: 0x1111 with floor 0, against 0 for a
        // closed cell.
        value |= std::uint32_t(1 + steps) << (4 * q);
      }
      const std::size_t i = std::size_t(x) + std::size_t(z) * width;
      value |= std::uint32_t(i < floors.size() ? floors[i] : 0) << 24;
      cells[i] = value;
    }
  }
  return cells;
}

std::vector<std::uint8_t> WriteHFlowGrid(const ZHFlowGridDesc& grid) {
  std::vector<std::uint8_t> out;
  auto u32 = [&out](std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    StoreLE32(&out[at], v);
  };
  auto bytes = [&out](const std::vector<std::uint8_t>& b, std::size_t n) {
    // Pads with zeros past the end of b and cuts off at n, which gives the lighting section a
    // fixed size whatever the list holds.
    for (std::size_t i = 0; i < n; ++i) out.push_back(i < b.size() ? b[i] : 0);
  };
  u32(std::uint32_t(ZHFlowGrid::kVersion));
  u32(0);
  u32(0);
  u32(0);
  u32(std::uint32_t(grid.width));
  u32(std::uint32_t(grid.height));
  for (std::uint32_t c : grid.cells) u32(c);
  u32(std::uint32_t(grid.visibilityWidth));
  u32(std::uint32_t(grid.visibilityHeight));
  bytes(grid.visibility, grid.visibility.size());
  u32(std::uint32_t(grid.lightWidth));
  u32(std::uint32_t(grid.lightHeight));
  bytes(grid.lightMap, grid.lightMap.size());
  bytes({}, ZHFlowGrid::kGapBytes);
  u32(std::uint32_t(grid.paradeWidth));
  u32(std::uint32_t(grid.paradeHeight));
  bytes(grid.paradeMap, grid.paradeMap.size());
  bytes({}, ZHFlowGrid::kGapBytes);
  bytes(grid.lighting, std::size_t(ZHFlowGrid::kLightingRecords) * ZHFlowGrid::kLightingRecordBytes);
  u32(std::uint32_t(grid.circles.size()));
  for (const ZHFlowCircle& c : grid.circles) {
    // 36 zero bytes and four words make a circle record 52 bytes long.
    bytes({}, 36);
    u32(std::bit_cast<std::uint32_t>(c.position.x));
    u32(std::bit_cast<std::uint32_t>(c.position.y));
    u32(std::bit_cast<std::uint32_t>(c.position.z));
    u32(std::bit_cast<std::uint32_t>(c.radius));
  }
  return out;
}

}  // namespace vq
