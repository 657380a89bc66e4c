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

#include "bench/support/BenchRecastMesh.h"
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

using bench::RecastMesh;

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
  return bench::BuildRecastMesh(verts, tris);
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
