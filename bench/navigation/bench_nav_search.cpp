// Routes between random points of a generated floor against Detour (Debian librecast-dev).
//
//   NavFindRoute     ZNavSearch::FindRoute: the hierarchical search over graphs and exit tables,
//                    the unrolling into portals and the funnel, into a route buffer.
//   DetourFindPath   dtNavMeshQuery::findPath + findStraightPath (no options) on a Detour mesh
//                    made of the very same polygons.
//
// The floor: 40 x 40 cells of 100 units (4000 x 4000), each cell a square polygon: 16 rooms of
// 10 x 10 cells walled off from each other but for a two-cell opening in each wall, and about
// 8% of the cells left out as pillars (a fixed draw); each room is a graph of our payload
// (written by ZNavMeshWriter). Detour gets the same squares as the polygons of
// one tile (dtCreateNavMeshData straight from them, no Recast voxels, cell size 10 so every
// corner is exact), its query with 2,048 nodes and a 256-polygon path. Both sides get the same
// 1,000 start/goal pairs, located beforehand (our component and graph; Detour's
// findNearestPoly), so each timed call is one route between two known points; each sums the
// points and the length it returns (consumed). Counters: routes per second (items/s), nodes
// touched per route (our pool's open and closed entries; Detour's node pool), our nodes
// expanded per route, and failed routes per 1,000 (outside the timing). One thread.
//
// The two searches differ by design: ours expands only exits between graphs (their ways
// inside a graph precomputed at build time) and keeps a margin from portal ends; Detour runs
// A* over every polygon and pulls the string tight against the polygon edges.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/search/ZNavSearch.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

constexpr int kCells = 40;
constexpr float kCell = 100.0f;
constexpr int kPairs = 1000;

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
    for (const auto& [a, b] : GetFloor().pairs) s->pairs.push_back({Locate(s->mesh, a), Locate(s->mesh, b)});
    return s;
  }();
  return *side;
}

void NavFindRoute(benchmark::State& state) {
  OurSide& side = GetOurSide();
  ZNavRouteBuffer route;
  std::size_t next = 0;
  double sum = 0.0;
  long long touched = 0, expanded = 0, failed = 0, routes = 0;
  for (auto _ : state) {
    const auto& [from, to] = side.pairs[next];
    next = (next + 1) % side.pairs.size();
    const bool found = side.search->FindRoute(from, to, route, 0xFFFF, true);
    sum += route.GetCost() + route.GetSize();
    state.PauseTiming();
    const ZNavSearchStats& stats = side.search->GetLastStats();
    touched += stats.m_Touched;
    expanded += stats.m_Expanded;
    failed += !found;
    ++routes;
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["touched/route"] = double(touched) / double(routes);
  state.counters["expanded/route"] = double(expanded) / double(routes);
  state.counters["failed/1k"] = 1000.0 * double(failed) / double(routes);
}
BENCHMARK(NavFindRoute);

// --- Detour's side: the same squares as the polygons of one tile.

struct DetourSide {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  std::vector<std::pair<dtPolyRef, dtPolyRef>> refs;
};

DetourSide& GetDetourSide() {
  static DetourSide* side = [] {
    auto* s = new DetourSide;
    const test::NavGrid& grid = GetFloor().grid;
    const float cs = 10.0f;
    const int nvp = 4;
    // Corners on a (kCells + 1)^2 lattice; polygons wound as Recast winds them.
    std::vector<unsigned short> verts;
    for (int k = 0; k <= kCells; ++k)
      for (int i = 0; i <= kCells; ++i) {
        verts.push_back(static_cast<unsigned short>(i * kCell / cs));
        verts.push_back(0);
        verts.push_back(static_cast<unsigned short>(k * kCell / cs));
      }
    auto vert = [](int i, int k) { return static_cast<unsigned short>(k * (kCells + 1) + i); };
    std::vector<int> polyOf(kCells * kCells, -1);
    int polys = 0;
    for (int k = 0; k < kCells; ++k)
      for (int i = 0; i < kCells; ++i)
        if (!grid.m_Blocked.count({i, k})) polyOf[k * kCells + i] = polys++;
    std::vector<unsigned short> polyData(std::size_t(polys) * nvp * 2, 0xffff);
    auto neighbour = [&](int i, int k) -> unsigned short {
      if (i < 0 || k < 0 || i >= kCells || k >= kCells || polyOf[k * kCells + i] < 0) return 0xffff;
      return static_cast<unsigned short>(polyOf[k * kCells + i]);
    };
    for (int k = 0; k < kCells; ++k)
      for (int i = 0; i < kCells; ++i) {
        const int p = polyOf[k * kCells + i];
        if (p < 0) continue;
        unsigned short* d = &polyData[std::size_t(p) * nvp * 2];
        // Corners (i,k) (i,k+1) (i+1,k+1) (i+1,k); edge j runs from corner j to corner j+1.
        d[0] = vert(i, k), d[1] = vert(i, k + 1), d[2] = vert(i + 1, k + 1), d[3] = vert(i + 1, k);
        d[4] = neighbour(i - 1, k), d[5] = neighbour(i, k + 1), d[6] = neighbour(i + 1, k), d[7] = neighbour(i, k - 1);
      }
    std::vector<unsigned char> areas(polys, 0);
    std::vector<unsigned short> flags(polys, 1);
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polyData.data();
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = polys;
    params.nvp = nvp;
    params.walkableHeight = 180.0f;
    params.walkableRadius = 0.0f;
    params.walkableClimb = 45.0f;
    params.bmin[0] = 0.0f, params.bmin[1] = -1.0f, params.bmin[2] = 0.0f;
    params.bmax[0] = kCells * kCell, params.bmax[1] = 1.0f, params.bmax[2] = kCells * kCell;
    params.cs = cs;
    params.ch = 1.0f;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) std::abort();
    s->nav = dtAllocNavMesh();
    if (dtStatusFailed(s->nav->init(data, size, DT_TILE_FREE_DATA))) std::abort();
    s->query = dtAllocNavMeshQuery();
    if (dtStatusFailed(s->query->init(s->nav, 2048))) std::abort();
    s->filter.setIncludeFlags(0xffff);
    const float extents[3] = {2.0f, 10.0f, 2.0f};
    for (const auto& [a, b] : GetFloor().pairs) {
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      dtPolyRef ra = 0, rb = 0;
      s->query->findNearestPoly(pa, extents, &s->filter, &ra, nullptr);
      s->query->findNearestPoly(pb, extents, &s->filter, &rb, nullptr);
      s->refs.push_back({ra, rb});
    }
    return s;
  }();
  return *side;
}

void DetourFindPath(benchmark::State& state) {
  DetourSide& side = GetDetourSide();
  const Floor& floor = GetFloor();
  dtPolyRef path[256];
  float straight[256 * 3];
  unsigned char straightFlags[256];
  dtPolyRef straightRefs[256];
  std::size_t next = 0;
  double sum = 0.0;
  long long touched = 0, failed = 0, routes = 0;
  for (auto _ : state) {
    const auto& [a, b] = floor.pairs[next];
    const auto& [ra, rb] = side.refs[next];
    next = (next + 1) % floor.pairs.size();
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    int count = 0, points = 0;
    const dtStatus found = side.query->findPath(ra, rb, pa, pb, &side.filter, path, &count, 256);
    if (dtStatusSucceed(found) && count > 0)
      side.query->findStraightPath(pa, pb, path, count, straight, straightFlags, straightRefs, &points, 256, 0);
    for (int i = 1; i < points; ++i)
      sum += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
    sum += points;
    state.PauseTiming();
    touched += side.query->getNodePool()->getNodeCount();
    // A path that ends short of the goal's polygon is a failure, as ours is.
    failed += !(dtStatusSucceed(found) && count > 0 && path[count - 1] == rb);
    ++routes;
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["touched/route"] = double(touched) / double(routes);
  state.counters["failed/1k"] = 1000.0 * double(failed) / double(routes);
}
BENCHMARK(DetourFindPath);

// The two sides' routes over all pairs, once (outside the timings): the mean length of each,
// so that a fast side cannot hide a worse route.
void RouteLengths(benchmark::State& state) {
  OurSide& ours = GetOurSide();
  DetourSide& detour = GetDetourSide();
  const Floor& floor = GetFloor();
  double ourLength = 0.0, detourLength = 0.0;
  int both = 0;
  for (auto _ : state) {
    ourLength = detourLength = 0.0;
    both = 0;
    ZNavRouteBuffer route;
    dtPolyRef path[256];
    float straight[256 * 3];
    for (std::size_t p = 0; p < floor.pairs.size(); ++p) {
      const auto& [a, b] = floor.pairs[p];
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      int count = 0, points = 0;
      const dtStatus found =
          detour.query->findPath(detour.refs[p].first, detour.refs[p].second, pa, pb, &detour.filter, path, &count, 256);
      const bool ourFound = ours.search->FindRoute(ours.pairs[p].first, ours.pairs[p].second, route, 0xFFFF, true);
      if (!ourFound || dtStatusFailed(found) || count == 0 || path[count - 1] != detour.refs[p].second) continue;
      detour.query->findStraightPath(pa, pb, path, count, straight, nullptr, nullptr, &points, 256, 0);
      double d = 0.0;
      for (int i = 1; i < points; ++i)
        d += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
      ourLength += route.GetCost();
      detourLength += d;
      ++both;
    }
  }
  state.counters["ours"] = ourLength / std::max(both, 1);
  state.counters["detour"] = detourLength / std::max(both, 1);
  state.counters["pairs"] = both;
}
BENCHMARK(RouteLengths)->Iterations(1);

}  // namespace
}  // namespace vq


