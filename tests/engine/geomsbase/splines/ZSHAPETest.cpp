// Shapes over spline prims of the fake render module, against a double-precision Bezier with
// adaptive quadrature (tests/support/VqCurveOracle.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqCurveOracle.h"

namespace vq {
namespace {

using test::BezierD;
using test::Vec3d;

// Widens the floats to double without loss, so the oracle starts from exactly the values the shape
// was given.
Vec3d D(const ZVec3& v) { return {v.x, v.y, v.z}; }
bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Straight from 0 to 10 on x, control points at a third and two thirds.
const std::vector<ZSplineKnot> kStraight = {
    {{0, 0, 0}, {10.0f / 3, 0, 0}, {20.0f / 3, 0, 0}},
    {{10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};
// Two bent segments in 3D.
const std::vector<ZSplineKnot> kBent = {
    {{0, 0, 0}, {2, 3, 0}, {5, 3, 1}},
    {{6, 0, 2}, {7, -3, 3}, {10, -2, 0}},
    {{12, 1, -1}, {0, 0, 0}, {0, 0, 0}},
};

// Segment i runs from knot i to knot i + 1 and takes both control points from knot i. So n knots
// give n - 1 segments, the last knot's control points are never read here, and i must stay below n
// - 1.
BezierD Segment(const std::vector<ZSplineKnot>& knots, int i) {
  return {D(knots[i].position), D(knots[i].control1), D(knots[i].control2), D(knots[i + 1].position)};
}

class ZSHAPETest : public test::SceneTest {
 protected:
  // A shape on prim `prim` holding `knots`, placed at `position` turned about y by `degrees`,
  // loaded.
  ZSHAPE* Shape(const std::vector<ZSplineKnot>& knots, std::uint32_t prim = 7, ZVec3 position = {0, 0, 0},
                float degrees = 0.0f) {
    // The knots, the prim and the placement are all set before PostLoad, because the curves are
    // already expected to exist once it returns. A second call with the same prim overwrites the
    // knots stored under it, so shapes that need different knots at the same time need different
    // prims.
    render.prims.splines[prim] = knots;
    auto* shape = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "shape"));
    shape->GetBaseGeom()->SetRenderPrim(prim);
    ZMat3 rotation;
    ZMat3::SetAxisAngleDeg(rotation, degrees, ZVec3{0, 1, 0});
    shape->SetMatrixAndPosition(rotation, position);
    EXPECT_TRUE(shape->PostLoad(nullptr));
    return shape;
  }

  test::FakeRenderModule render;
};

TEST_F(ZSHAPETest, RegistersAsAShapeOfItsOwn) {
  ZSHAPE* shape = Shape(kStraight);
  EXPECT_TRUE(shape->IsKindOf<ZSHAPE>());
  EXPECT_FALSE(shape->IsKindOf(&geomclass::ZSTDOBJ));
  EXPECT_EQ(shape->GetClassConstant(), 0x4000022);
}

TEST_F(ZSHAPETest, LengthAndPointsFollowTheKnots) {
  // The quarter turn and the offset make any world query that skips the rotation or the
  // translation miss the expected points.
  ZSHAPE* shape = Shape(kBent, 7, ZVec3{5, -2, 1}, 90.0f);
  ASSERT_EQ(shape->GetCurveCount(), 2);
  double truth = 0.0;
  // Moving and turning a shape does not change lengths, so the local segments give the true world
  // length.
  for (int i = 0; i < 2; ++i) truth += test::ArcLength(Segment(kBent, i));
  // Ten trapezoids per segment: within 1% on these bends.
  EXPECT_NEAR(shape->GetLength(), truth, 1e-2 * truth);

  ZMat3 rotation;
  ZVec3 position;
  shape->GetWorldTransform(rotation, position);
  // u is uniform per segment: u = i/2 + t/2 is segment i at t.
  for (int k = 0; k <= 20; ++k) {
    // For example k = 13 gives u = 0.65, segment 1 and t = 0.3, while k = 10 is the joint and
    // counts as the start of segment 1. k = 20 would name a segment 2 that does not exist, so it
    // is taken as segment 1 at t = 1.
    const float u = float(k) / 20.0f;
    const int segment = k < 20 ? k / 10 : 1;
    const double t = k < 20 ? (k % 10) / 10.0 : 1.0;
    const Vec3d local = Segment(kBent, segment).Point(t);
    // The tangent is compared with its full length, as the derivative by the segment's own t. A
    // derivative by u would be twice as long here, since u covers two segments.
    const Vec3d localDerivative = Segment(kBent, segment).Derivative(t);
    ZVec3 expected{float(local.x), float(local.y), float(local.z)};
    ZVec3 expectedTangent{float(localDerivative.x), float(localDerivative.y), float(localDerivative.z)};
    ZVec3 rotated;
    ZMat3::RotateVec(rotated, expected, rotation);
    ZVec3::Add(expected, rotated, position);
    // A direction is only rotated; adding the position, as for the point, would spoil it.
    ZMat3::RotateVec(rotated, expectedTangent, rotation);
    expectedTangent = rotated;
    ZVec3 point, tangent, point2, tangent2;
    shape->GetWorldPoint(point, u);
    shape->GetWorldTangent(tangent, u);
    shape->GetWorldPointAndTangent(point2, tangent2, u);
    EXPECT_NEAR(ZVec3::Distance(point, expected), 0.0f, 1e-4f) << "u " << u;
    EXPECT_NEAR(ZVec3::Distance(tangent, expectedTangent), 0.0f, 1e-3f) << "u " << u;
    EXPECT_TRUE(ZVec3::Equals(point, point2) && ZVec3::Equals(tangent, tangent2)) << "u " << u;
  }
}

TEST_F(ZSHAPETest, FirstInitStageBuildsCurvesOnce) {
  render.prims.splines[5] = kBent;
  // Built by hand instead of through Shape, whose PostLoad would leave the curves built before the
  // stage under test runs.
  auto* shape = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "staged"));
  shape->GetBaseGeom()->SetRenderPrim(5);
  EXPECT_EQ(shape->GetCurveCount(), 0);
  shape->OnInitStage0();
  ASSERT_EQ(shape->GetCurveCount(), 2);
  const ParametricCurve* built = shape->GetCurve(0);
  shape->OnInitStage0();
  EXPECT_EQ(shape->GetCurve(0), built) << "curves already built are kept";
}

// With n knots the fraction is scaled by n - 1: for three knots 0.75 becomes 1.5, which is knot 1
// at t = 0.5. Fraction 1.0 becomes 2.0, but the last knot starts no segment, so the answer is knot
// 1 at t = 1. Fractions outside 0 to 1 are clamped, so 7.0 on the straight line gives knot 0 at t
// = 1.
TEST_F(ZSHAPETest, KnotAtAFraction) {
  const std::vector<ZSplineKnot> three = {kBent[0], kBent[1], kBent[2]};
  const struct {
    const std::vector<ZSplineKnot>* knots;
    float fraction;
    int knot;
    float t;
  } cases[] = {
      {&kStraight, 0.0f, 0, 0.0f}, {&kStraight, 0.4f, 0, 0.4f},  {&kStraight, 1.0f, 0, 1.0f},
      {&kStraight, 7.0f, 0, 1.0f}, {&kStraight, -1.0f, 0, 0.0f}, {&three, 0.25f, 0, 0.5f},
      {&three, 0.5f, 1, 0.0f},     {&three, 0.75f, 1, 0.5f},     {&three, 1.0f, 1, 1.0f},
  };
  for (const auto& c : cases) {
    ZSHAPE* shape = Shape(*c.knots);
    int count = 0;
    const ZSplineKnot* knots = shape->GetKnots(count);
    // No case expects -5, so a call that leaves t unwritten fails.
    float t = -5.0f;
    EXPECT_EQ(shape->GetKnotAt(c.fraction, t), &knots[c.knot]) << c.fraction;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.fraction;
    // A knot's own fraction is its index over n - 1, so knot 1 of three lies at 0.5, whatever t
    // was found above.
    EXPECT_FLOAT_EQ(shape->GetKnotFraction(&knots[c.knot]), float(c.knot) / float(count - 1));
    ZGEOM::DeleteGeom(shape);
  }
}

TEST_F(ZSHAPETest, NearestFractionSamplesUpToExactlyOne) {
  ZSHAPE* shape = Shape(kStraight, 7, ZVec3{0, 0, 5});
  const struct {
    ZVec3 point;
    float step;
    float fraction;
  } cases[] = {
      {{3.1f, 1, 5}, 0.1f, 0.3f},  {{-4, 0, 5}, 0.1f, 0.0f}, {{9.8f, 0, 5}, 0.3f, 1.0f},
      {{20, 0, 5}, 0.3f, 1.0f},    {{5, 0, 5}, 0.0f, 0.0f},  {{8, 0, 5}, -1.0f, 1.0f},
      {{4.4f, 0, 5}, 0.25f, 0.5f},
  };
  // On this line x is 10 times the fraction. A step of 0.3 samples 0, 0.3, 0.6, 0.9 and then 1, so
  // x = 9.8 picks the end, 0.2 away, over 0.9, which is 0.8 away. The answer is a sample and not
  // the true nearest point: x = 4.4 with step 0.25 gives 0.5. Steps of 0 and -1 are expected to
  // give an end, and x = 5, equally far from both, gives the start.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(shape->FindNearestFraction(c.point, c.step), c.fraction)
        << c.point.x << " step " << c.step;
}

TEST_F(ZSHAPETest, FractionAtADistanceMeetsTheChordLength) {
  for (const auto* knots : {&kStraight, &kBent}) {
    ZSHAPE* shape = Shape(*knots, 7, ZVec3{1, 2, 3}, 30.0f);
    const float starts[] = {0.1f, 0.3f, 0.5f, 0.8f};
    const float lengths[] = {0.5f, 2.0f, 3.5f};
    for (float u : starts) {
      for (float length : lengths) {
        for (float sign : {1.0f, -1.0f}) {
          ZVec3 origin, tangent;
          shape->GetWorldPointAndTangent(origin, tangent, u);
          ZVec3 offset;
          // The offset carries two things: its length is the distance wanted, and its direction
          // along or against the tangent chooses which way the search goes.
          ZVec3::NormalizeTo(offset, tangent);
          ZVec3::Scale(offset, sign * length);
          ZVec3 point, pointTangent;
          const float result = shape->FindFractionAtDistance(point, pointTangent, u, offset);
          SCOPED_TRACE(testing::Message() << "u " << u << " length " << sign * length);
          ASSERT_GE(result, 0.0f);
          ASSERT_LE(result, 1.0f);
          // A positive sign must move the fraction up and a negative one down, even when the
          // search stops at an end.
          EXPECT_EQ(sign > 0, result > u);
          ZVec3 expected;
          shape->GetWorldPoint(expected, result);
          EXPECT_TRUE(ZVec3::Equals(point, expected));
          // Either the chord matches within the tolerance or the search ran into an end.
          const float chord = ZVec3::Distance(point, origin);
          // The distance is the straight line from the origin and not the arc length. On the
          // straight shape, u = 0.8 with length 3.5 has only 2 units left, so the result is 1 and
          // the chord stays shorter than asked.
          if (result > 0.0f && result < 1.0f) {
            EXPECT_NEAR(chord, length, 0.1f);
          } else {
            EXPECT_LE(chord, length + 0.1f);
          }
        }
      }
    }
  }
}

// A doubling probe that overshoots the end does not make the end the answer when the distance
// is reached before it.
TEST_F(ZSHAPETest, FractionAtADistanceNearTheEndStopsShortOfIt) {
  ZSHAPE* shape = Shape(kStraight);
  const struct {
    float u;
    float offset;
    float fraction;
  } cases[] = {
      {0.8f, 1.5f, 0.95f}, {0.2f, -1.5f, 0.05f}, {0.8f, 2.5f, 1.0f}, {0.2f, -2.5f, 0.0f}, {0.5f, 0.0f, 0.5f}};
  // At u = 0.8 the shape is at x = 8, so 1.5 further is 9.5, or 0.95, while 2.5 further passes the
  // end at 10 and gives 1. A zero offset gives back the starting fraction. The 0.01 allowed here
  // is 0.1 units on this line.
  for (const auto& c : cases) {
    ZVec3 point, tangent;
    EXPECT_NEAR(shape->FindFractionAtDistance(point, tangent, c.u, ZVec3{c.offset, 0, 0}), c.fraction, 0.01f)
        << c.u << " by " << c.offset;
  }
}

TEST_F(ZSHAPETest, NearestPointOnAKnotsSegment) {
  // Left at the origin without a turn, so world points can be compared directly with the local
  // segments.
  ZSHAPE* shape = Shape(kBent);
  int count = 0;
  const ZSplineKnot* knots = shape->GetKnots(count);
  const ZVec3 points[] = {{3, 4, 0}, {1, -1, 1}, {9, -1, 2}, {13, 2, -2}};
  for (int k = 0; k < 2; ++k) {
    for (const ZVec3& q : points) {
      ZVec3 on;
      const float distance = shape->NearestPointOnSegment(on, &knots[k], q);
      const double truth = test::NearestDistance(Segment(kBent, k), D(q));
      // Bisection can settle on the farther of two approaches; these points have one.
      EXPECT_GE(distance, truth - 1e-4);
      // The point found lies on the curve, so its distance cannot be below the true minimum except
      // by rounding. That is why the lower margin is much tighter than the upper one, which leaves
      // room for the search.
      EXPECT_LE(distance, truth + 2e-2);
      // The returned point has to lie on the segment itself, not merely at a plausible distance
      // from the query.
      EXPECT_NEAR(test::NearestDistance(Segment(kBent, k), D(on), 8192), 0.0, 1e-4);
    }
  }
  // The last knot starts no segment; a foreign knot is refused.
  ZVec3 on{9, 9, 9};
  // The last knot is treated as a single point: from (12, 1, -1) to (12, 1, 0) is 1.
  EXPECT_FLOAT_EQ(shape->NearestPointOnSegment(on, &knots[2], ZVec3{12, 1, 0}), 1.0f);
  EXPECT_TRUE(ZVec3::Equals(on, knots[2].position));
  // The copy has the same values at another address, so its refusal shows that a knot is
  // recognised by its address. Callers must pass pointers obtained from the shape, not copies.
  const ZSplineKnot foreign = knots[0];
  EXPECT_EQ(shape->NearestPointOnSegment(on, &foreign, ZVec3{0, 0, 0}), -1.0f);
  EXPECT_FLOAT_EQ(shape->GetKnotFraction(&foreign), 0.0f);
}

TEST_F(ZSHAPETest, NearestKnotByItsPointsOrGiven) {
  ZSHAPE* shape = Shape(kBent);
  int count = 0;
  const ZSplineKnot* knots = shape->GetKnots(count);
  EXPECT_FLOAT_EQ(shape->FindNearestKnotFraction(ZVec3{12, 1, -1}, nullptr), 1.0f);
  // The point is 0.5 from the first control point (7, -3, 3), but the answer is the fraction of
  // the knot that owns it, 1 of 2, not the place on the curve nearest to the point.
  EXPECT_FLOAT_EQ(shape->FindNearestKnotFraction(ZVec3{6.5f, -3, 3}, nullptr), 0.5f);  // knot 1's control
  EXPECT_FLOAT_EQ(shape->FindNearestKnotFraction(ZVec3{5, 3, 1}, nullptr), 0.0f);      // knot 0's control
  // A given knot overrides the search: the point at x = 100 is nearest to knot 2, which would
  // answer 1.
  EXPECT_FLOAT_EQ(shape->FindNearestKnotFraction(ZVec3{100, 0, 0}, &knots[1]), 0.5f);
}

// Without prim, without knots and with one knot a shape is a point: finite answers, no curve.
TEST_F(ZSHAPETest, DegenerateShapesAreInertPoints) {
  const std::vector<ZSplineKnot> one = {{{4, 5, 6}, {1, 1, 1}, {2, 2, 2}}};
  const std::vector<ZSplineKnot> none;
  // Two knots do make a curve here, but its length and tangents are zero, so dividing by either
  // would give values that are not finite.
  const std::vector<ZSplineKnot> coincident = {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
                                               {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}};
  for (const auto* knots : {&none, &one, &coincident}) {
    ZSHAPE* shape = Shape(*knots, 9, ZVec3{1, 0, 0});
    SCOPED_TRACE(knots->size());
    EXPECT_EQ(shape->GetCurveCount(), knots->size() == 2 ? 1 : 0);
    EXPECT_TRUE(std::isfinite(shape->GetLength()));
    ZVec3 point, tangent;
    for (float u : {0.0f, 0.5f, 1.0f}) {
      shape->GetWorldPointAndTangent(point, tangent, u);
      EXPECT_TRUE(Finite(point) && Finite(tangent));
    }
    const float at = shape->FindFractionAtDistance(point, tangent, 0.5f, ZVec3{3, 0, 0});
    EXPECT_TRUE(std::isfinite(at) && Finite(point) && Finite(tangent));
    EXPECT_TRUE(std::isfinite(shape->FindNearestFraction(ZVec3{2, 2, 2}, 0.1f)));
    float t = -1.0f;
    const ZSplineKnot* knot = shape->GetKnotAt(0.7f, t);
    // A single knot is still returned although it starts no segment; null is the answer only when
    // there are no knots.
    EXPECT_EQ(knot == nullptr, knots->empty());
    EXPECT_TRUE(std::isfinite(t));
    if (knot) {
      // With one knot, index over count - 1 would be 0 / 0, so this case needs its own answer.
      EXPECT_TRUE(std::isfinite(shape->GetKnotFraction(knot)));
    }
    EXPECT_TRUE(std::isfinite(shape->FindNearestKnotFraction(ZVec3{0, 0, 0}, nullptr)));
    ZGEOM::DeleteGeom(shape);
  }
  auto* bare = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "bare"));
  EXPECT_TRUE(bare->PostLoad(nullptr));
  EXPECT_EQ(bare->GetCurveCount(), 0);
  // Starts away from zero, so the check below proves that the call wrote the origin.
  ZVec3 point{9, 9, 9};
  bare->GetWorldPoint(point, 0.5f);
  EXPECT_TRUE(ZVec3::IsZero(point));
}

// Counts the live blocks that the shape code allocates while installed.
class CountingMemory {
 public:
  // The previous backend is kept and put back by the destructor. Blocks allocated in between come
  // from Alloc, so they should be freed before this object goes, while Free is still the one
  // called.
  CountingMemory() { m_pPrevious = SetMemoryBackend(&m_Backend); }
  ~CountingMemory() { SetMemoryBackend(m_pPrevious); }
  static int Live() { return int(s_Blocks.size()); }

 private:
  static void* Alloc(void*, std::size_t size, int) {
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks. With an
    // alignment of 16, for example, 20 bytes would become 32.
    void* block =
        std::aligned_alloc(kAllocAlignment, (size + kAllocAlignment - 1) / kAllocAlignment * kAllocAlignment);
    const char* file = nullptr;
    int line = 0;
    GetAllocSource(file, line);
    // Only blocks requested from the shape's own source file are counted, so geoms and other
    // allocations do not disturb the numbers.
    if (file && std::string_view(file).ends_with("ZSHAPE.cpp")) s_Blocks.insert(block);
    return block;
  }
  static void Free(void*, void* block) {
    // Erasing a block that was never counted does nothing, so no check is needed first.
    s_Blocks.erase(block);
    std::free(block);
  }
  static bool Resize(void*, void*, std::size_t) { return false; }
  // Static because the backend's functions are static and ignore their context pointer. The set
  // outlives each instance, so tests compare against a starting count instead of zero.
  static inline std::set<void*> s_Blocks;
  ZMemoryBackend m_Backend{&Alloc, &Free, &Resize, nullptr, nullptr};
  const ZMemoryBackend* m_pPrevious;
};

TEST_F(ZSHAPETest, CopiesShareTheCurvesUntilTheLastGoes) {
  CountingMemory memory;
  const int blocks = CountingMemory::Live();
  ZSHAPE* source = Shape(kBent);
  EXPECT_EQ(CountingMemory::Live(), blocks + 1) << "one curve block";
  auto* copy = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "copy"));
  auto* second = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "second"));
  copy->CopyFrom(source);
  // Copied from the copy and not from the source, so sharing has to work along a chain as well.
  second->CopyFrom(copy);
  ASSERT_EQ(copy->GetCurveCount(), 2);
  EXPECT_EQ(copy->GetCurve(0), source->GetCurve(0));
  EXPECT_EQ(second->GetCurve(1), source->GetCurve(1));
  EXPECT_EQ(copy->GetLength(), source->GetLength());
  ZVec3 before;
  copy->GetPoint(before, 0.75f);
  const float length = source->GetLength();
  // The shape that built the curves goes first, which shows that the block belongs to no single
  // shape but lives as long as one of them uses it.
  ZGEOM::DeleteGeom(source);
  EXPECT_EQ(CountingMemory::Live(), blocks + 1) << "the copies keep the block";
  ZVec3 after;
  copy->GetPoint(after, 0.75f);
  EXPECT_TRUE(ZVec3::Equals(before, after));
  EXPECT_EQ(second->GetLength(), length);
  // A copy rebuilt from a prim of its own lets go of the shared block and leaves the others.
  render.prims.splines[11] = kStraight;
  second->GetBaseGeom()->SetRenderPrim(11);
  second->RebuildCurves();
  EXPECT_EQ(second->GetCurveCount(), 1);
  EXPECT_NEAR(second->GetLength(), 10.0f, 1e-4f);
  // This was the last user of the first block. The rebuilt shape has a block of its own and must
  // not notice.
  ZGEOM::DeleteGeom(copy);
  EXPECT_EQ(second->GetCurveCount(), 1);
  // Copying from another class keeps the curves and takes only the events.
  auto* other = MakeGeom("other");
  second->CopyFrom(other);
  EXPECT_EQ(second->GetCurveCount(), 1);
  ZGEOM::DeleteGeom(second);
  ZGEOM::DeleteGeom(other);
  // Both the shared block and the rebuilt one must be gone: a missed release leaves the count too
  // high.
  EXPECT_EQ(CountingMemory::Live(), blocks);
}

}  // namespace
}  // namespace vq
