// A one-tile Detour mesh built from triangles through Recast, as Detour's users build theirs:
// voxelised, filtered, eroded by the agent's radius, cut into regions, traced into contours and
// merged into polygons of up to six corners, with the detail mesh. Header-only: a benchmark that
// includes it links Recast and Detour (Debian librecast-dev).
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

namespace vq::bench {

struct RecastMesh {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  int polygons = 0;
  RecastMesh() = default;
  RecastMesh(const RecastMesh&) = delete;
  RecastMesh& operator=(const RecastMesh&) = delete;
  ~RecastMesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

// The agent and the voxels, in world units. The defaults are the walkers' (height 180, radius
// 30, climb 45) on voxels of 20 x 10; the rest is Recast's sample configuration (regions of at
// least 8 x 8 cells, merged below 20 x 20, contours within 1.3 cells, six corners a polygon).
struct RecastSettings {
  float cellSize = 20.0f;
  float cellHeight = 10.0f;
  float agentHeight = 180.0f;
  float agentRadius = 30.0f;
  float agentClimb = 45.0f;
  float maxSlope = 45.0f;
  float maxEdgeLength = 1200.0f;
  int queryNodes = 2048;
};

// Null when a stage fails. `verts` holds x, y, z triples; `tris` three corner indices each.
inline std::unique_ptr<RecastMesh> BuildRecastMesh(const std::vector<float>& verts, const std::vector<int>& tris,
                                                   const RecastSettings& s = {}) {
  const int nverts = int(verts.size() / 3), ntris = int(tris.size() / 3);
  rcContext ctx(false);
  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  cfg.bmax[1] += s.agentHeight + 2.0f * cfg.ch;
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
    mesh->polygons = pmesh->npolys;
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
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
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
  if (dtStatusFailed(mesh->query->init(mesh->nav, s.queryNodes))) return nullptr;
  return mesh;
}

}  // namespace vq::bench
