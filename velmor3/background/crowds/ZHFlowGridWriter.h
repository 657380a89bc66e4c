// Writes crowd grid blocks (the layout ZHFlowGrid reads) from a grid held in memory, and makes
// the cell values of a grid from which cells are open: the content tool, the tests, the
// benchmarks and the fuzz seeds build their grids with it.
#pragma once

#include <cstdint>
#include <vector>

#include "velmor3/background/crowds/ZHFlowGrid.h"

namespace vq {

struct ZHFlowGridDesc {
  int width = 0, height = 0;
  std::vector<std::uint32_t> cells;  // width * height, x + z * width
  int visibilityWidth = 0, visibilityHeight = 0;
  std::vector<std::uint8_t> visibility;  // (visibilityWidth / 8) * visibilityHeight bytes
  int lightWidth = 0, lightHeight = 0;
  std::vector<std::uint8_t> lightMap;  // lightWidth * lightHeight
  int paradeWidth = 0, paradeHeight = 0;
  std::vector<std::uint8_t> paradeMap;  // paradeWidth * paradeHeight
  // 256 records of 112 bytes; shorter is padded with zeros.
  std::vector<std::uint8_t> lighting;
  std::vector<ZHFlowCircle> circles;
};

// The cell values of a width x height grid: 0 where `open` is false; elsewhere each heading
// quadrant's openness is 1 + the number of steps (at most 14) one can take from the cell into
// that quadrant (along both of its axes and its diagonal) over open cells, and the top byte is
// the cell's floor height (`floors` may be empty: height 0).
std::vector<std::uint32_t> MakeHFlowCells(int width, int height, const std::vector<bool>& open,
                                          const std::vector<std::uint8_t>& floors);

// The grid block, little-endian; the maps and lists as given (sizes are not checked here).
std::vector<std::uint8_t> WriteHFlowGrid(const ZHFlowGridDesc& grid);

}  // namespace vq
