// 100 cars driving over hilly ground against 100 Bullet btRaycastVehicles on the same ground,
// the same cars doing the same driving.
//
//   Cars          one frame of 1/60 s of 100 ZCar geoms, each its frame update: the path mover
//                 on a straight line (speed control), the car move model's full update (front
//                 axle on the path, the rear trailing, load factors, one ground probe a wheel
//                 through the collision interface into the level's mesh octrees, 3 or 4 fixed
//                 0.005 s steps of the four dampers, tilt and roll) and the link base's own work,
//                 then the pose hook (steering and wheel spin into the bone records).
//   BulletCars    one stepSimulation(1/60, 0) of a btDiscreteDynamicsWorld holding the same 100
//                 cars as btRaycastVehicles (one ray a wheel through btDefaultVehicleRaycaster
//                 into a btBvhTriangleMeshShape of the same triangles), the engine force of each
//                 set first, then updateWheelTransform for every wheel.
//   EndStates     both scenes driven kResetFrames frames from their start, once (untimed): the
//                 mean ground speed, the mean distance driven and the wheels on the ground of
//                 the two must agree within the tolerances below (else the benchmark fails),
//                 and each side's figures are counters.
//
// The same car and the same driving on both sides: the sprung mass of our four dampers' bodies
// (4 x 200) is Bullet's chassis mass; the wheels sit at the car prim's wheel bones with its
// radius; both start at the same place, wheels on the ground, rolling straight ahead (+z) at
// the cruising speed (our mover starts a path at its speed), and hold that ground speed along
// their line whatever the slope: our mover by its speed control, Bullet's by a driver that sets
// the engine force on the back wheels to the mass times the speed change wanted (within the
// mover's acceleration and deceleration) plus gravity's pull along the car, and steers the
// front wheels towards the car's line 300 ahead, within our steering lock. The cruising speed,
// 200, is one at which the hills (vertical acceleration up to about 0.0087 x speed^2) do not
// throw a car off the ground. The differences that remain: Bullet's springs are softer than
// our dampers' (2,857 a wheel against 25,000; the damping the same share of critical), since
// a raycast wheel reaches down only as far as its spring sags, and a wheel on this ground can
// lie 25 and more units off the plane of the other three, while ours find the ground at any
// depth (our body rests on its stop one unit above the wheels); our wheels carry 20 each, fall
// to the ground under gravity and bounce off it by a few units, Bullet's are massless and stay
// down while the ray reaches the ground; Bullet integrates the chassis as a rigid body and
// solves the wheel contacts (the chassis itself collides with nothing), ours has no rigid body
// (the dampers are its only dynamics) and follows its path exactly, where Bullet's sway a few
// tens of units about their line. A wheel is on the ground: ours within a unit of the ground
// its probe found, Bullet's while its ray hits.
// Both ray-test the same 8 x 8 tiles (131,072 triangles; ours through the tiles' compiled mesh
// octrees, Bullet's through its quantised BVH); ours probe 5,000 units down from 100 above the
// body, Bullet's the suspension's reach. No walkers, no obstacles, no sounds. One thread each.
// Every kResetFrames frames both start again (untimed). Items are car frames: cars x frames.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchCollisionLevel.h"
#include "bench/support/BenchScene.h"
#include "bench/support/BenchSteps.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "engine/shared/vehicles/cars/ZCar.h"
#include "engine/shared/vehicles/suspension/CDamper.h"
#include "engine/shared/vehicles/suspension/CSpring1D.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/support/VqCarPrims.h"
#include "tools/vqtool/render/VqPrimDescription.h"

namespace vq {
namespace {

constexpr int kCars = 100;
constexpr int kTiles = 8;
// Both scenes start again after this many frames: RunSteps puts them back before the step of
// every (kResetFrames + 1)-th iteration.
constexpr int kResetFrames = 240;
constexpr float kFrame = 1.0f / 60.0f;
constexpr EngineTicks kFrameTicks = 17;

// The driving both sides do (units per second, per second squared).
constexpr float kCruise = 200.0f;
constexpr float kAcceleration = 500.0f;
constexpr float kDeceleration = 1200.0f;
// The car: the dampers' sprung bodies, their springs' rate and damping per wheel, wheel bones
// (as in the car prim: x +-80, z 120 and -130, centres 30 above the car's origin) and radius.
constexpr float kSprungMass = 4.0f * CDamper::kBodyMass;
constexpr float kSpringRate = CSpring1D::kDefaultK;
constexpr float kSpringDamping = CSpring1D::kDefaultD;
constexpr float kWheelX = 80.0f, kWheelFrontZ = 120.0f, kWheelBackZ = -130.0f, kWheelY = 30.0f;
constexpr float kWheelRadius = 30.0f;
constexpr float kGravity = -CDamper::kGravity;  // units per second squared, downwards

// How far the two sides' end states may lie apart: speed and distance relative to ours, wheels
// on the ground as a share of all wheels (ours bounce; about 85 % of ours are down at the end
// of a run against about 98 % of Bullet's).
constexpr double kSpeedTolerance = 0.05;
constexpr double kDistanceTolerance = 0.05;
constexpr double kWheelsTolerance = 0.15;

ZVec3 Start(int i) { return ZVec3{300.0f + 450.0f * float(i % 10), 0.0f, 300.0f + 120.0f * float(i / 10)}; }

// What a scene shows after a run: the mean ground speed, the mean ground distance from where
// each car started, and the wheels on the ground.
struct CarSceneState {
  double speed = 0.0, distance = 0.0;
  int wheelsDown = 0;
};

// The scene's segment test answered from the level: the collision world's mesh octree walk.
class LevelLineTests final : public ZCollisionBase {
 public:
  explicit LevelLineTests(bench::CollisionLevel& level)
      : m_Level(level), m_pPrevious(SetCollisionWorld(this)) {}
  ~LevelLineTests() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    hit.fraction = 1.0f;
    if (!m_Level.LineTest(hit, start, delta)) return false;
    ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
    return true;
  }

 private:
  bench::CollisionLevel& m_Level;
  ZCollisionBase* m_pPrevious;
};

// A render module whose prim control takes the scene's prims, as the game's does: the cars find
// their skeleton there.
class PrimModule final : public ZRenderModule {
 public:
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;
};

struct CarScene {
  CarScene() : level(kTiles, kTiles) {
    g_pRenderModule = &module;
    LinkVehicles();
    FinaliseSceneClassRegistries();
    ZPrimDataWriter writer;
    tool::ZPrimDescNames names;
    std::string error;
    if (!tool::ParsePrimDescription(test::CarPrimDescription(), "bench", writer, names, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    ZSceneDesc desc;
    desc.primitives = writer.Write();
    for (int i = 0; i < kCars; ++i) {
      ZSceneGeomDesc car;
      car.name = "Car" + std::to_string(i);
      car.classConstant = ZCar::kClassConstant;
      car.renderPrim = names.handles["Car"];
      desc.geoms.push_back(car);
    }
    // As the renderer takes a package's prims when the scene opens.
    if (!module.prims.InstallPrimData(desc.primitives, desc.primitives.size() + primdata::kDynamicReserve))
      return;
    if (!bench::LoadBenchScene(db, desc)) return;
    lines = std::make_unique<LevelLineTests>(level);
    for (ZBaseGeom* c = db.GetRoot()->GetFirstChild(); c; c = c->GetNextSibling())
      if (ZGEOM* g = c->GetGeom(); g && g->IsKindOf<ZCar>()) cars.push_back(static_cast<ZCar*>(g));
    if (int(cars.size()) != kCars || !cars[0]->GetSkeleton() || !cars[0]->GetModel().CanLean()) return;
    records = cars[0]->GetSkeleton()->defaultRecords;
    Reset();
    ok = true;
  }
  void Reset() {
    for (int i = 0; i < kCars; ++i) {
      ZCar* car = cars[std::size_t(i)];
      const ZVec3 at = Start(i);
      car->PlaceAt(ZVec3{0.0f, 0.0f, 1.0f}, at);
      car->GetBaseGeom()->ChangeFlags(0x1000, 0x800);  // drawn: the full update
      car->GetPathMover().SetDefaults(kCruise, 500.0f, kAcceleration, kDeceleration);
      car->GetPathMover().StartPath(ZVec3{at.x, 0.0f, 100000.0f}, false);
    }
  }
  std::vector<ZVec3> Positions() {
    std::vector<ZVec3> p;
    for (ZCar* car : cars) p.push_back(car->GetModel().m_vPos);
    return p;
  }
  // The end state; a wheel is on the ground within a unit of the ground its probe found.
  CarSceneState Measure(const std::vector<ZVec3>& start) {
    CarSceneState s;
    for (std::size_t i = 0; i < cars.size(); ++i) {
      OrgCarMoveModel& model = cars[i]->GetModel();
      s.speed += cars[i]->GetPathMover().GetSpeed() / double(kCars);
      s.distance += std::hypot(model.m_vPos.x - start[i].x, model.m_vPos.z - start[i].z) / double(kCars);
      for (const CDamper& d : model.m_Dampers) s.wheelsDown += d.GetWheelHeight() - d.m_Wheel.m_fMinPos < 1.0f;
    }
    return s;
  }
  void Step() {
    now += kFrameTicks;
    sys.Timer().m_lGameTicks = now;
    sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime;
    sys.Timer().m_lFrameTime = now;
    for (ZCar* car : cars) {
      car->OnFrameUpdate();
      car->TakeModelPose(records.data(), int(records.size() / 12));
    }
  }

  ~CarScene() { g_pRenderModule = nullptr; }

  ZSysInterface sys{nullptr};
  PrimModule module;
  bench::CollisionLevel level;
  ZEngineDataBase db{"bench"};
  std::unique_ptr<LevelLineTests> lines;
  std::vector<ZCar*> cars;
  std::vector<float> records;
  EngineTicks now = 1024;
  bool ok = false;
};

void Cars(benchmark::State& state) {
  auto scene = std::make_unique<CarScene>();
  if (!scene->ok) {
    state.SkipWithError("the car scene did not load");
    return;
  }
  bench::RunSteps(state, *scene, kResetFrames + 1);
  benchmark::DoNotOptimize(scene->cars[0]->GetModel().m_vPos);
  state.SetItemsProcessed(state.iterations() * kCars);
  // What the last frame shows (EndStates compares a whole run with Bullet's).
  const CarSceneState end = scene->Measure(scene->Positions());
  state.counters["speed"] = end.speed;
  state.counters["wheels_down"] = end.wheelsDown;
}
BENCHMARK(Cars)->Unit(benchmark::kMicrosecond);

btVector3 Metres(float x, float y, float z) { return btVector3(x, y, z) * 0.01f; }

constexpr int kChassisGroup = 64;
// Bullet's chassis origin stands this far above the car's origin (the car prim's body bone).
constexpr float kChassisLift = 60.0f;
// How far ahead of the front axle Bullet's driver aims at the car's line.
constexpr float kLookAhead = 300.0f;
// Bullet's suspension: a raycast wheel reaches down only as far as its spring's rest length,
// the sag under the car's weight below where it stands. The springs sag 70, with the wheel at
// its bone when the car stands, so a wheel may drop 70 below its bone or rise 70 above it (its
// ray starts there); the damping is the same share of critical damping as our dampers'.
constexpr float kBulletSag = 70.0f;
constexpr float kBulletRestLength = 2.0f * kBulletSag;
constexpr float kBulletTravel = kBulletRestLength;
constexpr float kBulletSpringRate = kSprungMass * kGravity / 4.0f / kBulletSag;
const float kBulletDamping =
    kSpringDamping * std::sqrt(kBulletSpringRate / kSpringRate);  // the same damping ratio: c ~ sqrt(k m)

struct BulletScene {
  BulletScene() : level(kTiles, kTiles) {
    mesh = std::make_unique<btTriangleIndexVertexArray>(
        int(level.indices.size() / 3), reinterpret_cast<int*>(level.indices.data()),
        int(3 * sizeof(std::uint32_t)), int(level.positions.size() / 3), level.positions.data(),
        int(3 * sizeof(float)));
    ground = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    ground->setLocalScaling(btVector3(0.01f, 0.01f, 0.01f));
    broadphase = std::make_unique<btDbvtBroadphase>();
    configuration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get());
    world->setGravity(btVector3(0, -kGravity * 0.01f, 0));
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, ground.get());
    groundBody = std::make_unique<btRigidBody>(groundInfo);
    world->addRigidBody(groundBody.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(world.get());
    chassisShape = std::make_unique<btBoxShape>(Metres(90, 40, 160));
    // Bullet's per-wheel spring and damping are per unit of chassis mass; the travel is in cm.
    tuning.m_suspensionStiffness = kBulletSpringRate / kSprungMass;
    tuning.m_suspensionCompression = kBulletDamping / kSprungMass;
    tuning.m_suspensionDamping = kBulletDamping / kSprungMass;
    tuning.m_maxSuspensionTravelCm = kBulletTravel;
    // Neither side's wheels slide.
    tuning.m_frictionSlip = 1000.0f;
    for (int i = 0; i < kCars; ++i) {
      btVector3 inertia;
      chassisShape->calculateLocalInertia(kSprungMass, inertia);
      auto motion = std::make_unique<btDefaultMotionState>();
      btRigidBody::btRigidBodyConstructionInfo info(kSprungMass, motion.get(), chassisShape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      // The chassis collides with nothing (our cars' bodies do not either): only the wheel rays
      // meet the ground.
      world->addRigidBody(body.get(), kChassisGroup, 0);
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycaster.get());
      vehicle->setCoordinateSystem(0, 1, 2);
      const btVector3 down(0, -1, 0), axle(-1, 0, 0);
      // Our damper order: front right, front left, back left, back right.
      const float xs[4] = {kWheelX, -kWheelX, -kWheelX, kWheelX};
      const float zs[4] = {kWheelFrontZ, kWheelFrontZ, kWheelBackZ, kWheelBackZ};
      for (int k = 0; k < 4; ++k)
        vehicle->addWheel(Metres(xs[k], kWheelY + kBulletSag - kChassisLift, zs[k]), down, axle, kBulletRestLength * 0.01f,
                          kWheelRadius * 0.01f, tuning, k < 2);
      world->addVehicle(vehicle.get());
      motions.push_back(std::move(motion));
      bodies.push_back(std::move(body));
      vehicles.push_back(std::move(vehicle));
    }
    Reset();
  }
  ~BulletScene() {
    for (auto& v : vehicles) world->removeVehicle(v.get());
    for (auto& b : bodies) world->removeRigidBody(b.get());
    world->removeRigidBody(groundBody.get());
  }
  // Where our car stands when placed at Start(i) (the front axle there), its wheels on the
  // ground at their rest length, still.
  void Reset() {
    for (int i = 0; i < kCars; ++i) {
      const ZVec3 at = Start(i);
      const float z = at.z - kWheelFrontZ;
      float ground = 0.0f;
      for (const float wx : {-kWheelX, kWheelX})
        for (const float wz : {kWheelFrontZ, kWheelBackZ}) ground += bench::CollisionLevel::Height(at.x + wx, z + wz) / 4.0f;
      btTransform t;
      t.setIdentity();
      t.setOrigin(Metres(at.x, ground + kWheelRadius - kWheelY + kChassisLift, z));
      btRigidBody& body = *bodies[std::size_t(i)];
      body.setCenterOfMassTransform(t);
      body.setLinearVelocity(Metres(0.0f, 0.0f, kCruise));
      body.setAngularVelocity(btVector3(0, 0, 0));
      vehicles[std::size_t(i)]->resetSuspension();
      for (int k = 0; k < 4; ++k) vehicles[std::size_t(i)]->applyEngineForce(0.0f, k);
    }
  }
  // What our mover and move model do, as a driver: the front wheels steer towards the point of
  // the car's line (x = its start, +z) kLookAhead ahead of the front axle, within our steering
  // lock; the engine force on the back wheels is the change of ground speed along the car that
  // keeps kCruise, within the mover's rates, plus gravity's pull along the car.
  void Drive() {
    for (int i = 0; i < kCars; ++i) {
      btRaycastVehicle& v = *vehicles[std::size_t(i)];
      const btVector3 forward = v.getForwardVector();
      btVector3 ahead(forward.x(), 0.0f, forward.z());
      if (ahead.length2() < 1e-6f) continue;
      ahead.normalize();
      const btVector3 front = v.getRigidBody()->getCenterOfMassPosition() * 100.0f + ahead * kWheelFrontZ;
      const float tx = Start(i).x - front.x(), tz = kLookAhead;
      const float steer = std::atan2(ahead.z() * tx - ahead.x() * tz, ahead.x() * tx + ahead.z() * tz);
      v.setSteeringValue(std::clamp(steer, -OrgCarMoveModel::kMaxSteer, OrgCarMoveModel::kMaxSteer), 0);
      v.setSteeringValue(std::clamp(steer, -OrgCarMoveModel::kMaxSteer, OrgCarMoveModel::kMaxSteer), 1);
      const float speed = v.getRigidBody()->getLinearVelocity().dot(ahead) * 100.0f;
      const float wanted = std::clamp((kCruise - speed) / kFrame, -kDeceleration, kAcceleration);
      const float force = kSprungMass * (wanted + kGravity * forward.y()) * 0.01f;
      v.applyEngineForce(force / 2.0f, 2);
      v.applyEngineForce(force / 2.0f, 3);
    }
  }
  void Step() {
    Drive();
    world->stepSimulation(kFrame, 0);
    for (auto& v : vehicles)
      for (int k = 0; k < 4; ++k) v->updateWheelTransform(k, true);
  }
  std::vector<ZVec3> Positions() const {
    std::vector<ZVec3> p;
    for (const auto& b : bodies) {
      const btVector3 c = b->getCenterOfMassPosition() * 100.0f;
      p.push_back(ZVec3{c.x(), c.y(), c.z()});
    }
    return p;
  }
  CarSceneState Measure(const std::vector<ZVec3>& start) const {
    CarSceneState s;
    const std::vector<ZVec3> now = Positions();
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
      const btVector3 v = vehicles[i]->getRigidBody()->getLinearVelocity() * 100.0f;
      s.speed += std::hypot(v.x(), v.z()) / double(kCars);
      s.distance += std::hypot(now[i].x - start[i].x, now[i].z - start[i].z) / double(kCars);
      // The ray's hit stays until the next step (updateWheelTransform clears the contact flag).
      for (int k = 0; k < 4; ++k) s.wheelsDown += vehicles[i]->getWheelInfo(k).m_raycastInfo.m_groundObject != nullptr;
    }
    return s;
  }

  bench::CollisionLevel level;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> ground;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::unique_ptr<btRigidBody> groundBody;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::unique_ptr<btBoxShape> chassisShape;
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

void BulletCars(benchmark::State& state) {
  auto scene = std::make_unique<BulletScene>();
  bench::RunSteps(state, *scene, kResetFrames + 1);
  benchmark::DoNotOptimize(scene->bodies[0]->getCenterOfMassPosition());
  state.SetItemsProcessed(state.iterations() * kCars);
  const CarSceneState end = scene->Measure(scene->Positions());
  state.counters["speed"] = end.speed;
  state.counters["wheels_down"] = end.wheelsDown;
}
BENCHMARK(BulletCars)->Unit(benchmark::kMicrosecond);

// Both scenes driven kResetFrames frames from their start: the two must end alike.
void EndStates(benchmark::State& state) {
  CarSceneState ours, bullet;
  for (auto _ : state) {
    auto cars = std::make_unique<CarScene>();
    if (!cars->ok) {
      state.SkipWithError("the car scene did not load");
      return;
    }
    const std::vector<ZVec3> ourStart = cars->Positions();
    for (int f = 0; f < kResetFrames; ++f) cars->Step();
    ours = cars->Measure(ourStart);
    cars.reset();
    BulletScene scene;
    const std::vector<ZVec3> bulletStart = scene.Positions();
    for (int f = 0; f < kResetFrames; ++f) scene.Step();
    bullet = scene.Measure(bulletStart);
  }
  state.counters["speed"] = ours.speed;
  state.counters["bullet_speed"] = bullet.speed;
  state.counters["distance"] = ours.distance;
  state.counters["bullet_distance"] = bullet.distance;
  state.counters["wheels_down"] = ours.wheelsDown;
  state.counters["bullet_wheels_down"] = bullet.wheelsDown;
  const double wheels = 4.0 * kCars;
  char why[200] = {};
  if (std::fabs(bullet.speed - ours.speed) > kSpeedTolerance * ours.speed)
    std::snprintf(why, sizeof why, "end speeds differ: ours %.1f, Bullet's %.1f", ours.speed, bullet.speed);
  else if (std::fabs(bullet.distance - ours.distance) > kDistanceTolerance * ours.distance)
    std::snprintf(why, sizeof why, "distances differ: ours %.1f, Bullet's %.1f", ours.distance, bullet.distance);
  else if (std::fabs(bullet.wheelsDown - ours.wheelsDown) > kWheelsTolerance * wheels)
    std::snprintf(why, sizeof why, "wheels on the ground differ: ours %d, Bullet's %d", ours.wheelsDown,
                  bullet.wheelsDown);
  if (why[0]) state.SkipWithError(why);
}
BENCHMARK(EndStates)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
