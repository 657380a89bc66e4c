// The aim ray's stepped line test (see the header).
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimRay.h"

#include <algorithm>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// Every category of collision: the ray stops at whatever can be seen.
constexpr std::uint32_t kAimRayFilter = 0xFFFFFFFFu;

}  // namespace

void ZWQ3AimRay::Update(EngineTicks now) {
  if (now == m_ttLastUpdate) return;
  m_ttLastUpdate = now;
  m_fRange = std::min(m_fRange, kMaxRange);

  ZVec3 direction;
  ZVec3::Sub(direction, m_vEnd, m_vStart);
  const float length = ZVec3::Length(direction);
  if (length > 0.0f) ZVec3::Scale(direction, 1.0f / length);
  ZVec3 quarter = direction;
  ZVec3::Scale(quarter, m_fRange * 0.25f);
  ZVec3 start = quarter;
  ZVec3::Scale(start, float(m_nMisses));
  ZVec3::Add(start, start, m_vStart);

  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, start, quarter, 1, int(kAimRayFilter), m_bFirstOption ? 1u : 0u,
                                                   m_bSecondOption ? 1u : 0u, hit);
  bool reset = false;
  if (struck) {
    m_vHitPoint = hit.point;
    ZGEOM* geom = hit.record ? hit.record->GetGeom() : nullptr;
    m_rHitGeom = geom ? GetRefFromGeom(geom) : 0;
    // The triangle's corners are in the hit record's frame; its normal is wanted in the world's.
    ZVec3 e1, e2, normal;
    ZVec3::Sub(e1, hit.corners[1], hit.corners[0]);
    ZVec3::Sub(e2, hit.corners[2], hit.corners[0]);
    ZVec3::Cross(normal, e2, e1);
    if (hit.record) {
      ZMat3 rotation;
      ZVec3 origin;
      hit.record->GetWorldTransform(rotation, origin);
      ZMat3::RotateVec(normal, normal, rotation);
    }
    if (ZVec3::LengthSq(normal) > 0.0f) ZVec3::Normalize(normal);
    m_vHitNormal = normal;
    m_nMisses = 0;
    ZVec3 offset;
    ZVec3::Sub(offset, m_vHitPoint, m_vStart);
    m_fHitDistance = ZVec3::Length(offset);
    if (m_bAlternate) {
      m_bFirstOption = false;
      m_bSecondOption = true;
    }
  } else {
    if (m_bFirstOption || !m_bAlternate) {
      if (++m_nMisses > kMaxMisses) {
        m_nMisses = 0;
        m_rHitGeom = 0;
        reset = true;
      }
    }
    // The point stays as far out as the last hit, along the view as it is now.
    if (m_fHitDistance < kNoHitDistance) {
      ZVec3 along = direction;
      ZVec3::Scale(along, m_fHitDistance);
      ZVec3::Add(m_vHitPoint, m_vStart, along);
    }
    if (m_bAlternate) {
      m_bFirstOption = !m_bFirstOption;
      m_bSecondOption = !m_bSecondOption;
    }
  }
  if (m_rHitGeom != 0) m_rAimedGeom = m_rHitGeom;
  if (reset) {
    m_vHitPoint = m_vEnd;
    m_fHitDistance = length;
    m_rAimedGeom = 0;
  }
}

}  // namespace vq
