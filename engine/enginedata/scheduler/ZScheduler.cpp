#include "engine/enginedata/scheduler/ZScheduler.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/os/OsTime.h"

namespace vq {

static ZScheduler* s_pScheduler = nullptr;

ZScheduler* FindScheduler() { return s_pScheduler; }

EngineTicks ZSystemSchedulerHost::GetFrameTime() const { return g_pSys ? g_pSys->FrameTime() : 0; }

std::uint64_t ZSystemSchedulerHost::GetCycleCount() {
  // Without a system interface the counter still moves, so the budget still ends a frame.
  return g_pSys ? g_pSys->GetCycleCount(__FILE__, __LINE__) : os::ReadCycleCounter();
}

std::uint64_t ISchedulerHost::GetSteadyClock() {
  std::int64_t counts = 0;
  os::QueryPerformanceCounter(counts);
  return std::uint64_t(double(counts) * (1e9 / double(os::PerformanceFrequency())));
}

ZScheduler::ZScheduler(ISchedulerHost& host) : m_Host(host) {
  VQ_ASSERT_MSG(s_pScheduler == nullptr, "a second scheduled-event manager");
  s_pScheduler = this;
}

ZScheduler::~ZScheduler() { Destroy(); }

// --- lists: circular, each known by its last entry, whose next is the first ----------------

void ZScheduler::Append(int list, ZScheduledEvent* entry) {
  VQ_ASSERT_MSG(entry->m_nList == kNoList && entry->m_pNext == nullptr, "a schedule entry filed twice");
  ZScheduledEvent*& last = List(list);
  if (!last) {
    entry->m_pNext = entry;
  } else {
    entry->m_pNext = last->m_pNext;
    last->m_pNext = entry;
  }
  last = entry;
  entry->m_nList = static_cast<std::int8_t>(list);
  m_nFilled |= 1u << list;
}

ZScheduledEvent* ZScheduler::PopFirst(int list) {
  ZScheduledEvent*& last = List(list);
  if (!last) return nullptr;
  ZScheduledEvent* first = last->m_pNext;
  if (first == last) {
    last = nullptr;
    m_nFilled &= ~(1u << list);
  } else {
    last->m_pNext = first->m_pNext;
  }
  first->m_pNext = nullptr;
  first->m_nList = kNoList;
  return first;
}

void ZScheduler::InsertTimed(ZScheduledEvent* entry, EngineTicks wake) {
  entry->m_lWake = wake;
  ZScheduledEvent* last = m_pTimed;
  // Entries mostly go to sleep for the same few intervals: the end is the usual place.
  if (!last || last->m_lWake <= wake) {
    Append(kTimedList, entry);
    return;
  }
  // Before the first entry that wakes later; equal times keep their order.
  ZScheduledEvent* previous = last;
  ZScheduledEvent* at = last->m_pNext;
  while (at->m_lWake <= wake) {
    previous = at;
    at = at->m_pNext;
  }
  VQ_ASSERT_MSG(entry->m_nList == kNoList && entry->m_pNext == nullptr, "a schedule entry filed twice");
  entry->m_pNext = at;
  previous->m_pNext = entry;
  entry->m_nList = kTimedList;
}

template <class Pick>
ZScheduledEvent* ZScheduler::DetachIf(int list, Pick pick) {
  ZScheduledEvent*& last = List(list);
  if (!last) return nullptr;
  ZScheduledEvent* chain = nullptr;
  ZScheduledEvent** tail = &chain;
  ZScheduledEvent* const end = last;
  ZScheduledEvent* previous = last;
  ZScheduledEvent* at = last->m_pNext;
  for (bool done = false; !done;) {
    done = at == end;
    ZScheduledEvent* next = at->m_pNext;
    if (pick(at)) {
      if (at == previous) {
        last = nullptr;  // the only entry
      } else {
        previous->m_pNext = next;
        if (at == last) last = previous;
      }
      at->m_pNext = nullptr;
      at->m_nList = kNoList;
      *tail = at;
      tail = &at->m_pNext;
    } else {
      previous = at;
    }
    at = next;
  }
  if (!last) m_nFilled &= ~(1u << list);
  return chain;
}

void ZScheduler::FileChain(ZScheduledEvent* chain) {
  while (chain) {
    ZScheduledEvent* next = chain->m_pNext;
    chain->m_pNext = nullptr;
    File(chain);
    chain = next;
  }
}

void ZScheduler::TakeOut(ZScheduledEvent* entry) {
  const int list = entry->m_nList;
  VQ_ASSERT_MSG(list != kNoList, "a schedule entry taken out of no list");
  DetachIf(list, [entry](ZScheduledEvent* e) { return e == entry; });
}

int ZScheduler::CountList(int list) const {
  const ZScheduledEvent* last = list == kTimedList ? m_pTimed : m_pLists[list];
  if (!last) return 0;
  int count = 1;
  for (const ZScheduledEvent* e = last->m_pNext; e != last; e = e->m_pNext) ++count;
  return count;
}

ZScheduledEvent* ZScheduler::PeekFirst(int list) const {
  const ZScheduledEvent* last = list == kTimedList ? m_pTimed : m_pLists[list];
  return last ? last->m_pNext : nullptr;
}

// --- filing ---------------------------------------------------------------------------------

void ZScheduler::File(ZScheduledEvent* entry) {
  VQ_ASSERT_MSG(entry->m_nList == kNoList, "a listed schedule entry filed");
  entry->m_Flags &= ~ZScheduledEvent::kDirty;
  const std::int32_t interval = entry->m_lInterval;
  if (interval == 0) {
    Append(entry->GetPriority(), entry);
  } else if (interval > 0) {
    InsertTimed(entry, m_Host.GetFrameTime() + interval);
  } else if (interval == ZScheduledEvent::kDeleteInterval) {
    ZScheduledEvent::Destroy(entry);
  }
  // Any other negative interval: stopped, in no list.
}

ZScheduledEvent* ZScheduler::FirstOf(int list) {
  ZScheduledEvent*& last = m_pLists[list];
  while (last && last->m_pNext->IsDirty()) File(PopFirst(list));
  return last ? last->m_pNext : nullptr;
}

void ZScheduler::MarkDirty(int list) {
  m_bDirty = true;
  m_ListDirty[list] = true;
}

void ZScheduler::Wake(EngineTicks now) {
  while (m_pTimed && m_pTimed->m_pNext->m_lWake <= now) {
    ZScheduledEvent* entry = PopFirst(kTimedList);
    entry->m_lInterval = 0;
    Append(entry->GetPriority(), entry);
  }
}

// --- the frame ------------------------------------------------------------------------------

void ZScheduler::RunFrame() {
  VQ_ASSERT_MSG(!m_bDestroyed, "a destroyed scheduled-event manager run");
  if (m_Host.IsPaused()) return;
  const EngineTicks now = m_Host.GetFrameTime();
  std::uint64_t start = m_Host.GetCycleCount();
  m_bSteadyFrame = start == 0;
  m_nBudget = m_bSteadyFrame ? kSteadyFrameBudget : kFrameBudget;
  if (m_bSteadyFrame) start = m_Host.GetSteadyClock();

  const bool dirty = m_bDirty;
  m_bDirty = false;
  // Sleepers whose interval changed are filed again before any wakes by its old time.
  if (dirty) FileChain(DetachIf(kTimedList, [](ZScheduledEvent* e) { return e->IsDirty(); }));
  Wake(now);
  if (dirty) {
    for (int list = 0; list < kPriorities; ++list) {
      if (!m_ListDirty[list]) continue;
      m_ListDirty[list] = false;
      // Entries that belong where they are only lose the mark; the others are filed again.
      FileChain(DetachIf(list, [list](ZScheduledEvent* e) {
        if (!e->IsDirty()) return false;
        if (e->GetPriority() == list && e->m_lInterval == 0) {
          e->m_Flags &= ~ZScheduledEvent::kDirty;
          return false;
        }
        return true;
      }));
    }
  }

  // The counter is read after each run only: a turn that runs nothing costs a few
  // instructions, and every cycle runs at least the first non-empty list's entry. The cursor
  // and the weight live in locals and are written back before anything else may look at them.
  constexpr std::uint32_t kPriorityLists = (1u << kPriorities) - 1;
  int cursor = m_nCursor;
  int weight = m_nWeight;
  const auto advance = [&cursor, &weight](int lists) {
    cursor += lists;
    if (cursor >= kPriorities) {
      cursor -= kPriorities;
      weight = 256;
    }
  };
  int emptyInRow = 0;
  std::uint64_t clock = start;
  for (;;) {
    const std::uint32_t filled = m_nFilled & kPriorityLists;
    if (!(filled >> cursor & 1u)) {
      // An empty list only moves the cursor on: it goes straight past the empty ones to the
      // next list that holds entries, unless sixteen empty ones in a row end the frame first.
      const std::uint32_t ahead = filled >> cursor;
      const int gap = ahead    ? __builtin_ctz(ahead)
                      : filled ? kPriorities - cursor + __builtin_ctz(filled)
                               : kPriorities;
      if (emptyInRow + gap >= kPriorities) {
        advance(kPriorities - emptyInRow);
        break;
      }
      emptyInRow += gap;
      advance(gap);
    }
    const int list = cursor;
    ZScheduledEvent* first = m_pLists[list]->m_pNext;
    if (first->IsDirty()) {
      m_nCursor = cursor;
      m_nWeight = weight;
      first = FirstOf(list);
      if (!first) {
        advance(1);
        if (++emptyInRow >= kPriorities) break;
        continue;
      }
    }
    emptyInRow = 0;
    const int credit = m_Credits[list] + weight;
    // Halving to 0 would leave every list past the ninth non-empty one without a turn.
    weight = weight > 1 ? weight / 2 : 1;
    if (credit < 256) {
      m_Credits[list] = static_cast<std::uint16_t>(credit);
      advance(1);
      continue;
    }
    m_Credits[list] = static_cast<std::uint16_t>(credit - 256);
    m_nCursor = cursor;
    m_nWeight = weight;
    clock = RunTurn(list, first, now, clock);
    advance(1);
    if (clock - start >= m_nBudget) break;
  }
  m_nCursor = cursor;
  m_nWeight = weight;
}

std::uint64_t ZScheduler::RunTurn(int list, ZScheduledEvent* entry, EngineTicks now, std::uint64_t before) {
  {
    struct TurnScope {
      ZScheduledEvent*& turn;
      ~TurnScope() { turn = nullptr; }
    } scope{m_pTurnEntry = entry};
    entry->Run();
  }
  const std::uint64_t after = ReadClock();
  if (after - before > m_nBudget && !entry->m_bOverBudgetReported) {
    entry->m_bOverBudgetReported = true;
    const ZEventBase* event = GetEventFromRef(entry->m_Event);
    const char* name = event ? event->GetClassName() : nullptr;
    Log("Scheduler: one run of the scheduled event %u (%s) took %llu %s, more than a frame's budget of "
        "%llu; the other entries waited",
        entry->m_Event, name ? name : "no class", static_cast<unsigned long long>(after - before),
        m_bSteadyFrame ? "nanoseconds" : "cycle-counter units", static_cast<unsigned long long>(m_nBudget));
  }
  VQ_ASSERT_MSG(m_pLists[list] && m_pLists[list]->m_pNext == entry, "a schedule entry moved during its run");
  // The entry is placed by its interval now, which is what its dirty mark asked for.
  entry->m_Flags &= ~ZScheduledEvent::kDirty;
  const std::int32_t interval = entry->m_lInterval;
  if (interval == 0 && entry->GetPriority() == list) {
    m_pLists[list] = entry;  // the first becomes the last: the entries of a list take turns
    return after;
  }
  PopFirst(list);
  if (interval > 0) {
    InsertTimed(entry, now + interval);
  } else if (interval == ZScheduledEvent::kDeleteInterval) {
    ZScheduledEvent::Destroy(entry);
  } else if (interval == 0) {
    Append(entry->GetPriority(), entry);
  }
  return after;
}

// --- entries --------------------------------------------------------------------------------

void ZScheduler::AddEvent(ZEventBase* event) {
  VQ_ASSERT_MSG(event->m_pScheduledEvent == nullptr, "an event scheduled while it has a schedule entry");
  ZScheduledEvent* entry = ZScheduledEvent::Create(event);
  if (!entry) return;
  Append(0, entry);
  event->m_pScheduledEvent = entry;
  if (auto* keeper = dynamic_cast<IScheduleEntryKeeper*>(event)) keeper->OnScheduleEntryAdded(*entry);
}

void ZScheduler::RequestDelete(ZEventBase* event) {
  // An event whose entry could not be made (the pool was full, logged then) has none.
  if (event->m_pScheduledEvent) ZScheduledEvent::RequestDelete(event);
}

void ZScheduler::Link(ZScheduledEvent* entry) {
  entry->m_pAllPrev = nullptr;
  entry->m_pAllNext = m_pAll;
  if (m_pAll) m_pAll->m_pAllPrev = entry;
  m_pAll = entry;
  ++m_nLiveEntries;
}

void ZScheduler::Unlink(ZScheduledEvent* entry) {
  if (entry->m_pAllPrev) {
    entry->m_pAllPrev->m_pAllNext = entry->m_pAllNext;
  } else {
    m_pAll = entry->m_pAllNext;
  }
  if (entry->m_pAllNext) entry->m_pAllNext->m_pAllPrev = entry->m_pAllPrev;
  entry->m_pAllPrev = entry->m_pAllNext = nullptr;
  --m_nLiveEntries;
}

void ZScheduler::Destroy() {
  if (m_bDestroyed) return;
  VQ_ASSERT_MSG(m_pRunEntry == nullptr, "the scheduled-event manager destroyed during a run");
  for (int list = 0; list <= kTimedList; ++list) {
    while (PopFirst(list)) {
    }
  }
  // Entries in no list (stopped ones) are in the list of every entry too.
  while (m_pAll) ZScheduledEvent::Destroy(m_pAll);
  m_bDestroyed = true;
  if (s_pScheduler == this) s_pScheduler = nullptr;
}

}  // namespace vq
