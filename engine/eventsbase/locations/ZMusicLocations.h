// ZMusicLocations ("ZGEOM_MusicLocationDef"): a music location made of rooms and volumes. At
// start the rooms take the location id as their music location and the other geoms become the
// volumes; without volumes or without a sound engine the event stops. Every frame the volumes
// are walked in order until one holds the listener, so any volume of the location can report
// the entry. The location reports an entry when the listener comes into one of its volumes and
// a leaving when it is in none any more; moving from one volume into another reports nothing.
// A volume holds the listener when the listener's centre, taken into the volume's space, lies
// within 10 units outside its shape (IntersectsSphere with radius -10). Saved games keep the
// geoms, the location id, the volumes and whether the listener is inside.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZMusicLocations final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnStart() override;
  void OnFrameUpdate() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::vector<ZGEOMREF> m_Geoms;    // rooms and volumes of the location
  std::int32_t m_iLocation = 0;     // the music location id
  std::vector<ZGEOMREF> m_pVolumes;  // the volumes, in list order (rebuilt at start)
  bool m_bInside = false;           // the listener is inside
};

void LinkMusicLocations();

}  // namespace vq
