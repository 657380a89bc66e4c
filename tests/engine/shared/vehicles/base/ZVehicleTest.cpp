/*
 * Tests what the vehicle kinds share: their registration, their answers for range, seats and
 * movement, the choice of path follower, the end of a path, and placement. The registration test
 * uses no fixture, so it links the classes and finalises the registries itself. The others create
 * vehicles through the scene fixture, whose message registry also supplies the ids they send. Car
 * and boat have a mover, a model and a seat table; the plain kinds have none of them and must
 * still get through the same calls.
 */
#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "engine/shared/vehicles/base/ZDriving.h"
#include "engine/shared/vehicles/base/ZSailing.h"
#include "engine/shared/vehicles/base/ZVehicle.h"
#include "engine/shared/vehicles/base/ZVehicleMessages.h"
#include "engine/shared/vehicles/pathfollow/SplinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/StraitLinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/ZEditorSplinePathFinder.h"
#include "tests/engine/shared/vehicles/VehicleTestScene.h"

namespace vq::test {
namespace {

TEST(ZVehicleRegistrationTest, FiveClassesUnderTheirIdsAndBases) {
  LinkVehicles();
  // This has to succeed before the IsKindOf checks below, which follow the resolved bases; the
  // table itself compares base names only as text.
  ASSERT_TRUE(FinaliseSceneClassRegistries());  // the bases resolved
  struct Row {
    const ZGeomClassEntry* entry;
    const char* name;
    const char* base;
    std::int32_t id;
  } rows[] = {
      {&geomclass::ZVehicle, "ZVehicle", "ZLinkBase", 2100157},
      {&geomclass::ZDriving, "ZDriving", "ZVehicle", 2100158},
      {&geomclass::ZCar, "ZCar", "ZDriving", 2100159},
      {&geomclass::ZSailing, "ZSailing", "ZVehicle", 2100161},
      {&geomclass::ZBoat, "ZBoat", "ZSailing", 2100162},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(r.entry->info.header.className, r.name);
    EXPECT_STREQ(r.entry->info.baseName, r.base) << r.name;
    EXPECT_EQ(r.entry->classConstant, r.id) << r.name;
  }
  EXPECT_TRUE(geomclass::ZCar.IsKindOf(&geomclass::ZDriving));
  EXPECT_TRUE(geomclass::ZCar.IsKindOf(&geomclass::ZVehicle));
  EXPECT_TRUE(geomclass::ZBoat.IsKindOf(&geomclass::ZSailing));
  // Car and boat share ZVehicle but sit on separate branches, so kinship must not leak sideways or
  // downwards.
  EXPECT_FALSE(geomclass::ZBoat.IsKindOf(&geomclass::ZDriving));
  EXPECT_FALSE(geomclass::ZSailing.IsKindOf(&geomclass::ZCar));
}

class VehicleBaseTest : public VehicleTest {};

// Range and seats per kind; the plain kinds have no mover, no model and no seat table, and go
// through their frame update and messages without them.
TEST_F(VehicleBaseTest, KindsAnswerRangeSeatsAndMovement) {
  struct Case {
    std::int32_t id;
    float range;
    int seats;
    bool moves;
  } cases[] = {
      {ZVehicle::kClassConstant, 800.0f, 0, false}, {ZDriving::kClassConstant, 800.0f, 0, false},
      {ZSailing::kClassConstant, 800.0f, 0, false}, {ZCar::kClassConstant, 1000.0f, 4, true},
      {ZBoat::kClassConstant, 1000.0f, 6, true},
  };
  // One flag covers mover, model and seat table, since a kind has either all three or none. The
  // calls at the end of the loop return nothing to compare; for the plain kinds the point is that
  // they finish without a mover or model.
  for (const Case& c : cases) {
    ZVehicle* v = MakeVehicle(c.id, ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{0.0f, 0.0f, 1.0f});
    ASSERT_NE(v, nullptr) << c.id;
    EXPECT_EQ(v->GetRange(), c.range) << c.id;
    EXPECT_EQ(v->GetSeatCount(), c.seats) << c.id;
    EXPECT_EQ(v->GetMover() != nullptr, c.moves) << c.id;
    EXPECT_EQ(v->GetMoveModel() != nullptr, c.moves) << c.id;
    EXPECT_EQ(v->GetSeatTable() != nullptr, c.moves) << c.id;
    Frame(v, 16);
    EXPECT_EQ(v->OnMessage(vehiclemsg::PATHFINISHED.Id(), 0), 0);
    EXPECT_EQ(v->OnMessage(vehiclemsg::ProjectileHit.Id(), 0), 0);
    v->Hook117();
    v->AfterLocalPose();
    v->AfterModelPose();
  }
}

// The path object picks the follower: a curve shape, an editor spline, else (anything, or
// nothing) a straight line; the follower goes to the mover.
TEST_F(VehicleBaseTest, PathObjectChoosesTheFollower) {
  ZGEOM* shape = MakeGeomOf(geomclass::ZSHAPE.classConstant, "Road");
  ZGEOM* spline = MakeGeomOf(geomclass::ZEditorSpline.classConstant, "River");
  ZGEOM* crate = MakeChild("Crate", treeRoot);
  TestCar* car = MakeCar(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(car, nullptr);
  struct Case {
    ZGEOM* path;
    bool shape, spline;
  } cases[] = {{shape, true, false}, {spline, false, true}, {crate, false, false}, {nullptr, false, false}};
  // One car goes through all the rows, so each SetPathGeom must also replace the follower of the
  // row before, including the last row, where the path is taken away. Just one of the three casts
  // may succeed per row, which also means the curve and editor spline followers must not derive
  // from one another.
  for (const Case& c : cases) {
    car->SetPathGeom(c.path);
    PathFinderIF* follower = car->GetPathFinder();
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(dynamic_cast<SplinePathFinder*>(follower) != nullptr, c.shape);
    EXPECT_EQ(dynamic_cast<ZEditorSplinePathFinder*>(follower) != nullptr, c.spline);
    EXPECT_EQ(dynamic_cast<StraitLinePathFinder*>(follower) != nullptr, !c.shape && !c.spline);
    // The mover must hold the very follower the car reports, not one left from the previous path
    // object.
    EXPECT_EQ(car->GetMover()->GetPathFinder(), follower);
    EXPECT_EQ(car->GetPathGeomRef(), GetRefFromGeom(c.path));
  }
}

// "PATHFINISHED" stops the model following the mover and lets the car settle; other messages
// leave it following.
TEST_F(VehicleBaseTest, PathFinishedStopsFollowingTheMover) {
  TestCar* car = MakeCar(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(car, nullptr);
  // The car was made without a path, so following is switched on by hand. The other message goes
  // first to show that it does not clear the flag.
  car->SetMoveWithPath(true);
  car->HandleMessage(vehiclemsg::ProjectileHit.Id(), 0, nullptr);
  EXPECT_TRUE(car->GetModel().m_bMoveWithPath);
  // Moves the clocks without a vehicle update, so the model's time now lags by 64 ticks, a
  // sixteenth of a second. Handling the message has to catch up on that, which is why the time
  // read next must grow.
  Advance(64);
  const float before = car->GetModel().m_fPreUpdateTime;
  car->HandleMessage(vehiclemsg::PATHFINISHED.Id(), 0, nullptr);
  EXPECT_FALSE(car->GetModel().m_bMoveWithPath);
  EXPECT_GT(car->GetModel().m_fPreUpdateTime, before);  // the springs ran up to now
}

TEST_F(VehicleBaseTest, PlaceAtMovesGeomMoverAndModel) {
  TestCar* car = MakeCar(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(car, nullptr);
  car->PlaceAt(ZVec3{1.0f, 0.0f, 0.0f}, ZVec3{500.0f, 0.0f, 300.0f});
  // The mover keeps the axle position exactly as given; only the car's origin is shifted back.
  EXPECT_FLOAT_EQ(car->GetMover()->GetPathPosition().x, 500.0f);
  EXPECT_FLOAT_EQ(car->GetMover()->GetPathPosition().z, 300.0f);
  // The position given is the front axle's: the car's origin stands its front wheel distance
  // behind it.
  ZMat3 r;
  ZVec3 p;
  car->GetVehicleWorldTransform(r, p);
  // The front wheels stand at z = 120 in the skeleton. Facing +x, the origin lies 120 behind the
  // axle along x, at 380, while z stays 300.
  EXPECT_NEAR(p.x, 500.0f - 120.0f, 1e-3f);
  EXPECT_NEAR(p.z, 300.0f, 1e-3f);
  // The direction passed in was +x, and it comes back as the first row of the vehicle's rotation.
  EXPECT_NEAR(r.row0.x, 1.0f, 1e-5f);
  // Compared exactly, without tolerance: both calls must report the same position.
  EXPECT_EQ(car->GetCurrentTransform().pos.x, p.x);
}

}  // namespace
}  // namespace vq::test
