// A character action: one short-lived deed of a character's hands and body (pick up, reload,
// push, climb through a window). A character runs at most one action at a time through its
// ZActionDispatcher, which starts the action, feeds it frame updates, animation events,
// finished animations and messages, and ends it when one of its operations says it is done.
//
// The action type id is one numbering shared by the engine and the game: the engine's item
// actions use 3 to 15, the game's actions the other values. A derived action adds its members
// after the id; its IsConsistent answers whether id and name match the class (actions are
// saved only then), and its Serialize calls the base's first.
//
// Actions live in the pool ZLnkAction::s_LinkActionPool, never on the general heap: `new`
// answers null when the pool is full, and deleting an action gives its block back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/system/memory/ZPoolAllocator.h"

namespace vq {

class ISerializerStream;
class ZGEOM;

namespace Animation {
class ActiveAnimation;
}

class ZLnkAction {
 public:
  // The pool is sized by count: it holds kPoolSlots actions of up to kMaxActionBytes each at
  // once (one for every character the game data can hold, with room for the queued actions
  // of a few). An action class larger than kMaxActionBytes is a programming error; each
  // class asserts it fits, and the largest (the player's close-combat blow, with its three
  // animation pairs and hit record, about 200 bytes on 64 bits) sets the slot size.
  static constexpr int kPoolSlots = 512;
  static constexpr std::size_t kMaxActionBytes = 256;

  explicit ZLnkAction(std::int32_t actionId) : m_lActionId(actionId) {}
  virtual ~ZLnkAction() = default;
  ZLnkAction(const ZLnkAction&) = delete;
  ZLnkAction& operator=(const ZLnkAction&) = delete;

  // A block of the action pool, or null when the pool has no room left (the constructor then
  // does not run).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  virtual std::int32_t GetActionId() const { return m_lActionId; }
  // False: the action cannot run and ends at once.
  virtual bool Begin() { return false; }
  // An animation event or a hand's IK completion reached the character; false = done.
  virtual bool OnAnimationEvent() { return true; }
  // Once a frame; false = done.
  virtual bool Update() { return true; }
  // Called once when the action ends, whatever the reason. The dispatcher is already idle, so
  // a follow-up action may be started from here.
  virtual void OnEnd() {}
  // Called instead of OnEnd when a queue that held the action clears it before it began: an
  // action that marks the character from its constructor takes the mark off here.
  virtual void OnDropped() {}
  virtual void ReservedA(std::uint32_t) {}
  virtual void ReservedB(std::uint32_t) {}
  // The class name; null for the base.
  virtual const char* GetName() const { return nullptr; }
  // Whether the dispatcher deletes the action after it ended; when false its creator owns it.
  virtual bool DeleteWhenDone() const { return true; }
  // One of the character's animations finished; true = done.
  virtual bool OnAnimationEnded(Animation::ActiveAnimation* /*animation*/) { return false; }
  // A message to the character; false = done.
  virtual bool HandleMessage(std::uint32_t /*message*/, std::uint32_t /*data*/, ZGEOM* /*sender*/) { return true; }
  // Whether id and name agree with the class; an inconsistent action is not saved.
  virtual bool IsConsistent() const { return false; }
  // "m_lActionId" (int32). Loading answers false when the stream holds another field there or
  // another id than the action was made with; the action is then unchanged.
  virtual bool Serialize(ISerializerStream& stream, bool saving);

  std::int32_t m_lActionId;

  static ZPoolAllocator s_LinkActionPool;

 protected:
  // The consistency rule of a concrete action: its id is one of `ids` and its name equals
  // `className`.
  bool IsConsistentWith(const char* className, std::initializer_list<std::int32_t> ids) const;
};

// Whether `seconds` as EngineTicks (x 1024, truncated) is at most *ticks; worked out without
// overflow for any time, and false for a time that is not a number.
bool TimeReached(float seconds, const EngineTicks* ticks);

}  // namespace vq
