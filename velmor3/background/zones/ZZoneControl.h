// ZZoneControl ("ZGEOM_ZoneControl", "ZoneControl"): one zone volume of the level, an event on
// the level's "ZoneControl" geom (which carries one such event a volume). The rooms it holds
// lie in zone m_nZone.
//
// This is the least of the level's zone volumes the player needs: its zone value and whether
// it contains a room, the rooms being listed by reference (at most kMaxRooms; one beyond is
// refused with a log line).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;
class ZROOM;

class ZZoneControl final : public CBaseEvent<ZGEOM> {
 public:
  static constexpr int kMaxRooms = 32;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Adds a room to the volume; false (logged) when it holds kMaxRooms already or the room is
  // null.
  bool AddRoom(const ZROOM* room);
  // Whether the room lies in the volume (a room that has gone lies nowhere).
  bool ContainsRoom(const ZROOM* room) const;

  std::int32_t m_nZone = 0;  // the zone number; 0 none
  ZGEOMREF m_aRooms[kMaxRooms] = {};
  std::int32_t m_nRooms = 0;
};

// The zone of the first "ZoneControl" event of `control` (its events in order, the class name
// compared case-blind) that contains the room; false, `zone` untouched, when none does.
bool FindZoneOfRoom(ZGEOM* control, const ZROOM* room, std::int32_t& zone);

}  // namespace vq
