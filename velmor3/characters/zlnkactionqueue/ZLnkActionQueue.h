// ZLnkActionQueue: the player's action dispatcher. Where the engine's dispatcher holds one
// action and refuses a second while it runs, the queue takes any number, keeps them in the
// order they came and begins the next one on the update after the one before it ended. So a
// choice that needs several actions (put the held item away, pick the new one up, get the
// first out again) asks for all of them at once and they run one after another.
//
// The running action is always the head of the pending list. Starting an action only queues
// it; the next Update begins the head when nothing runs (at most one begins per update). An
// ending (Begin, Update, an animation event or a message answering "done", a finished
// animation, a cancel) runs the action's OnEnd, takes it off the list and deletes it unless
// its creator keeps it (DeleteWhenDone). While a queued action runs, the bits of its id are
// set in the character's m_Active.
//
// Saved games: "currentActionIsNULL" (bool), "count" (int32), then each queued action as the
// dispatcher saves one ("actionID" and its fields), head first. A queue holding an action that
// cannot be saved (IsConsistent false) is saved empty. Loading re-makes the actions through
// the character and makes the head current without beginning it again; a damaged record, a
// type the character cannot make or a saved running action with nothing queued fails the load
// and leaves the queue empty.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsextend/actions/ZActionDispatcher.h"

namespace vq {

class ZIKLNKOBJ;

class ZLnkActionQueue final : public ZActionDispatcher {
 public:
  explicit ZLnkActionQueue(ZIKLNKOBJ* character);
  // The running action and the waiting ones are deleted (those their creators do not keep);
  // no OnEnd runs.
  ~ZLnkActionQueue() override;

  // Queues the action (a null action is a programming error); true.
  bool StartAction(ZLnkAction* action) override;
  // Begins the head when nothing runs, then updates the running action.
  void Update() override;
  // Finishes the running action, if any; the next waits for the next Update.
  void EndCurrentAction() override;
  bool Serialize(ISerializerStream& stream, bool saving) override;

  // Whether an action of that id runs or waits.
  bool HasQueuedAction(std::int32_t actionId) const;
  // Cancels the running action (its OnEnd runs) and deletes the waiting ones without OnEnd
  // (their OnDropped runs).
  void Clear();
  // Nothing queued, or every queued action (the running one included) can be saved.
  bool IsConsistent() const;
  int GetQueuedCount() const { return int(m_Pending.size()); }

 private:
  void StartNextAction();
  // OnEnd, the id's bits out of m_Active, off the list, deleted; only for the head.
  void FinishAction(ZLnkAction* action);
  // Empties the list without OnEnd.
  void DropAll();

  ZIKLNKOBJ* m_pCharacter;
  std::vector<ZLnkAction*> m_Pending;  // head first
  // The action whose OnEnd runs: an update from inside that OnEnd (placing the character
  // updates his movement and actions) must not begin it again.
  ZLnkAction* m_pFinishing = nullptr;
};

}  // namespace vq
