#include "engine/navigation/search/ZNavSearch.h"

namespace vq {

ZNavSearch::ZNavSearch(const ZNavMesh& mesh) : m_Mesh(mesh), m_pPortals(new ZNavPortal[kMaxPortals]) {
  m_Pool.Init(mesh.GetNodeCount());
}

bool ZNavSearch::FindRoute(const ZNavLocation&, const ZNavLocation&, ZNavRouteBuffer& route, std::uint32_t, bool) {
  route.Clear();
  return false;
}

int ZNavSearch::SearchRoute(const ZNavLocation&, const ZNavLocation&, ZNavRouteBuffer&, std::uint32_t) { return 0; }

int ZNavSearch::WalkExitTable(int, int, int, ZNavPortal*, int&) { return -1; }

}  // namespace vq
