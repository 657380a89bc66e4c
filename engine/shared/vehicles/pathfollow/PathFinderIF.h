// PathFinderIF: the geometric half of a vehicle's route. A follower knows the vehicle's current
// point and direction on a path, the requested start and destination, the parameter (0 to 1)
// of each on the path and the route's length, and answers where and which way, so far ahead.
// The mover (PathMover) advances it by distance every frame.
//
// Three kinds: a straight line between start and destination (StraitLinePathFinder), a curve
// shape of the level (SplinePathFinder) and an editor spline (ZEditorSplinePathFinder). The
// vehicle chooses the kind from its path object and owns the follower.
//
// Rules every kind keeps:
// - m_vDir has unit length and points along the route: m_fDirFactor is +1 when the route runs
//   towards larger parameters, -1 otherwise.
// - A degenerate path (no shape, a shape of length 0, a spline of fewer than two points) never
//   divides by its length: the follower stays where it is and the remaining distance is 0.
// - Serialize writes and reads the fields by name; a load that does not fit (a missing or
//   non-finite field, a cursor outside its spline) leaves the follower as it was before the
//   load, logs why and answers false.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZEditorSpline;
class ZSHAPE;

class PathFinderIF {
 public:
  // Below this a length or a direction counts as zero (2^-13).
  static constexpr float kTiny = 1.0f / 8192.0f;

  PathFinderIF() = default;
  virtual ~PathFinderIF() = default;
  PathFinderIF(const PathFinderIF&) = delete;
  PathFinderIF& operator=(const PathFinderIF&) = delete;

  // Writes or reads the kind's saved form; false when a load does not fit (see above).
  virtual bool Serialize(ISerializerStream& stream) = 0;
  virtual bool IsShapePath() const { return false; }
  // The path's own first and last point (the origin for a straight line).
  virtual ZVec3 GetPathBegin() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
  virtual ZVec3 GetPathEnd() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
  // Carries a point of the path's own space into world space (unchanged for world paths).
  virtual void ToWorld(ZVec3& /*point*/) const {}
  // The length the parameters are measured against.
  virtual float GetLength() = 0;
  // Never called by the engine; answers -1 for every kind.
  virtual float PathHook(float /*argument*/) { return -1.0f; }
  // Puts the current point at parameter t (clamped to [0, 1]); answers the current point.
  virtual ZVec3 SetParameter(float t) = 0;
  // Moves the current point `distance` along the route.
  virtual void Advance(float distance) = 0;
  // Whether the route bends at the current point.
  virtual bool IsInTurn() { return false; }
  // The parameter `distance` ahead on the route, clamped to [0, 1].
  virtual float GetParameterAhead(float distance) = 0;
  virtual void GetPointAhead(ZVec3& out, float distance) = 0;
  // Unit direction of the route `distance` ahead.
  virtual void GetDirectionAhead(ZVec3& out, float distance) = 0;
  virtual void SetEditorSpline(ZEditorSpline* /*spline*/) {}
  virtual void SetShape(ZSHAPE* /*shape*/) {}
  // Works out the start and destination parameters, the direction factor and the current
  // point from m_vStartPos and m_vDestPos.
  virtual void ComputeRoute() = 0;
  // m_fPathLength from the parameters.
  virtual void UpdateLength() {}
  // The direction at the path's start ((0, 0, 0) for kinds without one).
  virtual ZVec3 GetStartDirection() const { return ZVec3{0.0f, 0.0f, 0.0f}; }

  // m_vStartPos, m_vDestPos and m_vPos, then ComputeRoute and UpdateLength.
  void SetRoute(const ZVec3& start, const ZVec3& destination);
  // GetLength x (destination - current parameter) x direction factor.
  float GetRemainingDistance();

  const ZVec3& GetPosition() const { return m_vPos; }
  const ZVec3& GetDirection() const { return m_vDir; }
  float GetDirFactor() const { return m_fDirFactor; }
  // Moves the current point without touching the route (the mover's start position).
  void SetPosition(const ZVec3& position) { m_vPos = position; }

  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};       // current point, world
  ZVec3 m_vDir{0.0f, 0.0f, 0.0f};       // current direction, unit, along the route
  float m_fPctPos = 0.0f;               // current parameter, 0 to 1
  ZVec3 m_vStartPos{0.0f, 0.0f, 0.0f};  // requested start
  ZVec3 m_vDestPos{0.0f, 0.0f, 0.0f};   // requested destination
  float m_fStartPctPos = 0.0f;          // parameter of the start
  float m_fDestPctPos = 0.0f;           // parameter of the destination
  float m_fPathLength = 0.0f;           // route length, units
  float m_fDirFactor = 1.0f;            // +1 towards larger parameters, -1 otherwise

 protected:
  static float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
  static bool IsFinite(const ZVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  }
  // The base fields by name. Reading goes into `into` (the caller commits it when every part
  // of its saved form fits); false when a field is missing or not finite.
  bool SerializeBase(ISerializerStream& stream, PathFinderIF& into);
  // Copies the base fields.
  void CopyBaseFrom(const PathFinderIF& other);
};

}  // namespace vq
