// ZSailing: the family of vehicles that travel on water (boats). The plain kind has no mover
// and no move model.
#pragma once

#include "engine/shared/vehicles/base/ZVehicle.h"

namespace vq {

class ZSailing : public ZVehicle {
  VQ_GEOM_CLASS(ZSailing)

 public:
  static constexpr std::int32_t kClassConstant = 2100161;
};

}  // namespace vq
