// Door requests: a character asks a door to open or close on his behalf. The door answers the
// request in its own time (it may be locked, blocked or already moving); the caller learns
// nothing back.
//
// The request travels as the door's "OperateDoor" message whose data word is a payload handle
// of a ZDoorRequest (the request's value), valid for the call; the character is the sender. This is the least of the level's doors the player
// needs: the doors themselves (states, locks, keyholes, the characters in their way) are not
// here.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;

struct ZDoorRequest {
  bool open = true;    // open (true) or close (false)
  ZGEOMREF actor = 0;  // the character on whose behalf
};

// False when the door is null or the scene has no "OperateDoor" message.
bool RequestDoorOpen(ZGEOM* door, ZGEOMREF actor);
bool RequestDoorClose(ZGEOM* door, ZGEOMREF actor);
// The request message's id (0 until a scene resolves it).
std::uint16_t OperateDoorMessage();

}  // namespace vq
