// What the script natives ask of the items of the character framework: items' holders, states
// and templates, the contents of containers, and the hands of characters (ZLNKWHANDS) that
// take, let go of, drop and place items. The framework installs one object with SetItemHooks
// when its first item or character is made; without one no geom is an item or a character, and
// the natives answer their neutral results.
//
// Every operation takes resolved geoms and does the class tests itself: a geom of another
// class gets the neutral answer written beside it.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;
struct ZVec3;

class ZItemHooks {
 public:
  virtual ~ZItemHooks() = default;

  // --- Items
  virtual bool IsItem(ZGEOM* /*geom*/) { return false; }
  // Gives the item to `holder` (null: free in the world, moved into its old holder's room at the
  // place it has); false when `item` is no item.
  virtual bool SetHolder(ZGEOM* /*holder*/, ZGEOM* /*item*/) { return false; }
  // ZItem::SetHolder (holder ref, the character's geom as parent); false when `item` is no item.
  virtual bool SetHolderFull(std::uint32_t /*holder*/, ZGEOM* /*character*/, ZGEOM* /*item*/) { return false; }
  // The item's holder reference; 0 for none or a geom that is no item.
  virtual std::uint32_t GetHolder(ZGEOM* /*item*/) { return 0; }
  // Changes the item's state (an ITEMSTATE bit); nothing for a geom that is no item.
  virtual void SetState(ZGEOM* /*item*/, std::int32_t /*state*/) {}
  // The item's state; 0 for a geom that is no item.
  virtual std::int32_t GetState(ZGEOM* /*item*/) { return 0; }
  virtual void SetActionEnabled(ZGEOM* /*item*/, bool /*on*/) {}
  // False for a geom that is no item.
  virtual bool SetSeeable(ZGEOM* /*item*/, bool /*on*/) { return false; }
  // The item's template ref; 0 for none or a geom that is no item.
  virtual std::uint32_t GetTemplate(ZGEOM* /*item*/) { return 0; }
  // The short id of an animation of the item's attach box (a linked object); -1 when it has
  // none of that name, no attach box that is a linked object, or the geom is no item.
  virtual std::int32_t FindAttachBoxAnimation(ZGEOM* /*item*/, const char* /*name*/) { return -1; }
  // A cigarette or cigar by the item type of a plain item template; false otherwise.
  virtual bool IsCigarOrCigarette(ZGEOM* /*item*/) { return false; }
  // State normal, action on, out of its holder's hand, held by nobody, at `position`.
  virtual void PutDown(ZGEOM* /*item*/, const ZVec3& /*position*/) {}

  // --- Containers (ZItemContainer)
  virtual bool IsContainer(ZGEOM* /*geom*/) { return false; }
  virtual void Insert(ZGEOM* /*container*/, ZGEOM* /*item*/) {}
  virtual void Remove(ZGEOM* /*container*/, ZGEOM* /*item*/) {}
  // The number of contents; -1 for a geom that is no container.
  virtual int GetContentCount(ZGEOM* /*container*/) { return -1; }
  virtual bool Contains(ZGEOM* /*container*/, ZGEOM* /*item*/) { return false; }
  // A weapon among the contents (`real`: one whose template's item type is a real weapon).
  virtual bool HasWeapon(ZGEOM* /*container*/, bool /*real*/) { return false; }
  // The first content whose template is named `name` (case-blind; "<NONAME>" for an unnamed
  // template); 0 when none.
  virtual std::uint32_t FindByTemplateName(ZGEOM* /*container*/, const char* /*name*/) { return 0; }

  // --- Hands of characters (ZLNKWHANDS)
  // The hand's item ref; 0 when empty or for a geom that is no character with hands.
  virtual std::uint32_t GetHandItem(ZGEOM* /*character*/, bool /*left*/) { return 0; }
  // Takes the item held by the character (or its parent group) into the hand; false otherwise.
  virtual bool TakeInHand(ZGEOM* /*character*/, ZGEOM* /*item*/, bool /*left*/) { return false; }
  // The hand lets go of the item when it holds it and the character (or its parent group)
  // holds it; false otherwise.
  virtual bool ReleaseHandItem(ZGEOM* /*character*/, ZGEOM* /*item*/, bool /*left*/) { return false; }
  // The hand's item falls (DropHandItem); its ref, 0 when the hand is empty or it failed.
  virtual std::uint32_t DropHandItem(ZGEOM* /*character*/, bool /*left*/, bool /*impact*/) { return 0; }
  // The hand's item is put at `position`, facing against the character; its ref, 0 when empty.
  virtual std::uint32_t PlaceHandItem(ZGEOM* /*character*/, bool /*left*/, const ZVec3& /*position*/) { return 0; }

  // --- The game's own item classes (installed by the game over the framework's hooks)
  // Clears the additive bits (0, 1 and 3) of a game item; nothing for other geoms.
  virtual void ClearGameFlags(ZGEOM* /*item*/) {}
  // Plays the animation of short id `id` on the model ("Ground*") of a game item or game
  // container; the play id, 0 when the id has no animation, there is no model that is a linked
  // object, or the geom is neither.
  virtual std::int32_t PlayModelAnimation(ZGEOM* /*item*/, std::int32_t /*id*/, std::uint32_t /*flags*/,
                                          float /*startFrame*/, float /*endFrame*/, float /*speed*/) {
    return 0;
  }
  // The game weapon's use animation; false for a geom that is no game weapon.
  virtual bool PlayUseAnimation(ZGEOM* /*weapon*/) { return false; }
  // The pickup-lock byte of a game item or game container; false (and nothing set) for others.
  virtual void SetGameFlag(ZGEOM* /*item*/, bool /*on*/) {}
  virtual bool GetGameFlag(ZGEOM* /*item*/) { return false; }
};

// Installs (null removes) the hooks; returns the previous ones.
ZItemHooks* SetItemHooks(ZItemHooks* hooks);
// The installed hooks, or a shared object that answers every call with "no item".
ZItemHooks& GetItemHooks();

}  // namespace vq
