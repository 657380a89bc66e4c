// The vision system's frame against a brute-force scan of every pair.
//
//   VisionFrame/spread   one frame of the vision event (ZCheckVisible::OnFrameUpdate) in a
//                        loaded scene with 200 seers and 200 seeables spread over a 4000 x 4000
//                        grid: at most 20 seer passes and 5 line tests, each pass scanning the
//                        cells of its box and testing the pairs whose countdown ran out.
//   VisionFrame/onecell  the worst case: all 200 seers and 200 seeables in one cell.
//   BruteForce20/...     the same number of seer passes as a vision frame (20 seers, the next
//                        20 each iteration) over a std::vector of all 200 seeables, every
//                        pair tested each pass: kind mask, itself, range, the items' limit, the
//                        horizontal cone, then the line test.
//   BruteForceAll/...    every one of the 40,000 pairs, what the vision's frames spread out.
// Line tests are faked on both sides: the vision's go to the collision world of a scene without
// one (every test misses, a virtual call), the brute force's to an out-of-line function that
// answers clear. Same positions, directions, ranges, cones and masks on both sides (one seed);
// the brute force's seen bits are consumed. The vision side has the advantage of its grid and
// its per-pair countdowns (a pair seen clearly is tested again only after 60 units of 1/60 s),
// and the disadvantage of its budget bookkeeping; its frame also stops at the fifth line test,
// so it may make fewer than 20 passes ("passes/frame" counts them, outside the timing; a pass
// cut by the line tests counts when it ends). One thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr std::int32_t kListClass = 0x800001a;
constexpr int kSeers = 200;
constexpr int kThings = 200;
constexpr float kRange = 1500.0f;
constexpr float kConeDegrees = 120.0f;
constexpr EngineTicks kFrameTicks = 17;

struct Placement {
  std::vector<ZVec3> seerAt, seerDir, thingAt;
  std::vector<std::uint16_t> thingKind;
};

// One seed for both sides. `oneCell`: everything inside one 250-unit cell.
Placement MakePlacement(bool oneCell) {
  std::mt19937 rng(4242);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const float lo = oneCell ? 1010.0f : 10.0f, hi = oneCell ? 1240.0f : 3990.0f;
  const std::uint16_t kinds[] = {kSeeableItem, kSeeableBody, kSeeablePlayer};
  Placement p;
  for (int i = 0; i < kSeers; ++i) {
    const float angle = uniform(0.0f, 6.2831853f);
    p.seerAt.push_back(ZVec3{uniform(lo, hi), 100.0f, uniform(lo, hi)});
    p.seerDir.push_back(ZVec3{std::sin(angle), 0.0f, std::cos(angle)});
  }
  for (int i = 0; i < kThings; ++i) {
    p.thingAt.push_back(ZVec3{uniform(lo, hi), uniform(0.0f, 150.0f), uniform(lo, hi)});
    p.thingKind.push_back(kinds[i % 3]);
  }
  return p;
}

struct VisionScene {
  explicit VisionScene(const Placement& p) {
    LinkStandardEvents();
    LinkCheckVisible();
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    ZSceneGeomDesc list;
    list.name = "Vision";
    list.classConstant = kListClass;
    desc.geoms.push_back(list);
    for (int i = 0; i < kSeers + kThings; ++i) {
      ZSceneGeomDesc object;
      object.name = (i < kSeers ? "S" : "T") + std::to_string(i);
      object.classConstant = kObjectClass;
      desc.geoms.push_back(object);
    }
    ZScenePackageFiles files;
    std::string error;
    if (!WriteScenePackageFiles("bench", desc, files, error) || !db.LoadScene("bench", std::move(files))) return;
    ZGEOM* owner = nullptr;
    std::vector<ZGEOM*> geoms;
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (!geom) continue;
      if (geom->IsKindOf(&geomclass::ZLIST)) owner = geom;
      if (geom->GetClassConstant() == kObjectClass) geoms.push_back(geom);
    }
    if (!owner || geoms.size() != kSeers + kThings) return;
    vision = static_cast<ZCheckVisible*>(FindRoutClass(GetRoutClassRegistry(), "CheckVisible")->Create());
    if (!vision || !owner->AttachEvent(vision) || !AdvanceEventToStage(vision, kEventRunning, true)) return;
    vision->DisableFrameUpdate();  // the benchmark calls the frame itself
    vision->SetGridExtent(ZVec3{0.0f, -100.0f, 0.0f}, ZVec3{4000.0f, 400.0f, 4000.0f});
    for (int i = 0; i < kSeers; ++i) {
      ZGEOM* seer = geoms[std::size_t(i)];
      const ZVec3 d = p.seerDir[std::size_t(i)];
      // The eye looks along local (0, 0, -1).
      ZMat3 m;
      m.row0 = ZVec3{-d.x, 0.0f, -d.z};
      m.row1 = ZVec3{0.0f, 1.0f, 0.0f};
      ZVec3::Cross(m.row2, m.row1, m.row0);
      seer->GetBaseGeom()->SetMatrixAndPosition(m, p.seerAt[std::size_t(i)]);
      if (vision->AddSeer(seer, kSeeableItem | kSeeableBody | kSeeablePlayer) < 0) return;
      vision->SetVisionRange(seer, kRange);
      vision->SetVisionCone(seer, kConeDegrees);
    }
    for (int i = 0; i < kThings; ++i) {
      ZGEOM* thing = geoms[std::size_t(kSeers + i)];
      if (vision->AddSeeable(thing, p.thingAt[std::size_t(i)], p.thingKind[std::size_t(i)]) == ZCheckVisible::kNone)
        return;
    }
    ok = true;
  }
  void Frame() {
    sys.Timer().m_lGameTicks += kFrameTicks;
    sys.Timer().m_lFrameTime += kFrameTicks;
    vision->OnFrameUpdate();
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  ZCheckVisible* vision = nullptr;
  bool ok = false;
};

void BenchVisionFrame(benchmark::State& state, bool oneCell) {
  VisionScene scene(MakePlacement(oneCell));
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  // Past the first sweeps, when every pair has been tested and carries its countdown.
  for (int f = 0; f < 600; ++f) scene.Frame();
  for (auto _ : state) scene.Frame();
  // Outside the timing: how many seer passes a frame makes (ends of passes, by their times).
  std::vector<EngineTicks> last(kSeers);
  for (int s = 0; s < kSeers; ++s) last[std::size_t(s)] = scene.vision->GetSeerEntry(s).lastUpdate;
  int passes = 0;
  for (int f = 0; f < 100; ++f) {
    scene.Frame();
    for (int s = 0; s < kSeers; ++s) {
      const EngineTicks t = scene.vision->GetSeerEntry(s).lastUpdate;
      passes += t != last[std::size_t(s)];
      last[std::size_t(s)] = t;
    }
  }
  state.counters["passes/frame"] = passes / 100.0;
  int seen = 0;
  for (int s = 0; s < scene.vision->GetSeerCount(); ++s) {
    for (int t = 0; t < kThings; ++t) seen += scene.vision->GetSeerEntry(s).sight[t] >> 7;
  }
  state.counters["pairs seen"] = seen;
}

void BM_VisionFrame_Spread(benchmark::State& state) { BenchVisionFrame(state, false); }
BENCHMARK(BM_VisionFrame_Spread)->Name("VisionFrame/spread");
void BM_VisionFrame_OneCell(benchmark::State& state) { BenchVisionFrame(state, true); }
BENCHMARK(BM_VisionFrame_OneCell)->Name("VisionFrame/onecell");

// --- The brute force: plain vectors, the same rules.

struct BruteSeer {
  ZVec3 eye, dir;
  float range, cone;
  std::uint32_t types;
};
struct BruteThing {
  ZVec3 pos;
  std::uint16_t kind;
};

__attribute__((noinline)) bool FakeLineBlocked(const ZVec3& a, const ZVec3& b) {
  benchmark::DoNotOptimize(a);
  benchmark::DoNotOptimize(b);
  return false;
}

struct BruteScene {
  explicit BruteScene(const Placement& p) {
    const float cone = std::cos(kConeDegrees * 3.14159265f / 360.0f);
    for (int i = 0; i < kSeers; ++i)
      seers.push_back({p.seerAt[std::size_t(i)], p.seerDir[std::size_t(i)], kRange, cone,
                       kSeeableItem | kSeeableBody | kSeeablePlayer});
    for (int i = 0; i < kThings; ++i) things.push_back({p.thingAt[std::size_t(i)], p.thingKind[std::size_t(i)]});
    seen.assign(std::size_t(kSeers * kThings), 0);
  }
  void Pass(int s) {
    const BruteSeer& seer = seers[std::size_t(s)];
    std::uint8_t* row = &seen[std::size_t(s * kThings)];
    for (int t = 0; t < kThings; ++t) {
      const BruteThing& thing = things[std::size_t(t)];
      if (!(thing.kind & seer.types)) continue;
      const ZVec3 d{thing.pos.x - seer.eye.x, thing.pos.y - seer.eye.y, thing.pos.z - seer.eye.z};
      const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (dist > seer.range) {
        row[t] = 0;
        continue;
      }
      if (thing.kind == kSeeableItem && dist > 2000.0f) continue;
      const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
      if (horizontal > 0.0f && (d.x * seer.dir.x + d.z * seer.dir.z) / horizontal < seer.cone) {
        row[t] = 0;
        continue;
      }
      row[t] = FakeLineBlocked(seer.eye, thing.pos) ? 0 : 1;
    }
  }
  std::vector<BruteSeer> seers;
  std::vector<BruteThing> things;
  std::vector<std::uint8_t> seen;
};

void BenchBrute(benchmark::State& state, bool oneCell, int seersPerIteration) {
  BruteScene scene(MakePlacement(oneCell));
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < seersPerIteration; ++i) {
      scene.Pass(next);
      next = next + 1 == kSeers ? 0 : next + 1;
    }
    benchmark::DoNotOptimize(scene.seen.data());
  }
  int seen = 0;
  for (std::uint8_t v : scene.seen) seen += v;
  state.counters["pairs seen"] = seen;
}

void BM_Brute20_Spread(benchmark::State& state) { BenchBrute(state, false, 20); }
BENCHMARK(BM_Brute20_Spread)->Name("BruteForce20/spread");
void BM_Brute20_OneCell(benchmark::State& state) { BenchBrute(state, true, 20); }
BENCHMARK(BM_Brute20_OneCell)->Name("BruteForce20/onecell");
void BM_BruteAll_Spread(benchmark::State& state) { BenchBrute(state, false, kSeers); }
BENCHMARK(BM_BruteAll_Spread)->Name("BruteForceAll/spread");
void BM_BruteAll_OneCell(benchmark::State& state) { BenchBrute(state, true, kSeers); }
BENCHMARK(BM_BruteAll_OneCell)->Name("BruteForceAll/onecell");

}  // namespace
}  // namespace vq
