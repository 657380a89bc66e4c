/*
 * Maps the boat's bone names to skeleton indices by comparing the bones with each name.
 */
#include "engine/shared/vehicles/boats/ZBoatBoneTable.h"

#include <cstring>

#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

// Same order as the Bone enum, which indexes it.
const char* const ZBoatBoneTable::kNames[kCount] = {
    "BODY",           "SEAT_FRONT_LEFT", "SEAT_FRONT_RIGHT", "SEAT_MID_LEFT",
    "SEAT_MID_RIGHT", "SEAT_BACK_LEFT",  "SEAT_BACK_RIGHT",
};

void ZBoatBoneTable::Read(const ZSkeletonPrim* skeleton) {
  *this = ZBoatBoneTable();
  if (!skeleton) return;
  const int count = skeleton->BoneCount();
  // Bone 0 is skipped because 0 means absent; of duplicate names the first wins.
  for (int b = 1; b < count; ++b)
    for (int k = 0; k < kCount; ++k)
      if (bones[k] == 0 && std::strcmp(skeleton->definitions[std::size_t(b)].name, kNames[k]) == 0)
        bones[k] = std::int16_t(b);
}

}  // namespace vq
