/*
 * Fills the table by comparing bone names with a fixed name list, whose order must match the Bone
 * enum because the position in the list is the index into bones.
 */
#include "engine/shared/vehicles/cars/ZCarBoneTable.h"

#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

const char* const ZCarBoneTable::kNames[kCount] = {
    "BODY",
    "WHEEL_FRONT_LEFT",
    "WHEEL_FRONT_RIGHT",
    "WHEEL_BACK_LEFT",
    "WHEEL_BACK_RIGHT",
    "WHEEL_BACK_LEFT_2",
    "WHEEL_BACK_RIGHT_2",
    "SEAT_FRONT_LEFT",
    "SEAT_FRONT_RIGHT",
    "SEAT_BACK_LEFT",
    "SEAT_BACK_RIGHT",
    "DOOR_FRONT_LEFT",
    "DOOR_FRONT_RIGHT",
    "DOOR_BACK_LEFT",
    "DOOR_BACK_RIGHT",
};

void ZCarBoneTable::Read(const ZSkeletonPrim* skeleton) {
  *this = ZCarBoneTable();
  if (!skeleton) return;
  const int count = skeleton->BoneCount();
  for (int b = 1; b < count; ++b) {
    const char* name = skeleton->definitions[std::size_t(b)].name;
    for (int k = 0; k < kCount; ++k) {
      // A filled slot is skipped, so of two bones with the same name the lower index wins and a
      // wheel is not listed twice.
      if (bones[k] != 0 || CompareNoCase(name, kNames[k]) != 0) continue;
      bones[k] = std::int16_t(b);
      if (k >= kWheelFrontLeft && k <= kWheelBackRight2 && wheelCount < kMaxWheels)
        wheels[wheelCount++] = std::int16_t(b);
    }
  }
}

}  // namespace vq
