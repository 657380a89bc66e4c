// The vehicles' answers to the script natives (ZVehicleHooks): a car's mover takes the
// destination and the speeds; any other geom is no car.
#include "engine/geomsbase/services/ZVehicleHooks.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "engine/shared/vehicles/cars/ZCar.h"

namespace vq {

namespace vehiclehooks {

class Hooks final : public ZVehicleHooks {
 public:
  std::int32_t SetTarget(ZGEOM* car, const ZVec3& destination, bool stop) override {
    if (!car->IsKindOf<ZCar>()) return 0;
    static_cast<ZCar*>(car)->GetPathMover().StartPath(destination, stop);
    return 1;
  }
  std::int32_t SetSpeed(ZGEOM* car, float factor) override {
    if (!car->IsKindOf<ZCar>()) return 0;
    static_cast<ZCar*>(car)->GetPathMover().SetDefaults(1200.0f * factor, 500.0f * factor, 500.0f * factor,
                                                        1200.0f * factor);
    return 1;
  }
};

Hooks s_Hooks;

}  // namespace vehiclehooks

void InstallVehicleScriptHooks() { SetVehicleHooks(&vehiclehooks::s_Hooks); }

}  // namespace vq
