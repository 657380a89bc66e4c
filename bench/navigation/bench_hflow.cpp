// The crowd's frame work for 1,000 and 10,000 people, against plain loops over the same data.
//
//   HFlowScheduler/N      one scheduler step with every person walking (a walker is updated
//                         every frame: steer by the cell's openness, step, ease the height), and
//                         the timers' share of the crowd visited.
//   PlainWalkSoA/N        the floor: the same walk (ChooseHeading, the turn limit, the step
//                         into an open cell, the height) as one loop over arrays of x, z, height
//                         and heading, no scheduler, no state dispatch.
//   HFlowSeparation/N     SeparatePersons with the 64 nearest people making way for one another,
//                         two static circles and the player.
//   HFlowSpatialHash/N    RebuildSpatialHash, then one neighbour query (the 3 x 3 cells around
//                         each person, CollectNearby) per person.
//   UnorderedMapHash/N    the same rebuild and queries with std::unordered_map<cell, first
//                         person> and the same next-person links (its own fast path: find).
//   HFlowFrame/N          a whole OnFrameUpdate-like frame: scheduler, separation, hash.
//
// The crowd stands on a 200 x 100 grid (20,000 cells, 50 units each) with a wall across it,
// loaded from a scene package as a level's crowd is; the plain loops read the same grid's cells
// and start from the same persons. Speeds 0.1 cells a frame. Each side sums its positions or
// query counts (consumed). One thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchScene.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {
namespace {

constexpr int kW = 200, kH = 100;
constexpr float kSpeed = 0.1f;
constexpr float kDt = 1.0f / 30.0f;

std::vector<std::uint8_t> BenchGrid() {
  ZHFlowGridDesc g;
  g.width = kW;
  g.height = kH;
  std::vector<bool> open(std::size_t(kW) * kH, true);
  for (int z = 10; z < 90; ++z) open[std::size_t(100 + z * kW)] = false;
  g.cells = MakeHFlowCells(kW, kH, open, {});
  g.lightWidth = g.paradeWidth = kW;
  g.lightHeight = g.paradeHeight = kH;
  g.lightMap.assign(open.size(), 0);
  g.paradeMap.assign(open.size(), ZHFlowGrid::kOffRoute);
  g.circles.push_back({ZVec3{0.0f, 0.0f, 0.0f}, 60.0f});
  g.circles.push_back({ZVec3{-2000.0f, 1000.0f, 0.0f}, 60.0f});
  return WriteHFlowGrid(g);
}

class BenchCrowd {
 public:
  explicit BenchCrowd(int persons) : m_Db("bench") {
    ZSceneDesc desc;
    ZSceneGeomDesc crowd;
    crowd.name = "Crowd";
    crowd.classConstant = ZHFlow::kClassConstant;
    auto number = [](const char* name, float v) {
      ZSceneProperty p;
      p.name = name;
      p.type = ZSceneProperty::kFloat;
      p.vec[0] = v;
      return p;
    };
    crowd.properties.push_back(number("m_fWidth", kW * 0.5f));
    crowd.properties.push_back(number("m_fDepth", kH * 0.5f));
    ZSceneProperty count;
    count.name = "m_lPersonCount";
    count.integer = persons;
    crowd.properties.push_back(count);
    crowd.dataBlocks.push_back({"m_lGrid", BenchGrid()});
    desc.geoms.push_back(crowd);
    LinkCrowdClasses();
    FinaliseSceneClassRegistries();
    if (!bench::LoadBenchScene(m_Db, desc)) return;
    ZGEOM* geom = m_Db.GetRoot()->FindByPath("Crowd");
    if (!geom || !geom->IsKindOf<ZHFlow>()) return;
    m_pFlow = static_cast<ZHFlow*>(geom);
    for (int i = 0; i < ZHFlow::kSpeedEntries; ++i) m_pFlow->SetSpeed(i, kSpeed);
    // Everyone walks, with timers that do not run out during a benchmark.
    for (ZHFlowInstance& p : m_pFlow->Persons()) {
      m_pFlow->ChangePersonState(p, ZHFlow::kStateWalk);
      p.m_Timer = 250;
    }
    ZHFlowScheduler& s = *m_pFlow->GetScheduler();
    for (ZHFlowInstance*& head : s.m_apSlots) head = nullptr;
    for (ZHFlowInstance& p : m_pFlow->Persons()) s.Insert(&p, 1);
    m_pFlow->RebuildSpatialHash();
    const int nearest = std::min<int>(ZHFlow::kNearest, int(m_pFlow->Persons().size()));
    for (int i = 0; i < nearest; ++i) m_pFlow->m_apNearest[i] = &m_pFlow->Persons()[std::size_t(i) * 7 % m_pFlow->Persons().size()];
    m_pFlow->m_nNearest = nearest;
    m_pFlow->SetPlayerGridPosition(ZVec3{50.0f, 0.0f, 50.0f});
  }
  ~BenchCrowd() { m_Db.UnloadScene(); }
  ZHFlow* Flow() const { return m_pFlow; }

 private:
  ZEngineDataBase m_Db;
  ZHFlow* m_pFlow = nullptr;
};

bool Ready(benchmark::State& state, const BenchCrowd& crowd) {
  if (crowd.Flow() && int(crowd.Flow()->Persons().size()) == state.range(0)) return true;
  state.SkipWithError("the crowd did not load");
  return false;
}

double SumPositions(const ZHFlow& flow) {
  double sum = 0.0;
  for (const ZHFlowInstance& p : flow.Persons()) sum += p.m_X + p.m_Z;
  return sum;
}

void HFlowScheduler(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  for (auto _ : state) crowd.Flow()->StepScheduler(kDt);
  benchmark::DoNotOptimize(SumPositions(*crowd.Flow()));
}

// The walk of ZStateWalk over arrays.
void PlainWalkSoA(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  const ZHFlowGrid& grid = *crowd.Flow()->GetGrid();
  const std::size_t n = crowd.Flow()->Persons().size();
  std::vector<float> xs(n), zs(n), hs(n);
  std::vector<std::int16_t> headings(n);
  std::vector<std::uint8_t> randoms(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ZHFlowInstance& p = crowd.Flow()->Persons()[i];
    xs[i] = p.m_X;
    zs[i] = p.m_Z;
    hs[i] = p.m_Height;
    headings[i] = p.m_Heading;
    randoms[i] = crowd.Flow()->RandomByte(std::uint32_t(i));
  }
  const float step = kDt * 30.0f * kSpeed;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t cell = grid.CellAt(xs[i], zs[i]);
      const std::uint8_t r = randoms[i];
      const std::uint16_t want = ZHFlow::ZStateBase::ChooseHeading(cell, std::uint16_t(headings[i]),
                                                                    std::uint16_t(r * 32), 2 + (r & 1));
      if (want != std::uint16_t(headings[i])) {
        const int limit = ZHFlowGrid::Openness(cell, (std::uint16_t(headings[i]) >> 14) & 3) == 1 ? 2048 : 256;
        int diff = std::int16_t(std::uint16_t(want - std::uint16_t(headings[i])));
        diff = diff > limit ? limit : (diff < -limit ? -limit : diff);
        headings[i] = std::int16_t(std::uint16_t(std::uint16_t(headings[i]) + diff));
      }
      const float angle = float(headings[i]) * (6.2831853f / 65536.0f);
      const float x = xs[i] + std::cos(angle) * step, z = zs[i] + std::sin(angle) * step;
      if (grid.CellAt(x, z) & 0xFFFFu) {
        xs[i] = x;
        zs[i] = z;
      }
      hs[i] += (float(ZHFlowGrid::FloorHeight(cell)) - hs[i]) * 0.1f;
    }
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += xs[i] + zs[i] + hs[i];
  benchmark::DoNotOptimize(sum);
}

void HFlowSeparation(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  for (auto _ : state) crowd.Flow()->SeparatePersons();
  benchmark::DoNotOptimize(SumPositions(*crowd.Flow()));
}

void HFlowSpatialHash(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  ZHFlow& flow = *crowd.Flow();
  ZHFlowInstance* found[ZHFlow::kNearest];
  std::int64_t total = 0;
  for (auto _ : state) {
    flow.RebuildSpatialHash();
    for (const ZHFlowInstance& p : flow.Persons())
      total += flow.CollectNearby(p.m_X, p.m_Z, p.m_Height, 2, &p, found, ZHFlow::kNearest);
  }
  benchmark::DoNotOptimize(total);
  state.counters["found/person"] = double(total) / double(state.iterations()) / double(flow.Persons().size());
}

void UnorderedMapHash(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  const ZHFlow& flow = *crowd.Flow();
  const std::vector<ZHFlowInstance>& people = flow.Persons();
  std::unordered_map<std::int32_t, std::int32_t> heads;  // cell -> first person + 1
  std::vector<std::int32_t> next(people.size(), 0);
  const int w = flow.GetGrid()->Width(), h = flow.GetGrid()->Height();
  auto clamp = [](float v, int size) { return v < 0.0f ? 0 : (v >= float(size - 1) ? size - 1 : int(v)); };
  std::int64_t total = 0;
  for (auto _ : state) {
    heads.clear();
    for (std::size_t i = 0; i < people.size(); ++i) {
      std::int32_t& head = heads[clamp(people[i].m_X, w) + clamp(people[i].m_Z, h) * w];
      next[i] = head;
      head = std::int32_t(i + 1);
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
      const ZHFlowInstance& p = people[i];
      const int cx = clamp(p.m_X, w), cz = clamp(p.m_Z, h);
      int found = 0;
      for (int z = std::max(0, cz - 1); z <= std::min(h - 1, cz + 1); ++z) {
        for (int x = std::max(0, cx - 1); x <= std::min(w - 1, cx + 1); ++x) {
          const auto it = heads.find(x + z * w);
          if (it == heads.end()) continue;
          for (std::int32_t k = it->second; k; k = next[std::size_t(k - 1)]) {
            const ZHFlowInstance& q = people[std::size_t(k - 1)];
            if (&q != &p && std::fabs(q.m_Height - p.m_Height) < 100.0f && found < ZHFlow::kNearest) ++found;
          }
        }
      }
      total += found;
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["found/person"] = double(total) / double(state.iterations()) / double(people.size());
}

void HFlowFrame(benchmark::State& state) {
  BenchCrowd crowd(int(state.range(0)));
  if (!Ready(state, crowd)) return;
  ZHFlow& flow = *crowd.Flow();
  for (auto _ : state) {
    flow.StepScheduler(kDt);
    flow.SeparatePersons();
    flow.RebuildSpatialHash();
  }
  benchmark::DoNotOptimize(SumPositions(flow));
}

BENCHMARK(HFlowScheduler)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainWalkSoA)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(HFlowSeparation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(HFlowSpatialHash)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMapHash)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(HFlowFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
