#include "engine/enginedata/scene/ZEventLists.h"

#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

ZEventLists::ZEventLists() {
  for (ZListNode& head : m_Heads) ListInitHead(&head);
  m_pNext = &m_Heads[kIdleList];
}

ZEventLists::~ZEventLists() { Reset(); }

ZEventBase* ZEventLists::EventOf(ZListNode* node) { return static_cast<ZEventBase*>(node); }

void ZEventLists::Unlink(ZEventBase* event) {
  // Every move into an update list starts here too.
  ++m_nChanges;
  ZListNode* node = event;
  if (m_pNext == node) m_pNext = node->next;
  if (m_pCurrent == event) {
    m_pCurrent = nullptr;
    m_LeftRef = event->m_Ref;
  }
  ListUnlink(node);
}

void ZEventLists::Add(ZEventBase* event) {
  VQ_ASSERT_MSG(!event->m_pOwner || !event->m_pOwner->m_pBaseGeom ||
                    !(event->m_pOwner->m_pBaseGeom->m_Flags & kGeomDisabled),
                "an event of a disabled geom added to the event lists");
  ++m_nCount;
  ListInsertBack(&m_Heads[kIdleList], event);
}

void ZEventLists::Remove(ZEventBase* event) {
  if (!event->next) return;
  Unlink(event);
  --m_nCount;
}

void ZEventLists::MoveToPriorityList(ZEventBase* event) {
  const int priority = event->GetUpdatePriority();
  VQ_ASSERT_MSG(priority >= 0 && priority < kUpdateLists, "an update priority outside 0 to 8");
  VQ_ASSERT_MSG(event->next != nullptr, "moving an event that is in no list");
  VQ_ASSERT_MSG(!event->m_pOwner || !event->m_pOwner->m_pBaseGeom ||
                    !(event->m_pOwner->m_pBaseGeom->m_Flags & kGeomDisabled),
                "an event of a disabled geom moved to an update list");
  Unlink(event);
  ListInsertFront(&m_Heads[priority], event);
}

void ZEventLists::MoveToIdleList(ZEventBase* event) {
  VQ_ASSERT_MSG(event->next != nullptr, "moving an event that is in no list");
  Unlink(event);
  ListInsertBack(&m_Heads[kIdleList], event);
}

void ZEventLists::AdvanceAllToStage(int stage) {
  std::vector<ZEVENTREF> refs;
  refs.reserve(std::size_t(m_nCount));
  for (ZListNode& head : m_Heads) {
    for (ZListNode* n = head.next; n != &head; n = n->next) refs.push_back(EventOf(n)->m_Ref);
  }
  for (ZEVENTREF ref : refs) {
    if (ZEventBase* event = GetEventFromRef(ref)) AdvanceEventToStage(event, stage, true);
  }
}

// One update of the walk's current event: a geom update event calls its owner's update; any
// other event gets the system message `kind` as ZEventBase::SendMessage delivers it. The usual
// case, a running event with an owner, is dispatched here: that the walk's cursor still holds
// the event afterwards shows it is still listed, so neither deleted nor moved, without a
// handle look-up. Every other case goes through UpdateOther.
inline void ZEventLists::Update(ZEventBase& event, ZGEOM* owner, std::uint32_t kind) {
  const std::uint8_t state = event.m_nState;
  if (!owner || event.m_bGeomUpdate || state < kEventInitialised || state > kEventRunning) {
    UpdateOther(event, owner, kind);
    return;
  }
  event.Dispatch(kind, 0, 0);
  if (m_pCurrent != &event || event.m_nState > kEventRunning) EndUpdate(event);
}

void ZEventLists::UpdateOther(ZEventBase& event, ZGEOM* owner, std::uint32_t kind) {
  if (event.m_bGeomUpdate && owner) {
    if (kind == kEventKindFrame) {
      owner->OnFrameUpdate();
    } else {
      owner->OnTimedUpdate();
    }
    return;
  }
  event.SendMessage(kind, 0, 0);
}

void ZEventLists::EndUpdate(ZEventBase& event) {
  // Still listed where it was: alive. Otherwise it left its list during the update and the
  // handle it had then (kept by Unlink) says whether it still stands.
  const ZEVENTREF ref = m_pCurrent == &event ? event.m_Ref : m_LeftRef;
  // It ended itself during the dispatch and still stands: it goes now.
  if (GetEventFromRef(ref) == &event && event.m_nState > kEventRunning) AdvanceEventToStage(&event, kEventDead, true);
}

void ZEventLists::TakeOrder(int list) {
  std::vector<ZListNode*>& order = m_Order[list];
  order.clear();
  ZListNode* head = &m_Heads[list];
  for (ZListNode* n = head->next; n != head; n = n->next) order.push_back(n);
  // The head ends the order, and again as far as the walk looks ahead, so the walk reads its
  // next node and prefetches without a bounds test.
  order.insert(order.end(), kOrderLookAhead + 1, head);
  m_OrderAt[list] = m_nChanges;
}

// One event of the walk, `next` the node visited after it: its updates when they are due. True
// when an update was called (only then can the lists have changed).
template <bool kFiltered>
inline bool ZEventLists::Visit(ZEventBase& event, ZListNode* next, EngineTicks frameTime, bool paused,
                               ZEventBase* exclusive) {
  const std::uint32_t listFlags = event.m_ListFlags;
  if (!(listFlags & kEventFrameUpdate)) {
    VQ_ASSERT_MSG((listFlags & kEventTimedUpdate) != 0, "an event in an update list without update flags");
    // A timer not yet due does nothing this frame.
    if (frameTime < event.m_NextTime) return false;
  }
  if (kFiltered) {
    if (paused && !(event.m_Flags & kEventWhilePaused)) return false;
    if (exclusive && exclusive != &event) return false;
  }
  // Events of disabled geoms never enter an update list (MoveToPriorityList checks), so the
  // walk reads nothing of the owner's record. An owner still loading (init stages not all
  // run) is left for a later frame.
  ZGEOM* owner = event.m_pOwner;
  if (owner && owner->m_nInitStage < 5) return false;
  m_pNext = next;
  m_pCurrent = &event;
  if (listFlags & kEventFrameUpdate) {
    Update(event, owner, kEventKindFrame);
    if (m_pCurrent != &event || !(event.m_ListFlags & kEventTimedUpdate) || frameTime < event.m_NextTime) return true;
  }
  event.m_NextTime += EngineTicks(event.m_fInterval * 1024.0f);
  Update(event, event.m_pOwner, kEventKindTimed);
  return true;
}

template <bool kFiltered>
void ZEventLists::WalkList(int list, EngineTicks frameTime, bool paused, ZEventBase* exclusive) {
  ZListNode* const head = &m_Heads[list];
  if (m_OrderAt[list] != m_nChanges) TakeOrder(list);
  // While nothing has left a list since the order was taken, the order's next event is the
  // link's: the walk reads it from the order, not from the event it has just updated.
  m_nWalkTaken = m_nChanges;
  ZListNode* const* at = m_Order[list].data();
  ZListNode* node = *at;
  while (node != head) {
    // Taken first: an update may remove or move this event or the next one.
    ZListNode* next = *++at;
    __builtin_prefetch(at[kOrderLookAhead]);
    // A listed node is never null: converted as a reference, the event needs no null test.
    if (Visit<kFiltered>(static_cast<ZEventBase&>(*node), next, frameTime, paused, exclusive) &&
        m_nChanges != m_nWalkTaken) {
      // Something left a list: the rest of this one by the links, from the walk's next node.
      node = m_pNext;
      while (node != head) {
        m_pNext = node->next;
        Visit<kFiltered>(static_cast<ZEventBase&>(*node), node->next, frameTime, paused, exclusive);
        node = m_pNext;
      }
      return;
    }
    node = next;
  }
}

void ZEventLists::Walk(EngineTicks frameTime, bool paused, ZEventBase* exclusive) {
  for (int list = kUpdateLists - 1; list >= 0; --list) {
    if (m_Heads[list].next == &m_Heads[list]) continue;
    if (paused || exclusive) {
      WalkList<true>(list, frameTime, paused, exclusive);
    } else {
      WalkList<false>(list, frameTime, false, nullptr);
    }
  }
  m_pCurrent = nullptr;
  m_pNext = &m_Heads[kIdleList];
}

void ZEventLists::Reset() {
  ++m_nChanges;
  for (ZListNode& head : m_Heads) ListUnlinkAll(&head);
  m_nCount = 0;
  m_pNext = &m_Heads[kIdleList];
  m_pCurrent = nullptr;
  m_LeftRef = 0;
}

int ZEventLists::ListOf(const ZEventBase* event) const {
  for (int i = 0; i < kLists; ++i) {
    for (const ZListNode* n = m_Heads[i].next; n != &m_Heads[i]; n = n->next) {
      if (n == event) return i;
    }
  }
  return -1;
}

}  // namespace vq
