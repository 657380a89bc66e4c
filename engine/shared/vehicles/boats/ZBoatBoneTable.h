// ZBoatBoneTable: a boat's named bones, found by exact name in its skeleton; a bone's index is
// its place in the skeleton's bone array, 0 when the name is absent.
#pragma once

#include <cstdint>

namespace vq {

struct ZSkeletonPrim;

struct ZBoatBoneTable {
  enum Bone : int {
    kBody,
    kSeatFrontLeft,
    kSeatFrontRight,
    kSeatMidLeft,
    kSeatMidRight,
    kSeatBackLeft,
    kSeatBackRight,
    kCount
  };
  static const char* const kNames[kCount];

  // Reads the table from the skeleton (all zero without one).
  void Read(const ZSkeletonPrim* skeleton);

  std::int16_t bones[kCount] = {};
};

}  // namespace vq
