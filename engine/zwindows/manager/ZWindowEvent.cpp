/*
 * Passes a window event by payload handle; the receiver resolves it to the sender's own record,
 * not a copy.
 */
#include "engine/zwindows/manager/ZWindowEvent.h"

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

ZWindowEvent* ResolveWindowEvent(std::uint32_t data) {
  ZWindowEvent* const* event = ZMessagePayload<ZWindowEvent*>::Resolve(data);
  return event ? *event : nullptr;
}

bool SendWindowEvent(ZGEOM* geom, ZWindowEvent& event) {
  if (!geom) return false;
  const ZMessagePayload<ZWindowEvent*> payload(&event);
  if (payload.Handle() == 0) return false;
  geom->HandleMessage(kWindowInputMessage, payload.Handle(), nullptr);
  // Not reset before sending, so a reused record can still hold an earlier true.
  return event.handled;
}

}  // namespace vq
