// ZDoorInfo: what a door answers to "RequestDoorInfo" (the data word is a payload handle of a
// pointer to one of these, which the door fills in). A door that does not answer leaves
// `answered` false.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZDoorInfo {
  bool answered = false;
  std::int32_t state = -1;  // 0 open, 1 closed, 2 closing, 3 opening, 4 (moving) open
  bool locked = false;
  bool keyhole = false;
  bool keyRequired = false;        // the door needs a key to be unlocked
  ZVec3 normal{0.0f, 0.0f, 0.0f};  // the opening normal (world)
  ZGEOMREF inTheWay[2] = {0, 0};   // characters standing in the door's way; 0 none
};

}  // namespace vq
