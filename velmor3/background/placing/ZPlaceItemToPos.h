// ZPlaceItemToPos ("ZGEOM_PlaceItemToPos", "PlaceItemToPos"): a prepared spot of the level where
// one particular item (or any item of one template) is to be set down, an event on the spot's
// geom. The player is offered the placing while he carries what the spot wants; when he
// chooses it his action control sends the geom the message "PlaceItemToPos", and the spot asks
// the installed starter (the player's code) to set the item down here.
//
// This is the least of the level's item spots the player needs: the item or template wanted,
// whether the placed item may be picked up again, and the item that lies here (the spot is
// full while it does). Saved: the placed item.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;
class ZItem;

class ZPlaceItemToPos final : public CBaseEvent<ZGEOM> {
 public:
  // The starter "PlaceItemToPos" asks: true when it started the placing. Installed by the
  // player's code; without one the message is logged and does nothing.
  using Starter = bool (*)(ZPlaceItemToPos& spot);
  static inline Starter s_Starter = nullptr;

  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The item is the one wanted, or an item of the wanted template.
  bool Wants(const ZItem* item) const;
  // An item placed here still lies here (it exists and nobody holds it).
  bool IsFull() const;
  // The item was set down here.
  void TakeItem(ZGEOMREF item) { m_rPlaced = item; }

  ZGEOMREF m_rWanted = 0;            // the item or item template wanted; 0 nothing
  std::int32_t m_nActionEnable = 1;  // the placed item may be picked up again (non-zero)
  ZGEOMREF m_rPlaced = 0;            // the item set down here; 0 none; saved
};

// The geom's "PlaceItemToPos" event; null when it has none.
ZPlaceItemToPos* FindPlaceItemToPos(ZGEOM* geom);
std::uint16_t PlaceItemToPosMessage();

}  // namespace vq
