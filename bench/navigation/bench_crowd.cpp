// Walkers steering on the navigation mesh against Detour's crowd (Debian librecast-dev).
//
//   BoidFrame/N          one frame of N walkers (ZBoidList::UpdateAll: corner check, avoidance,
//                        advance, push, clamp to the mesh), then each owner's part: the body
//                        takes the push and follows the steering point, and a walker that
//                        arrived turns back along its trip.
//   DetourCrowdFrame/N   dtCrowd::update for N agents with the same trips, obstacle avoidance
//                        (the crowd's default quality, type 3) and separation on, then the same
//                        turn back on arrival (the crowd plans the new request).
//
// The floor: 4000 x 4000, flat. The walkers' mesh is a 20 x 20 grid of 200-unit squares
// written by ZNavMeshWriter, under its path finder (PF4RunTime::ZData); Recast builds the
// crowd's one-tile mesh from the same floor (bench/support/BenchDetourCrowd.h). Trips are the same random pairs of points on both sides,
// walked back and forth at 150 units a second in frames of 1/30 s; both sides sum the
// positions they reach (consumed). The walkers are handed their trip's end as their waypoint
// (an open floor needs no route search), while the crowd keeps a path corridor over its
// polygons; the crowd samples velocities for its avoidance, the walkers test candidate
// detours with line casts. One thread. arrivals/1k counts trips ended per 1000 agent frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/BenchDetourCrowd.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZData.h"
#include "tests/support/VqNavGrid.h"

namespace vq {
namespace {

using namespace benchcrowd;

// The walkers' mesh spans 0..4000; trips are on -2000..2000.
constexpr float kShift = kFloorHalf;

float BenchRandom(void* self) {
  auto& state = *static_cast<std::uint32_t*>(self);
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}
float BenchRandomSigned(void* self) { return BenchRandom(self) * 2.0f - 1.0f; }

class BoidCrowd {
 public:
  explicit BoidCrowd(int count)
      : m_Trips(MakeTrips(count)),
        m_Grid(20, 20, 200.0f),
        m_pFinder(PF4RunTime::ZData::Create(m_Grid.Payload(), "bench floor")) {
    m_Source = {&BenchRandom, &BenchRandomSigned, &m_RandomState};
    m_Previous = SetMathRandomSource(&m_Source);
    m_Walkers.reserve(m_Trips.size());
    for (const Trip& t : m_Trips) {
      m_Walkers.push_back(std::make_unique<Walker>());
      Walker& w = *m_Walkers.back();
      w.boid = std::make_unique<ZHumanBoid>(m_List.TakeId(), m_pFinder.get(), &w.agent, nullptr);
      m_List.Append(w.boid.get());
      w.boid->m_fMaxSpeed = kSpeed;
      w.boid->PlaceAt(Shifted(t.from));
      Head(w, Shifted(t.to));
    }
  }
  ~BoidCrowd() {
    for (auto& w : m_Walkers) {
      m_List.Remove(w->boid.get());
      m_pFinder->RemoveAgent(w->agent);
    }
    SetMathRandomSource(m_Previous);
  }

  float Frame() {
    m_List.UpdateAll(kFrame);
    float sum = 0.0f;
    for (std::size_t i = 0; i < m_Walkers.size(); ++i) {
      Walker& w = *m_Walkers[i];
      ZHumanBoid& b = *w.boid;
      const ZVec2 push = b.GetPush();
      if (push.x != 0.0f || push.y != 0.0f) b.MoveTracker(-1.0f, push.x, push.y, kFrame);
      b.MoveTracker(kSpeed, 0.0f, 0.0f, kFrame);
      const ZVec3& target = b.GetCurrentWaypoint().position;
      const float dx = b.GetTracker().x - target.x, dz = b.GetTracker().z - target.z;
      if (dx * dx + dz * dz < kArrive * kArrive) {
        ++m_nArrivals;
        w.forward = !w.forward;
        const Trip& t = m_Trips[i];
        Head(w, Shifted(w.forward ? t.to : t.from));
      }
      sum += b.GetTracker().x + b.GetTracker().z;
    }
    return sum;
  }

  std::int64_t Arrivals() const { return m_nArrivals; }

 private:
  struct Walker {
    ZNavAgent agent;
    std::unique_ptr<ZHumanBoid> boid;
    bool forward = true;
  };

  static ZVec3 Shifted(const ZVec3& p) { return {p.x + kShift, p.y, p.z + kShift}; }
  static void Head(Walker& w, const ZVec3& to) {
    const ZVec3 none{0.0f, 0.0f, 0.0f};
    w.boid->SetNextWaypoint(to, none, 0.0f, true);
    w.boid->SetNextWaypoint(to, none, 0.0f, true);
    w.boid->m_eState = ZBoid::kSteering;
  }

  std::vector<Trip> m_Trips;
  VqNavGrid m_Grid;
  std::unique_ptr<PF4RunTime::ZData> m_pFinder;   // the floor's path finder
  ZBoidList m_List;
  std::vector<std::unique_ptr<Walker>> m_Walkers;
  std::int64_t m_nArrivals = 0;
  std::uint32_t m_RandomState = 7u;
  ZMathRandomSource m_Source{};
  const ZMathRandomSource* m_Previous = nullptr;
};

// Frames run before timing so that both crowds are spread along their trips.
constexpr int kWarmFrames = 90;

// Frames of state.range(0) agents after the warm-up, with their arrivals per thousand agent
// frames.
template <class Crowd>
void RunFrames(benchmark::State& state, Crowd& crowd) {
  for (int i = 0; i < kWarmFrames; ++i) benchmark::DoNotOptimize(crowd.Frame());
  const std::int64_t before = crowd.Arrivals();
  for (auto _ : state) benchmark::DoNotOptimize(crowd.Frame());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["arrivals/1k"] =
      double(crowd.Arrivals() - before) * 1000.0 / double(state.iterations() * state.range(0));
}

void BoidFrame(benchmark::State& state) {
  BoidCrowd crowd(int(state.range(0)));
  RunFrames(state, crowd);
}
BENCHMARK(BoidFrame)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// Radius 35: the walkers pass at 70 between centres.
void DetourCrowdFrame(benchmark::State& state) {
  DetourCrowd crowd(int(state.range(0)), CrowdSettings::Avoiding(35.0f));
  if (!crowd.Ready()) {
    state.SkipWithError("the Detour crowd could not be set up");
    return;
  }
  RunFrames(state, crowd);
}
BENCHMARK(DetourCrowdFrame)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
