// ZWQ3LevelControl: the mission controller of a level, as the player's item tests ask it. The
// least of it: how many uses of an item type the level allows (kUnlimited for no limit, 0 for
// none) and whether it lets an item be used on a character; the game data holds the level's
// one. A level's own controller overrides both; the controller itself is not built yet.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;
class ZItem;

class ZWQ3LevelControl {
 public:
  static constexpr std::int32_t kUnlimited = 999;

  virtual ~ZWQ3LevelControl() = default;
  // Uses left of items of `itemType`: kUnlimited unless the level counts them.
  virtual std::int32_t GetSyringeCount(std::int32_t /*itemType*/) { return kUnlimited; }
  // Whether the level lets the item be used on the character now.
  virtual bool AllowItemUse(ZGEOM* /*character*/, ZItem* /*item*/) { return true; }
};

}  // namespace vq
