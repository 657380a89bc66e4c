// The auto-aim's choice of a target among the characters drawn last frame, against a
// brute-force sight test of every candidate with Bullet.
//
//   AimTargetFinder/N      ZWQ3AimTargetFinder::Update over N drawn characters (ZWQ3Actor,
//                          drawn with the standard skeleton) in front of a camera, a tenth of
//                          them dead, some behind it or outside the screen window, and 12 walls
//                          (solid boxes of the collision world) between them: each drawn
//                          reference resolved, the candidate rules, the projection into the
//                          camera's window, the candidates sorted by screen distance and sight
//                          tests (the collision world's line test towards the aim bone, 50 units
//                          short) made nearest first until one meets no wall.
//   BulletRayTestAll/N     the same references resolved, the same rules and projection, then a
//                          sight test of every candidate with btCollisionWorld::rayTest
//                          (ClosestRayResultCallback) over the same walls as btBoxShape objects
//                          in a btDbvtBroadphase, and the visible one nearest the crosshair
//                          kept: the brute-force way.
//   BulletRayTestNearestFirst/N  Bullet's rayTest in the finder's order (sorted, stopping at
//                          the first visible), to show how much of the difference is the order
//                          and how much the line test itself.
// One thread each. All three must choose the same character (checked in each benchmark: an
// error when they differ); counter "sightTests" says how many rays a search cast (for the
// finder: the count of the nearest-first order it shares with the third side). The aim
// points are the same (ZWQ3AimTargetFinder::SightPoint on every side, taken for each candidate
// tested). Bullet tests the walls as exact boxes; the collision world tests their 12 triangles
// each. The finder's advantage over the brute-force anchor is its order (fewer rays); the
// nearest-first anchor shows what is left once both cast the same rays.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchBulletBoxes.h"
#include "bench/support/BenchPlayerScene.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimTargetFinder.h"

namespace vq {
namespace {

using Finder = ZWQ3AimTargetFinder;
constexpr int kWalls = 12;
const ZVec3 kCamera{0.0f, 160.0f, 0.0f};

// The renderer's list of what it drew last frame.
class DrawList final : public ZRenderStackEntry {
 public:
  int GetDrawnGeoms(std::uint32_t* out, int max) const override {
    const int n = std::min(max, int(drawn.size()));
    std::copy(drawn.begin(), drawn.begin() + n, out);
    return n;
  }
  std::vector<std::uint32_t> drawn;
};

struct Candidate {
  ZGEOM* geom;
  float screenDistance;
};

struct AimLevel {
  explicit AimLevel(int count) : world(4096, 0x40000) {
    ZGROUP* root = world.root;
    ZGeomBuffer* buffer = world.buffer.get();
    level = std::make_unique<test::CollisionBoxLevel>(root, [buffer](std::int32_t classConstant, const char* name) {
      return buffer->CreateGeom(name, classConstant, nullptr)->m_pGeom;
    });
    std::mt19937 random(2468);
    std::uniform_real_distribution<float> across(-1.0f, 1.0f);
    std::uniform_real_distribution<float> depth(150.0f, 3000.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    for (int i = 0; i < kWalls; ++i) {
      const float z = 100.0f + 2500.0f * unit(random);
      const ZVec3 centre{across(random) * z * 0.3f, 160.0f, z};
      const ZVec3 half{10.0f + 30.0f * unit(random), 150.0f, 5.0f};
      level->AddBox(identity, centre, half);
      bullet.AddBox(identity, centre, half);
    }
    built = level->Build();
    bullet.Finish();

    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("Eye", geomclass::ZCAMERA.classConstant, 0));
    camera->SetWorldTransform(identity, kCamera);
    for (int i = 0; i < count; ++i) {
      auto* group = static_cast<ZGROUP*>(
          root->CreateChildGeom(("Guard" + std::to_string(i)).c_str(), geomclass::ZGROUP.classConstant, 0));
      // Most stand within the window (a third of the depth to each side), some outside it and
      // a few behind the camera.
      const float z = i % 16 == 15 ? -depth(random) : depth(random);
      const float spread = i % 8 == 7 ? 1.2f : 0.3f;
      group->m_pBaseGeom->SetPosition(ZVec3{across(random) * std::fabs(z) * spread, 0.0f, z});
      auto* actor = static_cast<ZWQ3Actor*>(group->CreateChildGeom("Body", ZWQ3Actor::kClassConstant, 0));
      if (!actor) return;
      actor->m_pBaseGeom->SetRenderPrim(world.skeletonPrim);
      group->RunInitStages();
      actor->SetActorState(i % 10 == 9 ? ZActor::kStateDead : ZActor::kStateAlive);
      view.drawn.push_back(GetRefFromGeom(actor));
    }
    finder.Init(&view, camera);
    const float tangent = std::tan(camera->GetFov() * 0.5f * 3.14159265f / 180.0f);
    scale = 100.0f / tangent;
    ready = built;
  }
  AimLevel(const AimLevel&) = delete;
  AimLevel& operator=(const AimLevel&) = delete;

  // The finder's rules and window, for the Bullet sides: the candidates with their screen
  // distance. Their sight points are taken when they are tested, as the finder takes them.
  void Candidates(std::vector<Candidate>& out) const {
    out.clear();
    for (std::uint32_t ref : view.drawn) {
      ZGEOM* geom = GetGeomFromRef(ref);
      if (!geom || !geom->IsKindOf<ZWQ3Actor>()) continue;
      if (geom->GetBaseGeom()->GetFlags() & (kGeomHidden | kGeomDisabled)) continue;
      const auto* actor = static_cast<const ZWQ3Actor*>(geom);
      if (!actor->IsAlive() || actor->m_nInteractionBlock != 0 || actor->m_bExcluded) continue;
      ZMat3 rotation;
      ZVec3 at;
      geom->GetWorldTransform(rotation, at);
      ZVec3::Sub(at, at, kCamera);  // the camera is not turned: its frame is the world's
      if (!(at.z > 0.0f) || ZVec3::Length(at) > Finder::kMaxDistance) continue;
      const float x = at.x * scale / at.z, y = at.y * scale / at.z;
      if (!(std::fabs(x) <= Finder::kMaxScreenX) || !(std::fabs(y) <= Finder::kMaxScreenY)) continue;
      out.push_back(Candidate{geom, std::sqrt(x * x + y * y)});
    }
  }
  // Bullet's sight test: no wall between the camera and 50 units short of the point.
  bool BulletSees(const ZVec3& point) {
    ZVec3 delta;
    ZVec3::Sub(delta, point, kCamera);
    const float length = ZVec3::Length(delta);
    ZVec3::Scale(delta, length > Finder::kSightShort ? (length - Finder::kSightShort) / length : 0.0f);
    ZVec3 end;
    ZVec3::Add(end, kCamera, delta);
    btCollisionWorld::ClosestRayResultCallback hit(bench::ToBullet(kCamera), bench::ToBullet(end));
    bullet.World().rayTest(bench::ToBullet(kCamera), bench::ToBullet(end), hit);
    return !hit.hasHit();
  }

  bench::PlayerBenchScene world;
  std::unique_ptr<test::CollisionBoxLevel> level;
  bench::BulletBoxWorld bullet;
  bool built = false;
  bool ready = false;
  ZCAMERA* camera = nullptr;
  DrawList view;
  Finder finder;
  float scale = 0.0f;
};

ZGEOM* BulletAll(AimLevel& level, std::vector<Candidate>& candidates, int& tests) {
  level.Candidates(candidates);
  ZGEOM* best = nullptr;
  float bestDistance = Finder::kNoDistance;
  tests = 0;
  for (const Candidate& c : candidates) {
    ++tests;
    if (level.BulletSees(Finder::SightPoint(c.geom)) && c.screenDistance < bestDistance) {
      best = c.geom;
      bestDistance = c.screenDistance;
    }
  }
  return best;
}

ZGEOM* BulletNearestFirst(AimLevel& level, std::vector<Candidate>& candidates, int& tests) {
  level.Candidates(candidates);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.screenDistance < b.screenDistance; });
  tests = 0;
  for (const Candidate& c : candidates) {
    ++tests;
    if (level.BulletSees(Finder::SightPoint(c.geom))) return c.geom;
  }
  return nullptr;
}

// The finder's choice.
ZGEOM* FinderChoice(AimLevel& level) {
  level.finder.Update(Finder::Context{});
  return GetGeomFromRef(level.finder.GetBestTarget());
}

void BM_AimTargetFinder(benchmark::State& state) {
  AimLevel level(int(state.range(0)));
  if (!level.ready) return state.SkipWithError("the level was refused");
  std::vector<Candidate> candidates;
  int tests = 0;
  ZGEOM* expected = BulletAll(level, candidates, tests);
  ZGEOM* chosen = nullptr;
  for (auto _ : state) {
    chosen = FinderChoice(level);
    benchmark::DoNotOptimize(chosen);
  }
  if (!chosen || chosen != expected) return state.SkipWithError("the finder's choice differs from Bullet's");
  BulletNearestFirst(level, candidates, tests);
  state.counters["candidates"] = double(candidates.size());
  state.counters["sightTests"] = double(tests);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AimTargetFinder)->Arg(32)->Arg(128);

// Bullet's side with `Choose` casting the sight tests (every candidate, or nearest first).
template <ZGEOM* (*Choose)(AimLevel&, std::vector<Candidate>&, int&)>
void BM_BulletRayTest(benchmark::State& state) {
  AimLevel level(int(state.range(0)));
  if (!level.ready) return state.SkipWithError("the level was refused");
  std::vector<Candidate> candidates;
  candidates.reserve(std::size_t(state.range(0)));
  ZGEOM* expected = FinderChoice(level);
  ZGEOM* chosen = nullptr;
  int tests = 0;
  for (auto _ : state) {
    chosen = Choose(level, candidates, tests);
    benchmark::DoNotOptimize(chosen);
  }
  if (!chosen || chosen != expected) return state.SkipWithError("Bullet's choice differs from the finder's");
  state.counters["candidates"] = double(candidates.size());
  state.counters["sightTests"] = double(tests);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_BulletRayTest, BulletAll)->Name("BM_BulletRayTestAll")->Arg(32)->Arg(128);
BENCHMARK_TEMPLATE(BM_BulletRayTest, BulletNearestFirst)->Name("BM_BulletRayTestNearestFirst")->Arg(32)->Arg(128);

}  // namespace
}  // namespace vq
