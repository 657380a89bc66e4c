// ZVehicleMover: the path mover a car or a boat owns. A scene unloads its navigation before it
// deletes its geoms, so when a vehicle goes its obstacles may stand on a path finder that is
// gone: the mover then forgets them instead of removing them from freed memory.
#pragma once

#include "engine/shared/vehicles/movers/PathMover.h"

namespace vq {

class ZVehicleMover final : public PathMover {
 public:
  explicit ZVehicleMover(ZMoverOwner* owner) : PathMover(owner) {}
  ~ZVehicleMover() override;
};

}  // namespace vq
