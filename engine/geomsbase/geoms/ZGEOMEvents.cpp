// The events of a geom: attaching, finding, copying and removing them, messages from geom to
// geom and into their events, and the geom's own per-frame and timed updates through its
// geom update event.
//
// Walks that call into events work on a copy of the handles taken first, so events may attach,
// detach or delete events (and their geom) while the walk runs; every handle is resolved again
// before use, and a walk whose geom was deleted stops without touching it.
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/geoms/ZGEOMSend.h"
#include "engine/geomsbase/geoms/ZMessageWalk.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// The handles of a geom's list at one moment; small lists stay on the stack.
class EventSnapshot {
 public:
  // Takes the handles that resolve; with dropStale the others leave the list.
  EventSnapshot(ZGeomEventList& list, bool dropStale) {
    ZGeomEventListIterator it;
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      if (GetEventFromRef(h)) {
        Push(h);
      } else if (dropStale) {
        list.RemoveCurrent(it);
      }
    }
  }
  int Count() const { return m_nCount; }
  ZEVENTREF operator[](int i) const { return i < kInline ? m_Inline[i] : m_More[std::size_t(i - kInline)]; }

 private:
  static constexpr int kInline = 16;
  void Push(ZEVENTREF h) {
    if (m_nCount < kInline) {
      m_Inline[m_nCount] = h;
    } else {
      m_More.push_back(h);
    }
    ++m_nCount;
  }
  ZEVENTREF m_Inline[kInline];
  std::vector<ZEVENTREF> m_More;
  int m_nCount = 0;
};

}  // namespace

ZGeomEventHeader* ZGEOM::GetEventList() {
  if (!m_pEventList) m_pEventList = ZNEW ZGeomEventHeader();
  return m_pEventList;
}

static bool EventInSceneData(const void* p) {
  ZSceneServices* scene = FindSceneServices();
  if (!scene || !p) return false;
  std::uint32_t size = 0;
  const std::uint8_t* block = scene->GetSceneDataBlock(size);
  return block && p >= block && static_cast<const std::uint8_t*>(p) < block + size;
}

void ZGEOM::FreeEventList() {
  if (!m_pEventList) return;
  const ZGEOMREF self = GetRefFromGeom(this);
  RemoveAllEvents();
  if (GetGeomFromRef(self) != this) return;  // an event's OnStop deleted this geom
  // Extra init data is only ever shared from the scene data block; nothing else is owned.
  m_pEventList->m_pExtraInitData = nullptr;
  ZDelete(m_pEventList);
  m_pEventList = nullptr;
}

void ZGEOM::CopyEventsFrom(ZGEOM* other) {
  const ZGEOMREF self = GetRefFromGeom(this);
  FreeEventList();
  if (GetGeomFromRef(self) != this || !other->m_pEventList) return;
  const std::uint8_t* extra = other->m_pEventList->m_pExtraInitData;
  VQ_ASSERT_MSG(!extra || EventInSceneData(extra), "shared extra init data outside the scene data block");
  GetEventList()->m_pExtraInitData = extra;
  CopyEvents(other);
}

void ZGEOM::CopyEvents(ZGEOM* other) {
  const ZGEOMREF self = GetRefFromGeom(this);
  RemoveAllEvents();
  if (GetGeomFromRef(self) != this || !other->m_pEventList) return;
  EventSnapshot events(other->m_pEventList->m_List, true);
  // Every copy is attached before any starts, and they then go through the stages together,
  // as the events of a loaded geom do: one that asks its geom something while it starts (a
  // particle's launch request) finds the copies of its neighbours there to answer.
  std::vector<ZEVENTREF> copies;
  for (int i = 0; i < events.Count(); ++i) {
    if (ZEventBase* source = GetEventFromRef(events[i])) {
      if (ZEventBase* copy = CopyEvent(source)) copies.push_back(copy->GetRef());
    }
  }
  const int target = GetSceneServices().GetEventStage();
  for (int stage = kEventInitialised; stage <= target; ++stage) {
    for (ZEVENTREF ref : copies) {
      if (GetGeomFromRef(self) != this) return;
      if (ZEventBase* copy = GetEventFromRef(ref); copy && copy->m_nState < stage) {
        AdvanceEventToStage(copy, stage, true);
      }
    }
  }
}

ZEventBase* ZGEOM::CopyEvent(ZEventBase* source) {
  if (source->m_bGeomUpdate) {
    EnableGeomUpdate(source->m_Flags);
    return nullptr;
  }
  const auto* rout = static_cast<const ZBaseConRout*>(source);
  const ZRoutClassEntry* cls = source->GetClassName() ? rout->GetRoutineInfo() : nullptr;
  if (!cls) return nullptr;
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), cls->info.header.className);
  ZEventBase* event = entry ? entry->Create() : nullptr;
  if (!event) return nullptr;
  if (!AttachEvent(event)) {
    DestroyEvent(event);
    return nullptr;
  }
  event->CopyFrom(source);
  return event;
}

ZEventBase* ZGEOM::GetEventByName(const char* pattern) {
  if (!m_pEventList) return nullptr;
  ZGeomEventList& list = m_pEventList->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    ZEventBase* event = GetEventFromRef(h);
    if (!event || event->m_bGeomUpdate) continue;
    const char* name = event->GetClassName();
    if (name && WildcardCompare(name, pattern) == 0) return event;
  }
  return nullptr;
}

ZEventBase* ZGEOM::AddEvent(const char* className) {
  const ZRoutClassEntry* entry = className ? FindRoutClass(GetRoutClassRegistry(), className) : nullptr;
  if (!entry) return nullptr;
  ZEventBase* event = MakeAttachedEvent(*entry);
  return event ? StartEvent(event) : nullptr;
}

ZEventBase* ZGEOM::MakeAttachedEvent(const ZRoutClassEntry& entry) {
  ZEventBase* event = entry.Create();
  if (!event) return nullptr;
  if (!AttachEvent(event)) {
    DestroyEvent(event);
    return nullptr;
  }
  return event;
}

bool ZGEOM::AttachEvent(ZEventBase* event) {
  if (!GetEventList()->m_List.Add(event->m_Ref)) return false;
  // An event belongs to one geom: the previous owner's list would keep a handle that goes
  // stale when the event is deleted.
  if (event->m_pOwner && event->m_pOwner != this) event->m_pOwner->DetachEvent(event);
  event->m_pOwner = this;
  event->SyncUpdateLists();
  return true;
}

void ZGEOM::DetachEvent(ZEventBase* event) {
  if (!event) return;
  if (m_pEventList) m_pEventList->m_List.Remove(event->m_Ref);
  // Out of the list the event is no longer this geom's: an owner kept here would be detached
  // from again when the event is deleted, after this geom may have gone.
  if (event->m_pOwner == this) event->m_pOwner = nullptr;
}

void ZGEOM::RemoveAllEvents() {
  if (!m_pEventList) return;
  const ZGEOMREF self = GetRefFromGeom(this);
  while (m_pEventList->m_List.IsNotEmpty()) {
    const ZEVENTREF ref = m_pEventList->m_List.GetAt(0);
    ZEventBase* event = GetEventFromRef(ref);
    if (event) {
      VQ_ASSERT_MSG(event->m_pOwner == this, "an event in a geom's list that the geom does not own");
      DeleteEvent(event);
      // Its OnStop may have deleted this geom (a geom being deleted stays until this returns).
      if (GetGeomFromRef(self) != this) return;
    }
    m_pEventList->m_List.Remove(ref);  // a handle that did not resolve, or one the event left behind
  }
}

void ZGEOM::RemoveEventByName(const char* pattern) {
  if (ZEventBase* event = GetEventByName(pattern)) RemoveEvent(event);
}

void ZGEOM::RemoveEvent(ZEventBase* event) {
  if (!event || !m_pEventList || !m_pEventList->m_List.Contains(event->m_Ref)) return;
  VQ_ASSERT_MSG(event->m_pOwner == this, "removing an event that the geom does not own");
  DeleteEvent(event);
}

void ZGEOM::ResetEvents() {
  if (!m_pEventList) return;
  EventSnapshot events(m_pEventList->m_List, true);
  for (int i = 0; i < events.Count(); ++i) {
    if (ZEventBase* event = GetEventFromRef(events[i])) event->Reset();
  }
}

void ZGEOM::NotifyEvents(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if (!m_pEventList) return;
  EventSnapshot events(m_pEventList->m_List, true);
  for (int i = 0; i < events.Count(); ++i) {
    if (ZEventBase* event = GetEventFromRef(events[i])) event->OnNotify(a, b, c, d);
  }
}

void ZGEOM::SyncEventLists() {
  if (!m_pEventList) return;
  ZGeomEventList& list = m_pEventList->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    if (ZEventBase* event = GetEventFromRef(h)) {
      event->SyncUpdateLists();
    } else {
      list.RemoveCurrent(it);
    }
  }
}

void ZGEOM::OnEnabledChanged(bool enabled) {
  if (!m_pEventList) return;
  if (enabled) {
    const ZGEOMREF self = GetRefFromGeom(this);
    EventSnapshot events(m_pEventList->m_List, true);
    for (int i = 0; i < events.Count(); ++i) {
      if (ZEventBase* event = GetEventFromRef(events[i])) StartEvent(event);
      if (GetGeomFromRef(self) != this) return;
    }
  }
  SyncEventLists();
}

// --- Geom updates

ZEventBase* ZGEOM::FindGeomUpdateEvent() {
  if (!m_pEventList) return nullptr;
  ZGeomEventList& list = m_pEventList->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    ZEventBase* event = GetEventFromRef(h);
    if (!event) {
      list.RemoveCurrent(it);
    } else if (event->m_bGeomUpdate) {
      return event;
    }
  }
  return nullptr;
}

ZEventBase* ZGEOM::EnableGeomUpdate(std::uint32_t flags) {
  flags &= kGeomUpdateEnableMask;
  GetEventList();
  if (ZEventBase* event = FindGeomUpdateEvent()) {
    // The next timed update comes at the next tick.
    event->m_NextTime = GetSceneServices().GetGameTime();
    event->m_Flags |= flags;
    event->SyncUpdateLists();
    return event;
  }
  ZEventBase* event = GetSceneServices().CreateGeomUpdateEvent();
  if (!event) return nullptr;
  event->m_Flags = flags;
  if (!AttachEvent(event)) {
    DestroyEvent(event);
    return nullptr;
  }
  return event;
}

void ZGEOM::DisableGeomUpdate(std::uint32_t flags) {
  const std::uint32_t mask = flags & kGeomUpdateDisableMask;
  if (!m_pEventList || !mask) return;
  EventSnapshot events(m_pEventList->m_List, false);
  for (int i = 0; i < events.Count(); ++i) {
    ZEventBase* event = GetEventFromRef(events[i]);
    if (!event || !event->m_bGeomUpdate || !(event->m_Flags & mask)) continue;
    event->m_Flags &= ~mask;
    event->SyncUpdateLists();
    DeleteEvent(event);
  }
}

void ZGEOM::SetGeomUpdateInterval(float seconds) {
  ZEventBase* event = FindGeomUpdateEvent();
  if (event && (event->m_Flags & kEventTimedUpdate)) event->m_fInterval = seconds;
}

// --- Messages

namespace geomsend {

__attribute__((noinline)) bool FinishChangedDispatch(ZGEOM* geom, ZEventBase* event, ZEVENTREF handle,
                                                     ZGEOMREF self, std::uint64_t before) {
  if (ZSceneChanges::Now() != before) {
    if (GetGeomFromRef(self) != geom) return false;
    if (GetEventFromRef(handle) != event) return true;
  }
  if (event->m_nState > kEventRunning) {
    VQ_ASSERT_MSG(event->m_pOwner == geom, "an ended event that the geom does not own");
    DeleteEvent(event);
    if (GetGeomFromRef(self) != geom) return false;  // its OnStop deleted the geom
  }
  return true;
}

bool SendsThroughBase(const ZGEOM& sender) {
#if defined(__GNUC__) && !defined(__clang__)
  // g++ gives the function a virtual member is bound to for an object, and ZGEOM's own for
  // the class's member; other compilers take the virtual call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  using Send = bool (*)(ZGEOM*, ZGEOM*, std::uint32_t, std::uint32_t);
  ZGEOM& geom = const_cast<ZGEOM&>(sender);
  return reinterpret_cast<Send>(geom.*(&ZGEOM::SendMessageTo)) ==
         reinterpret_cast<Send>(&ZGEOM::SendMessageTo);
#pragma GCC diagnostic pop
#else
  return false;
#endif
}

__attribute__((noinline)) bool DispatchToEventList(ZGEOM* geom, ZGeomEventList& list, std::uint32_t kind,
                                                   std::uint32_t data, std::uint32_t message) {
  EventSnapshot events(list, true);
  for (int i = 0; i < events.Count(); ++i) {
    ZEventBase* event = GetEventFromRef(events[i]);
    if (event && !DispatchToEvent(geom, event, events[i], kind, data, message)) return false;
  }
  return true;
}

}  // namespace geomsend

bool ZGEOM::SendToEvents(std::uint32_t kind, std::uint32_t data, std::uint32_t message, ZGEOM* /*sender*/) {
  return geomsend::SendToEventsOf(this, kind, data, message);
}

bool ZGEOM::HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  // The geom's own code runs outside any group's message walk: what it sends walks anew.
  ZMessageWalk::Scope outside(0);
  const ZGEOMREF self = m_SelfRef;
  const std::uint64_t before = ZSceneChanges::Now();
  OnMessage(message & 0xFFFFu, data);
  if (ZSceneChanges::Now() != before && GetGeomFromRef(self) != this) return false;
  return SendToEvents(kEventKindMessage, data, message & 0xFFFFu, sender);
}

bool ZGEOM::SendMessageToRef(ZGEOMREF ref, std::uint32_t message, std::uint32_t data) {
  ZGEOM* target = GetGeomFromRef(ref);
  return target ? SendMessageTo(target, message, data) : false;
}

bool ZGEOM::SendMessageTo(ZGEOM* target, std::uint32_t message, std::uint32_t data) {
  VQ_ASSERT_MSG(target != nullptr, "a message sent to no geom");
  return geomsend::SendMessageToGeom(target, message, data);
}

bool ZGEOM::DeliverMessageToRef(ZGEOMREF ref, std::uint32_t message, std::uint32_t data) {
  ZGEOM* target = GetGeomFromRef(ref);
  return target ? target->ReceiveMessage(message, data, this) : false;
}

bool ZGEOM::ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  return HandleMessage(message, data, sender);
}

}  // namespace vq
