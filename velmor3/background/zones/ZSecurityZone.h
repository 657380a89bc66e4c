// ZSecurityZone ("ZROOM_SecurityZone", "SecurityZone"): the security zone a room belongs to,
// an event on the room. Characters in the room stand in zone m_nZone (a level's zone number,
// above 1; 1 is the public zone, 0 none).
//
// This is the least of the level's security zones the player needs: the room's zone value.
// The zone's own watch over who enters and leaves it (which raises and clears the player's
// custom zone) is not here.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZROOM;

class ZSecurityZone final : public CBaseEvent<ZROOM> {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::int32_t m_nZone = 0;  // the zone number; 0 none
};

// The room's "SecurityZone" event; null when it has none.
ZSecurityZone* FindSecurityZone(ZGEOM* room);

// Keeps the classes' registrations linked into programs that use them.
void LinkSecurityZones();

}  // namespace vq
