// Eight hanging chains of 50 particles in the constraint system against the same chains as
// Bullet soft bodies.
//
//   ConstraintChain  one system of 8 bodies, each a chain of 50 particles joined by 49 distance
//                    constraints in one group (stiffness 1, no slack: the fast projection), its
//                    first particle pinned; a step is ZConstraintBody::Step of every body with
//                    no triangles: Verlet integration, ITERATIONS rounds over the chain, the
//                    tearing test and the kinetic energy.
//   BulletChain      the same 8 chains as btSoftBody ropes (CreateRope: 50 nodes, 49 links of
//                    stiffness 1, the first node fixed) in a btSoftRigidDynamicsWorld with
//                    nothing else in it, ITERATIONS position iterations, no damping, one
//                    stepSimulation(0.04, 0) a step; lengths in metres (our units / 100).
// Both step 0.04 s (the system's fixed step) under gravity 15 m/s² (1500 units/s²); the chains
// start level, 10 units (0.1 m) a link, and swing down; every 250 steps both start again
// (untimed). One thread each. Items are constraint projections: 8 × 49 × ITERATIONS a step.
// After the timed run each side starts again and takes 100 steps (4 s), untimed: the first
// chain's free end height (end_y, units) and its longest link over the rest length (stretch)
// show that both did the same work to the same effect.
#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/BenchBulletSoftWorld.h"
#include "bench/support/BenchSteps.h"
#include "engine/varev/constraintsystem/ZConstraintSystem.h"

namespace vq {
namespace {

constexpr int kBodies = 8;
constexpr int kParticles = 50;
constexpr float kLink = 10.0f;      // units between neighbours
constexpr float kBodyGap = 100.0f;  // units between the chains (along z)
constexpr float kGravity = 1500.0f;
constexpr int kResetSteps = 250;
constexpr int kCheckSteps = 100;

struct ChainScene {
  explicit ChainScene(int iterations) : m_nIterations(iterations) { Reset(); }
  void Reset() {
    ZConstraintDesc d;
    d.gravity = ZVec3{0.0f, -kGravity, 0.0f};
    d.iterations = std::uint16_t(m_nIterations);
    d.particleCount = kParticles;
    d.groupCount = 1;
    d.constraintCount = kParticles - 1;
    d.bodyCount = kBodies;
    for (int i = 0; i < kParticles; ++i) {
      ZConstraintDesc::Particle p;
      p.position = ZVec3{float(i) * kLink, 0.0f, 0.0f};
      p.mass = 1.0f;
      p.radius = -1.0f;
      p.pinned = i == 0;
      d.particles.push_back(p);
    }
    d.groups.push_back(ZConstraintDesc::Group{});
    for (int i = 0; i + 1 < kParticles; ++i)
      d.constraints.push_back(ZConstraintDesc::Constraint{0, std::uint16_t(i), std::uint16_t(i + 1)});
    for (int b = 0; b < kBodies; ++b) {
      ZConstraintDesc::Body body;
      body.position = ZVec3{0.0f, 0.0f, float(b) * kBodyGap};
      d.bodies.push_back(body);
    }
    system = std::make_unique<Varev::ZConstraintSystem>();
    ok = system->Init(d);
    for (std::uint16_t b = 0; ok && b < kBodies; ++b)
      system->GetBody(b).SetReference(ZVec3{0.0f, 0.0f, float(b) * kBodyGap});
  }
  void Step() {
    for (std::uint16_t b = 0; b < kBodies; ++b) {
      Varev::ZConstraintBody& body = system->GetBody(b);
      energy += body.Step(body.GetReference(), nullptr).kineticEnergy;
    }
  }

  int m_nIterations;
  std::unique_ptr<Varev::ZConstraintSystem> system;
  float energy = 0.0f;
  bool ok = false;
};

void BM_ConstraintChain(benchmark::State& state) {
  ChainScene scene(int(state.range(0)));
  if (!scene.ok) {
    state.SkipWithError("the chain system did not initialise");
    return;
  }
  bench::RunSteps(state, scene, kResetSteps);
  benchmark::DoNotOptimize(scene.energy);
  state.SetItemsProcessed(state.iterations() * kBodies * (kParticles - 1) * state.range(0));
  scene.Reset();
  for (int i = 0; i < kCheckSteps; ++i) scene.Step();
  const Varev::ZConstraintBody& body = scene.system->GetBody(0);
  double stretch = 0.0;
  for (std::uint16_t i = 0; i + 1 < kParticles; ++i) {
    ZVec3 a, b;
    body.GetPosition(i, a);
    body.GetPosition(std::uint16_t(i + 1), b);
    stretch = std::max(stretch, double(ZVec3::Distance(a, b)) / kLink);
  }
  ZVec3 end;
  body.GetPosition(kParticles - 1, end);
  state.counters["end_y"] = double(end.y);
  state.counters["stretch"] = stretch;
}

struct BulletChainScene : bench::BulletSoftWorld {
  explicit BulletChainScene(int iterations) : BulletSoftWorld(kGravity * 0.01f), m_nIterations(iterations) {
    Reset();
  }
  ~BulletChainScene() {
    for (auto& chain : chains) world.removeSoftBody(chain.get());
  }
  void Reset() {
    for (auto& chain : chains) world.removeSoftBody(chain.get());
    chains.clear();
    const float length = (kParticles - 1) * kLink * 0.01f;
    for (int b = 0; b < kBodies; ++b) {
      const float z = float(b) * kBodyGap * 0.01f;
      // CreateRope adds the two ends to `res` nodes between them; fixeds 1 fixes the first.
      std::unique_ptr<btSoftBody> chain(btSoftBodyHelpers::CreateRope(*info, btVector3(0, 0, z),
                                                                      btVector3(length, 0, z), kParticles - 2, 1));
      chain->m_cfg.piterations = m_nIterations;
      chain->m_cfg.kDP = 0.0f;
      chain->setTotalMass(float(kParticles - 1));
      chain->setMass(0, 0.0f);
      world.addSoftBody(chain.get());
      chains.push_back(std::move(chain));
    }
  }
  void Step() { world.stepSimulation(0.04f, 0); }

  int m_nIterations;
  std::vector<std::unique_ptr<btSoftBody>> chains;
};

void BM_BulletChain(benchmark::State& state) {
  BulletChainScene scene(int(state.range(0)));
  bench::RunSteps(state, scene, kResetSteps);
  state.SetItemsProcessed(state.iterations() * kBodies * (kParticles - 1) * state.range(0));
  scene.Reset();
  for (int i = 0; i < kCheckSteps; ++i) scene.Step();
  const btSoftBody& chain = *scene.chains[0];
  double stretch = 0.0;
  for (int i = 0; i < chain.m_links.size(); ++i) {
    const btSoftBody::Link& l = chain.m_links[i];
    stretch = std::max(stretch, double((l.m_n[1]->m_x - l.m_n[0]->m_x).length()) / (kLink * 0.01));
  }
  state.counters["nodes"] = double(chain.m_nodes.size());
  state.counters["links"] = double(chain.m_links.size());
  state.counters["end_y"] = double(chain.m_nodes[kParticles - 1].m_x.y()) * 100.0;
  state.counters["stretch"] = stretch;
}

BENCHMARK(BM_ConstraintChain)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletChain)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq
