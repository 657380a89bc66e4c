/*
 * Runs the player's actions one at a time, in the order they were asked for. StartAction only
 * appends to m_Pending, Update begins the head through the base dispatcher, and EndCurrentAction
 * hands an ended action to FinishAction, which takes it off the list and may delete it. The base's
 * m_pCurrentAction points at an action of the same list and is no second owner, so it is cleared
 * before that action is deleted.
 */
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"

#include <algorithm>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace actionqueue {

void Drop(ZLnkAction* action) {
  if (action && action->DeleteWhenDone()) delete action;
}

}  // namespace actionqueue

ZLnkActionQueue::ZLnkActionQueue(ZIKLNKOBJ* character) : ZActionDispatcher(character), m_pCharacter(character) {}

ZLnkActionQueue::~ZLnkActionQueue() {
  // Cleared first, so the base destructor, which runs after this body, does not meet a pointer to
  // an action DropAll has deleted.
  m_pCurrentAction = nullptr;
  DropAll();
}

bool ZLnkActionQueue::StartAction(ZLnkAction* action) {
  VQ_ASSERT_MSG(action != nullptr, "a null action queued");
  if (!action) return false;
  m_Pending.push_back(action);
  return true;
}

void ZLnkActionQueue::Update() {
  if (!m_pCurrentAction) StartNextAction();
  ZActionDispatcher::Update();
}

void ZLnkActionQueue::StartNextAction() {
  if (m_Pending.empty()) return;
  ZLnkAction* head = m_Pending.front();
  if (head == m_pFinishing) return;
  if (m_pCharacter) m_pCharacter->m_Active |= std::uint32_t(head->GetActionId());
  // A false Begin comes back through EndCurrentAction, which finishes the head.
  ZActionDispatcher::StartAction(head);
}

void ZLnkActionQueue::EndCurrentAction() {
  ZLnkAction* action = m_pCurrentAction;
  if (!action) return;
  // Idle from here on: an OnEnd that queues a follow-up only adds to the list.
  m_pCurrentAction = nullptr;
  FinishAction(action);
}

void ZLnkActionQueue::FinishAction(ZLnkAction* action) {
  // An action that is not at the head, such as one already taken off, is left alone: no second
  // OnEnd and no second delete.
  if (m_Pending.empty() || m_Pending.front() != action) return;
  m_pFinishing = action;
  action->OnEnd();
  m_pFinishing = nullptr;
  // Done after OnEnd, which thus still finds the action's bits in m_Active.
  if (m_pCharacter) m_pCharacter->m_Active &= ~std::uint32_t(action->GetActionId());
  // Searched for only now, because an OnEnd that queues more can move the vector's storage.
  auto found = std::find(m_Pending.begin(), m_Pending.end(), action);
  if (found != m_Pending.end()) m_Pending.erase(found);
  actionqueue::Drop(action);
}

void ZLnkActionQueue::DropAll() {
  // The list is emptied before the deletes, so a destructor that asks the queue finds no deleted
  // action in it.
  std::vector<ZLnkAction*> pending;
  pending.swap(m_Pending);
  for (ZLnkAction* action : pending) actionqueue::Drop(action);
}

void ZLnkActionQueue::Clear() {
  CancelAction();
  m_pCurrentAction = nullptr;
  std::vector<ZLnkAction*> waiting;
  // An OnDropped that queues a new action adds it to the now empty m_Pending, where it stays; it
  // is not dropped with the rest.
  waiting.swap(m_Pending);
  for (ZLnkAction* action : waiting) {
    action->OnDropped();
    actionqueue::Drop(action);
  }
}

bool ZLnkActionQueue::HasQueuedAction(std::int32_t actionId) const {
  return std::any_of(m_Pending.begin(), m_Pending.end(),
                     [&](const ZLnkAction* action) { return action && action->GetActionId() == actionId; });
}

bool ZLnkActionQueue::IsConsistent() const {
  // A current action beside an empty list breaks the rule that the running action is the head.
  if (m_Pending.empty()) return m_pCurrentAction == nullptr;
  for (const ZLnkAction* action : m_Pending) {
    if (!action || !action->IsConsistent()) return false;
  }
  return !m_pCurrentAction || m_pCurrentAction->IsConsistent();
}

bool ZLnkActionQueue::Serialize(ISerializerStream& stream, bool saving) {
  if (saving) {
    const bool consistent = IsConsistent();
    if (!consistent) Log("Saved actions: the player's queue holds an action that cannot be saved; it is saved empty");
    bool currentIsNull = !consistent || m_pCurrentAction == nullptr;
    std::int32_t count = consistent ? std::int32_t(m_Pending.size()) : 0;
    if (!SerializeKeyedBool(stream, "currentActionIsNULL", currentIsNull)) return false;
    if (!SerializeKeyedInt(stream, "count", count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      ZLnkAction* action = m_Pending[std::size_t(i)];
      if (!SerializeAction(stream, true, action)) return false;
    }
    return true;
  }

  // What runs or waits now gives way to what was saved.
  m_pCurrentAction = nullptr;
  DropAll();
  bool currentIsNull = true;
  std::int32_t count = 0;
  if (!SerializeKeyedBool(stream, "currentActionIsNULL", currentIsNull) ||
      !SerializeKeyedInt(stream, "count", count)) {
    return false;
  }
  if (count < 0) {
    Log("Saved actions: the player's queue holds %d actions; the load fails", int(count));
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    ZLnkAction* action = nullptr;
    if (!SerializeAction(stream, false, action)) {
      // The actions already re-made are deleted too: a failure at the third of five leaves neither
      // of the first two queued.
      DropAll();
      return false;
    }
    m_Pending.push_back(action);
  }
  if (!currentIsNull) {
    if (m_Pending.empty()) {
      Log("Saved actions: the player's queue has a running action but none queued; the load fails");
      return false;
    }
    m_pCurrentAction = m_Pending.front();
  }
  return true;
}

}  // namespace vq
