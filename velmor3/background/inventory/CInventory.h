// CInventory ("ZGEOM_Inventory", "Inventory"): the list of items one character carries, an
// event on the character's geom. It keeps references only: the items are geoms of the item
// model whose holder is the inventory's owner. Code finds it on a character by the event name
// "Inventory" and attaches one under "ZGEOM_Inventory" when the character has none.
//
// This is the least of the level objects' inventory the player needs so far: adding (an item,
// or a template made into an item), removing and finding references, the messages
// "MSG_ADDITEMTOINVENTORY" (data: the item or template reference), "MSG_REMOVEITEMFROMINVENTORY"
// (data: the item reference) and "MSG_GETINVENTORYLISTPTR" (data: a payload handle of a
// ZInventoryList** that receives the list's address), and the list in a saved game. Giving
// items by name from the level's groups, the connected display, the pick-up offers of a fallen
// owner and the armour vest are not here.
//
// The list keeps the order items were added in and may hold a reference twice; entries go
// stale when an item geom is deleted elsewhere, so every walk of it tolerates references that
// no longer resolve.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

using ZInventoryList = std::vector<ZGEOMREF>;

class CInventory final : public CBaseEvent<ZGEOM> {
 public:
  // The most references a list holds; an add past it is refused with a log line.
  static constexpr int kMaxItems = 4096;

  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // An item becomes the owner's (its holder, without notification) and is appended; a
  // template is first made into an item under the scene root in state 2. Null, with nothing
  // changed, for a reference that does not resolve, a geom that is neither, an item without a
  // template or a full list.
  ZGEOM* AddItem(ZGEOMREF ref);
  // The first occurrence leaves the list; the item and its holder stay as they are. Nothing for
  // a reference not in the list.
  void RemoveItem(ZGEOMREF ref);
  bool FindItem(ZGEOMREF ref) const;
  ZInventoryList& GetItemList() { return m_Items; }

  ZInventoryList m_Items;  // saved
};

// The message ids the inventory answers, resolved when a scene loads.
std::uint16_t InventoryListPtrMessage();
std::uint16_t AddItemToInventoryMessage();
std::uint16_t RemoveItemFromInventoryMessage();

// The geom's "Inventory" event; null when it has none.
CInventory* FindInventory(ZGEOM* geom);
// The geom's "Inventory" event, attached under "ZGEOM_Inventory" when it has none; null when
// none can be made.
CInventory* FindOrAddInventory(ZGEOM* geom);

// Keeps the class's registration linked into programs that use it.
void LinkInventory();

}  // namespace vq
