// Constants and small steps shared by the scalar and four-lane lighting paths, so that both
// guard the same degenerate cases the same way.
#pragma once

#include <algorithm>

#include "common/basic/ZAssert.h"

#include "engine/drawing/lighting/ZLightingBatch.h"

namespace vq::lighting {

// A point closer to the light than this (squared, world units) is taken at this distance: its
// direction is then (nearly) zero, so N · d and the weight are 0 instead of 0 × infinity.
constexpr float kMinDistanceSq = 1e-20f;
// A rectangle projector divides by the point's depth along the light's forward axis; a depth
// nearer 0 than this is taken as this (the point then lies at the projector's edge: unlit).
constexpr float kMinDepth = 1e-20f;
// The dominant-direction correction 1 / k never exceeds this.
constexpr float kMaxDirectionScale = 2.0f;

inline float SafeDepth(float z) { return (z < kMinDepth && z > -kMinDepth) ? kMinDepth : z; }

// The number of points a batch of `count` computes (up to the next multiple of four), after
// checking that the points and lights fit the batch's arrays.
inline int PaddedPointCount(int count, int lightCount) {
  VQ_ASSERT(count >= 0 && count <= ZLightingBatch::kMaxPoints);
  VQ_ASSERT(lightCount >= 0 && lightCount <= ZLightingBatch::kMaxLights);
  return (count + 3) & ~3;
}

// A light takes part unless it waits to be asked for and the caller did not ask for all.
inline bool Takes(const ZLightRecord& l, bool all) { return all || (l.flags & kLightRecordOnRequest) == 0; }
// Types lit by distance, normal and fall-off (spot, point, rectangle projector).
inline bool IsLocal(const ZLightRecord& l) { return l.type >= kLightSpot && l.type <= kLightRectProjector; }

// The sum of the extra colours of the hemisphere and directional lights (the no-lighting
// option's ambient term).
inline void SumSkyExtraColours(const ZLightRecord* lights, int lightCount, float sum[3]) {
  sum[0] = sum[1] = sum[2] = 0.0f;
  for (int li = 0; li < lightCount; ++li)
    if (lights[li].type == kLightHemisphere || lights[li].type == kLightDirectional)
      for (int c = 0; c < 3; ++c) sum[c] += lights[li].extraColour[c];
}

inline float Luminance(const float* colour) { return (colour[0] + colour[1] + colour[2]) * 0.33333334f; }

// min(1 / k, 2), and 0 where k is 0. 1 / k is taken only where it is finite: above 0.5 it is
// below the cap, below 0 it stays negative (and the clamped result is 0 for a lit point).
inline float DirectionScale(float k) {
  if (k > 0.0f) return 1.0f / std::max(k, 1.0f / kMaxDirectionScale);
  if (k < 0.0f) return 1.0f / std::min(k, -1e-30f);
  return 0.0f;
}

}  // namespace vq::lighting
