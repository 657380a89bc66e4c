// ZELEVATORBOUND: a standard object, child of an elevator car, whose box bounds the car's
// cabin. The car hands it out on "GETELEVBOUND"; characters test whether they stand inside
// it.
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZELEVATORBOUND : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZELEVATORBOUND)

 public:
  static constexpr std::int32_t kClassConstant = 0x200112;
};

}  // namespace vq
