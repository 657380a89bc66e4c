// ZEventBase, the base of every behaviour routine of a scene ("event"). An event lives in the
// scene's event buffer, is addressed by its ZEVENTREF, belongs to one owner geom, sits in one
// list of the scene database (the idle list or one of nine update lists), and passes through
// eight states:
//
//   0 created      leaving runs OnInit          4 started    leaving runs OnStage4
//   1 initialised  leaving runs OnStage1        5 running    leaving means it was asked to stop
//   2 (stage 2)    nothing                      6 stopping   leaving runs OnStop
//   3 (stage 3)    leaving runs OnStart         7 dead       destroyed at the next opportunity
//
// Messages and updates reach an event only in states 1 to 5. An event never frees itself with
// delete: DeleteEvent, AdvanceEventToStage and SendMessage destroy it and give its memory back
// to the event buffer. Code that calls out while holding an event re-checks the event's handle
// afterwards: when it no longer resolves, the event was deleted meanwhile.
//
// Request flags (m_Flags): 0x0008 timed update (OnTimedUpdate every m_fInterval seconds),
// 0x0010 per-frame update, 0x0100 also while paused, 0x1000 scheduled; other bits come from the
// routine class and are matched against message kinds. m_ListFlags holds the 0x1018 bits in
// effect; SyncUpdateLists brings the lists in line with the flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/basic/ZMemory.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/containers/ZIntrusiveList.h"

namespace vq {

class ZGEOM;
class ZScheduledEvent;

enum ZEventRequestFlags : std::uint32_t {
  kEventTimedUpdate = 0x0008u,
  kEventFrameUpdate = 0x0010u,
  kEventWhilePaused = 0x0100u,
  kEventScheduled = 0x1000u,
  kEventListBits = 0x1018u,
  kEventUpdateBits = 0x0018u,
};

// System message kinds of Dispatch.
enum ZEventMessageKind : std::uint32_t {
  kEventKindTimed = 8,
  kEventKindFrame = 16,
  kEventKindMessage = 32,
  kEventKindScheduled = 4096,
};

enum ZEventState : std::uint8_t {
  kEventCreated = 0,
  kEventInitialised = 1,
  kEventStage2 = 2,
  kEventStage3 = 3,
  kEventStarted = 4,
  kEventRunning = 5,
  kEventStopping = 6,
  kEventDead = 7,
};

class ZEventBase : public RTP::cBase, public ZListNode {
 public:
  // Cleared fields, interval 0.1 s, the first timer time spread by the scene's update phase;
  // counted and put in the idle list by the scene; the announced saved handle or a new one.
  ZEventBase();
  // Detaches from the owner, releases the handle, leaves the scene's lists and schedule.
  ~ZEventBase() override;
  ZEventBase(const ZEventBase&) = delete;
  ZEventBase& operator=(const ZEventBase&) = delete;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The update list (0 to 8) the event joins.
  virtual int GetUpdatePriority() const { return 0; }
  virtual void OnInit() {}
  virtual void OnStage1() {}
  virtual void OnStart() {}
  virtual void OnStage4() {}
  virtual void CopyFrom(const ZEventBase* /*source*/) {}
  // The routine class's short name; null for a plain event.
  virtual const char* GetClassName() const { return nullptr; }
  virtual void OnNotify(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  virtual void Reset() {}
  virtual void SetInstanceNumber(std::int32_t /*number*/) {}
  virtual void OnTimedUpdate() {}
  virtual void OnFrameUpdate() {}
  virtual int OnMessage(std::uint16_t /*message*/, std::uint32_t /*data*/) { return 0; }
  // Routes a system message kind to its operation: 8 → OnTimedUpdate, 16 → OnFrameUpdate,
  // 32 → OnMessage, 4096 → OnScheduledTrigger, any other kind → nothing; always 0. A plain
  // event's operations do nothing, so for it this dispatches nothing. Event classes override
  // the operations, never the routing: final and defined here, so the world tick, the message
  // walks and the scheduler run it in line and make one indirect call, the operation's.
  virtual int Dispatch(std::uint32_t kind, std::uint16_t message, std::uint32_t data) final {
    switch (kind) {
      case kEventKindTimed:
        OnTimedUpdate();
        break;
      case kEventKindFrame:
        OnFrameUpdate();
        break;
      case kEventKindMessage:
        OnMessage(message, data);
        break;
      case kEventKindScheduled:
        OnScheduledTrigger();
        break;
      default:
        break;
    }
    return 0;
  }
  virtual void OnStop() {}
  // At state 4 or below the event dies at once (no OnStop); running, it moves to 6 and gets
  // OnStop at the next walk that sees it.
  virtual void Stop();
  virtual void OnScheduledTrigger() {}

  // Dispatch from the world tick (kinds 8, 16) and the scheduled events (4096). Events in
  // states 0, 6 and 7 are not dispatched; one that was asked to stop (6, 7) is finished
  // (OnStop) and destroyed, as is one that ends itself during the dispatch. 0 when the event
  // deleted itself during the dispatch, else 1.
  int SendMessage(std::uint32_t kind, std::uint32_t data, std::uint16_t message);
  // List membership after a change of the flags or of the owner's disabled flag.
  void SyncUpdateLists();
  void EnableFrameUpdate(bool whilePaused);
  void DisableFrameUpdate();
  void EnableTimedUpdate(float seconds);
  void DisableTimedUpdate();
  void DisableScheduling();
  void SetSoloUpdate(bool on);
  // True when the owner or one of its ancestors is a ZSkipSaveGroup.
  bool IsUnderSkipSaveGroup() const;

  ZEVENTREF GetRef() const { return m_Ref; }
  std::uint8_t GetState() const { return m_nState; }
  ZGEOM* GetOwner() const { return m_pOwner; }
  std::uint16_t SizeWords() const { return m_nSizeWords; }
  // Runs the operation of leaving the current state (the table above). Leaving 6 makes the
  // event dead before OnStop runs, so OnStop runs once whatever it deletes.
  void RunStateOperation();

  // Events live in the event buffer: `new (ZSourceTag{__FILE__, __LINE__}) T(...)` (or ZNEW)
  // yields null when the buffer is full; a plain delete is a programming error.
  static void* operator new(std::size_t size, ZSourceTag tag) noexcept;
  static void operator delete(void* memory, ZSourceTag tag) noexcept;
  static void operator delete(void* memory);

  ZEVENTREF m_Ref = 0;
  float m_fInterval = 0.1f;
  EngineTicks m_NextTime = 0;
  std::uint32_t m_Flags = 0;
  std::uint32_t m_ListFlags = 0;
  std::uint8_t m_bGeomUpdate = 0;
  std::uint8_t m_nState = kEventCreated;
  std::uint16_t m_nSizeWords = 0;  // the event's size in the event buffer, in 4-byte words
  ZGEOM* m_pOwner = nullptr;
  ZScheduledEvent* m_pScheduledEvent = nullptr;
};

// Advances the event state by state towards `target`; a target of 6 or more for an event not
// past 4 kills it at once (no OnStop). A dead event is destroyed when `deleteDead` is set.
// Null when the event was destroyed (here or by one of its own operations), else the event.
ZEventBase* AdvanceEventToStage(ZEventBase* event, int target, bool deleteDead);
// To the scene's event stage, destroying it when it ends on the way.
ZEventBase* StartEvent(ZEventBase* event);
// Null-safe: below 5 straight to dead; 5 and 6 run their remaining operations (OnStop); then
// destroyed and the memory returned.
void DeleteEvent(ZEventBase* event);
// The destructor, then the memory back to the event buffer.
void DestroyEvent(ZEventBase* event);
// A just-constructed event that got no handle (all slots in use) is destroyed again: false.
bool KeepNewEvent(ZEventBase* event);

}  // namespace vq
