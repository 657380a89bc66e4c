// Detour's crowd on a generated floor, the anchor of the benchmarks of walkers and actors: the
// floor (four boxes, 2000 x 2000 each, side by side: 4000 x 4000, tops at y = 0), trips between
// random points on it, a one-tile Detour mesh that Recast builds from the boxes' tops (cell 20,
// agent radius 30, height 180, climb 45) with our path finder on the same tops (one graph of
// four squares), and a dtCrowd whose agents go back and forth along
// their trips at kSpeed in frames of kFrame. The crowd anticipates turns and runs no obstacle
// avoidance and no separation; it still gathers each agent's neighbours and resolves overlaps
// between agents. Header-only: each benchmark that includes it links Recast, Detour and
// DetourCrowd (Debian librecast-dev).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq::benchcrowd {

inline constexpr float kFloorHalf = 2000.0f;  // the floor spans -2000..2000 in x and z
inline constexpr float kSpeed = 150.0f;
inline constexpr float kFrame = 1.0f / 30.0f;
inline constexpr float kArrive = 10.0f;
inline constexpr int kAgents = 200;

struct Trip {
  ZVec3 from, to;
};

// Starts and targets at least 200 from the floor's edge (outside the mesh's erosion).
inline std::vector<Trip> MakeTrips(int count) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> coordinate(-kFloorHalf + 200.0f, kFloorHalf - 200.0f);
  std::vector<Trip> trips(std::size_t(count), Trip{});
  for (Trip& t : trips) {
    t.from = ZVec3{coordinate(rng), 0.0f, coordinate(rng)};
    t.to = ZVec3{coordinate(rng), 0.0f, coordinate(rng)};
  }
  return trips;
}

// The four floor boxes: centres and half extents (tops at y = 0).
struct FloorBox {
  ZVec3 centre, half;
};
inline std::vector<FloorBox> FloorBoxes() {
  std::vector<FloorBox> boxes;
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 2; ++k) {
      boxes.push_back(FloorBox{ZVec3{-1000.0f + 2000.0f * float(i), -10.0f, -1000.0f + 2000.0f * float(k)},
                               ZVec3{1000.0f, 10.0f, 1000.0f}});
    }
  }
  return boxes;
}

// Our path finder on the floor boxes' tops: one graph, a square polygon per box; null (and the
// benchmark's error) when it does not build.
inline std::unique_ptr<PF4RunTime::ZData> FloorPathFinder() {
  ZNavMeshSource source;
  source.m_Graphs.resize(1);
  for (const FloorBox& b : FloorBoxes()) {
    const float y = b.centre.y + b.half.y;
    const float x0 = b.centre.x - b.half.x, x1 = b.centre.x + b.half.x;
    const float z0 = b.centre.z - b.half.z, z1 = b.centre.z + b.half.z;
    source.m_Graphs[0].m_Polygons.push_back({{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}});
  }
  std::vector<std::uint8_t> payload;
  if (!ZNavMeshWriter::Build(source, payload, nullptr)) return nullptr;
  return PF4RunTime::ZData::Create(std::move(payload), "the benchmark's floor");
}

struct RecastMesh {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  ~RecastMesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

// The floor boxes' tops as triangles, through Recast into a one-tile Detour mesh.
inline std::unique_ptr<RecastMesh> BuildFloorMesh() {
  std::vector<float> verts;
  std::vector<int> tris;
  for (const FloorBox& b : FloorBoxes()) {
    const int base = int(verts.size() / 3);
    const float y = b.centre.y + b.half.y;
    const float x0 = b.centre.x - b.half.x, x1 = b.centre.x + b.half.x;
    const float z0 = b.centre.z - b.half.z, z1 = b.centre.z + b.half.z;
    const float corners[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    for (const auto& c : corners) verts.insert(verts.end(), c, c + 3);
    const int t[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    tris.insert(tris.end(), t, t + 6);
  }
  const int nverts = int(verts.size() / 3), ntris = int(tris.size() / 3);

  rcContext ctx(false);
  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.cs = 20.0f;
  cfg.ch = 10.0f;
  cfg.walkableSlopeAngle = 45.0f;
  cfg.walkableHeight = int(std::ceil(180.0f / cfg.ch));
  cfg.walkableClimb = int(std::floor(45.0f / cfg.ch));
  cfg.walkableRadius = int(std::ceil(30.0f / cfg.cs));
  cfg.maxEdgeLen = int(1200.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  cfg.bmax[1] += 200.0f;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcHeightfield* hf = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* cset = rcAllocContourSet();
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
  std::vector<unsigned char> areas(std::size_t(ntris), 0);
  bool ok = rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris, areas.data());
  ok = ok && rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *hf, cfg.walkableClimb);
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  ok = ok && rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
  ok = ok && rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
  ok = ok && rcBuildDistanceField(&ctx, *chf);
  ok = ok && rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
  ok = ok && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
  ok = ok && rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
  ok = ok && rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);

  auto mesh = std::make_unique<RecastMesh>();
  unsigned char* data = nullptr;
  int dataSize = 0;
  if (ok) {
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = 180.0f;
    params.walkableRadius = 30.0f;
    params.walkableClimb = 45.0f;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    ok = dtCreateNavMeshData(&params, &data, &dataSize);
  }
  rcFreeHeightField(hf);
  rcFreeCompactHeightfield(chf);
  rcFreeContourSet(cset);
  rcFreePolyMesh(pmesh);
  rcFreePolyMeshDetail(dmesh);
  if (!ok) return nullptr;
  mesh->nav = dtAllocNavMesh();
  if (dtStatusFailed(mesh->nav->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    return nullptr;
  }
  mesh->query = dtAllocNavMeshQuery();
  if (dtStatusFailed(mesh->query->init(mesh->nav, 2048))) return nullptr;
  return mesh;
}

// How the crowd's agents steer: by default (the anchor of the stand-in walkers) they only
// anticipate turns; Avoiding() is the crowd as its users run it to keep agents apart.
struct CrowdSettings {
  float radius = 30.0f;
  unsigned char updateFlags = DT_CROWD_ANTICIPATE_TURNS;
  unsigned char obstacleAvoidanceType = 0;
  float separationWeight = 0.0f;

  static CrowdSettings Avoiding(float radius) {
    CrowdSettings s;
    s.radius = radius;
    s.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    s.obstacleAvoidanceType = 3;
    s.separationWeight = 2.0f;
    return s;
  }
};

class DetourCrowd {
 public:
  explicit DetourCrowd(int count, const CrowdSettings& settings = CrowdSettings{})
      : m_Trips(MakeTrips(count)), m_Mesh(BuildFloorMesh()) {
    if (!m_Mesh) return;
    m_Crowd = dtAllocCrowd();
    if (!m_Crowd->init(count, settings.radius, m_Mesh->nav)) return;
    dtCrowdAgentParams ap;
    std::memset(&ap, 0, sizeof ap);
    ap.radius = settings.radius;
    ap.height = 180.0f;
    ap.maxAcceleration = 4000.0f;
    ap.maxSpeed = kSpeed;
    ap.collisionQueryRange = ap.radius * 12.0f;
    ap.pathOptimizationRange = ap.radius * 30.0f;
    ap.updateFlags = settings.updateFlags;
    ap.obstacleAvoidanceType = settings.obstacleAvoidanceType;
    ap.separationWeight = settings.separationWeight;
    for (const Trip& t : m_Trips) {
      const float at[3] = {t.from.x, t.from.y, t.from.z};
      const int idx = m_Crowd->addAgent(at, &ap);
      m_Forward.push_back(true);
      Request(idx, t.to);
    }
    m_bReady = m_Crowd->getAgentCount() == count;
  }
  ~DetourCrowd() { dtFreeCrowd(m_Crowd); }

  bool Ready() const { return m_bReady; }
  std::int64_t Arrivals() const { return m_nArrivals; }

  // One crowd update; the sum of the agents' positions.
  float Frame() {
    m_Crowd->update(kFrame, nullptr);
    float sum = 0.0f;
    for (int i = 0; i < m_Crowd->getAgentCount(); ++i) {
      const dtCrowdAgent* a = m_Crowd->getAgent(i);
      const Trip& t = m_Trips[std::size_t(i)];
      const ZVec3& target = m_Forward[std::size_t(i)] ? t.to : t.from;
      const float dx = a->npos[0] - target.x, dz = a->npos[2] - target.z;
      if (dx * dx + dz * dz < kArrive * kArrive) {
        ++m_nArrivals;
        m_Forward[std::size_t(i)] = !m_Forward[std::size_t(i)];
        Request(i, m_Forward[std::size_t(i)] ? t.to : t.from);
      }
      sum += a->npos[0] + a->npos[2];
    }
    return sum;
  }

 private:
  void Request(int idx, const ZVec3& target) {
    const float at[3] = {target.x, target.y, target.z};
    const float extents[3] = {100.0f, 100.0f, 100.0f};
    dtPolyRef ref = 0;
    float nearest[3];
    m_Mesh->query->findNearestPoly(at, extents, m_Crowd->getFilter(0), &ref, nearest);
    m_Crowd->requestMoveTarget(idx, ref, nearest);
  }

  std::vector<Trip> m_Trips;
  std::unique_ptr<RecastMesh> m_Mesh;
  dtCrowd* m_Crowd = nullptr;
  std::vector<bool> m_Forward;
  bool m_bReady = false;
  std::int64_t m_nArrivals = 0;
};

// The anchor's benchmark: crowd updates of state.range(0) agents, with their arrivals per
// thousand agent updates.
inline void RunDetourCrowdFrames(benchmark::State& state) {
  DetourCrowd crowd(int(state.range(0)));
  if (!crowd.Ready()) {
    state.SkipWithError("the navigation mesh or the crowd could not be built");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crowd.Frame());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["arrivals/1k"] = double(crowd.Arrivals()) * 1000.0 / double(state.iterations() * state.range(0));
}

}  // namespace vq::benchcrowd
