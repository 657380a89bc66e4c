/*
 * Holds at most one current action, passes events to it and ends it when its answer says it is
 * done. Saving writes a presence flag, the type id and the action's fields; loading first empties
 * the slot, then has the owner make an action of that type and lets it read its fields.
 */
#include "engine/geomsextend/actions/ZActionDispatcher.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace action_dispatcher {

// Deletes an action that is no longer anyone's current one, unless its creator keeps it.
void DropAction(ZLnkAction* action) {
  if (action && action->DeleteWhenDone()) delete action;
}

}  // namespace action_dispatcher

ZActionDispatcher::~ZActionDispatcher() {
  // The slot is cleared before the delete, so an action's destructor that looks at the dispatcher
  // finds it idle.
  ZLnkAction* action = m_pCurrentAction;
  m_pCurrentAction = nullptr;
  action_dispatcher::DropAction(action);
}

bool ZActionDispatcher::StartAction(ZLnkAction* action) {
  VQ_ASSERT_MSG(m_pCurrentAction == nullptr, "an action started while another one runs");
  VQ_ASSERT_MSG(action != nullptr, "a null action started");
  // The action becomes current before Begin runs, so code called from Begin already finds it
  // through GetCurrentAction.
  m_pCurrentAction = action;
  if (action->Begin()) return true;
  EndCurrentAction();
  return false;
}

void ZActionDispatcher::Update() {
  if (m_pCurrentAction && !m_pCurrentAction->Update()) EndCurrentAction();
}

void ZActionDispatcher::OnAnimationEvent() {
  if (m_pCurrentAction && !m_pCurrentAction->OnAnimationEvent()) EndCurrentAction();
}

void ZActionDispatcher::HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  if (m_pCurrentAction && !m_pCurrentAction->HandleMessage(message, data, sender)) EndCurrentAction();
}

void ZActionDispatcher::CancelAction() {
  if (m_pCurrentAction) EndCurrentAction();
}

void ZActionDispatcher::EndCurrentAction() {
  VQ_ASSERT_MSG(m_pCurrentAction != nullptr, "an action ended while none runs");
  // The local pointer keeps the ended action reachable once the slot is cleared. If OnEnd starts a
  // follow-up, the slot then holds the new action and the drop below still hits the old one.
  ZLnkAction* action = m_pCurrentAction;
  m_pCurrentAction = nullptr;
  action->OnEnd();
  action_dispatcher::DropAction(action);
}

void ZActionDispatcher::OnAnimationEnded(Animation::ActiveAnimation* animation) {
  // The answer has the opposite sense to the other callbacks: true ends the action here, while
  // false ends it in Update, OnAnimationEvent and HandleMessage.
  if (m_pCurrentAction && m_pCurrentAction->OnAnimationEnded(animation)) EndCurrentAction();
}

bool ZActionDispatcher::Serialize(ISerializerStream& stream, bool saving) {
  if (!saving) {
    ZLnkAction* previous = m_pCurrentAction;
    m_pCurrentAction = nullptr;
    action_dispatcher::DropAction(previous);
  }
  // An inconsistent action is saved as no action, so loading that save leaves the dispatcher idle.
  // When loading, the flag starts false and is filled from the stream.
  bool hasAnAction = saving && m_pCurrentAction && m_pCurrentAction->IsConsistent();
  if (!SerializeKeyedBool(stream, "hasAnAction", hasAnAction)) return false;
  if (!hasAnAction) return true;
  return SerializeAction(stream, saving, m_pCurrentAction);
}

bool ZActionDispatcher::SerializeAction(ISerializerStream& stream, bool saving, ZLnkAction*& slot) {
  if (saving) {
    VQ_ASSERT_MSG(slot && slot->IsConsistent(), "an inconsistent action saved");
    std::int32_t id = slot->GetActionId();
    // The id goes ahead of the action's own fields because loading must know the type before there
    // is an object to read them.
    return SerializeKeyedInt(stream, "actionID", id) && slot->Serialize(stream, true);
  }
  std::int32_t id = 0;
  if (!SerializeKeyedInt(stream, "actionID", id)) return false;
  ZLnkAction* action = m_pOwner ? m_pOwner->CreateAction(id) : nullptr;
  if (!action) {
    Log("Saved action: an action of type %d cannot be made again; the load fails", id);
    return false;
  }
  if (action->GetActionId() != id) {
    Log("Saved action: asked for an action of type %d, the character made one of type %d; the load fails", id,
        action->GetActionId());
    action_dispatcher::DropAction(action);
    return false;
  }
  if (!action->Serialize(stream, false)) {
    Log("Saved action: the fields of the action of type %d are damaged; the load fails", id);
    action_dispatcher::DropAction(action);
    return false;
  }
  slot = action;
  return true;
}

}  // namespace vq
