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
  if (m_pCurrent == event) m_pCurrent = nullptr;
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
// case, a running event, is dispatched here: that the walk's cursor still holds the event
// afterwards shows it is still listed, so neither deleted nor moved, without a handle look-up.
// Every other case goes through SendMessage.
inline void ZEventLists::Update(ZEventBase* event, ZGEOM* owner, std::uint32_t kind) {
  if (event->m_bGeomUpdate && owner) {
    if (kind == kEventKindFrame) {
      owner->OnFrameUpdate();
    } else {
      owner->OnTimedUpdate();
    }
    return;
  }
  if (!owner || event->m_nState < kEventInitialised || event->m_nState > kEventRunning) {
    event->SendMessage(kind, 0, 0);
    return;
  }
  const ZEVENTREF ref = event->m_Ref;
  event->Dispatch(kind, 0, 0);
  if (m_pCurrent == event && event->m_nState <= kEventRunning) return;
  // It ended itself during the dispatch and still stands: it goes now.
  if (GetEventFromRef(ref) == event && event->m_nState > kEventRunning) AdvanceEventToStage(event, kEventDead, true);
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

void ZEventLists::Walk(EngineTicks frameTime, bool paused, ZEventBase* exclusive) {
  const bool filtered = paused || exclusive;
  for (int list = kUpdateLists - 1; list >= 0; --list) {
    ZListNode* head = &m_Heads[list];
    if (head->next == head) continue;
    if (m_OrderAt[list] != m_nChanges) TakeOrder(list);
    const std::uint64_t taken = m_nChanges;
    ZListNode* const* order = m_Order[list].data();
    std::size_t at = 0;
    ZListNode* node = head->next;
    while (node != head) {
      // Taken first: an update may remove or move this event or the next one. While nothing
      // has left a list since the order was taken, the order's next event is the link's.
      ZListNode* next;
      if (m_nChanges == taken) {
        next = order[++at];
        __builtin_prefetch(order[at + kOrderLookAhead]);
      } else {
        next = node->next;
      }
      // A listed node is never null: converted as a reference, the event needs no null test.
      ZEventBase* event = &static_cast<ZEventBase&>(*node);
      const std::uint32_t listFlags = event->m_ListFlags;
      VQ_ASSERT_MSG((listFlags & kEventUpdateBits) != 0, "an event in an update list without update flags");
      // Nothing of the event runs (and nothing can change the lists) until one of its updates
      // is called: the walk's cursor is set then.
      node = next;
      // Not per-frame, so a timer: one not yet due does nothing this frame.
      if (!(listFlags & kEventFrameUpdate) && frameTime < event->m_NextTime) continue;
      if (filtered) {
        if (paused && !(event->m_Flags & kEventWhilePaused)) continue;
        if (exclusive && exclusive != event) continue;
      }
      // Events of disabled geoms never enter an update list (MoveToPriorityList checks), so
      // the walk reads nothing of the owner's record.
      ZGEOM* owner = event->m_pOwner;
      // An owner still loading (init stages not all run) is left for a later frame.
      if (owner && owner->m_nInitStage < 5) continue;
      m_pNext = next;
      m_pCurrent = event;
      if (listFlags & kEventFrameUpdate) Update(event, owner, kEventKindFrame);
      if (m_pCurrent == event && (event->m_ListFlags & kEventTimedUpdate) && frameTime >= event->m_NextTime) {
        event->m_NextTime += EngineTicks(event->m_fInterval * 1024.0f);
        Update(event, event->m_pOwner, kEventKindTimed);
      }
      node = m_pNext;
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
