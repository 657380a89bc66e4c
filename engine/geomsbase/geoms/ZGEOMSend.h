// A message from geom to geom as ZGEOM::SendMessageTo delivers it: the target's own handler,
// then its events, each event's turn as SendToEvents takes it. ZGEOM::SendMessageTo runs this
// code; a caller that sends one message to many geoms in a walk (the player asking every object
// in his reach for its offers) runs it in line, once it knows that the sender's SendMessageTo
// is that one (SendsThroughBase), so an override is still called whenever there is one.
//
// Rules of a turn: while the scene's change count stands still nothing was made or deleted, so
// the target and its event need no second look-up; when it moved, or an event ended itself,
// the turn ends out of line. False when the target was deleted on the way.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/events/ZGeomEventList.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {
namespace geomsend {

// True when the SendMessageTo bound to `sender` is ZGEOM's own: a walk that sends one message
// to many geoms may then run SendMessageToGeom in line and still behave as the virtual call.
// False for an override, and wherever the compiler cannot tell.
bool SendsThroughBase(const ZGEOM& sender);

// The end of an event's turn when the scene's change count moved during the dispatch (the geom
// or the event may be gone) or the event ended itself. Out of line: the common turn, where
// neither happened, then keeps only the count and the event past the handler's call.
bool FinishChangedDispatch(ZGEOM* geom, ZEventBase* event, ZEVENTREF handle, ZGEOMREF self,
                           std::uint64_t before);

// SendToEvents over a list of several handles, on a copy taken first.
bool DispatchToEventList(ZGEOM* geom, ZGeomEventList& list, std::uint32_t kind, std::uint32_t data,
                         std::uint32_t message);

// One event's turn of SendToEvents: the system message to an event that takes it, and an
// event that ended itself during the dispatch goes now. In line into every walk: a message to
// a group makes one such turn per receiver. `reached`, when given, is set to the event when
// the message reached it and nothing was made or deleted from the event's look-up on (its
// handle still names it), and left as it is otherwise.
__attribute__((always_inline)) inline bool DispatchToEvent(ZGEOM* geom, ZEventBase* event, ZEVENTREF handle,
                                                           std::uint32_t kind, std::uint32_t data,
                                                           std::uint32_t message,
                                                           ZEventBase** reached = nullptr) {
  if (event->m_bGeomUpdate) return true;
  if (kind != kEventKindMessage && !(event->m_Flags & kind)) return true;
  if (event->m_nState < kEventInitialised || event->m_nState > kEventRunning) return true;
  const ZGEOMREF self = geom->m_SelfRef;
  const std::uint64_t before = ZSceneChanges::Now();
  event->Dispatch(kind, std::uint16_t(message), data);
  // The state is read only while the count stands still: the event is then still there.
  if (ZSceneChanges::Now() != before || event->m_nState > kEventRunning) [[unlikely]]
    return FinishChangedDispatch(geom, event, handle, self, before);
  if (reached) *reached = event;
  return true;
}

// SendToEvents itself, in line where a message is sent: with the kind known, a message to a
// geom of one event runs in one function from the sender to the event's handler. `reached` as
// for DispatchToEvent, for a geom of one event.
__attribute__((always_inline)) inline bool SendToEventsOf(ZGEOM* geom, std::uint32_t kind, std::uint32_t data,
                                                          std::uint32_t message,
                                                          ZEventBase** reached = nullptr) {
  if (!geom->m_pEventList) return true;
  ZGeomEventList& list = geom->m_pEventList->m_List;
  // Most geoms have one event: its handle is the whole list, no copy is needed.
  if (const ZEVENTREF only = list.SingleHandle()) {
    ZEventBase* event = GetEventFromRef(only);
    if (!event) {
      list.Remove(only);  // stale
      return true;
    }
    return DispatchToEvent(geom, event, only, kind, data, message, reached);
  }
  if (!list.IsNotEmpty()) return true;
  return DispatchToEventList(geom, list, kind, data, message);
}

// The base send: the target's OnMessage, then its events; false when the target was deleted
// on the way. `target` is not null. `reached`, when given and the target has one event, is set
// to that event when the message reached it and nothing was made or deleted from its look-up
// to the end of the send, so that its handle still names it; it is left as it is otherwise.
__attribute__((always_inline)) inline bool SendMessageToGeom(ZGEOM* target, std::uint32_t message,
                                                             std::uint32_t data,
                                                             ZEventBase** reached = nullptr) {
  // The geom's own handler may delete it; while the scene's change count stands still, nothing
  // was made or deleted and its handle needs no look-up.
  const ZGEOMREF ref = target->m_SelfRef;
  const std::uint64_t before = ZSceneChanges::Now();
  target->OnMessage(message & 0xFFFFu, data);
  if (ZSceneChanges::Now() != before && GetGeomFromRef(ref) != target) return false;
  return SendToEventsOf(target, kEventKindMessage, data, message & 0xFFFFu, reached);
}

}  // namespace geomsend
}  // namespace vq
