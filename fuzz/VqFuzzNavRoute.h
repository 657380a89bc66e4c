// The mesh of the route and walker save target and its seeds: a floor of 4 x 4 cells of 100 in
// four graphs with a block left out in the middle, so that saved routes name nodes, vertices
// and custom points of several graphs.
#pragma once

#include "tests/support/VqNavMeshes.h"

namespace vq::fuzz {

inline ZNavMeshSource NavRouteMesh() {
  test::NavGrid grid;
  grid.m_Blocked = {{1, 1}, {2, 1}, {1, 2}};
  return test::NavGridSource(grid);
}

}  // namespace vq::fuzz
