/*
 * Forwards the scene events' questions through one process-wide pointer to the installed links,
 * answering 0 or false while that pointer is null.
 */
#include "engine/eventsbase/services/ZEventGameLinks.h"

namespace vq {

namespace {
IEventGameLinks* s_pEventGameLinks = nullptr;
}  // namespace

// Only the pointer is stored, never deleted here, so the caller keeps the object alive while
// installed.
IEventGameLinks* SetEventGameLinks(IEventGameLinks* links) {
  IEventGameLinks* previous = s_pEventGameLinks;
  s_pEventGameLinks = links;
  return previous;
}

ZGEOMREF GetPlayerGeomRef(int index) { return s_pEventGameLinks ? s_pEventGameLinks->GetPlayerGeom(index) : 0; }

bool MoveFreeCamera(ZBaseGeom* record, float speed) {
  return s_pEventGameLinks && s_pEventGameLinks->MoveFreeCamera(record, speed);
}

IEventGameLinks* FindEventGameLinks() { return s_pEventGameLinks; }

ZGEOMREF GetRenderCameraRef() { return s_pEventGameLinks ? s_pEventGameLinks->GetRenderCamera() : 0; }

}  // namespace vq
