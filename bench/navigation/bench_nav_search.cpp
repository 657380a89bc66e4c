// Routes between random points of a generated floor against Detour (Debian librecast-dev).
//
//   NavFindRoute     ZNavSearch::FindRoute: the hierarchical search over graphs and exit tables,
//                    the unrolling into portals, the funnel and the corridor's mending round
//                    vertices it bends at for nothing, into a route buffer.
//   DetourFindPath   dtNavMeshQuery::findPath + findStraightPath (no options) on the Detour mesh
//                    Recast builds from the same floor's triangles.
//   RouteLengths     both sides' routes for every pair, once: the same pairs joined on both
//                    sides, no route shorter than the straight line (else the benchmark fails),
//                    and the lengths side by side, with the distribution of the difference;
//                    each pair where ours is longer by more than a unit is listed on stderr
//                    with both routes' points.
//
// The floor: 40 x 40 cells of 100 units (4000 x 4000): 16 rooms of 10 x 10 cells walled off from
// each other but for a two-cell opening in each wall, and about 8% of the cells left out as
// pillars (a fixed draw). Ours: each cell a square polygon, each room a graph of our payload
// (written by ZNavMeshWriter). Detour's: the open cells as two triangles each, through Recast
// with a walker's settings (radius 30, height 180, voxels of 10 x 5, Recast's sample values for
// the rest: bench/support/BenchRecastMesh.h) into one tile, its query with 2,048 nodes and a
// 256-polygon path. Starts and goals are drawn in open cells, then moved to the nearest point of
// Detour's mesh (which stands the agent's radius off walls and pillars), and both sides use
// those points. Both sides get the same 1,000 start/goal pairs, located beforehand (our component and graph; Detour's findNearestPoly), so each timed
// call is one route between two known points; each sums the points and the length it returns
// (consumed). Counters: routes per second (items/s), nodes touched per route (our pool's open and
// closed entries; Detour's node pool), our nodes expanded and corridors pulled again (led round a
// vertex) per route, and failed routes per 1,000
// (a few additions a route on each side, inside the timing: pausing the clock for them cost
// more than a route's search). One thread.
//
// The two searches differ by design: ours expands only exits between graphs (their ways
// inside a graph precomputed at build time) and keeps a margin from the portal ends that are
// corners of the floor (0.4 of min(L - 5, 100), 38 on a cell's edge); Detour runs
// A* over the merged polygons and pulls the string tight against their edges, which stand the
// agent's radius off the walls.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchRecastMesh.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/search/ZNavSearch.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

constexpr int kCells = 40;
constexpr float kCell = 100.0f;
constexpr int kPairs = 1000;
constexpr int kMaxPath = 256;
// Recast's agent and voxels: the agent's radius is the walls' margin.
constexpr float kAgentRadius = 30.0f;
constexpr float kRecastCell = 10.0f;

struct Floor {
  test::NavGrid grid;
  std::vector<std::pair<ZVec3, ZVec3>> pairs;
};

const Floor& GetFloor() {
  static const Floor floor = [] {
    Floor f;
    f.grid.m_CellsX = f.grid.m_CellsZ = kCells;
    f.grid.m_Cell = kCell;
    f.grid.m_BlockX = f.grid.m_BlockZ = 10;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> cell(0, kCells - 1);
    // Rooms: a wall along the last row and column of every 10 x 10 block, open in two cells
    // of each side, then scattered pillars.
    for (int a = 0; a < kCells; ++a)
      for (int b = 9; b < kCells - 1; b += 10) {
        if (a % 10 == 4 || a % 10 == 5) continue;
        f.grid.m_Blocked.insert({b, a});
        f.grid.m_Blocked.insert({a, b});
      }
    const std::size_t walls = f.grid.m_Blocked.size();
    while (f.grid.m_Blocked.size() < walls + kCells * kCells / 12) f.grid.m_Blocked.insert({cell(rng), cell(rng)});
    std::uniform_real_distribution<float> inCell(5.0f, kCell - 5.0f);
    auto point = [&] {
      for (;;) {
        const int i = cell(rng), k = cell(rng);
        if (f.grid.m_Blocked.count({i, k})) continue;
        return ZVec3{i * kCell + inCell(rng), 0.0f, k * kCell + inCell(rng)};
      }
    };
    for (int p = 0; p < kPairs; ++p) f.pairs.push_back({point(), point()});
    return f;
  }();
  return floor;
}

// --- Our side.

// The starts and goals on Detour's mesh (GetDetourSide), or as drawn when it is not there.
const std::vector<std::pair<ZVec3, ZVec3>>& Pairs();

struct OurSide {
  ZNavMesh mesh;
  std::unique_ptr<ZNavSearch> search;
  std::vector<std::pair<ZNavLocation, ZNavLocation>> pairs;
};

ZNavLocation Locate(const ZNavMesh& mesh, const ZVec3& p) {
  ZNavLocation at;
  at.m_vPos = p;
  for (int g = 0; g < mesh.GetGraphCount(); ++g) {
    const int c = mesh.ComponentAt(g, p.x, p.z);
    if (c < 0) continue;
    at.m_Component = std::int16_t(c);
    at.m_Graph = std::int16_t(g);
    at.m_Inside = 1;
    break;
  }
  return at;
}

OurSide& GetOurSide() {
  static OurSide* side = [] {
    auto* s = new OurSide;
    std::vector<std::uint8_t> payload;
    std::string error;
    if (!ZNavMeshWriter::Build(test::NavGridSource(GetFloor().grid), payload, &error) ||
        !s->mesh.Bind(std::move(payload), "bench", &error)) {
      std::fprintf(stderr, "bench_nav_search: %s\n", error.c_str());
      std::abort();
    }
    s->search = std::make_unique<ZNavSearch>(s->mesh);
    for (const auto& [a, b] : Pairs()) s->pairs.push_back({Locate(s->mesh, a), Locate(s->mesh, b)});
    return s;
  }();
  return *side;
}

void NavFindRoute(benchmark::State& state) {
  OurSide& side = GetOurSide();
  ZNavRouteBuffer route;
  std::size_t next = 0;
  double sum = 0.0;
  long long touched = 0, expanded = 0, repulls = 0, failed = 0, routes = 0;
  for (auto _ : state) {
    const auto& [from, to] = side.pairs[next];
    next = (next + 1) % side.pairs.size();
    const bool found = side.search->FindRoute(from, to, route, 0xFFFF, true);
    sum += route.GetCost() + route.GetSize();
    const ZNavSearchStats& stats = side.search->GetLastStats();
    touched += stats.m_Touched;
    expanded += stats.m_Expanded;
    repulls += stats.m_Repulls;
    failed += !found;
    ++routes;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["touched/route"] = double(touched) / double(routes);
  state.counters["expanded/route"] = double(expanded) / double(routes);
  state.counters["repulls/route"] = double(repulls) / double(routes);
  state.counters["failed/1k"] = 1000.0 * double(failed) / double(routes);
}
BENCHMARK(NavFindRoute);

// --- Detour's side: the same floor's triangles through Recast, as Detour's users build it.

struct DetourSide {
  std::unique_ptr<bench::RecastMesh> mesh;
  dtQueryFilter filter;
  std::vector<std::pair<dtPolyRef, dtPolyRef>> refs;
  std::vector<std::pair<ZVec3, ZVec3>> pairs;  // the starts and goals both sides use
  std::string error;                            // why the side is not there
};

DetourSide& GetDetourSide() {
  static DetourSide* side = [] {
    auto* s = new DetourSide;
    const test::NavGrid& grid = GetFloor().grid;
    // Every open cell as two triangles at y = 0; the walls and pillars are the cells left out.
    std::vector<float> verts;
    std::vector<int> tris;
    for (int k = 0; k < kCells; ++k)
      for (int i = 0; i < kCells; ++i) {
        if (grid.m_Blocked.count({i, k})) continue;
        const int base = int(verts.size() / 3);
        const float x0 = i * kCell, z0 = k * kCell, x1 = x0 + kCell, z1 = z0 + kCell;
        for (const float c : {x0, 0.0f, z0, x0, 0.0f, z1, x1, 0.0f, z1, x1, 0.0f, z0}) verts.push_back(c);
        for (const int t : {0, 1, 2, 0, 2, 3}) tris.push_back(base + t);
      }
    bench::RecastSettings settings;
    settings.cellSize = kRecastCell;
    settings.cellHeight = kRecastCell / 2.0f;
    settings.agentRadius = kAgentRadius;
    s->mesh = bench::BuildRecastMesh(verts, tris, settings);
    if (!s->mesh) {
      s->error = "Recast did not build the floor";
      return s;
    }
    s->filter.setIncludeFlags(0xffff);
    // Each drawn start and goal moved to the nearest point of Detour's mesh (at most the
    // agent's radius and a little more from where it was drawn), for both sides.
    const float extents[3] = {2.0f * kAgentRadius, 10.0f, 2.0f * kAgentRadius};
    for (const auto& [a, b] : GetFloor().pairs) {
      dtPolyRef r[2] = {};
      ZVec3 on[2];
      const ZVec3* p[2] = {&a, &b};
      for (int e = 0; e < 2; ++e) {
        const float at[3] = {p[e]->x, p[e]->y, p[e]->z};
        float nearest[3] = {};
        s->mesh->query->findNearestPoly(at, extents, &s->filter, &r[e], nearest);
        if (!r[e]) {
          s->error = "a start or goal lies far from Detour's mesh";
          return s;
        }
        on[e] = ZVec3{nearest[0], 0.0f, nearest[2]};
      }
      s->refs.push_back({r[0], r[1]});
      s->pairs.push_back({on[0], on[1]});
    }
    return s;
  }();
  return *side;
}

const std::vector<std::pair<ZVec3, ZVec3>>& Pairs() {
  const DetourSide& side = GetDetourSide();
  return side.error.empty() ? side.pairs : GetFloor().pairs;
}

// One Detour route: findPath, then findStraightPath when the path reaches the goal's polygon.
// The length of the straight path, or -1 when it does not reach the goal.
double DetourRoute(DetourSide& side, const ZVec3& a, const ZVec3& b, std::pair<dtPolyRef, dtPolyRef> refs,
                   float (&straight)[kMaxPath * 3], int& points) {
  dtPolyRef path[kMaxPath];
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  int count = 0;
  points = 0;
  const dtStatus found = side.mesh->query->findPath(refs.first, refs.second, pa, pb, &side.filter, path, &count, kMaxPath);
  if (dtStatusFailed(found) || count == 0 || path[count - 1] != refs.second) return -1.0;
  side.mesh->query->findStraightPath(pa, pb, path, count, straight, nullptr, nullptr, &points, kMaxPath, 0);
  double length = 0.0;
  for (int i = 1; i < points; ++i)
    length += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
  return length;
}

void DetourFindPath(benchmark::State& state) {
  DetourSide& side = GetDetourSide();
  if (!side.error.empty()) {
    state.SkipWithError(side.error.c_str());
    return;
  }
  float straight[kMaxPath * 3];
  std::size_t next = 0;
  double sum = 0.0;
  long long touched = 0, failed = 0, routes = 0;
  for (auto _ : state) {
    const auto& [a, b] = side.pairs[next];
    int points = 0;
    const double length = DetourRoute(side, a, b, side.refs[next], straight, points);
    next = (next + 1) % side.pairs.size();
    sum += length + points;
    touched += side.mesh->query->getNodePool()->getNodeCount();
    failed += length < 0.0;
    ++routes;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["touched/route"] = double(touched) / double(routes);
  state.counters["failed/1k"] = 1000.0 * double(failed) / double(routes);
  state.counters["polygons"] = side.mesh->polygons;
}
BENCHMARK(DetourFindPath);

// The two sides' routes over all pairs, once (outside the timings). Both must find the same
// pairs joined, and no route may be shorter than the straight line between its ends; the
// counters give each side's mean length, the mean and worst of ours over Detour's per pair, the
// distribution of ours less Detour's per pair (median, 90th and 99th percentile, largest) and
// the share of pairs where ours is longer by more than a unit and shorter by more than a unit.
void RouteLengths(benchmark::State& state) {
  OurSide& ours = GetOurSide();
  DetourSide& detour = GetDetourSide();
  if (!detour.error.empty()) {
    state.SkipWithError(detour.error.c_str());
    return;
  }
  double ourLength = 0.0, detourLength = 0.0, ratio = 0.0, worst = 0.0;
  int both = 0, longer = 0, shorter = 0;
  std::vector<double> differences;
  std::string disagreement;
  for (auto _ : state) {
    ZNavRouteBuffer route;
    float straight[kMaxPath * 3];
    for (std::size_t p = 0; p < detour.pairs.size(); ++p) {
      const auto& [a, b] = detour.pairs[p];
      int points = 0;
      const double d = DetourRoute(detour, a, b, detour.refs[p], straight, points);
      const bool ourFound = ours.search->FindRoute(ours.pairs[p].first, ours.pairs[p].second, route, 0xFFFF, true);
      if (ourFound != (d >= 0.0)) {
        disagreement = "pair " + std::to_string(p) + ": one side finds a route, the other none";
        break;
      }
      if (!ourFound) continue;
      const double line = std::hypot(b.x - a.x, b.z - a.z);
      const double o = route.GetCost();
      if (o < line - 0.5 || d < line - 0.5) {
        disagreement = "pair " + std::to_string(p) + ": a route shorter than the straight line";
        break;
      }
      ourLength += o;
      detourLength += d;
      const double r = o / std::max(d, 1.0);
      ratio += r;
      worst = std::max(worst, r);
      longer += o > d + 1.0;
      shorter += o < d - 1.0;
      if (o > d + 1.0) {
        std::fprintf(stderr, "pair %zu (%.1f, %.1f) graph %d -> (%.1f, %.1f) graph %d: ours %.1f, Detour %.1f (%.4f)\n  ours:", p,
                     a.x, a.z, ours.pairs[p].first.m_Graph, b.x, b.z, ours.pairs[p].second.m_Graph, o, d, o / d);
        for (int i = 0; i < route.GetSize(); ++i)
          std::fprintf(stderr, " (%.0f %.0f)", route.GetPosition(i).x, route.GetPosition(i).z);
        std::fprintf(stderr, "\n  Detour:");
        for (int i = 0; i < points; ++i) std::fprintf(stderr, " (%.0f %.0f)", straight[3 * i], straight[3 * i + 2]);
        std::fprintf(stderr, "\n");
      }
      differences.push_back(o - d);
      ++both;
    }
  }
  if (!disagreement.empty()) {
    state.SkipWithError(disagreement.c_str());
    return;
  }
  std::sort(differences.begin(), differences.end());
  auto at = [&](double share) {
    return differences.empty() ? 0.0 : differences[std::min(differences.size() - 1, std::size_t(share * differences.size()))];
  };
  state.counters["ours"] = ourLength / std::max(both, 1);
  state.counters["detour"] = detourLength / std::max(both, 1);
  state.counters["ours/detour"] = ratio / std::max(both, 1);
  state.counters["worst"] = worst;
  state.counters["diff_p50"] = at(0.5);
  state.counters["diff_p90"] = at(0.9);
  state.counters["diff_p99"] = at(0.99);
  state.counters["diff_max"] = differences.empty() ? 0.0 : differences.back();
  state.counters["longer%"] = 100.0 * longer / std::max(both, 1);
  state.counters["shorter%"] = 100.0 * shorter / std::max(both, 1);
  state.counters["pairs"] = both;
}
BENCHMARK(RouteLengths)->Iterations(1);

}  // namespace
}  // namespace vq
