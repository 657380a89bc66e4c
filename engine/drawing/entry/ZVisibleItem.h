// ZVisibleItem: one item of a visible set or of a room's item array: a geom record placed in
// the world with its box and the lighting environment it is lit in. Rotation rows are
// forward, up, right. In memory only.
#pragma once

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

struct ZVisibleItem {
  ZMat3 m_mRotation;
  ZVec3 m_vPosition;
  ZVec3 m_vCenter;  // world bounds centre
  ZVec3 m_vHalf;    // half sizes
  float m_fRadius;
  ZBaseGeom* m_pRecord;
  ZBaseGeom* m_pEnvironment;  // null = none
};

}  // namespace vq
