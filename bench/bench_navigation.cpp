// Walkers following routes against Detour's crowd (Debian librecast-dev) on the same floor.
//
//   WalkerUpdate           one walker's frame: move along its targets, hand over to the next
//                          waypoint when it asks (the set-up a character makes), and the
//                          movement query the gait reads.
//   WalkerFrame/200        that for 200 walkers, each going back and forth between two points
//                          across the floor; an arrival asks the stand-in path service for the
//                          route back (ZBoxNavigation::FindPath).
//   DetourCrowdFrame/1     dtCrowd::update for one agent, the anchor of WalkerUpdate.
//   DetourCrowdFrame/200   dtCrowd::update for 200 agents with the same starts and targets;
//                          an arrival requests the move target back (the crowd plans it).
//
// The floor: four boxes, 2000 x 2000 each, side by side (4000 x 4000). The walkers' service
// takes their tops as its areas; Recast builds a navigation mesh of the same tops (cell 20,
// agent radius 30, height 180, climb 45) in the set-up. Both sides move at 150 units a second
// in frames of 1/30 s and sum the positions they reach (consumed). Steering is comparable:
// the crowd anticipates turns but runs no obstacle avoidance and no separation; it still
// gathers each agent's neighbours and resolves overlaps between agents, work the walkers do
// not do (they pass through each other), and it plans routes over a real mesh while the
// stand-in draws straight lines. items/s counts agent updates; arrivals/1k counts the trips
// ended per 1000 agent updates (outside the timing), about equal when both sides walk the
// same ways at the same speed. One thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/navigation/ZHumanBoid.h"
#include "engine/navigation/ZNavPath.h"
#include "engine/navigation/standin/ZBoxNavigation.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {
namespace {

constexpr float kFloorHalf = 2000.0f;  // the floor spans -2000..2000 in x and z
constexpr float kSpeed = 150.0f;
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kArrive = 10.0f;
constexpr int kAgents = 200;

struct Trip {
  ZVec3 from, to;
};

// Starts and targets at least 200 from the floor's edge (outside the mesh's erosion).
std::vector<Trip> MakeTrips(int count) {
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
std::vector<FloorBox> FloorBoxes() {
  std::vector<FloorBox> boxes;
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 2; ++k) {
      boxes.push_back(FloorBox{ZVec3{-1000.0f + 2000.0f * float(i), -10.0f, -1000.0f + 2000.0f * float(k)},
                               ZVec3{1000.0f, 10.0f, 1000.0f}});
    }
  }
  return boxes;
}

// --- The stand-in side.

class WalkerCrowd {
 public:
  explicit WalkerCrowd(int count) : m_Trips(MakeTrips(count)) {
    ZMat3 id;
    ZMat3::SetIdentity(id);
    for (const FloorBox& b : FloorBoxes()) m_World.AddBox(id, b.centre, b.half, nullptr, 0);
    m_Nav.AddWalkableBoxes(m_World);
    m_Agents.reserve(m_Trips.size());
    for (const Trip& t : m_Trips) {
      m_Agents.push_back(std::make_unique<Agent>());
      Agent& a = *m_Agents.back();
      a.walker.Place(t.from, ZVec3{0.0f, 0.0f, 1.0f});
      a.walker.SetMode(ZHumanBoid::kModeFollowing);
      Route(a, t.from, t.to);
    }
  }

  // One walker's frame; the sum of its position.
  float Update(int index) {
    Agent& a = *m_Agents[std::size_t(index)];
    a.walker.Move(kSpeed * kFrame, kFrame);
    int state = a.walker.GetPathState();
    for (int guard = 0; state == ZHumanBoid::kPathAdvance && guard < 4; ++guard) {
      if (a.next < a.route.GetWaypointCount() - 1) ++a.next;
      SetUpSegment(a);
      state = a.walker.GetPathState();
    }
    if (state == ZHumanBoid::kPathSegmentEnd || a.walker.GetRemainingDistance() < kArrive) {
      ++m_nArrivals;
      const Trip& t = m_Trips[std::size_t(index)];
      a.forward = !a.forward;
      Route(a, a.walker.GetPosition(), a.forward ? t.to : t.from);
    }
    ZHumanBoid::Movement m;
    a.walker.GetMovement(m);
    const ZVec2 heading = a.walker.GetHeading();
    const ZVec3& p = a.walker.GetPosition();
    return p.x + p.z + m.distanceToEnd + m.wantedDirection.x + heading.y;
  }

  int Count() const { return int(m_Agents.size()); }
  std::int64_t Arrivals() const { return m_nArrivals; }

 private:
  struct Agent {
    ZHumanBoid walker{1, nullptr, nullptr};
    ZNavPath route;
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
  ZBoxCollisionWorld m_World;
  ZBoxNavigation m_Nav{&m_World};
  std::vector<std::unique_ptr<Agent>> m_Agents;
  std::int64_t m_nArrivals = 0;
};

// --- Detour's side.

struct RecastMesh {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  ~RecastMesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

// The floor boxes' tops as triangles, through Recast into a one-tile Detour mesh.
std::unique_ptr<RecastMesh> BuildFloorMesh() {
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

class DetourCrowd {
 public:
  explicit DetourCrowd(int count) : m_Trips(MakeTrips(count)), m_Mesh(BuildFloorMesh()) {
    if (!m_Mesh) return;
    m_Crowd = dtAllocCrowd();
    if (!m_Crowd->init(count, 30.0f, m_Mesh->nav)) return;
    dtCrowdAgentParams ap;
    std::memset(&ap, 0, sizeof ap);
    ap.radius = 30.0f;
    ap.height = 180.0f;
    ap.maxAcceleration = 4000.0f;
    ap.maxSpeed = kSpeed;
    ap.collisionQueryRange = ap.radius * 12.0f;
    ap.pathOptimizationRange = ap.radius * 30.0f;
    ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
    ap.obstacleAvoidanceType = 0;
    ap.separationWeight = 0.0f;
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

void DetourCrowdFrame(benchmark::State& state) {
  DetourCrowd crowd(int(state.range(0)));
  if (!crowd.Ready()) {
    state.SkipWithError("the navigation mesh or the crowd could not be built");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crowd.Frame());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["arrivals/1k"] = double(crowd.Arrivals()) * 1000.0 / double(state.iterations() * state.range(0));
}
BENCHMARK(DetourCrowdFrame)->Arg(1)->Arg(kAgents);

}  // namespace
}  // namespace vq
