// The scene's scheduled-event manager: sixteen priority lists of schedule entries, a timed
// list of sleeping entries sorted by wake time, and a budget of processor time per frame.
// The world tick calls RunFrame once per frame (it does nothing while the game is paused).
//
// Turns. A cursor walks the lists 0 to 15 over and over. At the start of each cycle the
// weight is 256; each non-empty list the cursor meets adds the weight to its credit and
// halves it (never below 1); a list whose credit reaches 256 pays 256 and runs its first
// entry, which then goes to the end of its list. So in every cycle the first non-empty list
// runs an entry, the second every second cycle, the third every fourth, and so on; a list
// past the ninth non-empty one still runs now and then. Turns go on until a run ends with
// 1,000,000 units of the host's cycle counter passed since the frame began (the counter is
// read once at the start and once after each run), or sixteen empty lists come in a row;
// cursor, weight and credits carry over to the next frame. A host without a cycle counter
// reads 0 there, which would never end a frame: a frame whose first reading is 0 is timed on
// the host's steady clock instead, with kSteadyFrameBudget nanoseconds.
//
// After a run the entry is placed by its interval: above 0 it sleeps in the timed list until
// frame time + interval; -2048 it is destroyed; other negative values take it out of every
// list; 0 keeps it in (or moves it to) the list of its priority. A woken entry goes to the end
// of its priority list with interval 0.
//
// One manager exists at a time (FindScheduler). The scene database owns it and hands it to
// the scene context (SetScheduler), taking it back before deleting it. Main thread only; runs
// never nest.
#pragma once

#include <cstdint>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZEventBase;
class ZScheduledEvent;

// What the manager reads of the scene database and the system interface.
class ISchedulerHost {
 public:
  virtual ~ISchedulerHost() = default;
  virtual bool IsPaused() const = 0;
  // The system interface's frame time (m_lFrameTime), in ticks of 1/1024 s.
  virtual EngineTicks GetFrameTime() const = 0;
  // The system interface's cycle counter (GetCycleCount); 0 where the host has none.
  virtual std::uint64_t GetCycleCount() = 0;
  // A monotonic clock in nanoseconds, for frames the cycle counter cannot time.
  virtual std::uint64_t GetSteadyClock();
};

// Frame time and cycle counter from the system interface (without one: frame time 0 and the
// processor's counter); the pause flag is the scene database's, read through the pointer given
// (null: never paused).
class ZSystemSchedulerHost final : public ISchedulerHost {
 public:
  explicit ZSystemSchedulerHost(const bool* paused) : m_pPaused(paused) {}
  bool IsPaused() const override { return m_pPaused && *m_pPaused; }
  EngineTicks GetFrameTime() const override;
  std::uint64_t GetCycleCount() override;

 private:
  const bool* m_pPaused;
};

class ZScheduler final : public IEventScheduler {
 public:
  static constexpr int kPriorities = 16;
  static constexpr std::uint64_t kFrameBudget = 1000000;
  // The same budget on the steady clock: 1,000,000 cycles of a 3 GHz processor.
  static constexpr std::uint64_t kSteadyFrameBudget = 333333;
  static constexpr int kTimedList = kPriorities;  // list number of the timed list
  static constexpr int kNoList = -1;
  static constexpr std::uint32_t kPriorityLists = (1u << kPriorities) - 1;  // their bits in a mask

  // Becomes the one manager (a second is a programming error).
  explicit ZScheduler(ISchedulerHost& host);
  // Destroy.
  ~ZScheduler() override;
  ZScheduler(const ZScheduler&) = delete;
  ZScheduler& operator=(const ZScheduler&) = delete;

  // Makes the event's first entry (it must have none) at the end of priority list 0: a
  // ZScheduledScript for the routine class "ScriptC", else a ZScheduledEvent. The entry
  // becomes the event's m_pScheduledEvent; a full pool leaves it null (logged).
  void AddEvent(ZEventBase* event) override;
  // ZScheduledEvent::RequestDelete for an event that has an entry.
  void RequestDelete(ZEventBase* event) override;

  // One frame of turns (nothing while paused).
  void RunFrame();
  // Destroys every entry (sleeping routines are unwound) and stops being the manager. Not
  // while an entry runs.
  void Destroy();

  // Inspection: a list's entries in turn order (no filing), the timed list, the cursor state,
  // the entry being run and the entries alive.
  ZScheduledEvent* PeekFirst(int list) const { return m_pFirst[list]; }
  int CountList(int list) const;
  int GetCursor() const { return m_nCursor; }
  int GetWeight() const { return m_nWeight; }
  // While an entry runs in a cycle whose turns are taken together (see TakeTurns), the
  // lists later in the cycle already show their credit after it.
  int GetCredit(int list) const { return m_Credits[CreditIndex(list)]; }
  ZScheduledEvent* GetRunningEntry() const { return m_pRunEntry; }
  int GetLiveEntries() const { return m_nLiveEntries; }
  EngineTicks GetFrameTime() const { return m_Host.GetFrameTime(); }

 private:
  friend class ZScheduledEvent;
  friend class ZScheduledScript;

  void Append(int list, ZScheduledEvent* entry);
  // Append and taking the first entry as the manager's own turns use them, in line.
  inline void AppendEntry(int list, ZScheduledEvent* entry);
  inline ZScheduledEvent* PopFirst(int list);
  inline void InsertTimed(ZScheduledEvent* entry, EngineTicks wake);
  // Files a dirty (or stopped) entry that is in no list by its interval.
  void File(ZScheduledEvent* entry);
  // The first entry of a priority list after filing the dirty entries at its front.
  ZScheduledEvent* FirstOf(int list);
  // Takes every entry the predicate picks out of a list, in order, as a chain through their
  // list links; the caller files them.
  template <class Pick>
  ZScheduledEvent* DetachIf(int list, Pick pick);
  void FileChain(ZScheduledEvent* chain);
  // Takes a listed entry out of its list (it is then in none).
  void TakeOut(ZScheduledEvent* entry);
  void Wake(EngineTicks now);
  // The clock the frame is timed on: the cycle counter, or the steady clock in a frame whose
  // first cycle-counter reading was 0.
  std::uint64_t ReadClock() { return m_bSteadyFrame ? m_Host.GetSteadyClock() : m_Host.GetCycleCount(); }
  // Turns until the budget or sixteen empty lists in a row end the frame.
  void TakeTurns(EngineTicks now, std::uint64_t start);
  // The credit each list of `lists` gets in a cycle that meets them all (256 for the first,
  // then halving, never below 1; 0 for the others), laid out as m_Credits.
  const std::uint16_t* CycleWeights(std::uint32_t lists);
  // Credits are kept four lists to a 64-bit word, lists j, j + 4, j + 8 and j + 12 in word j,
  // so that a cycle's credits are added a word at a time (TakeTurns).
  static constexpr int CreditIndex(int list) { return (list & 3) * 4 + (list >> 2); }
  std::uint16_t& Credit(int list) { return m_Credits[CreditIndex(list)]; }
  std::uint64_t PayCredits(int word, std::uint64_t credits, const std::uint16_t* weights);
  // Runs the first entry of the list and places it; returns the clock after the run.
  inline std::uint64_t RunTurn(int list, ZScheduledEvent* entry, EngineTicks now, std::uint64_t before);
  // Logs (once per entry) a run that took more than a frame's budget.
  void ReportLongRun(ZScheduledEvent* entry, std::uint64_t took);
  void MarkDirty(int list);
  void Link(ZScheduledEvent* entry);
  void Unlink(ZScheduledEvent* entry);

  ISchedulerHost& m_Host;
  // The first and the last entry of each list (null when empty): the priority lists, then the
  // timed list (kTimedList). A turn takes the first entry, so it is found without reading
  // another entry; the last one's link is null.
  ZScheduledEvent* m_pFirst[kPriorities + 1] = {};
  ZScheduledEvent* m_pLast[kPriorities + 1] = {};
  std::uint32_t m_nFilled = 0;  // bit n set while list n (0-16) holds an entry
  // Bit n set while priority list n may hold a dirty entry (set when one is marked or
  // appended; cleared when the list empties or, at a frame's start, holds none).
  std::uint32_t m_nMaybeDirty = 0;
  std::uint32_t m_nWeightsFor = 0;  // the lists m_CycleWeights was made for
  alignas(8) std::uint16_t m_CycleWeights[kPriorities] = {};
  std::uint16_t m_Credits[kPriorities] = {};  // by CreditIndex
  std::int32_t m_nCursor = 0;
  std::int32_t m_nWeight = 256;
  bool m_bDirty = false;  // an entry changed its schedule
  bool m_ListDirty[kPriorities] = {};
  // The run context: the entry being run and its event.
  ZScheduledEvent* m_pRunEntry = nullptr;
  // The entry RunTurn is running (it places the entry itself afterwards).
  ZScheduledEvent* m_pTurnEntry = nullptr;
  ZEVENTREF m_RunEvent = 0;
  ZScheduledEvent* m_pAll = nullptr;  // every live entry
  int m_nLiveEntries = 0;
  bool m_bDestroyed = false;
  // The frame's clock and budget (see ReadClock).
  bool m_bSteadyFrame = false;
  std::uint64_t m_nBudget = kFrameBudget;
};

// The manager, or null.
ZScheduler* FindScheduler();

}  // namespace vq
