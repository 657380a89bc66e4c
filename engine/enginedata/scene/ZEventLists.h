// The scene's event lists: every event of the scene sits in exactly one of ten circular lists
// threaded through the event itself. Lists 0 to 8 are the update lists by priority (the world
// tick walks them from 8 down to 0); list 9 holds the events without update flags. During a
// walk the lists keep the node the walk visits next, so an update may remove or move events
// (itself or others) safely.
//
// Each update list also has its events in an array, in list order, as the walk last saw
// them: while no event has left a list or joined an update list since (a count of such
// changes), the walk takes the next event from the array instead of from the event it has
// just updated, so it does not wait for one event's memory before it can reach the next. After
// a change the array is taken again at the list's next walk; a change during a walk hands the
// rest of that list back to the links and the walk's next node.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/containers/ZIntrusiveList.h"

namespace vq {

class ZEventBase;
class ZGEOM;

class ZEventLists {
 public:
  static constexpr int kUpdateLists = 9;
  static constexpr int kIdleList = 9;
  static constexpr int kLists = 10;

  ZEventLists();
  ~ZEventLists();
  ZEventLists(const ZEventLists&) = delete;
  ZEventLists& operator=(const ZEventLists&) = delete;

  // Counted and appended to the idle list; the event's geom must not be disabled.
  void Add(ZEventBase* event);
  // Out of its list (the walk's next node and current event move off it), uncounted.
  void Remove(ZEventBase* event);
  // To the front of update list GetUpdatePriority (0 to 8).
  void MoveToPriorityList(ZEventBase* event);
  // To the end of the idle list.
  void MoveToIdleList(ZEventBase* event);
  // Advances every listed event that still resolves to `stage` (handles collected first).
  void AdvanceAllToStage(int stage);
  // Empties all lists.
  void Reset();
  // One world-tick pass over the update lists, 8 down to 0, in list order. An event runs
  // unless the game is paused and it lacks the while-paused flag (0x100), or an exclusive
  // event is set and it is another one. Per-frame events (0x10) get their frame update;
  // timed events (0x08) whose next time is not after `frameTime` get one timed update and
  // their next time moves on by one interval (m_fInterval × 1024 ticks, truncated), so a
  // late timer catches up one interval per frame. A geom update event calls its owner's
  // OnFrameUpdate / OnTimedUpdate; any other event gets the message kind 16 / 8.
  void Walk(EngineTicks frameTime, bool paused, ZEventBase* exclusive);

  int Count() const { return m_nCount; }
  // Which list holds the event (-1 when none).
  int ListOf(const ZEventBase* event) const;
  const ZListNode* Head(int list) const { return &m_Heads[list]; }
  static ZEventBase* EventOf(ZListNode* node);

  // The walk's cursor: the node visited next and the event being updated.
  ZListNode* m_pNext;
  ZEventBase* m_pCurrent = nullptr;

 private:
  void Unlink(ZEventBase* event);
  template <bool kFiltered>
  void WalkList(int list, EngineTicks frameTime, bool paused, ZEventBase* exclusive);
  template <bool kFiltered>
  bool Visit(ZEventBase& event, ZListNode* next, EngineTicks frameTime, bool paused, ZEventBase* exclusive);
  void Update(ZEventBase& event, ZGEOM* owner, std::uint32_t kind);
  // A geom update event's owner update, or the message through ZEventBase::SendMessage.
  void UpdateOther(ZEventBase& event, ZGEOM* owner, std::uint32_t kind);
  // After a dispatch that moved, deleted or ended the event: one that ended itself and still
  // stands goes now.
  void EndUpdate(ZEventBase& event);
  // The list's nodes in list order into m_Order[list].
  void TakeOrder(int list);

  int m_nCount = 0;
  ZListNode m_Heads[kLists];
  std::uint64_t m_nChanges = 1;  // moves on whenever an event leaves a list
  std::uint64_t m_nWalkTaken = 0;  // m_nChanges when the walk's list began by its order
  ZEVENTREF m_LeftRef = 0;         // the handle of the walk's current event when it left its list
  // Each update list's nodes in list order, then its head kOrderLookAhead + 1 times.
  static constexpr std::size_t kOrderLookAhead = 4;
  std::vector<ZListNode*> m_Order[kUpdateLists];
  std::uint64_t m_OrderAt[kUpdateLists] = {};  // m_nChanges when m_Order was taken
};

}  // namespace vq
