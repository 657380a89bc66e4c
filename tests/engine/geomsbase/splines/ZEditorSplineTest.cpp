// Editor splines: the "WPT1" point block, tangents, segments and cursors walked by arc length,
// checked against a double-precision Bezier with adaptive quadrature (tests/support).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqCurveOracle.h"

namespace vq {
namespace {

using test::BezierD;
using test::Vec3d;

using PointSpec = test::SplinePointSpec;
using test::EditorSplineBlock;

// The first and last points carry different nonzero words and the middle two keep zeros, so a
// swapped or shifted word shows up. Open kinds make 3 segments of these four points, the closed
// kind 4.
const std::vector<PointSpec> kWinding = {
    {{0, 0, 0}, "start", 7, 8}, {{4, 0, 1}, "bend"}, {{6, 3, 2}, "top"}, {{3, 5, 0}, "end", 1, 2}};

// The segment as a Bezier for the oracle: the Hermite tangents divided by three.
BezierD OracleOf(const ParametricCurve& c) {
  // m_vD is the curve's value at t = 0 and m_vC its derivative there. A cubic Bezier leaves its
  // first control point at three times the distance to the second, hence p0 + t0/3 and p3 - t1/3
  // below.
  const Vec3d p0{c.m_vD.x, c.m_vD.y, c.m_vD.z};
  const Vec3d t0{c.m_vC.x, c.m_vC.y, c.m_vC.z};
  ZVec3 end, t1f;
  c.PointAt(end, 1.0f);
  c.TangentAt(t1f, 1.0f);
  const Vec3d p3{end.x, end.y, end.z}, t1{t1f.x, t1f.y, t1f.z};
  return {p0,
          {p0.x + t0.x / 3, p0.y + t0.y / 3, p0.z + t0.z / 3},
          {p3.x - t1.x / 3, p3.y - t1.y / 3, p3.z - t1.z / 3},
          p3};
}

bool FiniteVec(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The oracle is built from the spline's own segments, so these tests check how lengths are
// measured and walked. The shape of a segment is checked separately, by the tangent tests.
class ZEditorSplineTest : public test::SceneTest {
 protected:
  // Callers often pass a temporary block that dies once the call's statement ends, so the spline
  // has to hold its own copy by then. The load is checked with EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  ZEditorSpline* Spline(const std::vector<std::uint8_t>& block, const char* name = "spline") {
    auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, name));
    EXPECT_TRUE(spline->LoadPoints(block.data(), block.size()));
    return spline;
  }
  // The oracle's arc length from the spline's start to the cursor.
  double OracleDistance(const ZEditorSpline* spline, const ZSplineCursor& cursor) {
    double total = 0.0;
    const int segments = spline->GetSegmentCount();
    // Segments before iCurve count in full and the current one up to t: iCurve 1 with t 0.25 gives
    // all of segment 0 plus the first quarter of segment 1's parameter range. A cursor before the
    // start (iCurve -1) gives 0, and one past the end gives the whole length.
    for (int i = 0; i < segments && i <= cursor.iCurve; ++i) {
      ParametricCurve segment;
      spline->BuildSegment(segment, i);
      total += test::ArcLength(OracleOf(segment), 0.0, i < cursor.iCurve ? 1.0 : double(cursor.t));
    }
    return total;
  }
};

TEST_F(ZEditorSplineTest, RegistersAsAStandardObject) {
  // A block of size zero is accepted and gives a spline without points.
  ZEditorSpline* spline = Spline({});
  EXPECT_TRUE(spline->IsKindOf<ZEditorSpline>());
  EXPECT_TRUE(spline->IsKindOf(&geomclass::ZSTDOBJ));
  EXPECT_EQ(spline->GetClassConstant(), 0x2000cf);
  EXPECT_EQ(spline->GetPointCount(), 0);
}

TEST_F(ZEditorSplineTest, PointsAndNamesComeIntoTheSplinesOwnMemory) {
  std::vector<std::uint8_t> block = EditorSplineBlock(1, kWinding);
  const std::vector<std::uint8_t> pristine = block;
  ZEditorSpline* spline = Spline(block);
  EXPECT_EQ(block, pristine) << "the scene's block is never written";
  // With the block overwritten after loading, a name or point still referring to it would read
  // 0xCD bytes in the checks below.
  std::fill(block.begin(), block.end(), 0xCD);
  ASSERT_EQ(spline->GetPointCount(), 4);
  EXPECT_EQ(spline->GetKind(), kSplineThroughPoints);
  EXPECT_EQ(spline->GetSegmentCount(), 3);
  for (int i = 0; i < 4; ++i) {
    const ZEditorSplinePoint* point = spline->GetPoint(i);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(ZVec3::Equals(point->position, kWinding[i].position));
    EXPECT_STREQ(point->name, kWinding[i].name.c_str());
    EXPECT_EQ(point->words[0], kWinding[i].a);
    EXPECT_EQ(point->words[1], kWinding[i].b);
    EXPECT_EQ(spline->GetPointIndex(point), i);
  }
  EXPECT_EQ(spline->GetPoint(4), nullptr);
  EXPECT_EQ(spline->GetPoint(-1), nullptr);
  // A point that is not among the spline's own gives -1, even though it is a valid object.
  const ZEditorSplinePoint foreign{};
  EXPECT_EQ(spline->GetPointIndex(&foreign), -1);
}

TEST_F(ZEditorSplineTest, DamagedBlocksLeaveTheSplineEmpty) {
  const std::vector<PointSpec> two = {{{0, 0, 0}, "a"}, {{1, 0, 0}, "b"}};
  // Both helpers take the block by value, so `good` stays intact for the other cases.
  auto withByte = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  // Writes little-endian, as the block does. The cases use offset 4, the point count, which
  // follows the four-byte tag.
  auto withU32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    return b;
  };
  // 64 bytes: a 12-byte header, two points of 24 bytes, then "a" and "b" with their zero bytes.
  // The last byte is therefore the terminator of "b", which the unterminated case overwrites.
  const std::vector<std::uint8_t> good = EditorSplineBlock(1, two);
  std::vector<std::uint8_t> trailing = good;
  // One zero byte more than the three that are accepted as padding at the end of this test.
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  std::vector<std::uint8_t> junk = good;
  junk.push_back(1);
  // The counts fail in different ways. Three points need 12 + 72 = 84 bytes where 64 exist, while
  // 2^31 points of 24 bytes make a product that wraps to 0 in 32 bits and would pass a size check
  // done that way. Kind 2 needs two tangents for its one segment, so a single one is too short.
  const struct {
    const char* what;
    std::vector<std::uint8_t> block;
  } cases[] = {
      {"cut header", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"other tag", EditorSplineBlock(1, two, {}, 0x57505432)},
      {"kind 4", EditorSplineBlock(4, two)},
      {"count beyond the block", withU32(good, 4, 1000)},
      {"count of 2^31", withU32(good, 4, 0x80000000u)},
      {"count one too many", withU32(good, 4, 3)},
      {"empty name", EditorSplineBlock(1, {{{0, 0, 0}, "a"}, {{1, 0, 0}, ""}})},
      {"unterminated name", withByte(good, good.size() - 1, 'x')},
      {"tangents cut", EditorSplineBlock(2, two, {{1, 0, 0}})},
      {"four padding bytes", trailing},
      {"junk after the data", junk},
      {"position not finite", EditorSplineBlock(1, {{{0, NAN, 0}, "a"}, {{1, 0, 0}, "b"}})},
      {"tangent not finite", EditorSplineBlock(2, two, {{1, 0, 0}, {INFINITY, 0, 0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "bad"));
    // A good block goes in first, so the failed load has to clear points that were really there;
    // on a new spline the zero counts would prove nothing.
    ASSERT_TRUE(spline->LoadPoints(good.data(), good.size()));
    const char* why = nullptr;
    EXPECT_FALSE(spline->LoadPoints(c.block.data(), c.block.size(), &why));
    EXPECT_NE(why, nullptr);
    EXPECT_EQ(spline->GetPointCount(), 0);
    EXPECT_EQ(spline->GetSegmentCount(), 0);
    ZSplineCursor cursor;
    // An emptied spline must still accept a cursor, which then covers no distance.
    spline->InitCursorAtStart(cursor);
    EXPECT_EQ(spline->Advance(cursor, 5.0f), 0.0f);
    ZGEOM::DeleteGeom(spline);
  }
  // Every proper prefix of a block is cut somewhere; up to three zero bytes of padding are not.
  for (std::uint32_t kind : {1u, 2u}) {
    const std::vector<std::uint8_t> full =
        EditorSplineBlock(kind, two, kind == 2 ? std::vector<ZVec3>{{1, 0, 0}, {1, 0, 0}} : std::vector<ZVec3>{});
    auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "cut"));
    // Sizes start at 1 because an empty block loads successfully. The same spline takes every cut
    // block and then the padded one, so a failed load must not stop a later good one.
    for (std::size_t size = 1; size < full.size(); ++size)
      EXPECT_FALSE(spline->LoadPoints(full.data(), size)) << "kind " << kind << " size " << size;
    std::vector<std::uint8_t> padded = full;
    padded.insert(padded.end(), {0, 0, 0});
    EXPECT_TRUE(spline->LoadPoints(padded.data(), padded.size()));
    EXPECT_EQ(spline->GetPointCount(), 2);
  }
}

TEST_F(ZEditorSplineTest, SplinesOfNoneOrOnePointAreInert) {
  EXPECT_EQ(Spline({})->GetPointCount(), 0);
  for (std::uint32_t kind : {1u, 2u, 3u}) {
    SCOPED_TRACE(kind);
    ZEditorSpline* none = Spline(EditorSplineBlock(kind, {}));
    EXPECT_EQ(none->GetPointCount(), 0);
    EXPECT_EQ(none->GetSegmentCount(), 0);
    // One point gives no segment even for the closed kind: it does not loop back to itself.
    ZEditorSpline* one = Spline(EditorSplineBlock(kind, {{{2, 3, 4}, "only"}}));
    EXPECT_EQ(one->GetSegmentCount(), 0);
    ASSERT_NE(one->GetPoint(0), nullptr);
    for (ZEditorSpline* spline : {none, one}) {
      ZSplineCursor cursor;
      spline->InitCursorAtStart(cursor);
      EXPECT_EQ(spline->Advance(cursor, 3.0f), 0.0f);
      EXPECT_EQ(spline->Advance(cursor, -3.0f), 0.0f);
      ZVec3 position, tangent;
      spline->GetCursorPosition(cursor, position);
      spline->GetCursorTangent(cursor, tangent);
      // Without a segment the cursor reports the lone point's position, or the origin when there
      // is no point at all.
      EXPECT_TRUE(ZVec3::Equals(position, spline == one ? ZVec3{2, 3, 4} : ZVec3{0, 0, 0}));
      EXPECT_TRUE(ZVec3::IsZero(tangent));
    }
  }
}

TEST_F(ZEditorSplineTest, ClosedSplineReturnsToItsFirstPoint) {
  ZEditorSpline* spline = Spline(EditorSplineBlock(3, kWinding));
  // Closing adds a segment from point 3 back to point 0, and the point count includes the first
  // point a second time. Index 4 returns the very same point as index 0, not a copy, and index 5
  // is out of range.
  EXPECT_EQ(spline->GetSegmentCount(), 4);
  EXPECT_EQ(spline->GetPointCount(), 5);
  EXPECT_EQ(spline->GetPoint(4), spline->GetPoint(0));
  EXPECT_EQ(spline->GetPoint(5), nullptr);
  ParametricCurve last;
  spline->BuildSegment(last, 3);
  ZVec3 end;
  last.PointAt(end, 1.0f);
  EXPECT_LT(ZVec3::Distance(end, kWinding[0].position), 1e-5f);
  // Around the closing point the curve is smooth: the last segment ends along the first's start.
  ParametricCurve first;
  spline->BuildSegment(first, 0);
  ZVec3 outOfLast, intoFirst;
  last.TangentAt(outOfLast, 1.0f);
  first.TangentAt(intoFirst, 0.0f);
  // The two tangents may differ in length where the segments meet, so only their directions are
  // compared; a dot product of 0.999 allows about 2.6 degrees.
  ZVec3::Normalize(outOfLast);
  ZVec3::Normalize(intoFirst);
  EXPECT_GT(ZVec3::Dot(outOfLast, intoFirst), 0.999f);
}

TEST_F(ZEditorSplineTest, TangentsFromNeighboursAndStoredPairs) {
  // With two points both end tangents equal the chord (4,5,1) - (1,1,1) = (3,4,0). The cubic and
  // square terms then cancel, leaving a straight line of length 5.
  ZEditorSpline* pair = Spline(EditorSplineBlock(1, {{{1, 1, 1}, "a"}, {{4, 5, 1}, "b"}}));
  ParametricCurve straight;
  pair->BuildSegment(straight, 0);
  EXPECT_TRUE(ZVec3::IsZero(straight.m_vA));
  EXPECT_TRUE(ZVec3::IsZero(straight.m_vB));
  EXPECT_TRUE(ZVec3::Equals(straight.m_vC, ZVec3{3, 4, 0}));
  EXPECT_NEAR(straight.m_fLen, 5.0f, 1e-5f);

  // At the corner the unit vectors are (-1,0,0) towards p and (0,1,0) towards n. Their difference,
  // normalized, is (h,h,0). Side 1 scales it by the distance to n, 3; side 0 is reversed and
  // scaled by the distance to p, 2. The chord from p to n would give another direction, (2,3,0).
  ZEditorSpline* corner = Spline(EditorSplineBlock(1, {{{-2, 0, 0}, "p"}, {{0, 0, 0}, "c"}, {{0, 3, 0}, "n"}}));
  const float h = std::sqrt(0.5f);
  const struct {
    int index, side;
    ZVec3 expected;
  } cases[] = {
      {1, 0, {-2 * h, -2 * h, 0}}, {1, 1, {3 * h, 3 * h, 0}},  // both neighbours
      {0, 0, {0, 0, 0}},           {0, 1, {2, 0, 0}},          // first point: only the next
      {2, 0, {0, -3, 0}},          {2, 1, {0, 0, 0}},          // last point: only the previous
  };
  for (const auto& c : cases) {
    ZVec3 tangent;
    corner->GetTangent(tangent, c.index, c.side);
    EXPECT_LT(ZVec3::Distance(tangent, c.expected), 1e-5f) << c.index << "/" << c.side;
  }
  // Both neighbours on one side leave no direction: zero tangents, not NaN.
  ZEditorSpline* fold = Spline(EditorSplineBlock(1, {{{1, 0, 0}, "p"}, {{0, 0, 0}, "c"}, {{2, 0, 0}, "n"}}));
  // The unit vectors towards p and n are both (1,0,0), so their difference is zero. The nines show
  // whether GetTangent really writes its result.
  for (int side : {0, 1}) {
    ZVec3 tangent{9, 9, 9};
    fold->GetTangent(tangent, 1, side);
    EXPECT_TRUE(ZVec3::IsZero(tangent));
  }

  // Two tangents per segment: out of its start point, then into its end point. Point i finds side
  // 1 at index 2i and side 0 at 2i - 1, so b (i = 1) has x 2 on side 0 and x 3 on side 1. The
  // outer sides of the end points have nothing stored and give zero.
  const std::vector<ZVec3> stored = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  ZEditorSpline* given =
      Spline(EditorSplineBlock(2, {{{0, 0, 0}, "a"}, {{5, 0, 0}, "b"}, {{9, 0, 0}, "c"}}, stored));
  const struct {
    int index, side;
    float x;
  } stores[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 4}, {2, 1, 0}};
  for (const auto& c : stores) {
    ZVec3 tangent;
    given->GetTangent(tangent, c.index, c.side);
    EXPECT_TRUE(ZVec3::Equals(tangent, ZVec3{c.x, 0, 0})) << c.index << "/" << c.side;
  }
  ParametricCurve second;
  // Segment 1 runs from b to c and uses the stored values 3 and 4. Side 0 tangents point back
  // along the curve, so the derivative at t = 1 is -4.
  given->BuildSegment(second, 1);
  ZVec3 start, end;
  second.TangentAt(start, 0.0f);
  second.TangentAt(end, 1.0f);
  EXPECT_TRUE(ZVec3::Equals(start, ZVec3{3, 0, 0}));
  EXPECT_LT(ZVec3::Distance(end, ZVec3{-4, 0, 0}), 1e-5f) << "the in tangent, negated";
}

TEST_F(ZEditorSplineTest, CursorWalksByArcLengthAcrossSegments) {
  for (std::uint32_t kind : {1u, 3u}) {
    SCOPED_TRACE(kind);
    ZEditorSpline* spline = Spline(EditorSplineBlock(kind, kWinding));
    double total = 0.0;
    for (int i = 0; i < spline->GetSegmentCount(); ++i) {
      ParametricCurve segment;
      spline->BuildSegment(segment, i);
      total += test::ArcLength(OracleOf(segment));
    }
    ZSplineCursor cursor;
    spline->InitCursorAtStart(cursor);
    double walked = 0.0;
    int lastCurve = 0;
    // Stops while more than a full step is still left, so no Advance in the loop is cut short by
    // the end of the spline.
    for (int step = 0; walked + 0.7 < total - 0.7; ++step) {
      walked += spline->Advance(cursor, 0.7f);
      EXPECT_GE(cursor.iCurve, lastCurve);
      lastCurve = cursor.iCurve;
      // Ten trapezoids a segment: the walk keeps within a couple of percent of the true
      // arc length, and reports what it covered in its own measure.
      EXPECT_NEAR(OracleDistance(spline, cursor), 0.7 * (step + 1), 2e-2 * total);
      // The distance Advance reports is held to a much tighter bound than the oracle's, since it
      // is compared in the spline's own measure.
      EXPECT_NEAR(walked, 0.7 * (step + 1), 1e-3 * total);
    }
    // At most about 1.4 is left when the loop ends, and the last segment is longer than that: its
    // ends lie about 4.1 apart for kind 1 and 5.8 for kind 3.
    EXPECT_EQ(lastCurve, spline->GetSegmentCount() - 1);
    // Backward across a segment boundary.
    const float back = spline->Advance(cursor, -0.45f * float(total));
    // A backward step also returns the distance covered as a positive number.
    EXPECT_NEAR(back, 0.45 * total, 1e-3 * total);
    EXPECT_NEAR(OracleDistance(spline, cursor), walked - 0.45 * total, 2e-2 * total);
    EXPECT_LT(cursor.iCurve, lastCurve);
    ZVec3 position;
    spline->GetCursorPosition(cursor, position);
    EXPECT_TRUE(FiniteVec(position));
  }
}

TEST_F(ZEditorSplineTest, AdvanceStopsAtEitherEnd) {
  ZEditorSpline* spline = Spline(EditorSplineBlock(1, kWinding));
  // Lengths come from m_fLen rather than the oracle because Advance counts in the same measure,
  // which allows the narrow tolerance below.
  float lengths[3] = {};
  for (int i = 0; i < 3; ++i) {
    ParametricCurve segment;
    spline->BuildSegment(segment, i);
    lengths[i] = segment.m_fLen;
  }
  const float length = lengths[0] + lengths[1] + lengths[2];
  ZSplineCursor cursor;
  spline->InitCursorAtStart(cursor);
  EXPECT_EQ(spline->Advance(cursor, 0.0f), 0.0f);
  // An infinite distance is refused, not treated as "go to the end". The cursor has not moved, as
  // the next call still covers the full length.
  EXPECT_EQ(spline->Advance(cursor, INFINITY), 0.0f);
  EXPECT_EQ(spline->Advance(cursor, NAN), 0.0f);
  EXPECT_NEAR(spline->Advance(cursor, 10 * length), length, 1e-4f * length);
  EXPECT_EQ(cursor.t, 1.0f);
  ZVec3 position;
  spline->GetCursorPosition(cursor, position);
  EXPECT_LT(ZVec3::Distance(position, kWinding[3].position), 1e-4f);
  // A cursor that ran off the end stays there, even for a backward step; it has to be set again
  // with InitCursor before it can walk.
  EXPECT_EQ(spline->Advance(cursor, 1.0f), 0.0f);
  EXPECT_EQ(spline->Advance(cursor, -1.0f), 0.0f);

  // InitCursor places the cursor at the start of segment 2, so walking back covers segments 0 and
  // 1 only.
  spline->InitCursor(cursor, 2);
  EXPECT_NEAR(spline->Advance(cursor, -10 * length), lengths[0] + lengths[1], 1e-4f * length);
  EXPECT_EQ(cursor.t, 0.0f);
  // An iCurve of -1 marks a cursor that ran off the start, as the segment count or more marks one
  // past the end. Its position still resolves to the first point.
  EXPECT_EQ(cursor.iCurve, -1);
  spline->GetCursorPosition(cursor, position);
  EXPECT_LT(ZVec3::Distance(position, kWinding[0].position), 1e-4f);
  EXPECT_EQ(spline->Advance(cursor, -1.0f), 0.0f);
}

// Two points on one spot make a segment of no length; the walk crosses it without dividing.
TEST_F(ZEditorSplineTest, ZeroLengthSegmentsAreCrossed) {
  for (std::uint32_t kind : {1u, 3u}) {
    ZEditorSpline* spline =
        Spline(EditorSplineBlock(kind, {{{0, 0, 0}, "a"}, {{3, 0, 0}, "b"}, {{3, 0, 0}, "b2"}, {{3, 4, 0}, "c"}}));
    ZSplineCursor cursor;
    spline->InitCursorAtStart(cursor);
    float walked = 0.0f;
    // 40 steps of 0.5 ask for 20 units, more than either spline has: the chords add up to 7 for
    // kind 1 and 12 for kind 3. The steps left over are spent at the end and must add nothing.
    for (int i = 0; i < 40; ++i) walked += spline->Advance(cursor, 0.5f);
    EXPECT_TRUE(std::isfinite(walked));
    EXPECT_GE(cursor.iCurve, spline->GetSegmentCount()) << "reached the end";
    for (int i = 0; i < 40; ++i) spline->Advance(cursor, 0.0f);
    // The finished cursor no longer moves, so the backward walk begins from a new one at the start
    // of the last segment.
    spline->InitCursor(cursor, spline->GetSegmentCount() - 1);
    float back = 0.0f;
    for (int i = 0; i < 40; ++i) back += spline->Advance(cursor, -0.5f);
    EXPECT_TRUE(std::isfinite(back));
    EXPECT_EQ(cursor.iCurve, -1);
    ZVec3 position;
    spline->GetCursorPosition(cursor, position);
    EXPECT_TRUE(ZVec3::IsZero(position));
    // A cursor set on the empty segment itself moves off it either way.
    spline->InitCursor(cursor, 1);
    // The empty segment uses up none of the distance, so the full 1.0 is covered in the
    // neighbouring segment: segment 2 going forward, segment 0 going back.
    EXPECT_NEAR(spline->Advance(cursor, 1.0f), 1.0f, 1e-4f);
    EXPECT_EQ(cursor.iCurve, 2);
    spline->InitCursor(cursor, 1);
    EXPECT_NEAR(spline->Advance(cursor, -1.0f), 1.0f, 1e-4f);
    EXPECT_EQ(cursor.iCurve, 0);
  }
}

TEST_F(ZEditorSplineTest, CopiesOwnTheirPoints) {
  // Six tangents, two for each of the three open segments.
  const std::vector<ZVec3> stored = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  ZEditorSpline* source = Spline(EditorSplineBlock(2, kWinding, stored));
  auto* copy = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "copy"));
  copy->CopyFrom(source);
  ASSERT_EQ(copy->GetPointCount(), 4);
  EXPECT_EQ(copy->GetKind(), kSplineExplicitTangents);
  std::vector<ParametricCurve> before(3);
  // The curves are built while the source still exists and serve as the reference once it is gone.
  for (int i = 0; i < 3; ++i) copy->BuildSegment(before[std::size_t(i)], i);
  EXPECT_NE(copy->GetPoint(0)->name, source->GetPoint(0)->name);
  // After this a name, point or tangent shared with the source would be dangling, so the reads
  // below depend on the copy's own memory.
  ZGEOM::DeleteGeom(source);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(copy->GetPoint(i)->name, kWinding[std::size_t(i)].name.c_str());
    EXPECT_TRUE(ZVec3::Equals(copy->GetPoint(i)->position, kWinding[std::size_t(i)].position));
  }
  for (int i = 0; i < 3; ++i) {
    ParametricCurve again;
    copy->BuildSegment(again, i);
    // Exact equality holds because the same stored values go through the same arithmetic.
    EXPECT_TRUE(ZVec3::Equals(again.m_vA, before[std::size_t(i)].m_vA));
    EXPECT_TRUE(ZVec3::Equals(again.m_vC, before[std::size_t(i)].m_vC));
  }
}

TEST_F(ZEditorSplineTest, CursorSerializesItsFieldsThenItsCurve) {
  ZEditorSpline* spline = Spline(EditorSplineBlock(1, kWinding));
  ZSplineCursor cursor;
  spline->InitCursorAtStart(cursor);
  spline->Advance(cursor, 3.0f);
  // This cursor is walked off the start to get an iCurve of -1, a negative index that must survive
  // being stored in an unsigned field.
  ZSplineCursor past;
  spline->InitCursor(past, 0);
  spline->Advance(past, -1.0f);
  ASSERT_EQ(past.iCurve, -1);
  for (ZSplineCursor* original : {&cursor, &past}) {
    test::VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, 3, 3, 0);
      // Serialize writes or reads depending on the stream it is given, so it can change the
      // cursor; a copy leaves the original for comparison.
      ZSplineCursor copy = *original;
      copy.Serialize(&out);
      // The output is finished before its bytes are read back.
      ASSERT_TRUE(out.Finish());
    }
    test::VectorSource src(sink.bytes);
    ZPackedInput in(&src, nullptr);
    ZSplineCursor back;
    back.Serialize(&in);
    EXPECT_TRUE(in.Finish());
    EXPECT_EQ(back.t, original->t);
    EXPECT_EQ(back.fDone, original->fDone);
    EXPECT_EQ(back.fLen, original->fLen);
    EXPECT_EQ(back.iCurve, original->iCurve);
    EXPECT_TRUE(ZVec3::Equals(back.m_Curve.m_vA, original->m_Curve.m_vA));
    EXPECT_EQ(back.m_Curve.m_fLen, original->m_Curve.m_fLen);
    // Keyed by name, in order: a reader of saved data finds them so.
    test::VectorSource keyed(sink.bytes);
    ZPackedInput fields(&keyed, nullptr);
    // The second pass opens each field by its key in the order written, which fixes the names and
    // order and not just that writing and reading agree.
    for (const char* name : {"t", "fDone", "fLen"}) {
      float value = -1.0f;
      EXPECT_TRUE(fields.BeginField(fields.GetKeyId(name), kFieldFloat)) << name;
      fields.SerializeFloat(value);
      fields.EndField(kFieldFloat);
    }
    std::uint32_t curve = 0;
    EXPECT_TRUE(fields.BeginField(fields.GetKeyId("iCurve"), kFieldUInt));
    fields.SerializeUInt(curve);
    fields.EndField(kFieldUInt);
    // An index of -1 is held as 0xFFFFFFFF, which converts back to -1 here.
    EXPECT_EQ(std::int32_t(curve), original->iCurve);
    ParametricCurve segment;
    // The curve's own fields follow directly after iCurve, so it can be read from the same stream
    // at this point.
    segment.Serialize(&fields);
    EXPECT_EQ(segment.m_fLen, original->m_Curve.m_fLen);
    EXPECT_TRUE(fields.Finish());
  }
}

}  // namespace
}  // namespace vq
