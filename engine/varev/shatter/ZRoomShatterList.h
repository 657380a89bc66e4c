// ZRoomShatterList ("ZROOM_RoomShatterList", "RoomShatterList"): a room's list of the geoms whose
// shatter events stand in it, so that what breaks things nearby can find them
// ("GetRoomShatterList" answers the list). Shatter events list and unlist themselves; nothing
// is saved (they list themselves again when they are set up).
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZROOM;

// "GetRoomShatterList" to a room's ZRoomShatterList: the list of the owner geoms (ZGEOMREFs) of
// the room's shatter events, valid while the room's event lives.
struct ZRoomShatterListQuery {
  mutable REFTAB* list = nullptr;
};

class ZRoomShatterList final : public CBaseEvent<ZROOM> {
 public:
  ZRoomShatterList();
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  REFTAB m_List{8, 0};  // ZGEOMREFs

 private:
  std::uint16_t m_GetList = 0;
};

}  // namespace vq
