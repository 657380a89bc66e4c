// The action dispatcher of a character: idle, or running one ZLnkAction. Every ending of an
// action goes through EndCurrentAction, which detaches the action first (so its OnEnd may
// start a follow-up), then calls OnEnd, then deletes it unless DeleteWhenDone says its creator
// keeps it. OnEnd thus runs exactly once per started action that ended normally, failed to
// begin or was cancelled; an action still running when the dispatcher is destroyed is deleted
// without OnEnd.
//
// The owner (the character that embeds the dispatcher) re-creates actions by type id when a
// saved game is loaded. The game's action queue derives from the dispatcher and saves its
// queued actions through SerializeAction too.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;
class ZGEOM;
class ZLnkAction;

namespace Animation {
class ActiveAnimation;
}

// What a dispatcher needs of its owner.
class IActionOwner {
 public:
  // A fresh action of that type (not begun), or null when the type is unknown to the owner or
  // the action pool is full.
  virtual ZLnkAction* CreateAction(std::int32_t actionType) = 0;

 protected:
  ~IActionOwner() = default;
};

class ZActionDispatcher {
 public:
  explicit ZActionDispatcher(IActionOwner* owner) : m_pOwner(owner) {}
  // Deletes a current action when its DeleteWhenDone says so; OnEnd is not called.
  virtual ~ZActionDispatcher();
  ZActionDispatcher(const ZActionDispatcher&) = delete;
  ZActionDispatcher& operator=(const ZActionDispatcher&) = delete;

  // Makes `action` current and begins it. Starting while an action runs is a programming
  // error (callers cancel first). When Begin answers false the action is ended at once and
  // the answer is false.
  virtual bool StartAction(ZLnkAction* action);
  // Each forwards to the current action (nothing when idle) and ends it when it answers false.
  virtual void Update();
  virtual void OnAnimationEvent();
  virtual void HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender);
  // Ends the current action, if any.
  virtual void CancelAction();
  // There must be a current action (programming error otherwise).
  virtual void EndCurrentAction();
  // One of the owner's animations finished: ends the current action when its
  // OnAnimationEnded answers true.
  virtual void OnAnimationEnded(Animation::ActiveAnimation* animation);
  // "hasAnAction" (bool), then for a saved action SerializeAction. Only a consistent action is
  // saved. Loading drops a current action (deleted as by the destructor) and makes the loaded
  // one current without Begin. False when the stream is damaged or the saved action cannot be
  // re-created; the dispatcher is then idle.
  virtual bool Serialize(ISerializerStream& stream, bool saving);

  // "actionID" (int32) and the action's own fields. Saving needs a consistent action in
  // `slot` (programming error otherwise). Loading asks the owner for a fresh action of the
  // saved type and stores it in `slot` once it has read its fields; a type the owner cannot
  // make, an action of another type than asked for, or damaged fields fail the load with a
  // message and leave `slot` untouched.
  bool SerializeAction(ISerializerStream& stream, bool saving, ZLnkAction*& slot);

  ZLnkAction* GetCurrentAction() const { return m_pCurrentAction; }
  IActionOwner* GetOwner() const { return m_pOwner; }

 protected:
  ZLnkAction* m_pCurrentAction = nullptr;
  IActionOwner* m_pOwner;
};

}  // namespace vq
