// Path followers of the three kinds: where they are and which way they point on a straight
// line, a curve shape and an editor spline, how far ahead they look, the remaining distance,
// backward shape routes, degenerate paths, and their saves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/pathfollow/SplinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/StraitLinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/ZEditorSplinePathFinder.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"
#include "tests/engine/shared/vehicles/VehicleTestSupport.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using vehicletest::ExpectNear;
using vehicletest::Finite;

// Along x from 0 to 1000, then a quarter circle (radius about 300) into +z, then 1000 on along
// z: two straight segments and a bend between them.
const std::vector<ZSplineKnot> kBendShape = {
    {{0, 0, 0}, {333, 0, 0}, {667, 0, 0}},
    {{1000, 0, 0}, {1166, 0, 0}, {1300, 0, 134}},
    {{1300, 0, 300}, {1300, 0, 633}, {1300, 0, 967}},
    {{1300, 0, 1300}, {0, 0, 0}, {0, 0, 0}},
};

// Makes the curve shapes and editor splines the followers run on. The straight line needs no
// scene, so its tests use plain TEST.
class PathFollowerTest : public test::SceneTest {
 protected:
  // Knots are in the shape's own space and the position moves them into the world. Every call
  // writes the same primitive 7; the tests here make one shape each.
  ZSHAPE* Shape(const std::vector<ZSplineKnot>& knots, ZVec3 position = {0, 0, 0}) {
    render.prims.splines[7] = knots;
    auto* shape = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "shape"));
    shape->GetBaseGeom()->SetRenderPrim(7);
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    shape->SetMatrixAndPosition(rotation, position);
    // A fatal assertion is not allowed in a function that returns a value, hence EXPECT.
    EXPECT_TRUE(shape->PostLoad(nullptr));
    return shape;
  }
  // The points go through the same binary block a stored spline is loaded from, and are then moved
  // by the position without any rotation.
  ZEditorSpline* Spline(const std::vector<ZVec3>& points, ZVec3 position = {0, 0, 0}) {
    auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "spline"));
    const std::vector<std::uint8_t> block = test::EditorSplineBlockThrough(points);
    EXPECT_TRUE(spline->LoadPoints(block.data(), block.size()));
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    spline->SetMatrixAndPosition(rotation, position);
    return spline;
  }

  test::FakeRenderModule render;
};

TEST(StraitLinePathFinderTest, WalksTheLineAndNeverLooksBeyondTheDestination) {
  StraitLinePathFinder line;
  // The offset is (300, 0, 400), a 3-4-5 triangle: length 500 and direction (0.6, 0, 0.8).
  line.SetRoute(ZVec3{100, 0, 0}, ZVec3{400, 0, 400});
  EXPECT_FLOAT_EQ(line.m_fPathLength, 500.0f);
  ExpectNear(line.GetDirection(), ZVec3{0.6f, 0, 0.8f});
  EXPECT_FLOAT_EQ(line.GetRemainingDistance(), 500.0f);

  line.Advance(100.0f);
  // 100 along the direction adds 60 and 80, and the fraction becomes 100 / 500 = 0.2.
  ExpectNear(line.GetPosition(), ZVec3{160, 0, 80});
  EXPECT_FLOAT_EQ(line.m_fPctPos, 0.2f);
  EXPECT_FLOAT_EQ(line.GetRemainingDistance(), 400.0f);
  // 0.2 + 200 / 500 = 0.6. Looking 5000 ahead would give 10.2 and is held at 1.
  EXPECT_FLOAT_EQ(line.GetParameterAhead(200.0f), 0.6f);
  EXPECT_FLOAT_EQ(line.GetParameterAhead(5000.0f), 1.0f);

  ZVec3 ahead;
  line.GetPointAhead(ahead, 5000.0f);
  ExpectNear(ahead, ZVec3{400, 0, 400});
  // On a line the direction is the same at every distance ahead, which is also why it is never in
  // a turn.
  line.GetDirectionAhead(ahead, 50.0f);
  ExpectNear(ahead, ZVec3{0.6f, 0, 0.8f});
  EXPECT_FALSE(line.IsInTurn());

  line.Advance(1000.0f);  // clamped at the destination
  ExpectNear(line.GetPosition(), ZVec3{400, 0, 400});
  EXPECT_FLOAT_EQ(line.GetRemainingDistance(), 0.0f);
  EXPECT_EQ(line.PathHook(3.0f), -1.0f);
}

TEST(StraitLinePathFinderTest, AZeroLengthRouteRunsPointOneAlongX) {
  StraitLinePathFinder line;
  line.SetRoute(ZVec3{5, 6, 7}, ZVec3{5, 6, 7});
  // Start and destination coincide, so there is no direction to normalise. The route gets a length
  // of 0.1 and the direction +x, and later divisions by the length stay finite.
  EXPECT_FLOAT_EQ(line.m_fPathLength, 0.1f);
  ExpectNear(line.GetDirection(), ZVec3{1, 0, 0});
  EXPECT_FLOAT_EQ(line.GetRemainingDistance(), 0.1f);
}

// Before any route the line has no length: the mover's advance by 0 divided 0 by 0 and put a
// NaN into the position.
TEST(StraitLinePathFinderTest, AdvancingBeforeARouteStaysFinite) {
  StraitLinePathFinder line;
  line.SetPosition(ZVec3{10, 0, 20});
  // Both distances matter: with a length of 0, an advance by 0 would be 0 / 0 and one by 25 would
  // be infinite.
  for (float d : {0.0f, 25.0f}) {
    line.Advance(d);
    EXPECT_TRUE(Finite(line.GetPosition())) << d;
    EXPECT_EQ(line.m_fPctPos, 0.0f) << d;
    EXPECT_TRUE(std::isfinite(line.GetParameterAhead(d))) << d;
  }
  // With no route there is nowhere to go, so even the advance by 25 leaves the position alone.
  ExpectNear(line.GetPosition(), ZVec3{10, 0, 20});
}

TEST_F(PathFollowerTest, ShapeRouteRunsBetweenTheNearestFractions) {
  ZSHAPE* shape = Shape(kBendShape, ZVec3{0, 50, 0});
  SplinePathFinder f;
  f.SetShape(shape);
  EXPECT_TRUE(f.IsShapePath());
  const float total = shape->GetLength();
  EXPECT_FLOAT_EQ(f.GetLength(), total);
  // The search for the closest point walks the shape in steps of 25 units, expressed as a fraction
  // of the whole length.
  EXPECT_FLOAT_EQ(f.m_fFindClosestStepSize, 25.0f / total);
  // The world position of the shape is included: its y of 50 shows up in both ends.
  ExpectNear(f.GetPathBegin(), ZVec3{0, 50, 0});
  ExpectNear(f.GetPathEnd(), ZVec3{1300, 50, 1300});
  ExpectNear(f.GetDirection(), ZVec3{1, 0, 0}, 1e-3f);

  // From near x = 200 on the first straight to near z = 1000 on the last.
  f.SetRoute(ZVec3{200, 40, 30}, ZVec3{1310, 60, 1000});
  EXPECT_EQ(f.m_fDirFactor, 1.0f);
  // The asked start lies off the road and is moved onto it. A search step of 25 / total covers
  // about 30 units on the first segment, so the nearest step is at most about 15 away.
  EXPECT_NEAR(f.GetPosition().x, 200.0f, 15.0f);
  EXPECT_GT(f.m_fDestPctPos, f.m_fStartPctPos);
  // The route's length is its share of the shape's whole length, not a length measured along the
  // curve.
  EXPECT_FLOAT_EQ(f.m_fPathLength, (f.m_fDestPctPos - f.m_fStartPctPos) * total);
  EXPECT_FLOAT_EQ(f.GetRemainingDistance(), f.m_fPathLength);
  EXPECT_FALSE(f.IsInTurn()) << "the bend is more than 50 ahead";

  // Distance goes into the shape's fraction by its whole length (fractions are uniform per
  // segment, not per length, so the point runs ahead on the long first segment).
  const float start = f.m_fPctPos;
  // The total is about 2470, so 300 units add about 0.12 to the fraction.
  f.Advance(300.0f);
  EXPECT_FLOAT_EQ(f.m_fPctPos, start + 300.0f / total);
  ZVec3 point;
  shape->GetWorldPoint(point, f.m_fPctPos);
  ExpectNear(f.GetPosition(), point);
  // Each of the three segments takes a third of the fraction, so on the 1000-long first one a
  // whole fraction is worth 3000 units. The 300 therefore moves the point about 364, to x near
  // 564.
  EXPECT_NEAR(f.GetPosition().x, 200.0f + 300.0f * 3000.0f / total, 20.0f);
  EXPECT_NEAR(f.GetRemainingDistance(), f.m_fPathLength - 300.0f, 1.0f);
  ZVec3 ahead;
  f.GetPointAhead(ahead, 100.0f);
  ZVec3 expected;
  // The point ahead has to be the shape's point at the parameter ahead, so the two ways of looking
  // forward can't drift apart.
  shape->GetWorldPoint(expected, f.GetParameterAhead(100.0f));
  ExpectNear(ahead, expected);

  // Just before the bend the direction 50 ahead turns away: in a turn.
  f.SetParameter(1.0f / 3.0f - 0.01f);
  // The first segment ends at 1/3, and 0.01 before that is about 30 units. Looking 50 ahead adds
  // about 0.02 and so lands inside the bend.
  EXPECT_TRUE(f.IsInTurn());
  // Looking 0 ahead must give the current direction, without any step forward.
  f.GetDirectionAhead(ahead, 0.0f);
  ExpectNear(ahead, f.GetDirection());
}

TEST_F(PathFollowerTest, ABackwardShapeRouteFollowsTheDirectionFactor) {
  ZSHAPE* shape = Shape(kBendShape);
  SplinePathFinder f;
  f.SetShape(shape);
  // The start is on the last segment and the destination on the first, so the route runs from a
  // higher fraction to a lower one.
  f.SetRoute(ZVec3{1300, 0, 1100}, ZVec3{300, 0, 0});
  EXPECT_EQ(f.m_fDirFactor, -1.0f);
  EXPECT_EQ(f.GetDirFactor(), -1.0f);
  EXPECT_LT(f.m_fDestPctPos, f.m_fStartPctPos);
  // The shape itself runs towards +z here; the follower's direction already has the factor of -1
  // in it, so callers get the way of travel.
  ExpectNear(f.GetDirection(), ZVec3{0, 0, -1}, 1e-3f);
  const float remaining = f.GetRemainingDistance();
  // The distance left stays positive although the fraction falls on the way.
  EXPECT_GT(remaining, 0.0f);
  EXPECT_FLOAT_EQ(remaining, f.m_fPathLength);

  const float before = f.m_fPctPos;
  f.Advance(100.0f);
  EXPECT_LT(f.m_fPctPos, before) << "forward on the route is backward on the shape";
  EXPECT_LT(f.GetPosition().z, 1100.0f);
  EXPECT_NEAR(f.GetRemainingDistance(), remaining - 100.0f, 1.0f);
  // Looking ahead follows the route as well, towards smaller fractions.
  EXPECT_LT(f.GetParameterAhead(100.0f), f.m_fPctPos);
  ZVec3 ahead;
  f.GetDirectionAhead(ahead, 10.0f);
  ExpectNear(ahead, ZVec3{0, 0, -1}, 1e-3f);
}

// A shape of one knot has length 0: the closest-point step was 25 / 0 and every advance
// divided by 0 (a NaN parameter for an advance by 0).
TEST_F(PathFollowerTest, AShapeOfLengthZeroNeverMoves) {
  ZSHAPE* shape = Shape({{{40, 0, 60}, {0, 0, 0}, {0, 0, 0}}});
  // Makes sure the shape really has length 0, without which the rest would prove nothing.
  ASSERT_EQ(shape->GetLength(), 0.0f);
  SplinePathFinder f;
  f.SetShape(shape);
  EXPECT_TRUE(std::isfinite(f.m_fFindClosestStepSize));
  f.SetRoute(ZVec3{0, 0, 0}, ZVec3{500, 0, 0});
  // An advance by 0 and one by 30 fail differently when divided by a length of 0: the first gives
  // NaN, the second infinity.
  for (float d : {0.0f, 30.0f}) {
    f.Advance(d);
    EXPECT_TRUE(std::isfinite(f.m_fPctPos)) << d;
    EXPECT_TRUE(Finite(f.GetPosition())) << d;
    EXPECT_TRUE(std::isfinite(f.GetParameterAhead(d))) << d;
  }
  EXPECT_EQ(f.GetRemainingDistance(), 0.0f);
}

TEST_F(PathFollowerTest, AFollowerWhoseShapeWentStaysWhereItIs) {
  ZSHAPE* shape = Shape(kBendShape);
  SplinePathFinder f;
  f.SetShape(shape);
  f.SetRoute(ZVec3{0, 0, 0}, ZVec3{1300, 0, 1300});
  f.Advance(200.0f);
  const ZVec3 at = f.GetPosition();
  // The geom is deleted while the follower still refers to it. The follower must notice, which
  // GetShape shows by answering null.
  ZGEOM::DeleteGeom(shape);
  EXPECT_EQ(f.GetShape(), nullptr);
  f.Advance(100.0f);
  ExpectNear(f.GetPosition(), at);
  ZVec3 ahead;
  f.GetPointAhead(ahead, 100.0f);
  // Without a shape there is nothing to look along, so the point ahead is the point it stands on.
  ExpectNear(ahead, at);
  EXPECT_FALSE(f.IsInTurn());
}

TEST_F(PathFollowerTest, AnEditorSplineRouteRunsTheWholeSpline) {
  const std::vector<ZVec3> points = {{0, 0, 0}, {400, 0, 0}, {400, 0, 300}, {800, 0, 300}};
  ZEditorSpline* spline = Spline(points, ZVec3{1000, 0, 0});
  ZEditorSplinePathFinder f;
  f.SetEditorSpline(spline);
  ExpectNear(f.GetPosition(), ZVec3{1000, 0, 0});
  ExpectNear(f.GetPathBegin(), ZVec3{1000, 0, 0});
  ExpectNear(f.GetPathEnd(), ZVec3{1800, 0, 300});
  // 400 + 300 + 400 between the four points.
  EXPECT_FLOAT_EQ(f.GetLength(), 1100.0f) << "the polyline through the control points";
  EXPECT_NEAR(ZVec3::Length(f.GetStartDirection()), 1.0f, 1e-5f);
  ExpectNear(f.GetStartDirection(), f.GetDirection());

  // Start and destination asked for are ignored.
  f.SetRoute(ZVec3{1500, 0, 200}, ZVec3{1100, 0, 0});
  // The route covers the whole spline whatever points are given, so the fractions are exactly 0
  // and 1.
  EXPECT_EQ(f.m_fStartPctPos, 0.0f);
  EXPECT_EQ(f.m_fDestPctPos, 1.0f);
  EXPECT_FLOAT_EQ(f.m_fPathLength, 1100.0f);
  EXPECT_FLOAT_EQ(f.GetRemainingDistance(), 1100.0f);

  ZVec3 pointAhead, directionAhead;
  // Taken before the advance: looking ahead must not move the follower, and advancing by the same
  // distance must then arrive at just this point and direction.
  f.GetPointAhead(pointAhead, 150.0f);
  f.GetDirectionAhead(directionAhead, 150.0f);
  f.Advance(150.0f);
  ExpectNear(f.GetPosition(), pointAhead);
  ExpectNear(f.GetDirection(), directionAhead);
  EXPECT_NEAR(ZVec3::Length(f.GetDirection()), 1.0f, 1e-5f);
  // The curve need not lie on the straight line between the control points, hence the wide
  // tolerance of 40.
  EXPECT_NEAR(ZVec3::Distance(f.GetPosition(), ZVec3{1150, 0, 0}), 0.0f, 40.0f);
  EXPECT_GT(f.m_fPctPos, 0.0f);
  // Four points make three curves, so a parameter below 1/3 means that the follower is still on
  // the first.
  EXPECT_LT(f.m_fPctPos, 1.0f / 3.0f);
  // This kind of follower answers 0 here although it stands further on, so a caller can't use the
  // value as a place on the spline.
  EXPECT_EQ(f.GetParameterAhead(10.0f), 0.0f);
  ZVec3 local{0, 0, 0};
  // The spline's own origin comes out at its world position.
  f.ToWorld(local);
  ExpectNear(local, ZVec3{1000, 0, 0});

  f.Advance(-50.0f);  // never backwards
  ExpectNear(f.GetPosition(), pointAhead);
  f.Advance(5000.0f);
  ExpectNear(f.GetPosition(), ZVec3{1800, 0, 300}, 0.5f);
  // An advance past the end stops at the last point with the parameter at 1 and nothing left to
  // go.
  EXPECT_FLOAT_EQ(f.m_fPctPos, 1.0f);
  EXPECT_FLOAT_EQ(f.GetRemainingDistance(), 0.0f);
}

// A spline of one control point has no segment: the parameter was (curve + done) / 0.
TEST_F(PathFollowerTest, AnEditorSplineOfOnePointNeverMoves) {
  ZEditorSplinePathFinder f;
  f.SetEditorSpline(Spline({{70, 0, 80}}));
  EXPECT_EQ(f.GetLength(), 0.0f);
  f.SetRoute(ZVec3{0, 0, 0}, ZVec3{500, 0, 0});
  // With no curve to move along, the advance must leave a finite parameter and position.
  f.Advance(25.0f);
  EXPECT_TRUE(std::isfinite(f.m_fPctPos));
  EXPECT_TRUE(Finite(f.GetPosition()));
  EXPECT_EQ(f.GetRemainingDistance(), 0.0f);
}

// Each kind written and read back: every base field and the kind's own.
TEST_F(PathFollowerTest, SavesRoundTripForEveryKind) {
  ZSHAPE* shape = Shape(kBendShape);
  ZEditorSpline* spline = Spline({{0, 0, 0}, {400, 0, 0}, {400, 0, 300}});

  StraitLinePathFinder line, lineBack;
  // A direction of -z, which differs from the +x of a route without length, so the saved direction
  // has to be loaded to match.
  line.SetRoute(ZVec3{0, 0, 0}, ZVec3{0, 0, -300});
  line.Advance(120.0f);
  SplinePathFinder curve, curveBack;
  curve.SetShape(shape);
  // A backward route, so the direction factor of -1 goes through the save too.
  curve.SetRoute(ZVec3{1300, 0, 1300}, ZVec3{100, 0, 0});
  curve.Advance(500.0f);
  ZEditorSplinePathFinder walk, walkBack;
  walk.SetEditorSpline(spline);
  walk.SetRoute(ZVec3{0, 0, 0}, ZVec3{0, 0, 0});
  // Further than the 400 between the first two points, so the cursor has left its starting values
  // when it is saved.
  walk.Advance(450.0f);
  // The loading followers get the shape and the spline beforehand; the loaded ones are then
  // compared and driven on the same path.
  curveBack.SetShape(shape);
  walkBack.SetEditorSpline(spline);

  struct Case {
    PathFinderIF* saved;
    PathFinderIF* loaded;
  };
  for (const Case& c : {Case{&line, &lineBack}, Case{&curve, &curveBack}, Case{&walk, &walkBack}}) {
    const auto bytes = vehicletest::Write([&](ISerializerStream& s) { EXPECT_TRUE(c.saved->Serialize(s)); });
    // An ASSERT, as comparing fields after a failed load would only add follow-up errors.
    ASSERT_TRUE(vehicletest::Read(bytes, [&](ISerializerStream& s) { return c.loaded->Serialize(s); }));
    vehicletest::ExpectSameBase(*c.saved, *c.loaded);
  }
  ExpectNear(lineBack.m_vPathDir, line.m_vPathDir);
  EXPECT_EQ(curveBack.m_fTotalLength, curve.m_fTotalLength);
  EXPECT_EQ(curveBack.m_fFindClosestStepSize, curve.m_fFindClosestStepSize);
  ExpectNear(curveBack.m_vSplineEnd, curve.m_vSplineEnd);
  EXPECT_EQ(walkBack.m_Cursor.iCurve, walk.m_Cursor.iCurve);
  // Compared exactly: a cursor that is slightly off would run further apart with every advance.
  EXPECT_EQ(walkBack.m_Cursor.t, walk.m_Cursor.t);
  EXPECT_EQ(walkBack.m_fTotalLength, walk.m_fTotalLength);

  // The loaded ones go on as the saved ones do.
  for (PathFinderIF* f : {static_cast<PathFinderIF*>(&curve), static_cast<PathFinderIF*>(&curveBack),
                          static_cast<PathFinderIF*>(&walk), static_cast<PathFinderIF*>(&walkBack)})
    f->Advance(77.0f);
  // Equal fields are not enough if some state were left out of the save; moving on by the same 77
  // shows that nothing needed for the next step is lacking.
  ExpectNear(curveBack.GetPosition(), curve.GetPosition());
  ExpectNear(walkBack.GetPosition(), walk.GetPosition());
}

// A vehicle saved before it ever set off holds a line with no length; the load had refused it
// as one no follower writes.
TEST(StraitLinePathFinderTest, ALineSavedBeforeAnyRouteLoadsBack) {
  StraitLinePathFinder line;
  line.SetPosition(ZVec3{10, 0, 20});
  const auto bytes = vehicletest::Write([&](ISerializerStream& s) { EXPECT_TRUE(line.Serialize(s)); });
  StraitLinePathFinder loaded;
  // The loading follower already has a route of 50, so the length of 0 below can only come from
  // the save.
  loaded.SetRoute(ZVec3{0, 0, 0}, ZVec3{0, 0, 50});
  ASSERT_TRUE(vehicletest::Read(bytes, [&](ISerializerStream& s) { return loaded.Serialize(s); }));
  EXPECT_EQ(loaded.m_fPathLength, 0.0f);
  ExpectNear(loaded.GetPosition(), ZVec3{10, 0, 20});
  loaded.Advance(25.0f);
  // The loaded line behaves like the saved one did: without a route it does not move.
  ExpectNear(loaded.GetPosition(), ZVec3{10, 0, 20});
}

TEST_F(PathFollowerTest, ASaveThatDoesNotFitFailsItsLoad) {
  StraitLinePathFinder line;
  line.SetRoute(ZVec3{0, 0, 0}, ZVec3{300, 0, 0});
  const auto lineSave = vehicletest::Write([&](ISerializerStream& s) { line.Serialize(s); });

  // Another kind's save.
  SplinePathFinder curve;
  curve.SetShape(Shape(kBendShape));
  {
    test::ScopedLogCapture log;
    EXPECT_FALSE(vehicletest::Read(lineSave, [&](ISerializerStream& s) { return curve.Serialize(s); }));
    EXPECT_TRUE(log.Contains("shape path does not load"));
  }
  ExpectNear(curve.GetPathEnd(), ZVec3{1300, 0, 1300});  // the follower is left as it was

  // Values no follower writes: a parameter beyond the path, a direction factor of 0.5, a
  // line shorter than any route.
  struct Bad {
    const char* name;
    float pct, factor, length;
  };
  // A length of 0 does load for a line that never had a route, but there the parameter is 0; here
  // it is 0.5. The NaN needs its own case because every ordered comparison with it is false, so a
  // test for being too small or too large would let it through.
  for (const Bad& bad : {Bad{"parameter", 1.5f, 1.0f, 300.0f}, Bad{"factor", 0.5f, 0.5f, 300.0f},
                         Bad{"length", 0.5f, 1.0f, 0.0f}, Bad{"nan", std::nanf(""), 1.0f, 300.0f}}) {
    const auto bytes = vehicletest::Write([&](ISerializerStream& s) {
      // v serves for all the points and x for both directions, a valid unit vector, so only the
      // values taken from the case are out of order.
      ZVec3 v{0, 0, 0}, x{1, 0, 0};
      float zero = 0.0f, one = 1.0f, pct = bad.pct, factor = bad.factor, length = bad.length;
      SerializeKeyedFloats(s, "m_vPos", &v.x, 3);
      SerializeKeyedFloats(s, "m_vDir", &x.x, 3);
      SerializeKeyedFloat(s, "m_fPctPos", pct);
      SerializeKeyedFloats(s, "m_vStartPos", &v.x, 3);
      SerializeKeyedFloats(s, "m_vDestPos", &v.x, 3);
      SerializeKeyedFloat(s, "m_fStartPctPos", zero);
      SerializeKeyedFloat(s, "m_fDestPctPos", one);
      SerializeKeyedFloat(s, "m_fPathLength", length);
      SerializeKeyedFloat(s, "m_fDirFactor", factor);
      SerializeKeyedFloats(s, "m_vPathDir", &x.x, 3);
    });
    StraitLinePathFinder loaded;
    // The route of 50 is there to be kept: the check on the length below shows that a refused load
    // changes nothing.
    loaded.SetRoute(ZVec3{0, 0, 0}, ZVec3{0, 0, 50});
    // One capture per case, so each has to write its own message.
    test::ScopedLogCapture log;
    EXPECT_FALSE(vehicletest::Read(bytes, [&](ISerializerStream& s) { return loaded.Serialize(s); }))
        << bad.name;
    EXPECT_TRUE(log.Contains("straight-line path does not load")) << bad.name;
    EXPECT_FLOAT_EQ(loaded.m_fPathLength, 50.0f) << bad.name;
  }
}

}  // namespace
}  // namespace vq
