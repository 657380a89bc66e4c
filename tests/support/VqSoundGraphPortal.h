// A square door of 200 × 200 units standing across the x axis at `x`, from z0 to z0 + 200, for
// the sound-graph tests' three-room levels.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq::test {

inline tool::VqSoundGraphContents::Portal PortalQuad(const char* name, std::uint32_t back, std::uint32_t front,
                                                     float x, float z0, float opening) {
  tool::VqSoundGraphContents::Portal p;
  p.name = name;
  p.back = back;
  p.front = front;
  p.opening = opening;
  const float c[4][3] = {{x, 0, z0}, {x, 200, z0}, {x, 200, z0 + 200}, {x, 0, z0 + 200}};
  std::memcpy(p.corners, c, sizeof c);
  return p;
}

}  // namespace vq::test
