// Cars on their paths in a scene with navigation: the whole chain of follower, mover and move
// model, the obstacles walkers read, saved games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "engine/shared/vehicles/cars/ZCar.h"
#include "engine/shared/vehicles/pathfollow/ZEditorSplinePathFinder.h"
#include "tests/engine/shared/vehicles/VehicleTestScene.h"
#include "tests/engine/shared/vehicles/VehicleTestSupport.h"
#include "tests/support/VqNavGrid.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

// A road of control points: 3000 along +z, a bend into +x, 2000 along x (the curve runs
// through the points: straight between collinear ones).
const std::vector<ZVec3> kRoad = {{500, 0, 500},   {500, 0, 1500},  {500, 0, 2500},
                                  {500, 0, 3500},  {1000, 0, 4300}, {1800, 0, 4500},
                                  {2800, 0, 4500}, {3800, 0, 4500}, {4800, 0, 4500}};

class CarTest : public VehicleTest {
 protected:
  CarTest()
      : grid(12, 12, 500.0f),
        finder(PF4RunTime::ZData::Create(grid.Payload(), "car test")),
        access(nullptr, finder.get()) {
    access.Install();
  }
  // The scene's vehicles go before its path finder.
  ~CarTest() override {
    scene->SetRootGeom(nullptr);
    ZGEOM::DeleteGeom(treeRoot);
    access.Uninstall();
  }

  ZEditorSpline* Road() { return MakeSpline(kRoad); }
  // A car standing at the road's start, facing along it, its path the road; drawn.
  TestCar* CarOnRoad(ZEditorSpline* road) {
    auto* car = static_cast<TestCar*>(MakeVehicle(kTestCarConstant, kRoad[0], ZVec3{0, 0, 1}, Ref(road)));
    EXPECT_NE(car, nullptr);
    if (!car) return nullptr;
    SetDrawn(car, true);
    car->GetPathMover().SetDefaults(1200.0f, 500.0f, 500.0f, 1200.0f);
    return car;
  }
  int PathFinishedCount() { return vehicletest::PathFinishedCount(messages); }
  std::set<std::int32_t> MasksAt(const ZVec3& point) { return vehicletest::ObstacleMasksAt(*finder, point); }
  std::vector<float> Pose(ZVehicle* car) {
    std::vector<float> records = car->GetSkeleton()->defaultRecords;
    car->TakeModelPose(records.data(), car->GetSkeleton()->BoneCount());
    return records;
  }

  VqNavGrid grid;
  std::unique_ptr<PF4RunTime::ZData> finder;
  ZPathFinderAccess access;
};

TEST_F(CarTest, BoneAndSeatTablesFromTheSkeleton) {
  TestCar* car = MakeCar(ZVec3{0, 0, 0});
  ASSERT_NE(car, nullptr);
  const ZCarBoneTable& bones = car->GetBoneTable();
  EXPECT_EQ(bones.bones[ZCarBoneTable::kBody], 1);
  EXPECT_EQ(bones.bones[ZCarBoneTable::kWheelFrontLeft], 2);  // named in lower case
  EXPECT_EQ(bones.bones[ZCarBoneTable::kWheelBackRight], 5);
  EXPECT_EQ(bones.bones[ZCarBoneTable::kWheelBackLeft2], 0);
  EXPECT_EQ(bones.wheelCount, 4);
  EXPECT_EQ(bones.wheels[0], 2);
  const std::int16_t* seats = car->GetSeatTable();
  ASSERT_NE(seats, nullptr);
  const std::int16_t expected[4] = {6, 0, 0, 7};  // front left, front right, back left, back right
  for (int i = 0; i < 4; ++i) EXPECT_EQ(seats[i], expected[i]) << i;
}

// From rest at the road's start: up to cruising speed, down to the turn speed for the bend, up
// again, braking for the end, stopped within 15 of it with one "PATHFINISHED"; then it stays.
// All along the front axle stays on the road, the dampers hang below their rest length and the
// wheels spin forward.
TEST_F(CarTest, DrivesItsRoadSlowsForTheBendAndStopsOnceAtTheEnd) {
  ZEditorSpline* road = Road();
  TestCar* car = CarOnRoad(road);
  ASSERT_NE(car, nullptr);
  MakeEvent(car, "car", 2);
  RecordingEvent::log.clear();
  PathMover& mover = car->GetPathMover();
  OrgCarMoveModel& model = car->GetModel();
  mover.StartPath(kRoad.back(), true);
  ASSERT_TRUE(model.m_bMoveWithPath);
  ASSERT_EQ(dynamic_cast<ZEditorSplinePathFinder*>(car->GetPathFinder()) != nullptr, true);

  float top = 0.0f, slowestInBend = 1e9f, topAfterBend = 0.0f;
  bool sawTurn = false;
  int frames = 0;
  while (mover.m_eMoveState != PathMover::kIdle && frames++ < 3000) {
    Frame(car, 17);
    Pose(car);
    const float v = mover.GetSpeed();
    top = std::max(top, v);
    if (mover.m_eTurnState == PathMover::kInTurn && mover.m_eMoveState == PathMover::kDriving) {
      sawTurn = true;
      slowestInBend = std::min(slowestInBend, v);
    }
    if (sawTurn) topAfterBend = std::max(topAfterBend, v);
    const ZVec3 front = mover.GetPathPosition();
    EXPECT_NEAR(model.m_vPos.x + model.m_vFrontAxelDistance.x, front.x, 1e-2f);
    EXPECT_NEAR(model.m_vPos.z + model.m_vFrontAxelDistance.z, front.z, 1e-2f);
    for (const CDamper& d : model.m_Dampers) EXPECT_LE(d.GetBodyHeight() - d.GetWheelHeight(), 2.0f + 4.0f);
  }
  EXPECT_EQ(top, 1200.0f);
  EXPECT_TRUE(sawTurn);
  EXPECT_EQ(slowestInBend, 500.0f);  // the turn speed
  EXPECT_EQ(topAfterBend, 1200.0f);
  EXPECT_EQ(mover.m_eMoveState, PathMover::kIdle);
  EXPECT_LE(ZVec3::Distance(mover.GetPathPosition(), kRoad.back()), PathMover::kArrivedDistance);
  EXPECT_EQ(PathFinishedCount(), 1);
  EXPECT_FALSE(model.m_bMoveWithPath);
  EXPECT_GT(model.m_fWheelRotAngle[0], 100.0f);  // some 5000 units over a radius of 30
  EXPECT_NEAR(model.m_vHorDir.x, 1.0f, 1e-2f);   // facing along the last straight

  ZMat3 r;
  ZVec3 stopped;
  car->GetVehicleWorldTransform(r, stopped);
  for (int i = 0; i < 60; ++i) Frame(car, 17);
  ZVec3 after;
  car->GetVehicleWorldTransform(r, after);
  EXPECT_NEAR(after.x, stopped.x, 1e-3f);
  EXPECT_NEAR(after.z, stopped.z, 1e-3f);
  EXPECT_EQ(PathFinishedCount(), 1);
}

// At rest the car is one solid box for walkers; moving, a warning box lies ahead of it too.
TEST_F(CarTest, RegistersItsBodyAndWarningObstacles) {
  ZEditorSpline* road = Road();
  TestCar* car = CarOnRoad(road);
  ASSERT_NE(car, nullptr);
  ZMat3 r;
  ZVec3 at;
  car->GetVehicleWorldTransform(r, at);
  EXPECT_EQ(MasksAt(at), std::set<std::int32_t>{1});
  car->GetPathMover().StartPath(kRoad.back(), true);
  for (int i = 0; i < 60; ++i) Frame(car, 17);
  car->GetVehicleWorldTransform(r, at);
  EXPECT_EQ(car->GetPathMover().GetObstacleCount(), 2);
  EXPECT_EQ(MasksAt(at).count(1), 1u);
  ZVec3 ahead;
  ZVec3::AddScaled(ahead, at, r.row0, 600.0f);  // past the body box (half length 206)
  EXPECT_EQ(MasksAt(ahead).count(2), 1u);
}

// A walker whose route crosses the road: its own agent and boid on the car's path finder, fed
// one waypoint at a time as a character feeds its boid, its body (the tracker) following the
// steering point at walking speed.
struct RoadWalker {
  RoadWalker(PF4::ZInterface* finder, const ZVec3& start, std::vector<ZVec3> waypoints)
      : boid(list.TakeId(), finder, &agent, nullptr), route(std::move(waypoints)) {
    list.Append(&boid);
    EXPECT_TRUE(boid.PlaceAt(start));
    const int last = int(route.size()) - 1;
    boid.SetNextWaypoint(route[0], ZVec3{0, 0, 0}, 0.0f, last == 0);
    boid.SetNextWaypoint(route[std::size_t(std::min(1, last))], ZVec3{0, 0, 0}, 0.0f, last <= 1);
    boid.m_eState = ZBoid::kSteering;
  }
  ~RoadWalker() {
    list.Remove(&boid);
    if (PF4::ZInterface* finder = boid.GetPathFinder()) finder->RemoveAgent(agent);
  }
  void Step(float dt) {
    list.UpdateAll(dt);
    const ZVec2 push = boid.GetPush();
    if (push.x != 0.0f || push.y != 0.0f) boid.MoveTracker(-1.0f, push.x, push.y, dt);
    boid.MoveTracker(kWalkSpeed, 0.0f, 0.0f, dt);
    if (boid.m_eState != ZBoid::kSteering) return;
    const int last = int(route.size()) - 1;
    const int state = boid.GetArrivalState();
    if (state == ZHumanBoid::kTakeNext && index < last) {
      const int next = std::min(++index + 1, last);
      boid.SetNextWaypoint(route[std::size_t(next)], ZVec3{0, 0, 0}, 0.0f, next == last);
    } else if (state == ZHumanBoid::kArrived) {
      boid.m_eState = ZBoid::kIdle;
    }
  }
  static constexpr float kWalkSpeed = 170.0f;  // units per second
  ZBoidList list;
  ZNavAgent agent;
  ZHumanBoid boid;
  std::vector<ZVec3> route;
  int index = 0;
};

// Whether a ground point lies in the car's body box placed on the car standing at `centre`
// facing `forward` (the box's size; the check does not rest on the box being registered).
bool InBodyBox(TestCar* car, const ZVec3& centre, const ZVec3& forward, const ZVec3& p) {
  const ZNavObstacle& box = car->GetPathMover().GetBodyBox();
  ZVec2 f{forward.x, forward.z};
  ZVec2::Normalize(f);
  const float dx = p.x - centre.x, dz = p.z - centre.z;
  const float u = dx * f.x + dz * f.y, v = dz * f.x - dx * f.y;
  return std::fabs(u) <= box.outline[0].x && std::fabs(v) <= box.outline[0].y;
}

// A walker gives way to a car driving its road: the car leaves the road's start together with
// the walker, and each walker takes its route once on an empty road and once with the car.
// Its steering point, the walker as the navigation knows it, never stands in the car's body
// box; it gets where it goes, by another way or later than on the empty road. (The body
// trails up to 50 behind the steering point: keeping it clear of a car that drives over the
// walker is the body owner's part, told by the boid's messages.)
TEST_F(CarTest, AWalkerStepsOutOfADrivingCarsWay) {
  struct Case {
    const char* name;
    ZVec3 start;
    std::vector<ZVec3> route;
  };
  const Case cases[] = {
      {"crossing the road ahead of the car", {150, 0, 900}, {{850, 0, 900}}},
      {"walking down the road towards the car", {500, 0, 2600}, {{500, 0, 300}}},
  };
  ZEditorSpline* road = Road();
  constexpr int kFrames = 900;
  const float dt = 17.0f / 1024.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZVec3> alone;
    {
      RoadWalker walker(finder.get(), c.start, c.route);
      for (int i = 0; i < kFrames; ++i) {
        Advance(17);
        walker.Step(dt);
        alone.push_back(walker.boid.GetTracker());
      }
      ASSERT_EQ(walker.boid.m_eState, ZBoid::kIdle);
    }
    TestCar* car = CarOnRoad(road);
    ASSERT_NE(car, nullptr);
    car->GetPathMover().StartPath(kRoad.back(), true);
    RoadWalker walker(finder.get(), c.start, c.route);
    float apart = 0.0f;
    int framesInBody = 0;
    for (int i = 0; i < kFrames; ++i) {
      // The mover places the box where the car stands as its frame begins, then drives on.
      ZMat3 r;
      ZVec3 centre;
      car->GetVehicleWorldTransform(r, centre);
      Frame(car, 17);
      walker.Step(dt);
      if (InBodyBox(car, centre, r.row0, walker.boid.GetPosition())) ++framesInBody;
      apart = std::max(apart, ZVec3::Distance(walker.boid.GetTracker(), alone[std::size_t(i)]));
    }
    EXPECT_EQ(framesInBody, 0);
    EXPECT_GT(apart, 50.0f);
    EXPECT_EQ(walker.boid.m_eState, ZBoid::kIdle);
    EXPECT_LT(ZVec3::Distance(walker.boid.GetTracker(), c.route.back()), 2.0f);
  }
}

// A game saved mid-drive loads into another car on the same road, which then drives on exactly
// as the first.
TEST_F(CarTest, ASavedCarLoadsBackAndDrivesOnTheSame) {
  ZEditorSpline* road = Road();
  TestCar* a = CarOnRoad(road);
  ASSERT_NE(a, nullptr);
  a->GetPathMover().StartPath(kRoad.back(), true);
  for (int i = 0; i < 90; ++i) {
    Frame(a, 17);
    Pose(a);
  }
  const std::vector<std::uint8_t> bytes = Save(a);

  TestCar* b = CarOnRoad(road);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Load(b, bytes));
  OrgCarMoveModel &ma = a->GetModel(), &mb = b->GetModel();
  EXPECT_TRUE(mb.m_bMoveWithPath);
  EXPECT_EQ(b->GetPathMover().GetSpeed(), a->GetPathMover().GetSpeed());
  EXPECT_EQ(b->GetPathFinder()->m_fPctPos, a->GetPathFinder()->m_fPctPos);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(mb.m_Dampers[std::size_t(k)].GetBodyHeight(), ma.m_Dampers[std::size_t(k)].GetBodyHeight());
  // Both on the same clock from here.
  for (int i = 0; i < 30; ++i) {
    Advance(17);
    a->OnFrameUpdate();
    b->OnFrameUpdate();
    Pose(a);
    Pose(b);
  }
  EXPECT_NEAR(mb.m_vPos.x, ma.m_vPos.x, 1e-3f);
  EXPECT_NEAR(mb.m_vPos.z, ma.m_vPos.z, 1e-3f);
  EXPECT_NEAR(mb.m_vPos.y, ma.m_vPos.y, 1e-3f);
  // Of the per-wheel spins the save keeps the first wheel's.
  EXPECT_NEAR(mb.m_fWheelRotAngle[0], ma.m_fWheelRotAngle[0], 1e-3f);
}

// Level scripts drive cars through two natives: the speeds from one factor, then a destination.
TEST_F(CarTest, ScriptNativesSetTheSpeedsAndStartThePath) {
  LinkVehicles();
  ZEditorSpline* road = Road();
  TestCar* car = CarOnRoad(road);
  ASSERT_NE(car, nullptr);
  ZVehicle* boat = MakeVehicle(ZBoat::kClassConstant, ZVec3{0, 0, 0}, ZVec3{0, 0, 1});
  ASSERT_NE(boat, nullptr);
  PathMover& mover = car->GetPathMover();
  EXPECT_EQ(scriptnatives::CarSetSpeed(Ref(car), 0.5f), 1);
  EXPECT_EQ(mover.m_fDefaultSpd, 600.0f);
  EXPECT_EQ(mover.m_fDefaultTurnSpd, 250.0f);
  EXPECT_EQ(mover.m_fDefaultAcc, 250.0f);
  EXPECT_EQ(mover.m_fDefaultDecc, 600.0f);
  const ZVec3 end = kRoad.back();
  EXPECT_EQ(scriptnatives::CarSetTarget(Ref(car), end.x, end.y, end.z, true), 1);
  EXPECT_EQ(mover.m_eMoveState, PathMover::kDriving);
  EXPECT_TRUE(mover.m_bStopAtDest);
  EXPECT_TRUE(car->GetModel().m_bMoveWithPath);
  // No car: nothing happens.
  EXPECT_EQ(scriptnatives::CarSetSpeed(Ref(boat), 2.0f), 0);
  EXPECT_EQ(scriptnatives::CarSetTarget(Ref(boat), end.x, end.y, end.z, true), 0);
  EXPECT_EQ(static_cast<ZBoat*>(boat)->GetPathMover().m_eMoveState, PathMover::kIdle);
  EXPECT_EQ(scriptnatives::CarSetTarget(0, end.x, end.y, end.z, true), 0);
}

// A scene unloads its navigation before its geoms: a car and a boat whose obstacles stand on a
// path finder that is gone go without touching it (under the sanitizers a touch of the freed
// path finder fails the test).
TEST_F(CarTest, VehiclesGoAfterTheirPathFinderWithoutTouchingIt) {
  ZEditorSpline* road = Road();
  TestCar* car = CarOnRoad(road);
  ASSERT_NE(car, nullptr);
  ZVehicle* boat = MakeVehicle(ZBoat::kClassConstant, ZVec3{0, 0, 0}, ZVec3{0, 0, 1}, Ref(road));
  ASSERT_NE(boat, nullptr);
  car->GetPathMover().StartPath(kRoad.back(), true);
  for (int i = 0; i < 30; ++i) Frame(car, 17);
  ASSERT_EQ(car->GetPathMover().GetObstacleCount(), 2);
  access.Uninstall();
  finder.reset();
  ZGEOM::DeleteGeom(car);
  ZGEOM::DeleteGeom(boat);
}

// A boat's saved state is no car's: the load fails and says which vehicle.
TEST_F(CarTest, ASaveThatDoesNotFitFailsTheLoad) {
  ZVehicle* boat = MakeVehicle(ZBoat::kClassConstant, ZVec3{0, 0, 0}, ZVec3{0, 0, 1});
  ASSERT_NE(boat, nullptr);
  const std::vector<std::uint8_t> bytes = Save(boat);
  TestCar* car = MakeCar(ZVec3{0, 0, 0});
  ASSERT_NE(car, nullptr);
  ScopedLogCapture log;
  EXPECT_FALSE(Load(car, bytes));
  EXPECT_TRUE(log.Contains("the vehicle Garage\\Vehicle: its saved mover and move model do not fit it"));
}

}  // namespace
}  // namespace vq::test
