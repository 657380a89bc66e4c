// ZRenderEntryRoom: the entry of a room. It keeps the room's drawable records as an item
// array of visible-set items (lights last) and, apart, the records that move every frame,
// whose world placement UpdateMovingItems refreshes once per frame. A room holds at most
// 4,096 records; a room with more is refused (the entry is left invalid) with a message.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZVisibleItem.h"

namespace vq {

class ZRenderEntryRoom : public ZRenderEntryGeom {
 public:
  static constexpr int kMaxItems = 4096;

  explicit ZRenderEntryRoom(const ZRenderEntryRequest& request);
  ~ZRenderEntryRoom() override;

  int GetKind() const override { return kRenderEntryRoom; }

  // The records of the room's item ranges that are drawn (not hidden, disabled, excluded or
  // without shadow, not environments), lights moved to the end. False, with nothing written,
  // when the ranges hold more than kMaxItems records.
  static bool CollectRoomItems(ZBaseGeom* room, std::vector<ZBaseGeom*>& records, int& lightCount);
  // Refreshes the world placement of the moving items, once per frame stamp.
  void UpdateMovingItems();

  int GetRoomItemCount() const { return m_nRoomItems; }
  int GetRoomLightCount() const { return m_nRoomLights; }
  const ZVisibleItem* GetRoomItems() const { return m_pRoomItems; }
  int GetMovingItemCount() const { return m_nMoving; }

 private:
  void PlaceItem(ZVisibleItem& item, ZBaseGeom* record) const;

  ZVisibleItem* m_pRoomItems = nullptr;
  std::int32_t m_nRoomItems = 0;
  std::int32_t m_nRoomLights = 0;
  std::int32_t* m_pMoving = nullptr;  // indices into the item array
  std::int32_t m_nMoving = 0;
  std::uint32_t m_lMovingStamp = 0;
  bool m_bMovingStampSet = false;
};

}  // namespace vq
