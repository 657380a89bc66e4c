/*
 * Registers the SecurityZone event of a room and finds it by name; its property descriptor is the
 * base event's, with no field added for m_nZone.
 */
#include "velmor3/background/zones/ZSecurityZone.h"

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

VQ_ROUTINE_CLASS(ZSecurityZone, ZROOM, SecurityZone, 0, kEventKindMessage);

const RTP::cDescriptor* ZSecurityZone::GetPropertyDescriptor() const { return ZEventBase::GetPropertyDescriptor(); }

ZSecurityZone* FindSecurityZone(ZGEOM* room) {
  return room ? dynamic_cast<ZSecurityZone*>(room->GetEventByName("SecurityZone")) : nullptr;
}

void LinkZoneControl();

// One call here keeps the registration of the zone volumes linked as well.
void LinkSecurityZones() { LinkZoneControl(); }

}  // namespace vq
