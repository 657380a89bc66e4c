#include "engine/enginedata/scheduler/ZScheduler.h"

#include <bit>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/os/OsTime.h"

namespace vq {

static_assert(std::endian::native == std::endian::little, "the credit lanes are taken four to a word, low first");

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

// --- lists: each known by its first and its last entry; the last one's link is null ---------

inline void ZScheduler::AppendEntry(int list, ZScheduledEvent* entry) {
  VQ_ASSERT_MSG(entry->m_nList == kNoList && entry->m_pNext == nullptr, "a schedule entry filed twice");
  ZScheduledEvent*& last = m_pLast[list];
  if (!last) {
    m_pFirst[list] = entry;
  } else {
    last->m_pNext = entry;
  }
  last = entry;
  entry->m_nList = static_cast<std::int8_t>(list);
  m_nFilled |= 1u << list;
  if (entry->IsDirty()) m_nMaybeDirty |= 1u << list;
}

void ZScheduler::Append(int list, ZScheduledEvent* entry) { AppendEntry(list, entry); }

inline ZScheduledEvent* ZScheduler::PopFirst(int list) {
  ZScheduledEvent* first = m_pFirst[list];
  if (!first) return nullptr;
  m_pFirst[list] = first->m_pNext;
  if (!first->m_pNext) {
    m_pLast[list] = nullptr;
    m_nFilled &= ~(1u << list);
    m_nMaybeDirty &= ~(1u << list);
  }
  first->m_pNext = nullptr;
  first->m_nList = kNoList;
  return first;
}

inline void ZScheduler::InsertTimed(ZScheduledEvent* entry, EngineTicks wake) {
  entry->m_lWake = wake;
  ZScheduledEvent* last = m_pLast[kTimedList];
  // Entries mostly go to sleep for the same few intervals: the end is the usual place.
  if (!last || last->m_lWake <= wake) {
    AppendEntry(kTimedList, entry);
    return;
  }
  // Before the first entry that wakes later (the last one does); equal times keep their order.
  ZScheduledEvent* previous = nullptr;
  ZScheduledEvent* at = m_pFirst[kTimedList];
  while (at->m_lWake <= wake) {
    previous = at;
    at = at->m_pNext;
  }
  VQ_ASSERT_MSG(entry->m_nList == kNoList && entry->m_pNext == nullptr, "a schedule entry filed twice");
  entry->m_pNext = at;
  (previous ? previous->m_pNext : m_pFirst[kTimedList]) = entry;
  entry->m_nList = kTimedList;
}

template <class Pick>
ZScheduledEvent* ZScheduler::DetachIf(int list, Pick pick) {
  ZScheduledEvent* chain = nullptr;
  ZScheduledEvent** tail = &chain;
  ZScheduledEvent* previous = nullptr;  // the last entry kept
  for (ZScheduledEvent* at = m_pFirst[list]; at;) {
    ZScheduledEvent* next = at->m_pNext;
    if (pick(at)) {
      (previous ? previous->m_pNext : m_pFirst[list]) = next;
      at->m_pNext = nullptr;
      at->m_nList = kNoList;
      *tail = at;
      tail = &at->m_pNext;
    } else {
      previous = at;
    }
    at = next;
  }
  m_pLast[list] = previous;
  if (!previous) {
    m_nFilled &= ~(1u << list);
    m_nMaybeDirty &= ~(1u << list);
  }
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
  int count = 0;
  for (const ZScheduledEvent* e = m_pFirst[list]; e; e = e->m_pNext) ++count;
  return count;
}

// --- filing ---------------------------------------------------------------------------------

void ZScheduler::File(ZScheduledEvent* entry) {
  VQ_ASSERT_MSG(entry->m_nList == kNoList, "a listed schedule entry filed");
  entry->m_Flags &= ~ZScheduledEvent::kDirty;
  const std::int32_t interval = entry->m_lInterval;
  if (interval == 0) {
    AppendEntry(entry->GetPriority(), entry);
  } else if (interval > 0) {
    InsertTimed(entry, m_Host.GetFrameTime() + interval);
  } else if (interval == ZScheduledEvent::kDeleteInterval) {
    ZScheduledEvent::Destroy(entry);
  }
  // Any other negative interval: stopped, in no list.
}

ZScheduledEvent* ZScheduler::FirstOf(int list) {
  while (m_pFirst[list] && m_pFirst[list]->IsDirty()) File(PopFirst(list));
  return m_pFirst[list];
}

void ZScheduler::MarkDirty(int list) {
  m_bDirty = true;
  m_ListDirty[list] = true;
}

void ZScheduler::Wake(EngineTicks now) {
  ZScheduledEvent* const& timed = m_pFirst[kTimedList];
  while (timed && timed->m_lWake <= now) {
    ZScheduledEvent* entry = PopFirst(kTimedList);
    entry->m_lInterval = 0;
    AppendEntry(entry->GetPriority(), entry);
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

  // Lists whose dirty entries are all gone are clean again.
  for (std::uint32_t lists = m_nMaybeDirty & kPriorityLists; lists; lists &= lists - 1) {
    const int list = __builtin_ctz(lists);
    bool clean = true;
    for (const ZScheduledEvent* e = m_pFirst[list]; e && clean; e = e->m_pNext) clean = !e->IsDirty();
    if (clean) m_nMaybeDirty &= ~(1u << list);
  }
  TakeTurns(now, start);
}

// Word `word` of the credits, `credits` as it was, plus its weights; lanes that reach 256 pay
// it. Returns bit 8 of the lanes that paid.
inline std::uint64_t ZScheduler::PayCredits(int word, std::uint64_t credits, const std::uint16_t* weights) {
  std::uint64_t add;
  std::memcpy(&add, &weights[4 * word], sizeof add);
  const std::uint64_t sum = credits + add;
  const std::uint64_t pays = sum & 0x0100010001000100u;
  const std::uint64_t paid = sum ^ pays;
  std::memcpy(&m_Credits[4 * word], &paid, sizeof paid);
  return pays;
}

const std::uint16_t* ZScheduler::CycleWeights(std::uint32_t lists) {
  if (lists != m_nWeightsFor) {
    int weight = 256;
    for (int list = 0; list < kPriorities; ++list) {
      std::uint16_t& lane = m_CycleWeights[CreditIndex(list)];
      lane = 0;
      if (!(lists >> list & 1u)) continue;
      lane = static_cast<std::uint16_t>(weight);
      weight = weight > 1 ? weight / 2 : 1;
    }
    m_nWeightsFor = lists;
  }
  return m_CycleWeights;
}

void ZScheduler::ReportLongRun(ZScheduledEvent* entry, std::uint64_t took) {
  entry->m_bOverBudgetReported = true;
  const ZEventBase* event = GetEventFromRef(entry->m_Event);
  const char* name = event ? event->GetClassName() : nullptr;
  Log("Scheduler: one run of the scheduled event %u (%s) took %llu %s, more than a frame's budget of "
      "%llu; the other entries waited",
      entry->m_Event, name ? name : "no class", static_cast<unsigned long long>(took),
      m_bSteadyFrame ? "nanoseconds" : "cycle-counter units", static_cast<unsigned long long>(m_nBudget));
}

__attribute__((always_inline)) inline std::uint64_t ZScheduler::RunTurn(int list, ZScheduledEvent* entry, EngineTicks now, std::uint64_t before) {
  {
    struct TurnScope {
      ZScheduledEvent*& turn;
      ~TurnScope() { turn = nullptr; }
    } scope{m_pTurnEntry = entry};
    entry->Run();
  }
  const std::uint64_t after = ReadClock();
  if (after - before > m_nBudget && !entry->m_bOverBudgetReported) ReportLongRun(entry, after - before);
  VQ_ASSERT_MSG(m_pFirst[list] == entry, "a schedule entry moved during its run");
  // The entry is placed by its interval now, which is what its dirty mark asked for.
  entry->m_Flags &= ~ZScheduledEvent::kDirty;
  const std::int32_t interval = entry->m_lInterval;
  if (interval == 0 && entry->GetPriority() == list) {
    // The first becomes the last: the entries of a list take turns.
    if (ZScheduledEvent* next = entry->m_pNext) {
      m_pFirst[list] = next;
      m_pLast[list]->m_pNext = entry;
      m_pLast[list] = entry;
      entry->m_pNext = nullptr;
    }
    return after;
  }
  PopFirst(list);
  if (interval > 0) {
    InsertTimed(entry, now + interval);
  } else if (interval == ZScheduledEvent::kDeleteInterval) {
    ZScheduledEvent::Destroy(entry);
  } else if (interval == 0) {
    AppendEntry(entry->GetPriority(), entry);
  }
  return after;
}

void ZScheduler::TakeTurns(EngineTicks now, std::uint64_t start) {
  // The counter is read after each run only: a turn that runs nothing costs a few
  // instructions, and every cycle runs at least the first non-empty list's entry. The cursor
  // and the weight live in locals and are written back before anything else may look at them.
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
    const std::uint32_t ahead = filled & (kPriorityLists << list);
    if (weight == 256 && !(ahead & m_nMaybeDirty)) {
      // The cycle has yet to meet a list with entries, and the fronts of those ahead are
      // clean: their turns are taken together. Every list ahead gets its weight at once
      // (CycleWeights) and those whose credit reaches 256 pay it; then they run in order.
      // When a run ends the frame, fills or empties a list ahead, or marks an entry ahead
      // dirty, the lists after it get back their credits and the cycle goes on one list at
      // a time from the next list, as if the lists had been met one by one all along.
      //
      // Four 16-bit credits to a word, word j holding lists j, j + 4, j + 8 and j + 12: a
      // credit is below 256 between turns and a weight at most 256, so no lane carries into
      // the next, and a lane's bit 8 says that its list runs. Shifted by 8 - j and merged,
      // these bits stand at 16k + j for list 4k + j, and one product gathers the four
      // nibbles into bits 48 to 63 in list order.
      const std::uint16_t* weights = CycleWeights(ahead);
      std::uint64_t old[4];
      std::memcpy(old, m_Credits, sizeof old);
      const std::uint64_t paid = PayCredits(0, old[0], weights) >> 8 | PayCredits(1, old[1], weights) >> 7 |
                                 PayCredits(2, old[2], weights) >> 6 | PayCredits(3, old[3], weights) >> 5;
      std::uint32_t runners = static_cast<std::uint32_t>((paid * 0x0001001001001000u) >> 48);
      bool endsFrame = false;
      bool oneByOne = false;
      while (runners) {
        const int at = __builtin_ctz(runners);
        runners &= runners - 1;
        const int lane = weights[CreditIndex(at)];
        cursor = at;
        weight = lane > 1 ? lane / 2 : 1;
        m_nCursor = cursor;
        m_nWeight = weight;
        clock = RunTurn(at, m_pFirst[at], now, clock);
        endsFrame = clock - start >= m_nBudget;
        oneByOne = (((m_nFilled ^ ahead) | m_nMaybeDirty) & kPriorityLists & ~((2u << at) - 1)) != 0;
        if (endsFrame || oneByOne) break;
      }
      if (endsFrame || oneByOne) {
        // The lists after this one were not met in this cycle.
        std::uint16_t before[kPriorities];
        std::memcpy(before, old, sizeof before);
        for (int later = cursor + 1; later < kPriorities; ++later) Credit(later) = before[CreditIndex(later)];
        emptyInRow = 0;
        advance(1);
        if (endsFrame) break;
        continue;
      }
      // Past the last list with entries the cursor meets only empty ones, and wraps.
      emptyInRow = kPriorities - 1 - (31 - __builtin_clz(ahead));
      cursor = 0;
      weight = 256;
      continue;
    }
    ZScheduledEvent* first = m_pFirst[list];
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
    const int credit = Credit(list) + weight;
    // Halving to 0 would leave every list past the ninth non-empty one without a turn.
    weight = weight > 1 ? weight / 2 : 1;
    if (credit < 256) {
      Credit(list) = static_cast<std::uint16_t>(credit);
      advance(1);
      continue;
    }
    Credit(list) = static_cast<std::uint16_t>(credit - 256);
    m_nCursor = cursor;
    m_nWeight = weight;
    clock = RunTurn(list, first, now, clock);
    advance(1);
    if (clock - start >= m_nBudget) break;
  }
  m_nCursor = cursor;
  m_nWeight = weight;
}

// --- entries --------------------------------------------------------------------------------

void ZScheduler::AddEvent(ZEventBase* event) {
  VQ_ASSERT_MSG(event->m_pScheduledEvent == nullptr, "an event scheduled while it has a schedule entry");
  ZScheduledEvent* entry = ZScheduledEvent::Create(event);
  if (!entry) return;
  AppendEntry(0, entry);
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
