// How the natives turn what a script hands them into geoms and radians.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq::scriptnatives {

// The geom of a script's reference: null for 0, a stale reference, or while no scene is
// loaded (a script may call a native then).
inline ZGEOM* ResolveNativeRef(std::uint32_t ref) {
  ZGeomBuffer* buffer = FindGeomBuffer();
  return buffer && ref ? buffer->GetGeom(ref) : nullptr;
}

// The geom of a reference when it is a T, else null.
template <class T>
T* NativeRefAs(std::uint32_t ref) {
  ZGEOM* geom = ResolveNativeRef(ref);
  return geom && geom->IsKindOf<T>() ? static_cast<T*>(geom) : nullptr;
}

// Angles handed to natives are degrees.
constexpr float kNativeDegreesToRadians = 0.017453292f;

}  // namespace vq::scriptnatives
