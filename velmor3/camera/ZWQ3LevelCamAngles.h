// ZWQ3LevelCamAngles ("ZGEOM_ZWQ3LevelCamAngles", "ZWQ3LevelCamAngles"): level data on the main
// camera geom that gives the follow camera its start angles when a level starts, one entry per
// mission. The missions are "M00" to "M06" and "M08" to "M13" (there is no entry for M07).
//
// Each entry is three scene values: "<mission>_Enabled" (bool), "<mission>_Pitch" and
// "<mission>_Yaw" (floats, degrees), e.g. "M03_Pitch". The values are edited with the level and
// are not part of a saved game. An angle that is not a finite number is refused at load (the
// log names the value) and the entry keeps its previous angle.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZWQ3LevelCamAngles final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr int kEntryCount = 13;
  // The mission names in entry order.
  static const char* const kMissionNames[kEntryCount];

  struct Entry {
    bool bEnabled = false;
    float fPitch = 0.0f;  // degrees
    float fYaw = 0.0f;    // degrees
  };

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  // The entry of a mission name compared without regard to case ("m03" finds "M03"); null,
  // with a log line, for a name that has no entry (null, "M07", "M14", "Lobby").
  const Entry* FindEntry(const char* missionName) const;
  // The index of a mission name in kMissionNames without regard to case; -1 when none.
  static int FindEntryIndex(const char* missionName);

  Entry m_aEntries[kEntryCount];
};

// Keeps the class's registration linked into programs that use the scene database.
void LinkLevelCamAngles();

}  // namespace vq
