/*
 * Sends a door its open or close wish as an "OperateDoor" message, where a true result means only
 * that it was sent.
 */
#include "velmor3/background/doors/ZDoorRequests.h"

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace doorrequests {
static ZMessageId OperateDoor("OperateDoor");
}  // namespace doorrequests

std::uint16_t OperateDoorMessage() { return doorrequests::OperateDoor.Id(); }

static bool SendRequest(ZGEOM* door, bool open, ZGEOMREF actor) {
  if (!door || !OperateDoorMessage()) return false;
  ZMessagePayload<ZDoorRequest> payload(ZDoorRequest{open, actor});
  // With no actor, or one whose reference no longer resolves, the door itself is the sender.
  ZGEOM* sender = actor ? GetGeomFromRef(actor) : nullptr;
  (sender ? sender : door)->SendMessageTo(door, OperateDoorMessage(), payload.Handle());
  return true;
}

bool RequestDoorOpen(ZGEOM* door, ZGEOMREF actor) { return SendRequest(door, true, actor); }
bool RequestDoorClose(ZGEOM* door, ZGEOMREF actor) { return SendRequest(door, false, actor); }

}  // namespace vq
