/*
 * Holds the installed surfaces pointer and decides, from the feet position and the caller's wake,
 * when a wading character starts another ripple.
 */
#include "engine/geomsbase/services/ZWaterSurfaces.h"

#include <cmath>

namespace vq {

namespace water_surfaces {
ZWaterSurfaces* s_pSurfaces = nullptr;
}

ZWaterSurfaces* GetWaterSurfaces() { return water_surfaces::s_pSurfaces; }

ZWaterSurfaces* SetWaterSurfaces(ZWaterSurfaces* surfaces) {
  ZWaterSurfaces* previous = water_surfaces::s_pSurfaces;
  water_surfaces::s_pSurfaces = surfaces;
  return previous;
}

bool WadeThroughWater(ZWaterSurfaces& surfaces, const ZVec3& feet, bool strong, ZWaterWake& wake) {
  float height = 0.0f;
  std::uint32_t value = 0;
  if (!surfaces.FindSurface(feet.x, feet.z, height, value) || !(feet.y < height)) return false;
  // Each axis is tested alone: moving 8 on x and 8 on z starts no ripple, although the distance is
  // over 11 units.
  if (wake.started && std::fabs(feet.x - wake.last.x) <= ZWaterWake::kStep &&
      std::fabs(feet.z - wake.last.z) <= ZWaterWake::kStep)
    return false;
  surfaces.StartRipple(feet, value, strong);
  wake.last = feet;
  wake.started = true;
  return true;
}

}  // namespace vq
