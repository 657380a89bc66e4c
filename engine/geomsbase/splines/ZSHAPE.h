// ZSHAPE, a geom whose render prim is a spline: a row of knots, each with the two control points
// of the cubic Bezier segment toward the next knot. After loading, the shape turns the prim's
// knots into one ParametricCurve per segment (BasicShape) and answers points and tangents at a
// fraction u of the shape (uniform per segment, not per length), the fraction nearest a point
// and the fraction at a chord distance.
//
// The curves live in a curve block (a reference count, then the curves) that the shape's
// copies share; the last shape to let go frees it. The knots stay the renderer's: they are
// asked of the prim control whenever needed, never kept.
//
// Degenerate shapes answer without dividing by zero: a shape without prim or without knots has
// no curves and is the point at its local origin; a shape of one knot has no curves either
// (its knot is at fraction 0 and every fraction names it).
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/shape/BasicShape.h"

namespace vq {

struct ZSplineKnot;

class ZSHAPE : public ZGEOM, public IGeomDescription {
  VQ_GEOM_CLASS(ZSHAPE)

 public:
  // The curve block goes (freed when this was its last shape), then the geom.
  ~ZSHAPE() override;

  // Rebuilds the curves from the prim's knots (RebuildCurves); always true.
  bool PostLoad(ISerializerStream* stream) override;
  // The standard object's bounds: the prim's box, forced.
  void UpdateBounds() override;
  // The events, then the other shape's curve block, shared.
  void CopyFrom(ZGEOM* other) override;
  // A shape that has no curves yet builds them: a scene's geoms take their values without a
  // PostLoad, and their prims exist by the first init stage.
  void OnInitStage0() override;

  // Lets go of the curve block and builds a new one from the render prim's knots with the
  // length step 0.1 (no curves without prim or with fewer than two knots).
  void RebuildCurves();
  // "curves=N length=L".
  void DescribeSelf(std::string& out) const override;

  // --- Local space
  void GetPoint(ZVec3& out, float u) const { m_Shape.PointAt(out, u); }
  void GetTangent(ZVec3& out, float u) const { m_Shape.TangentAt(out, u); }
  float GetLength() { return m_Shape.GetLength(); }
  int GetCurveCount() const { return m_Shape.m_lNrCurves; }
  const ParametricCurve* GetCurve(int index) const;

  // --- World space (through the geom's world transform)
  void GetWorldPoint(ZVec3& out, float u) const;
  void GetWorldTangent(ZVec3& out, float u) const;
  void GetWorldPointAndTangent(ZVec3& point, ZVec3& tangent, float u) const;

  // Samples u = 0, step, 2 step, ... and last exactly 1; the u whose world point lies nearest
  // `worldPoint` (the first on a tie). A step of 0 or less (or NaN) samples only 0 and 1.
  float FindNearestFraction(const ZVec3& worldPoint, float step) const;
  // The fraction, from u in the direction of sign(world tangent(u) . worldOffset), whose point
  // lies |worldOffset| from the point at u: probes 0.001 away, doubling until the distance is
  // passed, then halving back (forward again when short) until the distance matches within
  // 0.1 or the probe step is below 1e-6. A probe past the end is taken at the end: the end
  // answers when even it lies nearer than |worldOffset|, else the halving goes on between the
  // last probe and the end. The world point and tangent at the answer are written out.
  float FindFractionAtDistance(ZVec3& worldPoint, ZVec3& worldTangent, float u,
                               const ZVec3& worldOffset) const;

  // --- Knots (local space; the prim's knot array)
  // The segment starting at `knot` as a Bezier, nearest to `point` by NearestPoint with 10
  // rounds: the curve point written out, its distance returned. The last knot starts no
  // segment: its own position and distance. A knot not of this shape: -1 and out untouched.
  float NearestPointOnSegment(ZVec3& out, const ZSplineKnot* knot, const ZVec3& point) const;
  // The knot whose segment holds `fraction` (clamped to [0, 1]) and the local t within it
  // (1 at fraction 1); null with t 0 without knots, the only knot with t 0 for one knot.
  const ZSplineKnot* GetKnotAt(float fraction, float& localT) const;
  // index / (count - 1); 0 for a knot that is not the shape's and for a shape of one knot.
  float GetKnotFraction(const ZSplineKnot* knot) const;
  // With a knot given, its fraction; else the fraction of the knot whose position or control
  // points lie nearest `point` (0 without knots).
  float FindNearestKnotFraction(const ZVec3& point, const ZSplineKnot* knot) const;
  // The prim's knot array and count (null and 0 without a spline prim or a renderer).
  const ZSplineKnot* GetKnots(int& count) const;

 private:
  struct CurveBlock;
  void ReleaseCurveBlock();
  int KnotIndex(const ZSplineKnot* knot) const;

  CurveBlock* m_pCurveBlock = nullptr;  // shared with copies; null without curves
  BasicShape m_Shape;                   // borrows the block's curves
};

}  // namespace vq
