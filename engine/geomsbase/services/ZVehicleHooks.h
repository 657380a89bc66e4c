// What the script natives ask of the vehicles: give a car a destination on its path and set its
// speeds from one factor. The vehicles install one object with SetVehicleHooks when they are
// linked into a program; without one no geom is a car, and the natives answer 0.
//
// Every operation takes a resolved geom and does the class test itself: a geom that is no car
// gets 0.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;
struct ZVec3;

class ZVehicleHooks {
 public:
  virtual ~ZVehicleHooks() = default;
  // The car's mover starts a path to `destination`, stopping there when `stop` is set; 1 when
  // `car` is a car, else 0.
  virtual std::int32_t SetTarget(ZGEOM* /*car*/, const ZVec3& /*destination*/, bool /*stop*/) { return 0; }
  // The mover's cruising speed 1,200 f, turn speed 500 f, acceleration 500 f and deceleration
  // 1,200 f; 1 when `car` is a car, else 0.
  virtual std::int32_t SetSpeed(ZGEOM* /*car*/, float /*factor*/) { return 0; }
};

// Installs the hooks (null: none); the previous ones.
ZVehicleHooks* SetVehicleHooks(ZVehicleHooks* hooks);
// The installed hooks, or hooks that know no car.
ZVehicleHooks& GetVehicleHooks();

}  // namespace vq
