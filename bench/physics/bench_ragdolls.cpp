// 13 ragdolls tumbling down a flight of stairs against the same scene of Bullet ragdolls.
//
//   Ragdolls         one step of 0.025 s (a ragdoll's step at 40 steps a second) of 13 humanoid
//                    bodies (ConstrainedParticleSystem::StepHumanoid: four sub-steps of joint
//                    limits, constraint projection, integration, the collision cache and the 15
//                    limb capsules against its triangles), pushed off the top of ten stairs
//                    (rise 30, tread 40, 1600 wide: 44 triangles, of which a triangle provider
//                    serves each body's collision cache those whose bounds meet its box).
//   BulletRagdolls   the same stairs as a btBvhTriangleMeshShape and 13 ragdolls of 11 capsules
//                    joined by 10 cone-twist and hinge constraints (the layout of Bullet's own
//                    ragdoll demo, the body 2.6 m tall as ours), in a btDiscreteDynamicsWorld
//                    (btDbvtBroadphase, the sequential impulse solver, 10 iterations), one
//                    stepSimulation(0.025, 0) a step; metres (our units / 100), gravity 15 m/s².
// Both start the bodies standing on the top step with the same push along the stairs; every
// 160 steps (4 s) both put them back (untimed), so the steps mix falling, tumbling and lying
// bodies alike; no body sleeps. One thread. Items are ragdoll steps: us per ragdoll step =
// 1e6 / items per second. Bullet's bodies have fewer contact points (11 capsules against our
// 15 capsules and a swept waist point) and a single solver step where ours makes four.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/BenchSteps.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {

constexpr int kRagdolls = 13;
constexpr int kResetSteps = 160;
constexpr float kStep = 0.025f;
constexpr int kStairs = 10;
constexpr float kRise = 30.0f, kTread = 40.0f, kHalfWidth = 800.0f;
constexpr float kPush = 150.0f;  // units a second along +z
constexpr btScalar kQuarterPi = SIMD_PI * 0.25f;

// The stairs going down along +z from the top step (y = 0, z < 0): per stair a tread and a
// riser, two triangles each, wound so (p2 - p0) x (p1 - p0) faces out of the stairs.
std::vector<ZVec3> StairCorners() {
  std::vector<ZVec3> out;
  auto quad = [&out](ZVec3 a, ZVec3 b, ZVec3 c, ZVec3 d) {  // a b on one edge, c d across
    out.insert(out.end(), {a, b, c, b, d, c});
  };
  const float w = kHalfWidth;
  quad({-w, 0, -400}, {w, 0, -400}, {-w, 0, 0}, {w, 0, 0});
  for (int s = 0; s < kStairs; ++s) {
    const float top = -kRise * float(s), bottom = top - kRise, z = kTread * float(s);
    quad({-w, bottom, z}, {-w, top, z}, {w, bottom, z}, {w, top, z});
    const float far = s == kStairs - 1 ? z + 1000.0f : z + kTread;
    quad({-w, bottom, z}, {w, bottom, z}, {-w, bottom, far}, {w, bottom, far});
  }
  return out;
}

// Serves every body's collision cache the stairs, as the collision world's gather would.
class Stairs final : public ZBoxTriangleProvider {
 public:
  Stairs() : m_Corners(StairCorners()) { m_pPrevious = SetBoxTriangleProvider(this); }
  ~Stairs() override { SetBoxTriangleProvider(m_pPrevious); }
  // The triangles whose bounds meet the box's, as the collision world's gather gives them.
  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3& half, std::uint32_t) override {
    ZVec3 reach;
    ZMat3::RotateExtents(reach, rotation, half);
    std::uint32_t count = 0;
    for (std::size_t t = 0; t < m_Corners.size(); t += 3) {
      ZVec3 lo = m_Corners[t], hi = m_Corners[t];
      for (int k = 1; k < 3; ++k) {
        ZVec3::Min(lo, m_Corners[t + k]);
        ZVec3::Max(hi, m_Corners[t + k]);
      }
      if (lo.x > centre.x + reach.x || hi.x < centre.x - reach.x || lo.y > centre.y + reach.y ||
          hi.y < centre.y - reach.y || lo.z > centre.z + reach.z || hi.z < centre.z - reach.z)
        continue;
      for (int k = 0; k < 3; ++k) {
        ZVec3 local;
        ZVec3::Sub(local, m_Corners[t + k], centre);
        ZMat3::InvRotateVec(local, local, rotation);
        std::memcpy(buffer + 6 + 3 * (3 * count + std::uint32_t(k)), &local, sizeof local);
      }
      ++count;
    }
    const std::uint32_t header[6] = {0x80000000u | count, 0, 0, 0, 1, 0};
    std::memcpy(buffer, header, sizeof header);
    return 1;
  }
  Owner DescribeOwner(std::uint32_t word) override { return Owner{word, true, false}; }
  const std::vector<ZVec3>& Corners() const { return m_Corners; }

 private:
  std::vector<ZVec3> m_Corners;
  ZBoxTriangleProvider* m_pPrevious;
};

float StartX(int i) { return (float(i) - float(kRagdolls - 1) * 0.5f) * 110.0f; }

struct HumanoidScene {
  HumanoidScene() : bodies(kRagdolls) { Reset(); }
  void Reset() {
    for (int i = 0; i < kRagdolls; ++i) {
      auto& body = bodies[std::size_t(i)];
      body = std::make_unique<ConstrainedParticleSystem>(ConstrainedParticleSystem::Humanoid{});
      body->BuildSpecialConstraints();
      for (int k = 0; k < body->GetParticleCount(); ++k) {
        ZParticle& p = body->GetParticle(k);
        for (ZVec3* v : {&p.x, &p.ok_x, &p.oldx}) {
          v->x += StartX(i);
          v->z -= 20.0f;
        }
        p.v = {0.0f, 0.0f, kPush / 50.0f};  // a displacement per 1/50 s
      }
      body->UpdateCollisionCache();
    }
  }
  void Step() {
    for (auto& body : bodies) {
      ZHumanoidStepReport report;
      benchmark::DoNotOptimize(body->StepHumanoid(report, kStep, false));
    }
  }
  float MeanY() const {
    float y = 0.0f;
    for (const auto& body : bodies) y += body->GetOkX(5).y / float(kRagdolls);
    return y;
  }
  test::ScopedFixedRandom random;
  Stairs stairs;
  std::vector<std::unique_ptr<ConstrainedParticleSystem>> bodies;
};

btVector3 Metres(const ZVec3& v) { return btVector3(v.x, v.y, v.z) * 0.01f; }

// A ragdoll of Bullet's demo layout, metres, standing with its feet at `feet`.
class BulletRagdoll {
 public:
  enum {
    kPelvis,
    kSpine,
    kHead,
    kLeftUpperLeg,
    kLeftLowerLeg,
    kRightUpperLeg,
    kRightLowerLeg,
    kLeftUpperArm,
    kLeftLowerArm,
    kRightUpperArm,
    kRightLowerArm,
    kParts
  };

  BulletRagdoll(btDynamicsWorld& world, const btVector3& feet) : m_World(world) {
    const btScalar s = 1.5f;  // the demo's 1.7 m body made 2.6 m like ours
    const struct {
      btScalar radius, height;
      btVector3 at;
      bool sideways;
    } parts[kParts] = {
        {0.15f, 0.20f, {0, 1.0f, 0}, false},      {0.15f, 0.28f, {0, 1.2f, 0}, false},
        {0.10f, 0.05f, {0, 1.6f, 0}, false},      {0.07f, 0.45f, {0.18f, 0.65f, 0}, false},
        {0.05f, 0.37f, {0.18f, 0.2f, 0}, false},  {0.07f, 0.45f, {-0.18f, 0.65f, 0}, false},
        {0.05f, 0.37f, {-0.18f, 0.2f, 0}, false}, {0.05f, 0.33f, {0.35f, 1.45f, 0}, true},
        {0.04f, 0.25f, {0.7f, 1.45f, 0}, true},   {0.05f, 0.33f, {-0.35f, 1.45f, 0}, true},
        {0.04f, 0.25f, {-0.7f, 1.45f, 0}, true},
    };
    for (int i = 0; i < kParts; ++i) {
      m_Shapes[i] = std::make_unique<btCapsuleShape>(parts[i].radius * s, parts[i].height * s);
      btTransform t;
      t.setIdentity();
      if (parts[i].sideways) t.getBasis().setEulerZYX(0, 0, SIMD_HALF_PI);
      t.setOrigin(feet + parts[i].at * s);
      m_Start[i] = t;
      btVector3 inertia(0, 0, 0);
      m_Shapes[i]->calculateLocalInertia(1.0f, inertia);
      auto motion = std::make_unique<btDefaultMotionState>(t);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, motion.get(), m_Shapes[i].get(), inertia);
      m_Motion[i] = std::move(motion);
      m_Bodies[i] = std::make_unique<btRigidBody>(info);
      m_Bodies[i]->setDamping(0.05f, 0.85f);
      m_Bodies[i]->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(m_Bodies[i].get());
    }
    // Joints at world points; hinges about a world axis.
    auto cone = [&](int a, int b, btVector3 pivot, btScalar swing1, btScalar swing2, btScalar twist) {
      btTransform p;
      p.setIdentity();
      p.setOrigin(feet + pivot * s);
      auto c = std::make_unique<btConeTwistConstraint>(*m_Bodies[a], *m_Bodies[b], m_Start[a].inverse() * p,
                                                       m_Start[b].inverse() * p);
      c->setLimit(swing1, swing2, twist);
      Add(std::move(c));
    };
    auto hinge = [&](int a, int b, btVector3 pivot, btVector3 axis, btScalar low, btScalar high) {
      const btVector3 w = feet + pivot * s;
      auto h = std::make_unique<btHingeConstraint>(
          *m_Bodies[a], *m_Bodies[b], m_Start[a].inverse() * w, m_Start[b].inverse() * w,
          m_Start[a].getBasis().transpose() * axis, m_Start[b].getBasis().transpose() * axis);
      h->setLimit(low, high);
      Add(std::move(h));
    };
    const btVector3 x(1, 0, 0), z(0, 0, 1);
    hinge(kPelvis, kSpine, {0, 1.1f, 0}, x, -kQuarterPi, SIMD_HALF_PI);
    cone(kSpine, kHead, {0, 1.5f, 0}, kQuarterPi, kQuarterPi, SIMD_HALF_PI);
    cone(kPelvis, kLeftUpperLeg, {0.18f, 0.9f, 0}, kQuarterPi, kQuarterPi, 0);
    hinge(kLeftUpperLeg, kLeftLowerLeg, {0.18f, 0.425f, 0}, x, 0, SIMD_HALF_PI);
    cone(kPelvis, kRightUpperLeg, {-0.18f, 0.9f, 0}, kQuarterPi, kQuarterPi, 0);
    hinge(kRightUpperLeg, kRightLowerLeg, {-0.18f, 0.425f, 0}, x, 0, SIMD_HALF_PI);
    cone(kSpine, kLeftUpperArm, {0.18f, 1.45f, 0}, SIMD_HALF_PI, SIMD_HALF_PI, 0);
    hinge(kLeftUpperArm, kLeftLowerArm, {0.53f, 1.45f, 0}, z, 0, SIMD_HALF_PI);
    cone(kSpine, kRightUpperArm, {-0.18f, 1.45f, 0}, SIMD_HALF_PI, SIMD_HALF_PI, 0);
    hinge(kRightUpperArm, kRightLowerArm, {-0.53f, 1.45f, 0}, z, 0, SIMD_HALF_PI);
  }
  ~BulletRagdoll() {
    for (auto& c : m_Constraints) m_World.removeConstraint(c.get());
    for (auto& b : m_Bodies) m_World.removeRigidBody(b.get());
  }
  void Reset(const btVector3& push) {
    for (int i = 0; i < kParts; ++i) {
      m_Bodies[i]->setWorldTransform(m_Start[i]);
      m_Bodies[i]->getMotionState()->setWorldTransform(m_Start[i]);
      m_Bodies[i]->setLinearVelocity(push);
      m_Bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
      m_Bodies[i]->clearForces();
    }
  }
  btScalar PelvisY() const { return m_Bodies[kPelvis]->getWorldTransform().getOrigin().y(); }

 private:
  void Add(std::unique_ptr<btTypedConstraint> c) {
    m_World.addConstraint(c.get(), true);
    m_Constraints.push_back(std::move(c));
  }
  btDynamicsWorld& m_World;
  std::unique_ptr<btCollisionShape> m_Shapes[kParts];
  std::unique_ptr<btMotionState> m_Motion[kParts];
  std::unique_ptr<btRigidBody> m_Bodies[kParts];
  btTransform m_Start[kParts];
  std::vector<std::unique_ptr<btTypedConstraint>> m_Constraints;
};

struct BulletScene {
  BulletScene() : world(&dispatcher, &broadphase, &solver, &configuration) {
    world.setGravity(btVector3(0, -15.0f, 0));
    const std::vector<ZVec3> corners = StairCorners();
    for (std::size_t i = 0; i < corners.size(); i += 3)
      mesh.addTriangle(Metres(corners[i]), Metres(corners[i + 1]), Metres(corners[i + 2]));
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    stairs.setCollisionShape(shape.get());
    world.addCollisionObject(&stairs);
    for (int i = 0; i < kRagdolls; ++i)
      ragdolls.push_back(std::make_unique<BulletRagdoll>(world, Metres(ZVec3{StartX(i), 0.0f, -20.0f})));
    Reset();
  }
  ~BulletScene() {
    ragdolls.clear();
    world.removeCollisionObject(&stairs);
  }
  void Reset() {
    for (auto& r : ragdolls) r->Reset(btVector3(0, 0, kPush * 0.01f));
  }
  void Step() { world.stepSimulation(kStep, 0); }
  float MeanY() const {
    float y = 0.0f;
    for (const auto& r : ragdolls) y += float(r->PelvisY()) * 100.0f / float(kRagdolls);
    return y;
  }

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btCollisionObject stairs;
  std::vector<std::unique_ptr<BulletRagdoll>> ragdolls;
};


void BM_Ragdolls(benchmark::State& state) {
  HumanoidScene scene;
  bench::RunSteps(state, scene, kResetSteps);
}

void BM_BulletRagdolls(benchmark::State& state) {
  BulletScene scene;
  bench::RunSteps(state, scene, kResetSteps);
}

BENCHMARK(BM_Ragdolls);
BENCHMARK(BM_BulletRagdolls);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
