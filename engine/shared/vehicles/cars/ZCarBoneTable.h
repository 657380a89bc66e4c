// ZCarBoneTable: a car's named bones, found by name (without regard to case) in its skeleton; a
// bone's index is its place in the skeleton's bone array, 0 when the name is absent (bone 0 is
// the root, never a part of the car). The wheel list holds each of the six wheel bones that is
// present, in skeleton order.
#pragma once

#include <cstdint>

namespace vq {

struct ZSkeletonPrim;

struct ZCarBoneTable {
  enum Bone : int {
    kBody,
    kWheelFrontLeft,
    kWheelFrontRight,
    kWheelBackLeft,
    kWheelBackRight,
    kWheelBackLeft2,
    kWheelBackRight2,
    kSeatFrontLeft,
    kSeatFrontRight,
    kSeatBackLeft,
    kSeatBackRight,
    kDoorFrontLeft,
    kDoorFrontRight,
    kDoorBackLeft,
    kDoorBackRight,
    kCount
  };
  static constexpr int kMaxWheels = 6;
  static const char* const kNames[kCount];

  // Reads the table from the skeleton (all zero without one).
  void Read(const ZSkeletonPrim* skeleton);

  std::int16_t bones[kCount] = {};
  std::int16_t wheels[kMaxWheels] = {};
  int wheelCount = 0;
};

}  // namespace vq
