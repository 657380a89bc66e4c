// SplinePathFinder: a route along a curve shape (ZSHAPE) of the level. Parameters are the
// shape's fractions (0 to 1), points and tangents the shape's world ones; a route whose
// destination lies before its start runs backwards (direction factor -1). The start and the
// destination are the fractions nearest the requested points, sampled every
// m_fFindClosestStepSize.
//
// The shape is held by its geom reference, so a shape deleted under the follower leaves it
// without a shape (it stays where it is), never with a dangling pointer. A shape of length 0
// is such a degenerate path too.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"

namespace vq {

class SplinePathFinder final : public PathFinderIF {
 public:
  // The distance ahead at which IsInTurn compares directions, and the angle (1 degree).
  static constexpr float kTurnLookAhead = 50.0f;
  static constexpr float kTurnAngle = 0.017453292f;

  SplinePathFinder() = default;

  // m_fTotalLength, m_fFindClosestStepSize, m_vSplineBegin, m_vSplineEnd, then the base.
  bool Serialize(ISerializerStream& stream) override;
  bool IsShapePath() const override { return true; }
  ZVec3 GetPathBegin() const override { return m_vSplineBegin; }
  ZVec3 GetPathEnd() const override { return m_vSplineEnd; }
  float GetLength() override { return m_fTotalLength; }
  ZVec3 SetParameter(float t) override;
  void Advance(float distance) override;
  bool IsInTurn() override;
  // 0 without a shape.
  float GetParameterAhead(float distance) override;
  void GetPointAhead(ZVec3& out, float distance) override;
  void GetDirectionAhead(ZVec3& out, float distance) override;
  // Takes the shape's ends as start and destination (nothing more without a shape).
  void SetShape(ZSHAPE* shape) override;
  void ComputeRoute() override;
  void UpdateLength() override;

  // The shape, or null when none is set or it is gone.
  ZSHAPE* GetShape() const;
  // The fraction nearest `point`, sampled every m_fFindClosestStepSize (the first on a tie).
  float FindClosest(const ZVec3& point) const;

  ZGEOMREF m_Shape = 0;                    // the shape geom; 0 none
  float m_fTotalLength = 0.0f;             // the shape's length
  float m_fFindClosestStepSize = 0.1f;     // fraction step of FindClosest
  ZVec3 m_vSplineBegin{0.0f, 0.0f, 0.0f};  // world point at fraction 0
  ZVec3 m_vSplineEnd{0.0f, 0.0f, 0.0f};    // world point at fraction 1

 private:
  // Whether there is a shape with a length to divide by.
  bool HasLength() const;
};

}  // namespace vq
