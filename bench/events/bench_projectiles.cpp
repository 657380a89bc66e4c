// Projectiles in a scene of boxes against the same segment tests done with Bullet.
//
//   ProjectileFrame   a loaded scene with 100 straight projectiles (15,000 units a second,
//                     every one its own start and direction) and 20 ballistic ones (their own
//                     throws), among 1,000 turned boxes of level geometry (sizes 20 to 80 units
//                     half, in a cube of 4,000 units), each a solid mesh of 12 triangles with its
//                     octree standing in one room of the collision world; one event walk
//                     per frame of 1/30 s. Every frame starts from the same placements (each
//                     projectile put back where it started, a ballistic one's path started
//                     again), so each frame does the same tests; the putting back (120 moves)
//                     is timed with the frame.
//   CollisionWorldSegments
//                     the segment tests one frame makes, recorded once with their arguments,
//                     replayed against the collision world (ZCollisionBase::LineTest, nearest
//                     hit: the rooms along the segment, the boxes' layer octree, their meshes).
//   BulletRayTests    the same segments replayed with btCollisionWorld::rayTest (closest hit)
//                     over the same boxes as btBoxShape objects in a btDbvtBroadphase, Bullet's
//                     usual ray query, their bounds computed once before timing.
// The two replays do the same tests on the same boxes; a segment that starts inside a box meets
// the mesh's faces from behind, which a one-sided test passes through, while Bullet reports a
// hit, so the hit counts may differ by those. One thread; both sides' hit counts are consumed.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchBulletBoxes.h"
#include "bench/support/BenchScene.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/projectiles/ZProjectile.h"
#include "engine/eventsbase/projectiles/ZProjectileBallistic.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/collision/CollisionBoxLevel.h"

namespace vq {
namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr int kBoxes = 1000;
constexpr int kStraight = 100;
constexpr int kBallistic = 20;
constexpr float kField = 2000.0f;
constexpr float kSpeed = 15000.0f;

// A scene segment test with its arguments.
struct Segment {
  ZVec3 start, delta;
  std::uint32_t first = 0, flag = 0, last = 0;
  std::uint8_t flags = 0;
  int mode = 0;
};

// Passes every test on to the collision world and writes the tests down.
class RecordingWorld final : public ZCollisionBase {
 public:
  explicit RecordingWorld(ZCollisionBase& world) : m_World(world) {}
  bool LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t flags, int mode,
                std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) override {
    segments.push_back({start, delta, first, flag, last, flags, mode});
    return m_World.LineTest(first, start, delta, flags, mode, flag, last, hit);
  }
  std::vector<Segment> segments;

 private:
  ZCollisionBase& m_World;
};

struct Box {
  ZMat3 rotation;
  ZVec3 centre, half;
};

std::vector<Box> MakeBoxes() {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> coord(-kField, kField);
  std::uniform_real_distribution<float> size(20.0f, 80.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Box> boxes;
  for (int i = 0; i < kBoxes; ++i) {
    ZVec3 axis{unit(random), unit(random), unit(random)};
    if (ZVec3::Normalize(axis) < 1e-3f) axis = ZVec3{0.0f, 1.0f, 0.0f};
    Box b;
    ZMat3::SetAxisAngle(b.rotation, unit(random) * 3.1415927f, axis);
    b.centre = ZVec3{coord(random), coord(random), coord(random)};
    b.half = ZVec3{size(random), size(random), size(random)};
    boxes.push_back(b);
  }
  return boxes;
}

struct ProjectileScene {
  ProjectileScene() {
    LinkProjectiles();
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    for (int i = 0; i < kStraight + kBallistic; ++i) {
      ZSceneGeomDesc object;
      object.name = "P" + std::to_string(i);
      object.classConstant = kObjectClass;
      desc.geoms.push_back(object);
    }
    if (!bench::LoadBenchScene(db, desc)) return;
    ZGROUP* root = db.GetRoot();
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [root](std::int32_t classConstant, const char* name) { return root->CreateChildGeom(name, classConstant, 0); });
    for (const Box& b : MakeBoxes()) level->AddBox(b.rotation, b.centre, b.half);
    if (!level->Build()) return;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coord(-kField, kField);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    ZRoutClassEntry* straight = FindRoutClass(GetRoutClassRegistry(), "Projectile");
    ZRoutClassEntry* ballistic = FindRoutClass(GetRoutClassRegistry(), "ProjectileBallistic");
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (!geom || geom->IsKindOf(&geomclass::ZGROUP)) continue;
      const bool isStraight = int(shots.size()) < kStraight;
      auto* shot = static_cast<ZProjectileBase*>((isStraight ? straight : ballistic)->Create());
      if (!geom->AttachEvent(shot) || !AdvanceEventToStage(shot, kEventRunning, true)) return;
      const ZVec3 start{coord(random), coord(random), coord(random)};
      geom->SetPosition(start);
      ZProjectileLaunch launch;
      launch.speed = kSpeed;
      launch.range = 1e9f;
      ZVec3 aim{unit(random), unit(random), unit(random)};
      if (ZVec3::Normalize(aim) < 1e-3f) aim = ZVec3{1.0f, 0.0f, 0.0f};
      ZVec3::AddScaled(launch.target, start, aim, isStraight ? 1000.0f : 400.0f);
      shot->Reset();
      shot->Launch(launch);
      launchFlags.push_back(shot->m_ProjectileFlags);
      shots.push_back(shot);
      geoms.push_back(geom);
      starts.push_back(start);
      ZMat3 m;
      geom->GetBaseGeom()->GetMatrix(m);
      rotations.push_back(m);
      if (!isStraight) {
        ZVec3 velocity;
        ZVec3::Sub(velocity, launch.target, start);
        velocities.push_back(velocity);
      }
    }
    ok = int(shots.size()) == kStraight + kBallistic;
  }

  // Everything back where it started, then one frame of 1/30 s.
  void Frame() {
    const float t0 = float(sys.Timer().m_lGameTicks) / 1024.0f;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      geoms[i]->SetMatrixAndPosition(rotations[i], starts[i]);
      if (i < std::size_t(kStraight)) {
        // A shot that hit a box last frame finished there; it flies afresh.
        auto* bullet = static_cast<ZProjectile*>(shots[i]);
        bullet->m_ProjectileFlags = launchFlags[i];
        bullet->m_fDistance = 0.0f;
        bullet->m_lHits = 0;
        bullet->m_rIgnored = 0;
        geoms[i]->GetBaseGeom()->Enable();
      } else {
        auto* grenade = static_cast<ZProjectileBallistic*>(shots[i]);
        grenade->m_ProjectileFlags = 0;
        grenade->m_Path.Init(starts[i], velocities[i - kStraight], ZVec3{0.0f, -ZProjectileBallistic::kGravity, 0.0f},
                             0.0f, t0);
      }
    }
    ++frame;
    sys.Timer().m_lFrameTime = sys.Timer().m_lGameTicks = std::int32_t(std::int64_t(frame) * 1024 / 30);
    db.Context().EventLists().Walk(sys.FrameTime(), false, nullptr);
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::unique_ptr<test::CollisionBoxLevel> level;  // goes before the scene
  std::vector<ZProjectileBase*> shots;
  std::vector<std::uint32_t> launchFlags;  // each shot's flags as launched
  std::vector<ZGEOM*> geoms;
  std::vector<ZVec3> starts;
  std::vector<ZMat3> rotations;
  std::vector<ZVec3> velocities;
  std::int64_t frame = 0;
  bool ok = false;
};

// The segments of one frame of the scene.
std::vector<Segment> RecordFrame(ProjectileScene& scene) {
  RecordingWorld recorder(scene.level->world);
  ZCollisionBase* previous = SetCollisionWorld(&recorder);
  scene.Frame();
  SetCollisionWorld(previous);
  return recorder.segments;
}

void BM_ProjectileFrame(benchmark::State& state) {
  ProjectileScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  scene.Frame();
  const std::vector<Segment> segments = RecordFrame(scene);
  if (segments.size() < std::size_t(kStraight + kBallistic)) {
    state.SkipWithError("the projectiles made fewer tests than there are projectiles");
    return;
  }
  for (auto _ : state) scene.Frame();
  state.counters["tests/frame"] = double(segments.size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * (kStraight + kBallistic));
}
BENCHMARK(BM_ProjectileFrame);

void BM_CollisionWorldSegments(benchmark::State& state) {
  ProjectileScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  scene.Frame();
  const std::vector<Segment> segments = RecordFrame(scene);
  std::int64_t hits = 0;
  for (auto _ : state) {
    for (const Segment& s : segments) {
      ZCollisionHit hit;
      hits += scene.level->world.LineTest(s.first, s.start, s.delta, s.flags, s.mode, s.flag, s.last, hit) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/frame"] = double(hits) / double(state.iterations());
  state.counters["tests/frame"] = double(segments.size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(segments.size()));
}
BENCHMARK(BM_CollisionWorldSegments);


void BM_BulletRayTests(benchmark::State& state) {
  std::vector<Segment> segments;
  {
    ProjectileScene scene;
    if (!scene.ok) {
      state.SkipWithError("the scene did not build");
      return;
    }
    scene.Frame();
    segments = RecordFrame(scene);
  }
  bench::BulletBoxWorld anchor;
  for (const Box& b : MakeBoxes()) anchor.AddBox(b.rotation, b.centre, b.half);
  anchor.Finish();
  btCollisionWorld& world = anchor.World();
  std::int64_t hits = 0;
  for (auto _ : state) {
    for (const Segment& s : segments) {
      const btVector3 from = bench::ToBullet(s.start);
      const btVector3 to = from + bench::ToBullet(s.delta);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      world.rayTest(from, to, result);
      hits += result.hasHit() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/frame"] = double(hits) / double(state.iterations());
  state.counters["tests/frame"] = double(segments.size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(segments.size()));
}
BENCHMARK(BM_BulletRayTests);

}  // namespace
}  // namespace vq
