// 100 cars driving over hilly ground against 100 Bullet btRaycastVehicles on the same ground.
//
//   Cars          one frame of 1/60 s of 100 ZCar geoms, each its frame update: the path mover
//                 on a straight line (speed control), the car move model's full update (front
//                 axle on the path, the rear trailing, load factors, one ground probe a wheel
//                 through the collision interface into the level's mesh octrees, 3 or 4 fixed
//                 0.005 s steps of the four dampers, tilt and roll) and the link base's own work,
//                 then the pose hook (steering and wheel spin into the bone records).
//   BulletCars    one stepSimulation(1/60, 0) of a btDiscreteDynamicsWorld holding the same 100
//                 cars as btRaycastVehicles (a 1,000 kg box chassis, four wheels at the car's
//                 wheel bones, one ray a wheel through btDefaultVehicleRaycaster into a
//                 btBvhTriangleMeshShape of the same triangles), an engine force on each, then
//                 updateWheelTransform for every wheel.
// Both ray-test the same 8 x 8 tiles (131,072 triangles; ours through the tiles' compiled mesh
// octrees, Bullet's through its quantised BVH); ours probe 5,000 units down from 100 above the
// body, Bullet's the suspension's reach (rest length plus radius). Bullet also integrates the
// chassis as a rigid body and solves the wheel contacts (the chassis itself collides with
// nothing); our cars have no rigid body (the dampers are their only dynamics). No walkers, no obstacles, no
// sounds. One thread each. Every 240 frames both start again (untimed). Items are car frames: cars x frames.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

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

ZVec3 Start(int i) { return ZVec3{300.0f + 450.0f * float(i % 10), 0.0f, 300.0f + 120.0f * float(i / 10)}; }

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
      car->GetPathMover().SetDefaults(1200.0f, 500.0f, 500.0f, 1200.0f);
      car->GetPathMover().StartPath(ZVec3{at.x, 0.0f, 100000.0f}, false);
    }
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
  // What the last frame shows: cars under way, and the mean speed (units per second).
  double moving = 0.0, speed = 0.0;
  for (ZCar* car : scene->cars) {
    moving += car->GetPathMover().GetSpeed() > 0.0f ? 1.0 : 0.0;
    speed += car->GetPathMover().GetSpeed() / double(kCars);
  }
  state.counters["moving"] = moving;
  state.counters["speed"] = speed;
}
BENCHMARK(Cars)->Unit(benchmark::kMicrosecond);

btVector3 Metres(float x, float y, float z) { return btVector3(x, y, z) * 0.01f; }

constexpr int kChassisGroup = 64;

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
    world->setGravity(btVector3(0, -10, 0));
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, ground.get());
    groundBody = std::make_unique<btRigidBody>(groundInfo);
    world->addRigidBody(groundBody.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(world.get());
    chassisShape = std::make_unique<btBoxShape>(Metres(90, 40, 160));
    for (int i = 0; i < kCars; ++i) {
      btVector3 inertia;
      chassisShape->calculateLocalInertia(1000.0f, inertia);
      auto motion = std::make_unique<btDefaultMotionState>();
      btRigidBody::btRigidBodyConstructionInfo info(1000.0f, motion.get(), chassisShape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      // The chassis collides with nothing (our cars' bodies do not either): only the wheel rays
      // meet the ground.
      world->addRigidBody(body.get(), kChassisGroup, 0);
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycaster.get());
      vehicle->setCoordinateSystem(0, 1, 2);
      const btVector3 down(0, -1, 0), axle(-1, 0, 0);
      const float xs[4] = {80, -80, -80, 80}, zs[4] = {120, 120, -130, -130};
      for (int k = 0; k < 4; ++k)
        vehicle->addWheel(Metres(xs[k], -10, zs[k]), down, axle, 0.3f, 0.3f, tuning, k < 2);
      for (int k = 0; k < 4; ++k) {
        btWheelInfo& wheel = vehicle->getWheelInfo(k);
        wheel.m_suspensionStiffness = 20.0f;
        wheel.m_wheelsDampingRelaxation = 2.3f;
        wheel.m_wheelsDampingCompression = 4.4f;
        wheel.m_frictionSlip = 1000.0f;
      }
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
  void Reset() {
    for (int i = 0; i < kCars; ++i) {
      const ZVec3 at = Start(i);
      btTransform t;
      t.setIdentity();
      t.setOrigin(Metres(at.x, bench::CollisionLevel::Height(at.x, at.z) + 90.0f, at.z));
      btRigidBody& body = *bodies[std::size_t(i)];
      body.setCenterOfMassTransform(t);
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      vehicles[std::size_t(i)]->resetSuspension();
      for (int k = 0; k < 4; ++k) vehicles[std::size_t(i)]->applyEngineForce(k < 2 ? 0.0f : 2500.0f, k);
    }
  }
  void Step() {
    world->stepSimulation(kFrame, 0);
    for (auto& v : vehicles)
      for (int k = 0; k < 4; ++k) v->updateWheelTransform(k, true);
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
  // What the last frame shows: wheels carrying the chassis, and the mean speed (units per second).
  double contacts = 0.0, speed = 0.0;
  for (auto& v : scene->vehicles) {
    for (int k = 0; k < 4; ++k) contacts += v->getWheelInfo(k).m_wheelsSuspensionForce > 0.0f ? 1.0 : 0.0;
    speed += double(v->getRigidBody()->getLinearVelocity().length()) * 100.0 / double(kCars);
  }
  state.counters["wheels_down"] = contacts;
  state.counters["speed"] = speed;
}
BENCHMARK(BulletCars)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq
