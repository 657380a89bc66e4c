/*
 * Carries an event from allocation in the event buffer through its start-up states, running and
 * stopping to destruction. Construction registers the event with the scene and gives it a handle;
 * AdvanceEventToStage then runs one state operation after another. Since an operation or message
 * may delete the event, the code keeps the handle and resolves it again before touching the
 * object. Request flags live in m_Flags, and SyncUpdateLists turns them into actual list
 * membership, recorded in m_ListFlags.
 */
#include "engine/geomsbase/events/ZEventBase.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace {

const RTP::cDescriptor s_EventProperties{nullptr, nullptr, 0};

// now + truncate(phase × seconds × 1024) in 32-bit float arithmetic.
EngineTicks SpreadTimer(ZSceneServices& scene, float seconds) {
  const float phase = scene.TakeUpdatePhase();
  // A second is 1024 ticks: phase 0.5 with 0.1 seconds gives 51.2, cut to 51 ticks from now.
  // Differing phases keep events with equal intervals from all falling due together.
  return scene.GetGameTime() + static_cast<EngineTicks>(phase * seconds * 1024.0f);
}

}  // namespace

ZEventBase::ZEventBase() {
  ZEventBuffer& buffer = GetEventBuffer();
  // Takes the size recorded by AllocEvent; DestroyEvent needs it later to give the memory back.
  m_nSizeWords = buffer.TakeAllocatedSize(this);
  VQ_ASSERT_MSG(m_nSizeWords != 0, "an event constructed outside the event buffer");
  ZSceneServices& scene = GetSceneServices();
  m_NextTime = SpreadTimer(scene, 0.1f);
  scene.AddEvent(this);
  std::uint32_t saved = 0;
  // A handle announced beforehand is reused, so saved references still resolve to this event;
  // otherwise a new one is assigned. Handle 0 means failure, which KeepNewEvent checks.
  m_Ref = buffer.TakeAnnouncedHandle(saved) ? buffer.AddEventAt(this, saved) : buffer.AddEvent(this);
  ZSceneChanges::Note();
}

ZEventBase::~ZEventBase() {
  ZSceneChanges::Note();
  ZSceneServices& scene = GetSceneServices();
  // An event that never got an owner (a failed creation or load) has nothing to detach from.
  if (m_pOwner) m_pOwner->DetachEvent(this);
  if (m_Ref) GetEventBuffer().ReleaseHandle(m_Ref);
  // Tests m_ListFlags, not m_Flags, because only the former says whether the event really is in
  // the schedule.
  if (m_ListFlags & kEventScheduled) scene.UnscheduleEvent(this);
  if (scene.GetExclusiveEvent() == this) scene.SetExclusiveEvent(nullptr);
  scene.RemoveEvent(this);
}

const RTP::cDescriptor* ZEventBase::GetPropertyDescriptor() const { return &s_EventProperties; }

void* ZEventBase::operator new(std::size_t size, ZSourceTag tag) noexcept {
  return GetEventBuffer().AllocEvent(size, tag.file, tag.line);
}

void ZEventBase::operator delete(void* memory, ZSourceTag) noexcept {
  // Only reached when a constructor throws: the memory goes back untouched by a destructor.
  ZEventBuffer& buffer = GetEventBuffer();
  buffer.FreeEvent(memory, buffer.TakeAllocatedSize(memory));
}

void ZEventBase::operator delete(void*) {
  VQ_FATAL("an event freed with delete; events go back through DeleteEvent");
}

void ZEventBase::RunStateOperation() {
  switch (m_nState) {
    case kEventCreated:
      OnInit();
      break;
    case kEventInitialised:
      OnStage1();
      break;
    case kEventStage3:
      OnStart();
      break;
    case kEventStarted:
      OnStage4();
      break;
    case kEventStopping:
      // Dead before OnStop runs: a deletion that OnStop causes (of the event itself, or of its
      // owner, whose geom deletes its events) finds the event past OnStop and destroys it
      // without running OnStop again.
      m_nState = kEventDead;
      OnStop();
      break;
    default:
      break;
  }
}

// Only marks the state and destroys nothing. Before running, the event goes straight to dead and
// skips OnStop; a running one becomes stopping, and a repeated call changes nothing.
void ZEventBase::Stop() {
  if (m_nState <= kEventStarted) {
    m_nState = kEventDead;
  } else if (m_nState == kEventRunning) {
    m_nState = kEventStopping;
  }
}

// Returns 0 only when the event was deleted during Dispatch. 1 also covers a message ignored in
// the created state and an event finished and destroyed here, so it does not prove the pointer is
// still valid.
int ZEventBase::SendMessage(std::uint32_t kind, std::uint32_t data, std::uint16_t message) {
  const ZEVENTREF ref = m_Ref;
  VQ_ASSERT_MSG(GetEventFromRef(ref) == this, "a message sent to an event whose handle does not resolve");
  if (m_nState == kEventCreated) return 1;
  if (m_nState >= kEventStopping) {
    // Asked to stop earlier: not dispatched, but finished now (OnStop) and destroyed.
    AdvanceEventToStage(this, kEventDead, true);
    return 1;
  }
  VQ_ASSERT_MSG(m_pOwner != nullptr, "a message sent to an event without owner");
  Dispatch(kind, message, data);
  if (GetEventFromRef(ref) != this) return 0;
  if (m_nState > kEventRunning) AdvanceEventToStage(this, kEventDead, true);
  return 1;
}

void ZEventBase::SyncUpdateLists() {
  std::uint32_t wanted = m_Flags;
  if (m_pOwner && m_pOwner->m_pBaseGeom && (m_pOwner->m_pBaseGeom->m_Flags & kGeomDisabled)) {
    // Masks only the local copy: m_Flags keeps the requests, so a later sync after the geom is
    // enabled restores the lists.
    wanted &= ~kEventListBits;
  }
  ZSceneServices& scene = GetSceneServices();
  const bool inUpdateList = (m_ListFlags & kEventUpdateBits) != 0;
  if ((wanted & kEventUpdateBits) && !inUpdateList) {
    scene.MoveToPriorityList(this);
  } else if (!(wanted & kEventUpdateBits) && inUpdateList) {
    scene.MoveToIdleList(this);
  }
  if ((wanted & kEventScheduled) && !(m_ListFlags & kEventScheduled)) {
    scene.ScheduleEvent(this);
  } else if (!(wanted & kEventScheduled) && (m_ListFlags & kEventScheduled)) {
    scene.UnscheduleEvent(this);
    m_pScheduledEvent = nullptr;
  }
  // Updated last, since the tests above compare the wanted flags with the old membership.
  m_ListFlags = wanted & kEventListBits;
}

void ZEventBase::EnableFrameUpdate(bool whilePaused) {
  if (whilePaused) {
    m_Flags |= kEventWhilePaused;
  } else {
    m_Flags &= ~kEventWhilePaused;
  }
  if (!(m_Flags & kEventFrameUpdate)) {
    m_Flags |= kEventFrameUpdate;
    SyncUpdateLists();
  }
}

void ZEventBase::DisableFrameUpdate() {
  m_Flags &= ~kEventFrameUpdate;
  SyncUpdateLists();
}

// An interval of zero or less keeps the previous one, but the timer restarts on every call.
void ZEventBase::EnableTimedUpdate(float seconds) {
  if (seconds > 0.0f) m_fInterval = seconds;
  m_NextTime = SpreadTimer(GetSceneServices(), m_fInterval);
  if (!(m_Flags & kEventTimedUpdate)) {
    m_Flags |= kEventTimedUpdate;
    SyncUpdateLists();
  }
}

void ZEventBase::DisableTimedUpdate() {
  m_Flags &= ~kEventTimedUpdate;
  SyncUpdateLists();
}

void ZEventBase::DisableScheduling() {
  m_Flags &= ~kEventScheduled;
  SyncUpdateLists();
}

void ZEventBase::SetSoloUpdate(bool on) {
  ZSceneServices& scene = GetSceneServices();
  if (on) {
    scene.SetExclusiveEvent(this);
  } else if (scene.GetExclusiveEvent() == this) {
    scene.SetExclusiveEvent(nullptr);
  }
}

// The walk starts at the owner's own base geom, so an owner that is itself such a group counts.
// Without an owner the answer is false.
bool ZEventBase::IsUnderSkipSaveGroup() const {
  for (const ZBaseGeom* r = m_pOwner ? m_pOwner->m_pBaseGeom : nullptr; r; r = r->m_pParent) {
    if (r->m_pGeom && r->m_pGeom->IsKindOf(&geomclass::ZSkipSaveGroup)) return true;
  }
  return false;
}

// Runs operations until the target state is reached. An operation that leaves the state alone
// moves it one step on: a running event sent to dead first becomes stopping, then runs OnStop.
// Returns null once the event is gone.
ZEventBase* AdvanceEventToStage(ZEventBase* event, int target, bool deleteDead) {
  if (target < kEventStopping || event->m_nState > kEventStarted) {
    while (event->m_nState < target) {
      const std::uint8_t before = event->m_nState;
      const ZEVENTREF ref = event->m_Ref;
      event->RunStateOperation();
      if (GetEventFromRef(ref) != event) return nullptr;  // it was deleted by its own operation
      if (event->m_nState == before) {
        ++event->m_nState;
      } else if (event->m_nState == kEventStopping && target < kEventStopping) {
        target = kEventDead;  // it asked to stop: it runs OnStop and dies
      }
    }
  } else {
    event->m_nState = kEventDead;  // never ran: no OnStop
  }
  if (event->m_nState == kEventDead && deleteDead) {
    DestroyEvent(event);
    return nullptr;
  }
  return event;
}

ZEventBase* StartEvent(ZEventBase* event) {
  return AdvanceEventToStage(event, GetSceneServices().GetEventStage(), true);
}

// Runs OnStop only for an event that is running or stopping. Called again from within OnStop, it
// finds the state dead and destroys at once; the outer call then sees the handle no longer resolve
// and returns.
void DeleteEvent(ZEventBase* event) {
  if (!event) return;
  if (event->m_nState < kEventRunning) {
    event->m_nState = kEventDead;
  } else if (event->m_nState < kEventDead) {
    const ZEVENTREF ref = event->m_Ref;
    AdvanceEventToStage(event, kEventDead, false);
    if (GetEventFromRef(ref) != event) return;
  }
  DestroyEvent(event);
}

void DestroyEvent(ZEventBase* event) {
  ZEventBuffer& buffer = GetEventBuffer();
  const std::uint16_t words = event->m_nSizeWords;
  // The size and the start of the complete object must be read before the destructor runs, as both
  // depend on the live object.
  void* memory = dynamic_cast<void*>(event);
  event->~ZEventBase();
  buffer.FreeEvent(memory, words);
}

// On false the event has already been destroyed, so the caller must drop its pointer.
bool KeepNewEvent(ZEventBase* event) {
  if (event->m_Ref != 0) return true;
  DestroyEvent(event);
  return false;
}

}  // namespace vq
