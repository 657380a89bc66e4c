// The path service (ZPathService): where a position lies on the walkable areas, whether it
// stands on them, and straight test walks. Level scripts and the action arbiter reach it through
// the scene's ZPathFinderAccess; characters walk on the path finder itself (PF4::ZInterface).
//
// A location names a node (two 16-bit words, -1 = none) and keeps the point it was made from,
// put on the walkable surface; `valid` is 1 once a lookup filled it.
//
// Units are scene units (centimetres); y is up. Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

namespace PF4 {

struct ZLocation {
  std::int16_t node[2] = {-1, -1};  // -1 = none
  std::uint8_t valid = 0;           // 1 once a lookup filled it
  ZVec3 point{0.0f, 0.0f, 0.0f};    // on the walkable surface

  bool HasNode() const { return node[0] >= 0; }
};

}  // namespace PF4

class ZPathService {
 public:
  virtual ~ZPathService() = default;

  // True when the position stands on an area; `out` then holds its node and the point on the
  // surface. False leaves `out` without node.
  virtual bool Locate(const ZVec3& position, PF4::ZLocation& out) = 0;
  // The nearest point of any area (false only when there are none).
  virtual bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) = 0;
  // The location with its point moved inside its area by at least `margin` where the area
  // is large enough; false when `in` has no node.
  virtual bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) = 0;
  // Whether the position lies within an area's bounds and on its surface.
  virtual bool IsOnMesh(const ZVec3& position) = 0;
  // How far the straight way from `start` along the horizontal `direction` can be walked, up
  // to `length`; `reached` (may be null) gets the location where the walk stops, and
  // `blocked` is set when something stops it before `length`.
  virtual float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation* reached,
                         bool& blocked) = 0;
};

}  // namespace vq
