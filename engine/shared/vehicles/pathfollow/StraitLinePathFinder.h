// StraitLinePathFinder: a route along the straight line from the requested start to the
// requested destination. Parameter 0 is the start, 1 the destination; a route shorter than
// 2^-13 becomes one of length 0.1 along +x, so the line always has a direction and a length to
// divide by.
#pragma once

#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"

namespace vq {

class StraitLinePathFinder final : public PathFinderIF {
 public:
  StraitLinePathFinder();

  // The base fields, then m_vPathDir.
  bool Serialize(ISerializerStream& stream) override;
  float GetLength() override { return m_fPathLength; }
  ZVec3 SetParameter(float t) override;
  void Advance(float distance) override;
  float GetParameterAhead(float distance) override;
  // Never beyond the destination.
  void GetPointAhead(ZVec3& out, float distance) override;
  void GetDirectionAhead(ZVec3& out, float distance) override;
  void ComputeRoute() override;

  ZVec3 m_vPathDir{1.0f, 0.0f, 0.0f};  // unit, start to destination
};

}  // namespace vq
