// Script natives that drive cars, through the vehicles' hooks (ZVehicleHooks): a destination
// on the car's path and its speeds from one factor. A reference that resolves to nothing, or
// to a geom that is no car, does nothing and answers 0.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/services/ZVehicleHooks.h"

namespace vq::scriptnatives {

std::int32_t CarSetTarget(Ref car, float x, float y, float z, bool stop) {
  ZGEOM* geom = ResolveNativeRef(car);
  return geom ? GetVehicleHooks().SetTarget(geom, ZVec3{x, y, z}, stop) : 0;
}

std::int32_t CarSetSpeed(Ref car, float factor) {
  ZGEOM* geom = ResolveNativeRef(car);
  return geom ? GetVehicleHooks().SetSpeed(geom, factor) : 0;
}

}  // namespace vq::scriptnatives
