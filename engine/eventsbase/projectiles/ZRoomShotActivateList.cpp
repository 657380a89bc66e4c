/*
 * Lets a sender reach a room's list of shot-activate owners by writing the address of m_List into
 * the query, so the sender works on the live list and not on a copy.
 */
#include "engine/eventsbase/projectiles/ZRoomShotActivateList.h"

#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

VQ_ROUTINE_CLASS(ZRoomShotActivateList, ZROOM, RoomShotActivateList, 0, 0x20);

void LinkRoomShotActivateList() {}

ZRoomShotActivateList::ZRoomShotActivateList() { m_GetList = eventvalues::MessageId("GetRoomShotActivateList"); }

int ZRoomShotActivateList::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Message 0 is turned away even if m_GetList is 0 itself.
  if (message == 0 || message != m_GetList) return 0;
  if (const ZRoomShotActivateQuery* query = ZMessagePayload<ZRoomShotActivateQuery>::Resolve(data)) {
    query->list = &m_List;
  }
  return 0;
}

}  // namespace vq
