// ZEditorSplinePathFinder: a route along an editor spline, walked by arc length with the
// spline's own cursor. Routes always run the whole spline, from its first to its last control
// point, whatever start and destination are asked for. Positions and tangents come from the
// spline's local space through its world transform.
//
// The spline is held by its geom reference: a spline deleted under the follower leaves it
// where it is. A spline of fewer than two control points has length 0 and never moves.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/splines/ZSplineCursor.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"

namespace vq {

class ZEditorSplinePathFinder final : public PathFinderIF {
 public:
  ZEditorSplinePathFinder() = default;

  // The cursor, m_fTotalLength, m_vSplineBegin, m_vSplineEnd, then the base fields.
  bool Serialize(ISerializerStream& stream) override;
  ZVec3 GetPathBegin() const override { return m_vSplineBegin; }
  ZVec3 GetPathEnd() const override { return m_vSplineEnd; }
  // The spline's local-to-world transform (unchanged without a spline).
  void ToWorld(ZVec3& point) const override;
  // m_fTotalLength when positive; else the sum of the distances between consecutive control
  // points (kept), 0 with fewer than two points.
  float GetLength() override;
  // Does not move the cursor: answers the current point.
  ZVec3 SetParameter(float t) override;
  void Advance(float distance) override;
  bool IsInTurn() override;
  float GetParameterAhead(float /*distance*/) override { return 0.0f; }
  void GetPointAhead(ZVec3& out, float distance) override;
  void GetDirectionAhead(ZVec3& out, float distance) override;
  void SetEditorSpline(ZEditorSpline* spline) override;
  void ComputeRoute() override;
  void UpdateLength() override;
  ZVec3 GetStartDirection() const override { return m_vStartDir; }

  // The spline, or null when none is set or it is gone.
  ZEditorSpline* GetSpline() const;

  ZGEOMREF m_Spline = 0;                   // the spline geom; 0 none
  ZSplineCursor m_Cursor;                  // where the vehicle is on the spline
  float m_fTotalLength = -1.0f;            // -1 until computed
  ZVec3 m_vSplineBegin{0.0f, 0.0f, 0.0f};  // world position at the spline's start
  ZVec3 m_vSplineEnd{0.0f, 0.0f, 0.0f};    // the last control point, world
  ZVec3 m_vStartDir{0.0f, 0.0f, 0.0f};     // unit world tangent at the spline's start

 private:
  // World position and unit world tangent of a cursor.
  void CursorToWorld(const ZSplineCursor& cursor, ZVec3* position, ZVec3* direction) const;
};

}  // namespace vq
