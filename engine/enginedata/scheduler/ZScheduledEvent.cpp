/*
 * Makes, schedules, runs and destroys the schedule entries of events. Make takes pool memory and
 * links the new entry with the manager; Destroy undoes both once the entry is out of its list and
 * not running. Changes to the interval or priority mark a waiting entry dirty and leave the move
 * to the manager's passes, while an entry in no list is filed at once when its interval is set.
 * During a run only the fields change, and the manager places the entry by them afterwards.
 */
#include "engine/enginedata/scheduler/ZScheduledEvent.h"

#include <cstring>
#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/scheduler/ZScheduler.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/system/memory/ZPoolAllocator.h"

namespace vq {

// The pool is sized by ZScheduledEvent alone, so a larger script entry would leave room for fewer
// than kPoolEntries.
static_assert(sizeof(ZScheduledScript) == sizeof(ZScheduledEvent), "a script entry adds nothing");

namespace {

// Room for kPoolEntries entries with the pool's block header each, and the start alignment.
constexpr std::size_t kEntryBlock = (sizeof(ZScheduledEvent) + ZPoolAllocator::kGranule - 1) /
                                        ZPoolAllocator::kGranule * ZPoolAllocator::kGranule +
                                    ZPoolAllocator::kHeaderSize;
constexpr std::size_t kPoolBytes = ZScheduledEvent::kPoolEntries * kEntryBlock + ZPoolAllocator::kGranule;
alignas(16) unsigned char s_PoolBlock[kPoolBytes];

ZScheduler& Manager() {
  ZScheduler* scheduler = FindScheduler();
  VQ_ASSERT_MSG(scheduler != nullptr, "a schedule entry used without a scheduled-event manager");
  return *scheduler;
}

}  // namespace

ZPoolAllocator ZScheduledEvent::s_PoolAllocator(s_PoolBlock, sizeof s_PoolBlock,
                                                "ZScheduledEvent::s_PoolAllocator");

// Sets the run context and the running flag, and clears both again, also when the routine
// throws.
struct ZScheduledEvent::RunScope {
  ZScheduler& scheduler;
  ZScheduledEvent& entry;
  RunScope(ZScheduler& s, ZScheduledEvent& e) : scheduler(s), entry(e) {
    // The destructor clears the context instead of restoring an earlier one, so an inner run would
    // wipe that of the outer.
    VQ_ASSERT_MSG(s.m_pRunEntry == nullptr, "scheduled runs nested");
    entry.m_Flags |= kRunning;
    scheduler.m_pRunEntry = &entry;
    scheduler.m_RunEvent = entry.m_Event;
  }
  ~RunScope() {
    // The entry still stands here: RequestDelete only marks a running one, and the manager
    // destroys it after Run has returned.
    entry.m_Flags &= ~kRunning;
    scheduler.m_pRunEntry = nullptr;
    scheduler.m_RunEvent = 0;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

// The entry starts as a ring of one, so the walk in Destroy always finds its way back.
ZScheduledEvent::ZScheduledEvent(ZEVENTREF event) : m_Event(event), m_pSibling(this) {}

template <class T>
T* ZScheduledEvent::Make(ZEVENTREF event) {
  void* memory = s_PoolAllocator.Alloc(sizeof(T));
  if (!memory) {
    Log("Scheduler: no room for another schedule entry (the pool holds %d); event %u is not scheduled",
        kPoolEntries, event);
    return nullptr;
  }
  T* entry = ::new (memory) T(event);
  Manager().Link(entry);
  return entry;
}

ZScheduledEvent* ZScheduledEvent::Create(ZEventBase* event) {
  const char* name = event->GetClassName();
  if (name && std::strcmp(name, "ScriptC") == 0) return Make<ZScheduledScript>(event->GetRef());
  return Make<ZScheduledEvent>(event->GetRef());
}

static IScheduleEntryKeeper* ScheduleKeeperOf(ZEventBase* event) {
  return event ? dynamic_cast<IScheduleEntryKeeper*>(event) : nullptr;
}

void ZScheduledEvent::Destroy(ZScheduledEvent* entry) {
  VQ_ASSERT_MSG(!entry->IsInList() && !entry->IsRunning(),
                "a schedule entry destroyed while listed or running");
  // The keeper hears first, while the entry is still whole and in its ring. After a RequestDelete
  // this is its second call for the entry, now with destroyed true.
  if (IScheduleEntryKeeper* keeper = ScheduleKeeperOf(GetEventFromRef(entry->m_Event)))
    keeper->OnScheduleEntryLeaving(*entry, true);
  // A sleeping routine is unwound first, while everything it may look at still stands.
  entry->m_Routine.Abandon();
  // The ring is linked one way, so the predecessor is found by going round. In A, B, C, destroying
  // B stops at A and links A to C; an entry alone stops at itself.
  ZScheduledEvent* previous = entry;
  while (previous->m_pSibling != entry) previous = previous->m_pSibling;
  const bool alone = previous == entry;
  previous->m_pSibling = entry->m_pSibling;
  // The handle is resolved again because the unwinding above ran destructors. After RequestDelete
  // the event's pointer is already null, so no sibling takes its place.
  if (ZEventBase* event = GetEventFromRef(entry->m_Event)) {
    if (event->m_pScheduledEvent == entry) event->m_pScheduledEvent = alone ? nullptr : previous;
  }
  Manager().Unlink(entry);
  entry->~ZScheduledEvent();
  s_PoolAllocator.Free(entry);
}

ZScheduledEvent* ZScheduledEvent::JoinAsClone(ZScheduledEvent* clone) {
  if (!clone) return nullptr;
  clone->m_pSibling = m_pSibling;
  m_pSibling = clone;
  // Only the priority is copied: a clone made during a run must not count as running, and its
  // interval stays 0.
  clone->m_Flags = m_Flags & kPriorityMask;
  // Marked before it is listed, the clone has no list bit to set yet; Append sets it on seeing the
  // dirty flag.
  clone->MarkDirty();
  Manager().Append(GetPriority(), clone);
  return clone;
}

ZScheduledEvent* ZScheduledEvent::Clone() { return JoinAsClone(Make<ZScheduledEvent>(m_Event)); }

ZScheduledEvent* ZScheduledScript::Clone() { return JoinAsClone(Make<ZScheduledScript>(m_Event)); }

// An entry alone in its list gets itself back, so a walk has to stop where it began, not at null.
ZScheduledEvent* ZScheduledEvent::GetNext() const {
  if (m_pNext || !IsInList()) return m_pNext;
  return Manager().PeekFirst(m_nList);  // the last entry leads back to the first
}

void ZScheduledEvent::MarkDirty() {
  m_Flags |= kDirty;
  // The entry of the turn being run is placed by its interval right after the run; only other
  // changes need the filing pass at the next frame's start.
  ZScheduler& manager = Manager();
  if (manager.m_pTurnEntry != this) {
    manager.m_bDirty = true;
    // TakeTurns runs lists together only while none ahead has this bit. The range test also keeps
    // an entry in no list from shifting by -1.
    if (m_nList >= 0 && m_nList < ZScheduler::kPriorities) manager.m_nMaybeDirty |= 1u << m_nList;
  }
}

void ZScheduledEvent::SetInterval(float seconds) {
  // 0.5 s gives 512 ticks. A positive time under 1/1024 s truncates to 0, which keeps the entry in
  // its priority list instead of stopping it.
  const std::int32_t interval = seconds > 0.0f ? static_cast<std::int32_t>(seconds * 1024.0f) : kStopInterval;
  // A sleeping entry's schedule word is its wake time, so any new interval is a change.
  const bool sleeping = m_nList == ZScheduler::kTimedList && !IsDirty();
  const std::int32_t current = sleeping ? m_lWake : m_lInterval;
  m_lInterval = interval;
  if (interval != current) MarkDirty();
  if (!IsInList() && !IsRunning()) Manager().File(this);
}

void ZScheduledEvent::SetIntervalTicks(std::int32_t ticks) {
  const bool sleeping = m_nList == ZScheduler::kTimedList && !IsDirty();
  const std::int32_t current = sleeping ? m_lWake : m_lInterval;
  m_lInterval = ticks;
  if (ticks != current) MarkDirty();
  // The filing passes look only through lists, so an unlisted entry is filed here. With
  // kDeleteInterval that destroys it, and the caller must not touch it again.
  if (!IsInList() && !IsRunning()) Manager().File(this);
}

void ZScheduledEvent::ResumeWait(std::int32_t ticks) {
  // A running entry must stay at the front of its list, which RunTurn asserts, so it only gets its
  // new interval.
  if (ticks <= 0 || IsRunning()) {
    SetIntervalTicks(ticks);
    return;
  }
  ZScheduler& manager = Manager();
  m_lInterval = ticks;
  // File accepts only unlisted entries. It sets the wake time to frame time plus ticks: 300 ticks
  // at time 5000 wake at 5300.
  if (IsInList()) manager.TakeOut(this);
  manager.File(this);
}

void ZScheduledEvent::SetPriority(int priority) {
  VQ_ASSERT_MSG(priority >= 0 && priority <= 15, "a schedule priority outside 0 to 15");
  const int old = GetPriority();
  m_Flags = (m_Flags & ~kPriorityMask) | std::uint32_t(priority);
  // RunTurn compares the priority with the list after a run, and a sleeper joins the list of its
  // new priority when it wakes.
  if (IsRunning() || m_lInterval != 0) return;
  MarkDirty();
  // The frame's filing pass visits only priority lists flagged this way, and the entry still sits
  // in the old one.
  Manager().MarkDirty(old);
}

std::int32_t ZScheduledEvent::GetRemainingTicks() const {
  // A dirty entry's wake time may belong to its former interval, so the interval itself is the
  // answer.
  if (m_lInterval < 0 || IsDirty()) return m_lInterval;
  const EngineTicks left = m_nList == ZScheduler::kTimedList ? m_lWake - Manager().GetFrameTime() : 0;
  return left > 0 ? left : 0;
}

float ZScheduledEvent::GetRemainingSeconds() const { return static_cast<float>(GetRemainingTicks()) / 1024.0f; }

void ZScheduledEvent::RequestDelete(ZEventBase* event) {
  ZScheduledEvent* entry = event->m_pScheduledEvent;
  VQ_ASSERT_MSG(entry != nullptr, "a schedule entry deleted for an event that has none");
  if (IScheduleEntryKeeper* keeper = ScheduleKeeperOf(event)) keeper->OnScheduleEntryLeaving(*entry, false);
  entry->m_lInterval = kDeleteInterval;
  // Cleared before File can destroy the entry, so that Destroy does not hand the event a sibling
  // instead.
  event->m_pScheduledEvent = nullptr;
  if (entry->IsRunning()) return;  // destroyed right after its run
  entry->MarkDirty();
  // Nothing would ever file an entry in no list: it goes now, with a sleeping routine's stack.
  if (!entry->IsInList()) Manager().File(entry);
}

void ZScheduledEvent::Run() {
  ZScheduler& scheduler = Manager();
  RunScope scope(scheduler, *this);
  const bool eventAlive = GetEventFromRef(m_Event) != nullptr;
  if (!eventAlive) {
    // The event went while the entry waited: a sleeping routine is never resumed, and the
    // entry goes after this run.
    m_Routine.Abandon();
    m_lInterval = kDeleteInterval;
    return;
  }
  // Both calls come back when the routine ends or suspends; one that has ended starts from the top
  // at the next run.
  const os::OsFiberRun result =
      m_Routine.IsSuspended() ? m_Routine.Resume() : m_Routine.Start(&ZScheduledEvent::RoutineEntry, this);
  if (result == os::OsFiberRun::kRefused) {
    Log("Scheduler: no stack for the scheduled routine of event %u; it is tried again at its next turn",
        m_Event);
  }
}

void ZScheduledEvent::RoutineEntry(void* user) {
  auto* entry = static_cast<ZScheduledEvent*>(user);
  if (ZEventBase* event = GetEventFromRef(entry->m_Event)) event->OnScheduledTrigger();
}

bool ZScheduledEvent::Suspend() {
  ZScheduler* scheduler = FindScheduler();
  ZScheduledEvent* entry = scheduler ? scheduler->GetRunningEntry() : nullptr;
  // A script entry never starts its routine, so a Suspend during its run returns false here.
  if (!entry || os::OsFiber::Current() != &entry->m_Routine) return false;
  return os::OsFiber::Suspend();
}

void ZScheduledScript::Run() {
  RunScope scope(Manager(), *this);
  ZEventBase* event = GetEventFromRef(m_Event);
  if (!event) {
    m_lInterval = kDeleteInterval;  // the event went while the entry waited
    return;
  }
  // Of several clones, the one being run becomes the event's entry, so a RequestDelete from the
  // message handler hits this one.
  event->m_pScheduledEvent = this;
  event->SendMessage(kEventKindScheduled, 0, 0);
}

}  // namespace vq
