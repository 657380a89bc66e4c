// ZVisibleItem: one geom a view can see, as the visibility walk hands it to entry collection
// and as a room entry keeps its items: the geom's world transform and world bounds, its record
// and the lighting environment it is lit by (null: keep the entry's). In memory only.
#pragma once

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

struct ZVisibleItem {
  ZMat3 rotation;           // world rotation
  ZVec3 position;           // world position
  ZVec3 center;             // world bounds centre
  ZVec3 halfSize;           // bounds half extents along the rotation's rows
  float radius = 0.0f;      // bounding sphere about the centre
  ZBaseGeom* record = nullptr;
  ZBaseGeom* environment = nullptr;  // lighting environment record, null for none
};

}  // namespace vq
