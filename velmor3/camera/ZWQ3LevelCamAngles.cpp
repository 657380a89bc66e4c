/*
 * Loads the follow camera's start angles from scene values and looks them up by mission name.
 * kMissionNames ties this together: its order numbers m_aEntries, SetSceneProperty builds the
 * value names from it, and FindEntryIndex searches it. The rows declared for the scene values
 * spell the same names by hand, so a new mission has to go into both lists and into kEntryCount.
 */
#include "velmor3/camera/ZWQ3LevelCamAngles.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <strings.h>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZWQ3LevelCamAngles, ZGEOM, ZWQ3LevelCamAngles, 0, 32, &ZWQ3LevelCamAngles::s_SceneValues);

void LinkLevelCamAngles() {}

// Past M06 an index here is no longer the mission number: index 7 is M08.
const char* const ZWQ3LevelCamAngles::kMissionNames[kEntryCount] = {"M00", "M01", "M02", "M03", "M04", "M05", "M06",
                                                                     "M08", "M09", "M10", "M11", "M12", "M13"};

#define VQ_CAM_ANGLES_ROWS(M)                                                                      \
  {M "_Enabled", ZSceneValueType::kBool}, {M "_Pitch", ZSceneValueType::kFloat}, {M "_Yaw", ZSceneValueType::kFloat}

static constexpr ZSceneValue kLevelCamAnglesRows[] = {
    VQ_CAM_ANGLES_ROWS("M00"), VQ_CAM_ANGLES_ROWS("M01"), VQ_CAM_ANGLES_ROWS("M02"), VQ_CAM_ANGLES_ROWS("M03"),
    VQ_CAM_ANGLES_ROWS("M04"), VQ_CAM_ANGLES_ROWS("M05"), VQ_CAM_ANGLES_ROWS("M06"), VQ_CAM_ANGLES_ROWS("M08"),
    VQ_CAM_ANGLES_ROWS("M09"), VQ_CAM_ANGLES_ROWS("M10"), VQ_CAM_ANGLES_ROWS("M11"), VQ_CAM_ANGLES_ROWS("M12"),
    VQ_CAM_ANGLES_ROWS("M13"),
};
#undef VQ_CAM_ANGLES_ROWS

const ZSceneValues ZWQ3LevelCamAngles::s_SceneValues{kLevelCamAnglesRows, std::size(kLevelCamAnglesRows)};

int ZWQ3LevelCamAngles::FindEntryIndex(const char* missionName) {
  if (!missionName) return -1;
  for (int i = 0; i < kEntryCount; ++i)
    if (strcasecmp(missionName, kMissionNames[i]) == 0) return i;
  return -1;
}

const ZWQ3LevelCamAngles::Entry* ZWQ3LevelCamAngles::FindEntry(const char* missionName) const {
  const int index = FindEntryIndex(missionName);
  if (index < 0) {
    Log("ZWQ3LevelCamAngles: no start angles for mission \"%s\"\n", missionName ? missionName : "(none)");
    return nullptr;
  }
  // The entry comes back whether or not it is enabled, so the caller has to check bEnabled.
  return &m_aEntries[index];
}

// True means the key was dealt with, false that it is none of these names or that its value has
// the wrong type. A refused angle also returns true, though nothing is stored. A name such as
// "M13_Enabled" takes 11 characters plus the terminator, which fits the buffer.
bool ZWQ3LevelCamAngles::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  char name[32];
  for (int i = 0; i < kEntryCount; ++i) {
    Entry& entry = m_aEntries[i];
    std::snprintf(name, sizeof name, "%s_Enabled", kMissionNames[i]);
    if (sceneprop::Is(stream, value.key, name)) {
      if (value.kind != ZPackedItem::kBool) return false;
      entry.bEnabled = value.boolean;
      return true;
    }
    for (float* angle : {&entry.fPitch, &entry.fYaw}) {
      std::snprintf(name, sizeof name, angle == &entry.fPitch ? "%s_Pitch" : "%s_Yaw", kMissionNames[i]);
      if (!sceneprop::Is(stream, value.key, name)) continue;
      float degrees = 0.0f;
      if (!sceneprop::AsFloat(value, degrees)) return false;
      // A camera turned by a value that is no number would show nothing at all.
      if (!std::isfinite(degrees)) {
        Log("ZWQ3LevelCamAngles: %s is not a finite angle; refused\n", name);
        return true;
      }
      *angle = degrees;
      return true;
    }
  }
  return false;
}

}  // namespace vq
