// Schedule entries of the scene's scheduled-event manager (ZScheduler). An event whose request
// flag 0x1000 is set owns one entry (its m_pScheduledEvent); more entries of the same event
// (clones, one per script thread) form a ring through their sibling links.
//
// An entry is in at most one list of the manager: a priority list (it takes turns there), the
// timed list (it sleeps until its wake time) or none (stopped). Its interval, in ticks of
// 1/1024 s, says where it goes after a run:
//   above 0   sleep that long
//   0         stay in the priority list
//   -2048     delete (kDeleteInterval)
//   other < 0 leave the lists after the next run (SetInterval of 0 gives -1024)
// A dirty entry (its schedule changed) is filed again by the manager: lazily when it reaches
// the front of a list, at the start of the next frame, or at once when it is in no list.
//
// ZScheduledScript (events of the routine class "ScriptC") delivers the system message 4096
// to the event on every run. ZScheduledEvent runs the event's OnScheduledTrigger as a
// resumable routine on a stack of its own (OsFiber): the routine may call Suspend, and the
// entry's next run continues it there.
//
// What a routine may keep across a suspension: its locals (any type, RAII owners included)
// and pointers into its own frames; the stack stays put while it sleeps. It must not keep
// pointers to game objects, its own event included: anything may be deleted between runs,
// so it keeps handles and looks them up again after Suspend returns. When the event is gone
// by the next run, or the entry is deleted while the routine sleeps, the routine is never
// resumed: its stack is unwound (Suspend throws OsFiberUnwind; destructors run, nothing may
// swallow it) and given back.
//
// An event that keeps pointers to its own entries (a script event keeps one per thread)
// implements IScheduleEntryKeeper and hears of every entry the manager makes for it or takes
// from it, so that it never holds an entry that is gone.
//
// Entries come from one fixed pool ("ZScheduledEvent::s_PoolAllocator") of kPoolEntries
// entries; a full pool is logged and the entry is not made. Main thread only.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "platform/os/OsFiber.h"

namespace vq {

class ZEventBase;
class ZPoolAllocator;
class ZScheduler;

class ZScheduledEvent;

class IScheduleEntryKeeper {
 public:
  // ZScheduler::AddEvent made the event's first entry (now its m_pScheduledEvent), at the end
  // of priority list 0 with interval 0.
  virtual void OnScheduleEntryAdded(ZScheduledEvent& entry) = 0;
  // RequestDelete is about to take the entry from the event (its schedule is still as it
  // was), or the entry is being destroyed. The keeper lets go of it.
  virtual void OnScheduleEntryLeaving(ZScheduledEvent& entry, bool destroyed) = 0;

 protected:
  ~IScheduleEntryKeeper() = default;
};

class ZScheduledEvent {
 public:
  static constexpr std::uint32_t kPriorityMask = 0x0000000Fu;
  static constexpr std::uint32_t kRunning = 0x40000000u;
  static constexpr std::uint32_t kDirty = 0x80000000u;
  static constexpr std::int32_t kStopInterval = -1024;
  static constexpr std::int32_t kDeleteInterval = -2048;
  static constexpr int kPoolEntries = 1024;

  // A pool entry for the event, in no list and no ring but its own; null when the pool is
  // full (logged).
  static ZScheduledEvent* Create(ZEventBase* event);
  // Out of its ring (the event's entry moves to the previous sibling when it was this one),
  // a sleeping routine unwound, memory back to the pool. The entry must be in no list.
  static void Destroy(ZScheduledEvent* entry);

  // Runs the event's scheduled trigger once.
  virtual void Run();
  // The next entry of the list the entry is in, the first one after the last (null in none).
  virtual ZScheduledEvent* GetNext() const;
  // A new entry of the same class for the same event, in this one's ring, with the same
  // priority, dirty, at the end of that priority list. Null when the pool is full.
  virtual ZScheduledEvent* Clone();

  // seconds > 0: truncate(seconds × 1024) ticks between runs; else leave the lists after the
  // next run. A change marks the entry dirty; an entry in no list is filed at once.
  void SetInterval(float seconds);
  // The interval in ticks as it is (0: stay in the priority list; kDeleteInterval; other
  // negative values: leave the lists after the next run). A change marks the entry dirty.
  void SetIntervalTicks(std::int32_t ticks);
  // A wait under way when the game was saved, set on the restored entry: a positive interval
  // counts from the current frame time (the restored clock's) and the entry goes to the timed
  // list at once, so it wakes in the frame the saved one would have; other values as
  // SetIntervalTicks. The scheduler's filing pass would count from the next frame instead.
  void ResumeWait(std::int32_t ticks);
  // 0 to 15 (above is a programming error). Unless the entry runs or has an interval, it is
  // marked dirty and its old list is cleaned up at the next frame.
  void SetPriority(int priority);
  // Seconds until the entry is due: interval / 1024 for a stopped or dirty entry, else
  // (wake time - frame time) / 1024, at least 0.
  float GetRemainingSeconds() const;
  // The same in ticks.
  std::int32_t GetRemainingTicks() const;
  // The event's entry is to go: interval -2048; unless it runs it is dirty (and, being in no
  // list, destroyed at once); the event's m_pScheduledEvent is cleared. The event must have
  // an entry (programming error otherwise).
  static void RequestDelete(ZEventBase* event);

  // Called by the running routine: gives control back to the manager; true when the entry's
  // next run continues here. False, and nothing suspended, outside a scheduled routine (or
  // where a stack switch is refused, see OsFiber). Throws OsFiberUnwind when the routine is
  // abandoned instead of resumed.
  static bool Suspend();

  ZEVENTREF GetEvent() const { return m_Event; }
  int GetPriority() const { return int(m_Flags & kPriorityMask); }
  bool IsRunning() const { return (m_Flags & kRunning) != 0; }
  bool IsDirty() const { return (m_Flags & kDirty) != 0; }
  bool IsInList() const { return m_nList >= 0; }
  // True while the routine sleeps at a Suspend with its own stack.
  bool HasSavedState() const { return m_Routine.IsSuspended(); }
  std::int32_t GetInterval() const { return m_lInterval; }
  EngineTicks GetWakeTime() const { return m_lWake; }
  // The list the entry is in: 0-15, ZScheduler::kTimedList, or ZScheduler::kNoList.
  int GetList() const { return m_nList; }
  ZScheduledEvent* GetNextSibling() const { return m_pSibling; }

  static ZPoolAllocator s_PoolAllocator;

 protected:
  explicit ZScheduledEvent(ZEVENTREF event);
  virtual ~ZScheduledEvent() = default;
  ZScheduledEvent(const ZScheduledEvent&) = delete;
  ZScheduledEvent& operator=(const ZScheduledEvent&) = delete;

  void MarkDirty();
  struct RunScope;  // the manager's run context for the length of one run

 private:
  friend class ZScheduler;
  friend class ZScheduledScript;
  template <class T>
  static T* Make(ZEVENTREF event);
  // Rings a new entry in after this one and files it like a clone.
  ZScheduledEvent* JoinAsClone(ZScheduledEvent* clone);
  static void RoutineEntry(void* user);

  ZEVENTREF m_Event;
  ZScheduledEvent* m_pNext = nullptr;  // list link; null for the last entry and in no list
  ZScheduledEvent* m_pSibling;         // ring of the event's entries
  std::uint32_t m_Flags = 0;           // priority, running, dirty
  std::int32_t m_lInterval = 0;        // ticks; see the top of this file
  EngineTicks m_lWake = 0;             // frame time to wake at while in the timed list
  std::int8_t m_nList = -1;            // the list it is in (ZScheduler::kNoList: none)
  // Every live entry, for the manager's Destroy (entries in no list included).
  ZScheduledEvent* m_pAllPrev = nullptr;
  ZScheduledEvent* m_pAllNext = nullptr;
  bool m_bOverBudgetReported = false;
  os::OsFiber m_Routine;  // the resumable routine; holds its stack only while suspended
};

class ZScheduledScript final : public ZScheduledEvent {
 public:
  // Sets the event's entry to this one and sends it the system message 4096, when the
  // event's handle resolves.
  void Run() override;
  ZScheduledEvent* Clone() override;

 private:
  friend class ZScheduledEvent;
  using ZScheduledEvent::ZScheduledEvent;
};

}  // namespace vq
