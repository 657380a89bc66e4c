/*
 * Holds a table of room references for each zone volume and answers which zone a room lies in.
 * AddRoom fills the table from the front, ContainsRoom scans the filled part, and FindZoneOfRoom
 * asks the volumes on one control geom in turn. Where two volumes list the same room, the earlier
 * event decides.
 */
#include "velmor3/background/zones/ZZoneControl.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

VQ_ROUTINE_CLASS(ZZoneControl, ZGEOM, ZoneControl, 0, kEventKindMessage);

void LinkZoneControl() {}

const RTP::cDescriptor* ZZoneControl::GetPropertyDescriptor() const { return ZEventBase::GetPropertyDescriptor(); }

bool ZZoneControl::AddRoom(const ZROOM* room) {
  if (!room) return false;
  if (m_nRooms >= kMaxRooms) {
    Log("ZoneControl: a zone volume holds %d rooms already; \"%s\" refused", kMaxRooms,
        room->GetBaseGeom()->GetDisplayName());
    return false;
  }
  // A room added twice takes two of the slots; ContainsRoom answers the same as before.
  m_aRooms[m_nRooms++] = GetRefFromGeom(room);
  return true;
}

bool ZZoneControl::ContainsRoom(const ZROOM* room) const {
  const ZGEOMREF ref = room ? GetRefFromGeom(room) : 0;
  // A room without a reference lies in no volume, so 0 is not looked up in the table.
  if (!ref) return false;
  for (int i = 0; i < m_nRooms; ++i)
    if (m_aRooms[i] == ref) return true;
  return false;
}

bool FindZoneOfRoom(ZGEOM* control, const ZROOM* room, std::int32_t& zone) {
  ZGeomEventHeader* header = control ? control->GetEventList() : nullptr;
  if (!header || !room) return false;
  ZGeomEventList& list = header->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    ZEventBase* event = GetEventFromRef(h);
    const char* name = event ? event->GetClassName() : nullptr;
    // The geom may carry events of other classes, which are passed over by name before the cast.
    if (!name || CompareNoCase(name, "ZoneControl") != 0) continue;
    auto* volume = dynamic_cast<ZZoneControl*>(event);
    if (volume && volume->ContainsRoom(room)) {
      zone = volume->m_nZone;
      return true;
    }
  }
  return false;
}

}  // namespace vq
