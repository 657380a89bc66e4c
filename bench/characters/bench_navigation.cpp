// Walkers following routes against Detour's crowd (Debian librecast-dev) on the same floor.
//
//   WalkerUpdate           one walker's frame: move along its targets, hand over to the next
//                          waypoint when it asks (the set-up a character makes), and the
//                          movement query the gait reads.
//   WalkerFrame/200        that for 200 walkers, each going back and forth between two points
//                          across the floor; an arrival asks the path service on the floor's
//                          navigation mesh for the route back (ZMeshPathService::FindPath).
//   DetourCrowdFrame/1     dtCrowd::update for one agent, the anchor of WalkerUpdate.
//   DetourCrowdFrame/200   dtCrowd::update for 200 agents with the same starts and targets;
//                          an arrival requests the move target back (the crowd plans it).
//
// The floor: four boxes, 2000 x 2000 each, side by side (4000 x 4000). The walkers' service
// walks on a mesh of their tops (a polygon each); Recast builds a navigation mesh of the same tops (cell 20,
// agent radius 30, height 180, climb 45) in the set-up. Both sides move at 150 units a second
// in frames of 1/30 s and sum the positions they reach (consumed). Steering is comparable:
// the crowd anticipates turns but runs no obstacle avoidance and no separation; it still
// gathers each agent's neighbours and resolves overlaps between agents, work the walkers do
// not do (they pass through each other); both plan routes over a mesh. items/s counts agent updates; arrivals/1k counts the trips
// ended per 1000 agent updates (outside the timing), about equal when both sides walk the
// same ways at the same speed. One thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/BenchDetourCrowd.h"
#include "engine/navigation/ZStraightWalker.h"
#include "engine/navigation/ZRoute.h"
#include "engine/navigation/pf4/ZMeshPathService.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {
namespace {

using namespace benchcrowd;

// --- Our side.

class WalkerCrowd {
 public:
  explicit WalkerCrowd(int count) : m_Trips(MakeTrips(count)) {
    m_Agents.reserve(m_Trips.size());
    for (const Trip& t : m_Trips) {
      m_Agents.push_back(std::make_unique<Agent>());
      Agent& a = *m_Agents.back();
      a.walker.Place(t.from, ZVec3{0.0f, 0.0f, 1.0f});
      a.walker.SetMode(ZStraightWalker::kModeFollowing);
      Route(a, t.from, t.to);
    }
  }

  // One walker's frame; the sum of its position.
  float Update(int index) {
    Agent& a = *m_Agents[std::size_t(index)];
    a.walker.Move(kSpeed * kFrame, kFrame);
    int state = a.walker.GetPathState();
    for (int guard = 0; state == ZStraightWalker::kPathAdvance && guard < 4; ++guard) {
      if (a.next < a.route.GetWaypointCount() - 1) ++a.next;
      SetUpSegment(a);
      state = a.walker.GetPathState();
    }
    if (state == ZStraightWalker::kPathSegmentEnd || a.walker.GetRemainingDistance() < kArrive) {
      ++m_nArrivals;
      const Trip& t = m_Trips[std::size_t(index)];
      a.forward = !a.forward;
      Route(a, a.walker.GetPosition(), a.forward ? t.to : t.from);
    }
    ZStraightWalker::Movement m;
    a.walker.GetMovement(m);
    const ZVec2 heading = a.walker.GetHeading();
    const ZVec3& p = a.walker.GetPosition();
    return p.x + p.z + m.distanceToEnd + m.wantedDirection.x + heading.y;
  }

  int Count() const { return int(m_Agents.size()); }
  std::int64_t Arrivals() const { return m_nArrivals; }

 private:
  struct Agent {
    ZStraightWalker walker{1, nullptr, nullptr};
    ZRoute route;
    int next = 1;
    bool forward = true;
  };

  void Route(Agent& a, const ZVec3& from, const ZVec3& to) {
    PF4::ZPathRequest request;
    m_Nav.Locate(from, request.start);
    m_Nav.Locate(to, request.target);
    request.route = &a.route;
    if (!m_Nav.FindPath(request) || a.route.GetWaypointCount() < 2) {
      a.walker.ClearTargets();
      return;
    }
    a.next = 1;
    SetUpSegment(a);
  }

  // The whole route is one segment: targets at the next waypoint and the one after it.
  void SetUpSegment(Agent& a) {
    const int last = a.route.GetWaypointCount() - 1;
    for (int k = 0; k < 2; ++k) {
      const int i = a.next + k;
      if (i > last) {
        a.walker.ClearSecondTarget();
        break;
      }
      ZVec3 following{0.0f, 0.0f, 0.0f};
      a.route.GetPositionAfter(i, following);
      a.walker.SetTarget(k, a.route.GetWaypointPosition(i), following,
                         a.route.GetLengthTo(last) - a.route.GetLengthTo(i), i == last);
    }
  }

  std::vector<Trip> m_Trips;
  std::unique_ptr<PF4RunTime::ZData> m_pPathFinder = FloorPathFinder();
  ZMeshPathService m_Nav{*m_pPathFinder};
  std::vector<std::unique_ptr<Agent>> m_Agents;
  std::int64_t m_nArrivals = 0;
};

void WalkerUpdate(benchmark::State& state) {
  WalkerCrowd crowd(1);
  for (auto _ : state) benchmark::DoNotOptimize(crowd.Update(0));
  state.SetItemsProcessed(state.iterations());
  state.counters["arrivals/1k"] = double(crowd.Arrivals()) * 1000.0 / double(state.iterations());
}
BENCHMARK(WalkerUpdate);

void WalkerFrame(benchmark::State& state) {
  WalkerCrowd crowd(int(state.range(0)));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < crowd.Count(); ++i) sum += crowd.Update(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["arrivals/1k"] = double(crowd.Arrivals()) * 1000.0 / double(state.iterations() * state.range(0));
}
BENCHMARK(WalkerFrame)->Arg(kAgents);

void DetourCrowdFrame(benchmark::State& state) { RunDetourCrowdFrames(state); }
BENCHMARK(DetourCrowdFrame)->Arg(1)->Arg(kAgents);

}  // namespace
}  // namespace vq
