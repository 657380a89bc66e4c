// ZNavLocation: a point of the navigation mesh as the path finder knows it.
//
// A location names the component (a convex floor polygon) and the graph it lies in, -1 for
// each when not known, and whether the point lies on that component's floor (inside 1) or off
// the mesh with only the nearest component known (inside 0). "None" is component and graph -1,
// inside 0 and a zero position. Units are scene units (centimetres), y up.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZNavLocation {
  std::int16_t m_Component = -1;   // -1: not known
  std::int16_t m_Graph = -1;       // -1: not known
  std::uint8_t m_Inside = 0;       // 1: on the component's floor
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};

  bool HasComponent() const { return m_Component >= 0; }
  void SetNone() { *this = ZNavLocation{}; }
};

}  // namespace vq
