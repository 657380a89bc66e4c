// ZWaterSurfaces: the water surfaces a character can wade through, as the renderer keeps them
// (its water manager installs itself while it exists). A character that walks with its feet
// below a surface starts a ripple there every time it has moved more than 10 units on x or on
// z since its last one (WadeThroughWater); the renderer ages the ripples and draws them.
// Without an installed object there is no water and nothing ripples. Main thread only.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZWaterSurfaces {
 public:
  virtual ~ZWaterSurfaces() = default;
  // The surface height of the water at (x, z) and the value its ripples carry; false where
  // there is none.
  virtual bool FindSurface(float x, float z, float& height, std::uint32_t& value) const = 0;
  // A ripple at `at` (strong: the larger amplitude).
  virtual void StartRipple(const ZVec3& at, std::uint32_t value, bool strong) = 0;
};

// The installed surfaces (borrowed), or null.
ZWaterSurfaces* GetWaterSurfaces();
// Installs `surfaces` (null: none); the previous ones.
ZWaterSurfaces* SetWaterSurfaces(ZWaterSurfaces* surfaces);

// Where a character's last ripple was.
struct ZWaterWake {
  static constexpr float kStep = 10.0f;  // units moved on x or z between two ripples
  ZVec3 last{0.0f, 0.0f, 0.0f};
  bool started = false;
};

// A character with its feet at `feet`: a ripple starts there when the feet are below the
// surface at that point and the character has moved more than kStep on x or z since its last
// ripple (or has none yet), which `wake` then remembers. True when one started.
bool WadeThroughWater(ZWaterSurfaces& surfaces, const ZVec3& feet, bool strong, ZWaterWake& wake);

}  // namespace vq
