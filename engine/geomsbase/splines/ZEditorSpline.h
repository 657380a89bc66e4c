// ZEditorSpline, an authored path of named control points walked by arc length through a
// ZSplineCursor. Its kind says how the points are joined: 0 empty (zero tangents), 1 a curve
// through the points with tangents from the neighbours, 2 a curve with explicit tangents
// (the out tangent of point i and the in tangent of point i + 1 stored per segment), 3 a
// closed curve through the points (point N is point 0 again). Each segment is a cubic Hermite
// segment from point i (its out tangent) to point i + 1 (its negated in tangent).
//
// The points arrive in the scene's point block ("WPT1"), which LoadPoints checks field by
// field: every count and every name against the block's size. The spline copies what it needs
// into one block of its own (points, tangents, names); the scene's block is never written.
// Damaged or degenerate data leaves the spline inert, with a log line: a spline with fewer than
// two points has no segment, and a cursor on it never moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/splines/ZSplineCursor.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

// A control point: the position, two words carried along unread, the point's name (in the
// spline's own block, never empty).
struct ZEditorSplinePoint {
  ZVec3 position;
  std::uint32_t words[2];
  const char* name;
};

enum ZEditorSplineKind : std::int32_t {
  kSplineEmpty = 0,
  kSplineThroughPoints = 1,
  kSplineExplicitTangents = 2,
  kSplineClosed = 3,
};

class ZEditorSpline : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZEditorSpline)

 public:
  // The scene property that holds the point block.
  static constexpr const char* kPointsProperty = "Points";
  static constexpr std::uint32_t kPointTag = 0x57505431;  // "WPT1"
  static constexpr std::size_t kPointBytes = 24;
  static constexpr std::size_t kTangentPairBytes = 24;

  ~ZEditorSpline() override;

  // The standard object's copy, then the other spline's points, kind and tangents into a block
  // of this spline's own. The other geom must be a ZEditorSpline.
  void CopyFrom(ZGEOM* other) override;

  // Reads a point block. Size 0 empties the spline (true). A block that is cut, has another
  // tag, a kind outside 0 to 3, counts beyond its size, an empty or unterminated name, a
  // position or tangent that is not finite, or bytes after its data (beyond up to three zero
  // bytes of padding) is damaged: the spline is left empty, the reason logged and false
  // returned. `why`, when given, receives the reason.
  bool LoadPoints(const std::uint8_t* block, std::size_t size, const char** why = nullptr);
  // Empties the spline.
  void Clear();
  // "Points" (a blob) goes to LoadPoints; a "Points" of another type leaves the spline empty.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // "points=N kind=K segments=S length=L".
  void DescribeSelf(std::string& out) const override;

  std::int32_t GetKind() const { return m_lKind; }
  // N, plus 1 for a closed spline (whose point N is point 0).
  int GetPointCount() const;
  // Point i for 0 <= i < N, and point 0 for i = N on a closed spline; null otherwise.
  const ZEditorSplinePoint* GetPoint(int index) const;
  // N - 1, or N for a closed spline; 0 with fewer than two points.
  int GetSegmentCount() const;

  virtual int GetPointIndex(const ZEditorSplinePoint* point) const;
  virtual void InitCursorAtStart(ZSplineCursor& cursor) const { InitCursor(cursor, 0); }
  // Moves the cursor by `distance` along the spline (backward when negative) across segments,
  // stopping at either end; answers the distance travelled (positive both ways). A distance of
  // 0 (or not finite), or a cursor outside the segments (one that reached an end), moves nothing
  // and answers 0.
  virtual float Advance(ZSplineCursor& cursor, float distance) const;
  virtual void GetCursorPosition(const ZSplineCursor& cursor, ZVec3& out) const;
  virtual void GetCursorTangent(const ZSplineCursor& cursor, ZVec3& out) const;
  // t, fDone and fLen 0, iCurve = segment and the segment built. A segment outside the spline
  // (as on a spline without segments) leaves the cursor outside, resting on the nearest point.
  virtual void InitCursor(ZSplineCursor& cursor, int segment) const;

  // The tangent of point i on side 0 (in: toward the previous point) or 1 (out).
  void GetTangent(ZVec3& out, int index, int side) const;
  // The Hermite segment from point i to point i + 1 with its length (step 0.1).
  void BuildSegment(ParametricCurve& curve, int index) const;

 private:
  // Room for `count` points, `tangents` tangents and `nameBytes` of names; the old block goes.
  void Allocate(std::int32_t count, std::int32_t tangents, std::size_t nameBytes);

  std::int32_t m_lPointCount = 0;
  ZEditorSplinePoint* m_pPoints = nullptr;  // in m_pBlock
  std::int32_t m_lKind = kSplineEmpty;
  ZVec3* m_pTangents = nullptr;  // kind 2: 2 (N - 1), in m_pBlock
  void* m_pBlock = nullptr;      // owned: points, tangents, then the names
  std::size_t m_nNameBytes = 0;
};

}  // namespace vq
