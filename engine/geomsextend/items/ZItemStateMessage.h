// The data of the item state messages (MSG_ITEMSETSTATE to an item, MSG_ITEMGETANIMNAME to a
// state event): the state asked for ("lState", an ITEMSTATE bit), the item it is for ("rItem")
// and the animation name a state event answers ("strAnimName", an interned text or null). It
// travels as a message payload handle (ZMessagePayload<ZItemStateMessage>), never as a pointer
// in the data word; the receivers fill in their answers, so the fields are mutable.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

struct ZItemStateMessage {
  mutable std::uint32_t lState = 0;
  mutable ZGEOMREF rItem = 0;
  mutable const char* strAnimName = nullptr;
};

}  // namespace vq
