// The mesh of the route and walker save target and its seeds: a floor of 4 x 4 cells of 100 in
// four graphs with a block left out in the middle, so that saved routes name nodes, vertices
// and custom points of several graphs. Walkers draw random numbers when they are made: the
// target and the seed writer pin them to one value, so that an input covers the same code in
// every run.
#pragma once

#include "engine/zstdlib/math/ZMath.h"
#include "tests/support/VqNavMeshes.h"

namespace vq::fuzz {

inline ZNavMeshSource NavRouteMesh() {
  test::NavGrid grid;
  grid.m_Blocked = {{1, 1}, {2, 1}, {1, 2}};
  return test::NavGridSource(grid);
}

inline const ZMathRandomSource& NavRouteRandom() {
  static const ZMathRandomSource source{[](void*) { return 0.5f; }, [](void*) { return 0.0f; }, nullptr};
  return source;
}

}  // namespace vq::fuzz
