// ZDriving: the family of vehicles that drive on land (cars). The plain kind has no mover and
// no move model.
#pragma once

#include "engine/shared/vehicles/base/ZVehicle.h"

namespace vq {

class ZDriving : public ZVehicle {
  VQ_GEOM_CLASS(ZDriving)

 public:
  static constexpr std::int32_t kClassConstant = 2100158;
};

}  // namespace vq
