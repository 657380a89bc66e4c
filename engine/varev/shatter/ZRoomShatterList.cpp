#include "engine/varev/shatter/ZRoomShatterList.h"

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

VQ_ROUTINE_CLASS(ZRoomShatterList, ZROOM, RoomShatterList, 0, 0x20);

ZRoomShatterList::ZRoomShatterList() { m_GetList = eventvalues::MessageId("GetRoomShatterList"); }

int ZRoomShatterList::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != m_GetList) return 0;
  if (const ZRoomShatterListQuery* query = ZMessagePayload<ZRoomShatterListQuery>::Resolve(data))
    query->list = &m_List;
  return 0;
}

}  // namespace vq
