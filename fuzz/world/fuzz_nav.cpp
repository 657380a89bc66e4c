// The navigation payload: any block bound with the path finder's checks, then the lookups
// (polygon under points, floor heights, clamping, exit tables) and routes between points of
// every graph, with doors open and closed, run over what binds.
#include <vector>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/search/ZNavSearch.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZNavMesh mesh;
  if (!mesh.Bind(std::vector<std::uint8_t>(data, data + size), "fuzz")) return 0;
  fuzz::NoteLoaded();
  double sum = 0.0;
  // A few points of every graph: its box's corners, middle and quarter points.
  std::vector<ZNavLocation> points;
  for (int g = 0; g < mesh.GetGraphCount() && points.size() < 24; ++g) {
    const ZNavGraph gr = mesh.GetGraph(g);
    for (int k = 0; k < 9; ++k) {
      const float fx = 0.125f + 0.375f * float(k % 3), fz = 0.125f + 0.375f * float(k / 3);
      const float x = gr.m_Min[0] + (gr.m_Max[0] - gr.m_Min[0]) * fx;
      const float z = gr.m_Min[2] + (gr.m_Max[2] - gr.m_Min[2]) * fz;
      const int c = mesh.ComponentAt(g, x, z);
      if (c < 0) continue;
      ZNavLocation at;
      at.m_Component = std::int16_t(c);
      at.m_Graph = std::int16_t(g);
      at.m_Inside = std::uint8_t(k & 1);
      at.m_vPos = {x, mesh.GetFloorHeight(c, x, z) + float(k), z};
      points.push_back(at);
    }
  }
  for (int c = 0; c < mesh.GetComponentCount(); ++c) {
    sum += mesh.GraphOfComponent(c);
    ZNavLocation off;
    off.m_Component = std::int16_t(c);
    off.m_Graph = mesh.GetComponent(c).m_Graph;
    off.m_vPos = {1e4f, 5.0f, -1e4f};
    ZNavLocation out;
    if (mesh.ClampToComponent(off, out)) sum += out.m_vPos.x + out.m_vPos.y;
  }
  for (int n = 0; n < mesh.GetNodeCount(); ++n) {
    const int exits = mesh.GetGraph(mesh.GetNode(n).m_Graph).m_ExitCount;
    for (int j = 0; j < exits && j < 4; ++j) sum += mesh.GetExitEntry(n, j).m_Cost;
  }
  ZNavSearch search(mesh);
  ZNavRouteBuffer route;
  for (std::size_t a = 0; a < points.size(); ++a)
    for (std::size_t b = a + 1; b < points.size() && b < a + 6; ++b)
      for (const std::uint32_t mask : {0xFFFFu, 0x1u}) {
        if (search.FindRoute(points[a], points[b], route, mask, (a + b) & 1)) sum += route.GetCost();
        sum += search.GetLastStats().m_Expanded;
      }
  volatile double sink = sum;
  (void)sink;
  return 0;
}
