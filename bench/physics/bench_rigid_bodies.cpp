// 50 tumbling rigid bodies on a floor against the same bodies in Bullet.
//
//   RigidBodies/N        one step of 1/60 s of 50 bodies (CRigidBody::StepBody: the particle
//                        step, the gathered triangles around the body, four collision passes
//                        over its points and the tunnelling guard) dropped from 150 to 400
//                        units onto a floor of the collision world, turned at random; a body is
//                        a group of N / 8 boxes and enters with their N corners (N = 0: the 50
//                        bodies take 8 to 496 points, spread evenly).
//   BulletRigidBodies/N  the same bodies as btRigidBody with a btConvexHullShape of the same
//                        points, on a static btBoxShape floor in a btDiscreteDynamicsWorld
//                        (btDbvtBroadphase, the sequential impulse solver), one
//                        stepSimulation(1/60, 0) a step; lengths in metres (our units / 100),
//                        gravity the same 20 m/s².
// Every 120 steps both sides put their bodies back where they started (untimed), so the steps
// mix falling, bouncing and resting bodies alike; neither side lets a body sleep. One thread.
// Items are bodies stepped: bodies per ms = items per second / 1000.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchScene.h"
#include "bench/support/BenchSteps.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "tests/engine/collision/CollisionBoxLevel.h"

namespace vq {
namespace {

constexpr int kBodies = 50;
constexpr int kResetSteps = 120;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kBoxHalf = 15.0f;
constexpr float kSpacing = 36.0f;

// Box centres of a body of `boxes` boxes (15 units half size): a lattice of 4 × 4 × 4 at most,
// 36 apart, centred on the origin (the body's centre of mass on Bullet's side).
std::vector<ZVec3> BoxCentres(int boxes) {
  std::vector<ZVec3> out;
  ZVec3 mean{0, 0, 0};
  for (int i = 0; i < boxes; ++i) {
    out.push_back(ZVec3{float(i % 4) * kSpacing, float((i / 4) % 4) * kSpacing, float(i / 16) * kSpacing});
    ZVec3::AddScaledTo(mean, out.back(), 1.0f / float(boxes));
  }
  for (ZVec3& c : out) ZVec3::SubFrom(c, mean);
  return out;
}

// Boxes of each body: N / 8, or 1 to 62 spread over the bodies.
std::vector<int> BoxCounts(int points) {
  std::vector<int> out;
  for (int i = 0; i < kBodies; ++i) out.push_back(points ? points / 8 : 1 + i * 61 / (kBodies - 1));
  return out;
}

struct Placement {
  ZMat3 rotation;
  ZVec3 position;
};

std::vector<Placement> Placements() {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), height(150.0f, 400.0f);
  std::vector<Placement> out;
  for (int i = 0; i < kBodies; ++i) {
    ZVec3 axis{unit(random), unit(random), unit(random)};
    if (ZVec3::Normalize(axis) < 1e-3f) axis = ZVec3{0.0f, 1.0f, 0.0f};
    Placement p;
    ZMat3::SetAxisAngle(p.rotation, unit(random) * 3.1415927f, axis);
    p.position = ZVec3{float(i % 10) * 120.0f - 540.0f, height(random), float(i / 10) * 120.0f - 240.0f};
    out.push_back(p);
  }
  return out;
}

struct BodyScene {
  explicit BodyScene(int points) {
    LinkRigidBody();
    FinaliseSceneClassRegistries();
    // The bodies are groups of boxes in the scene, which sizes its geom buffer for them.
    const std::vector<int> counts = BoxCounts(points);
    ZSceneDesc desc;
    for (int i = 0; i < kBodies; ++i) {
      ZSceneGeomDesc group;
      group.name = "Body" + std::to_string(i);
      group.classConstant = geomclass::ZGROUP.classConstant;
      for (int k = 0; k < counts[std::size_t(i)]; ++k) {
        ZSceneGeomDesc box;
        box.name = "Box";
        box.classConstant = geomclass::ZSTDOBJ.classConstant;
        group.children.push_back(box);
      }
      desc.geoms.push_back(group);
    }
    if (!bench::LoadBenchScene(db, desc)) return;
    ZGROUP* root = db.GetRoot();
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [root](std::int32_t c, const char* name) { return root->CreateChildGeom(name, c, 0); });
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    level->AddBox(identity, ZVec3{0, -50, 0}, ZVec3{2000, 50, 2000});
    if (!level->Build()) return;
    const ZRoutClassEntry* bodyClass = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_QRigidBody");
    placements = Placements();
    std::vector<ZGEOM*> groups(kBodies, nullptr);
    for (ZBaseGeom* c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
      const char* name = c->GetName();
      if (name && std::strncmp(name, "Body", 4) == 0) {
        const int i = std::atoi(name + 4);
        if (i >= 0 && i < kBodies) groups[std::size_t(i)] = c->GetGeom();
      }
    }
    for (int i = 0; i < kBodies; ++i) {
      ZGEOM* found = groups[std::size_t(i)];
      if (!found || !found->IsKindOf<ZGROUP>()) return;
      auto* group = static_cast<ZGROUP*>(found);
      const std::vector<ZVec3> centres = BoxCentres(counts[std::size_t(i)]);
      std::size_t k = 0;
      for (ZBaseGeom* box = group->GetFirstChild(); box && k < centres.size(); box = box->GetNextSibling(), ++k) {
        box->SetSize(ZVec3{kBoxHalf, kBoxHalf, kBoxHalf});
        box->SetPosition(centres[k]);
      }
      if (k != centres.size()) return;
      group->GetBaseGeom()->SetSize(ZVec3{2 * kSpacing, 2 * kSpacing, 2 * kSpacing});
      group->SetMatrixAndPosition(placements[std::size_t(i)].rotation, placements[std::size_t(i)].position);
      auto* body = static_cast<CRigidBody*>(bodyClass->Create());
      if (!group->AttachEvent(body) || !AdvanceEventToStage(body, kEventRunning, true) || !body->IsReady()) return;
      body->Wake();
      bodies.push_back(body);
      geoms.push_back(group);
      pointCount += int(body->GetPointCount());
    }
    ok = true;
  }

  void Reset() {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      geoms[i]->SetMatrixAndPosition(placements[i].rotation, placements[i].position);
      bodies[i]->InitBody();
      bodies[i]->Wake();
    }
  }
  void Step() {
    for (CRigidBody* body : bodies) benchmark::DoNotOptimize(body->StepBody(kStep));
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::unique_ptr<test::CollisionBoxLevel> level;
  std::vector<CRigidBody*> bodies;
  std::vector<ZGEOM*> geoms;
  std::vector<Placement> placements;
  int pointCount = 0;
  bool ok = false;
};


void BM_RigidBodies(benchmark::State& state) {
  BodyScene scene(int(state.range(0)));
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  bench::RunSteps(state, scene, kResetSteps);
  float y = 0.0f;
  for (ZGEOM* g : scene.geoms) {
    ZVec3 p;
    g->GetWorldPosition(p);
    y += p.y;
  }
  state.SetItemsProcessed(state.iterations() * kBodies);
  state.counters["points"] = double(scene.pointCount) / kBodies;
  state.counters["mean_y"] = double(y) / kBodies;
}

struct BulletScene {
  explicit BulletScene(int points) {
    world.setGravity(btVector3(0, -20, 0));
    ground.setMargin(0.0f);
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &ground);
    groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
    floor = std::make_unique<btRigidBody>(groundInfo);
    world.addRigidBody(floor.get());
    placements = Placements();
    const std::vector<int> counts = BoxCounts(points);
    for (int i = 0; i < kBodies; ++i) {
      auto shape = std::make_unique<btConvexHullShape>();
      for (const ZVec3& c : BoxCentres(counts[std::size_t(i)]))
        for (int k = 0; k < 8; ++k) {
          const float x = c.x + ((k & 4) ? -kBoxHalf : kBoxHalf), y = c.y + ((k & 2) ? -kBoxHalf : kBoxHalf),
                      z = c.z + ((k & 1) ? -kBoxHalf : kBoxHalf);
          shape->addPoint(btVector3(x * 0.01f, y * 0.01f, z * 0.01f), false);
        }
      shape->recalcLocalAabb();
      btVector3 inertia;
      shape->calculateLocalInertia(1.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      pointCount += shape->getNumPoints();
      shapes.push_back(std::move(shape));
      bodies.push_back(std::move(body));
      world.addRigidBody(bodies.back().get());
    }
    Reset();
  }
  ~BulletScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(floor.get());
  }
  void Step() { benchmark::DoNotOptimize(world.stepSimulation(kStep, 0)); }
  void Reset() {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const ZMat3& r = placements[i].rotation;
      // Our rows are forward (z), up (y), right (x): the columns of Bullet's basis.
      const btMatrix3x3 basis(r.row2.x, r.row1.x, r.row0.x, r.row2.y, r.row1.y, r.row0.y, r.row2.z, r.row1.z,
                              r.row0.z);
      const ZVec3& p = placements[i].position;
      btTransform t(basis, btVector3(p.x * 0.01f, p.y * 0.01f, p.z * 0.01f));
      bodies[i]->setWorldTransform(t);
      bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
      bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
      bodies[i]->clearForces();
    }
  }

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape ground{btVector3(20, 0.5f, 20)};
  std::unique_ptr<btRigidBody> floor;
  std::vector<std::unique_ptr<btConvexHullShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<Placement> placements;
  int pointCount = 0;
};

void BM_BulletRigidBodies(benchmark::State& state) {
  BulletScene scene(int(state.range(0)));
  bench::RunSteps(state, scene, kResetSteps);
  float y = 0.0f;
  for (auto& b : scene.bodies) y += b->getWorldTransform().getOrigin().y() * 100.0f;
  state.SetItemsProcessed(state.iterations() * kBodies);
  state.counters["points"] = double(scene.pointCount) / kBodies;
  state.counters["mean_y"] = double(y) / kBodies;
}

BENCHMARK(BM_RigidBodies)->Arg(0)->Arg(8)->Arg(496)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletRigidBodies)->Arg(0)->Arg(8)->Arg(496)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq


