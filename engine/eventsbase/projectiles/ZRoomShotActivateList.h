// ZRoomShotActivateList ("ZROOM_RoomShotActivateList", "RoomShotActivateList"): a room's list
// of the geoms whose shot-activates stand in it, so that an explosion can find what it may
// break nearby ("GetRoomShotActivateList" answers the list). The shot-activates list and
// unlist themselves; nothing is saved (they list themselves again when they start).
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZROOM;

class ZRoomShotActivateList final : public CBaseEvent<ZROOM> {
 public:
  ZRoomShotActivateList();
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  REFTAB m_List{4, 0};  // ZGEOMREFs

 private:
  std::uint16_t m_GetList = 0;
};

void LinkRoomShotActivateList();

}  // namespace vq
