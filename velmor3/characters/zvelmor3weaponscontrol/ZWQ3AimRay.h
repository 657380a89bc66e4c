// ZWQ3AimRay: the long line test along the camera's view that finds the point and the geom
// under the crosshair. The weapons control owns one and updates it once a frame.
//
// The ray is tested a quarter of its range at a time: each missing frame moves the tested
// quarter one step farther out, so four frames cover the whole range for the price of one
// short test a frame. A hit starts again from the near quarter. The aimed geom survives up to
// three missing frames (a thin target between two frames is not lost at once); the fourth miss
// puts the hit point at the far end and drops it.
//
// Units are world units; the range never exceeds kMaxRange. Times are game ticks (1/1024 s).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZWQ3AimRay {
 public:
  static constexpr float kMaxRange = 4000.0f;
  static constexpr float kNoHitDistance = 1e38f;
  // Misses the aimed geom survives; the next one resets the ray.
  static constexpr std::int32_t kMaxMisses = 3;

  ZWQ3AimRay(bool firstOption, bool secondOption, bool alternate)
      : m_bFirstOption(firstOption), m_bSecondOption(secondOption), m_bAlternate(alternate) {}

  // Sets the segment the next Update tests (world space).
  void SetSegment(const ZVec3& start, const ZVec3& end) {
    m_vStart = start;
    m_vEnd = end;
  }
  // One step of the test; at most once per game tick `now` (a second call in the same tick
  // does nothing).
  void Update(EngineTicks now);

  // The segment of the last SetSegment (world space).
  const ZVec3& GetStart() const { return m_vStart; }
  const ZVec3& GetEnd() const { return m_vEnd; }
  const ZVec3& GetHitPoint() const { return m_vHitPoint; }
  // The world-space unit normal of the triangle last hit.
  const ZVec3& GetHitNormal() const { return m_vHitNormal; }
  float GetHitDistance() const { return m_fHitDistance; }
  ZGEOMREF GetAimedGeom() const { return m_rAimedGeom; }
  ZGEOMREF GetHitGeom() const { return m_rHitGeom; }
  std::int32_t GetMissCount() const { return m_nMisses; }
  float GetRange() const { return m_fRange; }
  void SetRange(float range) { m_fRange = range; }
  bool GetFirstOption() const { return m_bFirstOption; }
  bool GetSecondOption() const { return m_bSecondOption; }

 private:
  EngineTicks m_ttLastUpdate = -1;  // the tick of the last Update; -1 never
  float m_fRange = kMaxRange;
  bool m_bFirstOption;   // the line test searches the rooms' static geoms
  bool m_bSecondOption;  // the line test searches the dynamic geoms
  bool m_bAlternate;     // the options swap after each hit or miss
  std::int32_t m_nMisses = 0;  // 0..kMaxMisses
  ZVec3 m_vStart{0.0f, 0.0f, 0.0f};
  ZVec3 m_vEnd{0.0f, 0.0f, 0.0f};
  float m_fHitDistance = kNoHitDistance;
  ZVec3 m_vHitPoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_vHitNormal{0.0f, 1.0f, 0.0f};
  ZGEOMREF m_rAimedGeom = 0;  // kept through up to kMaxMisses missing frames
  ZGEOMREF m_rHitGeom = 0;    // this frame's
};

}  // namespace vq
