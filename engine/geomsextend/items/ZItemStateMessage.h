// The data of the item state messages (MSG_ITEMSETSTATE, MSG_ITEMGETANIMNAME): the state asked
// for ("lState", an ITEMSTATE bit) and the item it is for ("rItem"). It travels as a message
// payload handle (ZMessagePayload<ZItemStateMessage>), never as a pointer in the data word.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

struct ZItemStateMessage {
  std::uint32_t lState = 0;
  ZGEOMREF rItem = 0;
};

}  // namespace vq
