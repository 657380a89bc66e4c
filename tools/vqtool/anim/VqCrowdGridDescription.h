// The crowd grid of a ZHFlow geom, described inside the geom's block of a scene description:
//
//   crowdgrid {
//     size W H                    cells across (x) and deep (z), 1 to 2047 each; first
//     floor N                     the floor height (0-255 units) of every open cell (0)
//     row "..#.."                 H rows of W cells, z = 0 first: '.' open, '#' blocked
//     parade ">>>v.."             H rows or none: '.' off the route, '>' '<' along +x / -x,
//                                 'v' '^' along +z / -z (the next / previous row)
//     light "0123f"               H rows or none: the lighting record (hex digit) per cell
//     occluders "..##"            H rows or none: '#' a cell that hides what lies behind it
//     lighting N 0a0b...          lighting record N (0-255): up to 112 bytes in hex pairs
//     circle X,Y,Z RADIUS         a static circle people are pushed out of (world units)
//   }
//
// Each quadrant's openness is worked out from the open cells (MakeHFlowCells). The block goes
// into the scene data and the flow's value "m_lGrid" places it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"

namespace vq::tool {

struct CrowdGridSource {
  int width = 0, height = 0;
  int floor = 0;
  std::vector<std::string> rows, parade, light, occluders;
  std::vector<std::vector<std::uint8_t>> lighting = std::vector<std::vector<std::uint8_t>>(256);
  std::vector<ZHFlowCircle> circles;
};

// One statement of the block; false with `what` when it is not one or does not fit.
bool CrowdGridLine(const std::vector<DescriptionToken>& tokens, CrowdGridSource& source, std::string& what);
// The grid block; false with `what` when a statement is missing or rows are short.
bool WriteCrowdGrid(const CrowdGridSource& source, std::vector<std::uint8_t>& out, std::string& what);

}  // namespace vq::tool
