// What a pass can see: per visible room (or per group when the level is not walked by rooms)
// the item records that passed the view's plane tests, one group after another.
//
// ZRoomItems is a room's cached array of visible-set items, built once per room per frame in
// the view space's item cache: a header followed by the items in three runs, ordinary items,
// lights, environments.
//
// The set holds at most kMaxGroups groups and kMaxItems items. Both limits are reached by
// content (a room full of visible geoms), so a full set refuses the excess: AddRoomGroup and
// AddGroup answer null, and an adder takes no more than FreeSlots items.
#pragma once

#include <bitset>
#include <cstdint>

#include "engine/drawing/entry/ZVisibleItem.h"

namespace vq {

class ZBaseGeom;
class ZROOM;


// A room's item array: the header, then `total` items (ordinary, then lights, then the
// `environments` environments; lightsAndEnvironments counts the last two runs together).
struct alignas(16) ZRoomItems {
  std::uint32_t total = 0;
  std::uint32_t lightsAndEnvironments = 0;
  std::uint32_t environments = 0;

  ZVisibleItem* Items() { return reinterpret_cast<ZVisibleItem*>(this + 1); }
  const ZVisibleItem* Items() const { return reinterpret_cast<const ZVisibleItem*>(this + 1); }
  std::uint32_t OrdinaryCount() const { return total - lightsAndEnvironments; }
  std::uint32_t LightCount() const { return lightsAndEnvironments - environments; }
  static constexpr std::size_t BytesFor(std::uint32_t count) {
    return sizeof(ZRoomItems) + std::size_t(count) * sizeof(ZVisibleItem);
  }
};

class ZVisibleSet {
 public:
  static constexpr int kMaxGroups = 1024;
  static constexpr int kMaxItems = 2048;
  static constexpr int kMaxRoomSlots = 1024;

  struct Group {
    ZBaseGeom* geom = nullptr;  // a room's or a group's record
    std::int32_t first = 0;     // index of its first item
    std::int32_t count = 0;
  };

  // Empties the set.
  void Clear();

  // Opens a group for the room; the room's cache index (below kMaxRoomSlots) gets its room bit
  // and slot. Null when the set holds kMaxGroups groups.
  const ZVisibleItem** AddRoomGroup(ZROOM* room);
  // Opens a group for a geom that is not a room. Null when the set is full of groups.
  const ZVisibleItem** AddGroup(ZBaseGeom* geom);
  // Closes the open group with `count` items written from its first slot.
  void CloseGroup(int count);
  // Item slots left behind the open group's items.
  int FreeSlots() const { return kMaxItems - m_nTotal; }

  int GetGroupCount() const { return m_nGroups; }
  const Group& GetGroup(int i) const { return m_Groups[i]; }
  int GetTotal() const { return m_nTotal; }
  const ZVisibleItem* GetItem(int i) const { return m_Items[i]; }
  // The items of every group, one group after another (GetTotal of them).
  const ZVisibleItem* const* GetItems() const { return m_Items; }
  // The group of a cached room, or -1 when the room has none in this set.
  int GetRoomGroup(std::int32_t cacheIndex) const;

 private:
  const ZVisibleItem** Open(ZBaseGeom* geom);

  int m_nGroups = 0;
  int m_nTotal = 0;
  bool m_bOpen = false;
  Group m_Groups[kMaxGroups];
  const ZVisibleItem* m_Items[kMaxItems];
  std::uint16_t m_RoomSlots[kMaxRoomSlots];
  std::bitset<kMaxRoomSlots> m_RoomBits;
};

}  // namespace vq
