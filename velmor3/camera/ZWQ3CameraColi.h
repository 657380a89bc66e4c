// ZWQ3CameraColi: how far the camera may go from its pivot toward where it wants to be before
// it would pass through the level. Five rays leave the pivot: one through the wanted camera
// position, reaching `radius` beyond it, and four toward the corners of a square of half size
// `radius` around that position, across the view. They are cast through one gathering query of
// the collision world whose box holds just the rays; the nearest hit wins (of two hits closer
// than 1/8192 to each other, the ray with the lower index), and the camera pulls in to that
// distance less the radius.
//
// Distances are world units; 1e38 stands for "nothing hit". Times are game-time EngineTicks.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

class ZWQ3CameraColi : public RTP::cBase {
 public:
  static constexpr int kRayCount = 5;
  static constexpr float kNoHit = 1e38f;
  static constexpr float kDefaultRadius = 15.0f;
  static constexpr float kTie = 1.0f / 8192.0f;
  // The gathering query's buffer (bytes) and the level triangles it gathers (collision flags).
  static constexpr std::int32_t kQueryBufferBytes = 102400;
  static constexpr std::uint32_t kCollectFlags = 64;
  // A larger nearest distance reaches the held distance only after it held this long.
  static constexpr EngineTicks kHoldTicks = 5120;

  struct Ray {
    ZVec3 start{0.0f, 0.0f, 0.0f};
    ZVec3 direction{0.0f, 0.0f, 0.0f};  // its length is the ray's reach
    ZVec3 hitPoint{0.0f, 0.0f, 0.0f};
    float hitFraction = 1.0f;
    ZBaseGeom* hitRecord = nullptr;  // the record hit; null when none (memory only)
    float hitDistance = kNoHit;      // from the start, kNoHit when nothing was hit
    bool hit = false;
  };

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Casts the five rays from `pivot` toward `camera`; whether any of them hit. Without a
  // collision world, or when the world lends no query, nothing is hit.
  bool Collide(const ZVec3& pivot, const ZVec3& camera);
  // The distance from the pivot the camera may keep: the nearest hit less the radius, at least
  // 0 (kNoHit less the radius when nothing was hit).
  float GetPulledInDistance() const;

  Ray m_aRays[kRayCount];
  float m_fNearestDistance = kNoHit;  // of the last Collide
  bool m_bAnyHit = false;
  float m_fRadius = kDefaultRadius;   // half size of the camera's square
  std::int32_t m_nNearestRay = -1;    // index into m_aRays, -1 when none hit
  // The nearest distance filtered: it drops at once and rises only after kHoldTicks of no
  // change. Saved.
  float m_fHeldDistance = kNoHit;
  EngineTicks m_tHeldChanged = 0;
};

}  // namespace vq
