// ZChannelPose: a pose in the skeleton-independent channel space: ten rotations (R0-R9) and 64
// scalar channels, grouped into nine body groups. Linear channels are engine units, the others
// radians.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZQuat.h"

namespace vq {

struct ZChannelPose {
  static constexpr int kRotations = 10;
  static constexpr int kChannels = 64;
  static constexpr int kBodyGroups = 9;

  ZQuat m_Rotations[kRotations];
  float m_Channels[kChannels];

  // Writes the rest pose.
  static void Reset(ZChannelPose& pose);
};
static_assert(sizeof(ZChannelPose) == 416, "ten quaternions and 64 channels, no padding");

// A body group's fade from its previous driver: the driving animation's packed id (-1 = none)
// and the blend frames still to go.
struct ZBodyGroupBlend {
  std::int32_t m_iPackedId;
  float m_fFrames;
};
static_assert(sizeof(ZBodyGroupBlend) == 8, "two 32-bit words");

}  // namespace vq
