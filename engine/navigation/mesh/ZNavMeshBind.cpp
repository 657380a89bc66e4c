// Binding a navigation payload: the header's counts, the table pointers, and the checks that
// make every later read of the block stay inside it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "common/basic/ZLog.h"
#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

bool ZNavMesh::Bind(std::vector<std::uint8_t> payload, const char* source, std::string* error) {
  Unbind();
  std::string why;
  if (payload.size() < std::size_t(kNavHeaderSize)) {
    why = "shorter than its 28-byte header";
  } else {
    std::size_t at = kNavHeaderSize;
    for (int t = 0; t < kNavTableCount && why.empty(); ++t) {
      const std::uint16_t raw = LoadLE16(payload.data() + 2 * t);
      const int count = t == int(ZNavTable::kExitWords) ? int(raw) : int(std::int16_t(raw));
      if (count < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "table %d has a negative count (%d)", t, count);
        why = text;
        break;
      }
      m_Counts[t] = count;
      const std::size_t bytes = std::size_t(count) * kNavRecordSize[t];
      if (bytes > payload.size() - at) {
        char text[128];
        std::snprintf(text, sizeof text, "table %d (%d records) runs past the end of the %zu-byte block", t, count,
                      payload.size());
        why = text;
        break;
      }
      at += bytes;
    }
  }
  if (why.empty()) {
    m_Payload = std::move(payload);
    std::size_t at = kNavHeaderSize;
    for (int t = 0; t < kNavTableCount; ++t) {
      m_pTables[t] = m_Counts[t] ? m_Payload.data() + at : nullptr;
      at += std::size_t(m_Counts[t]) * kNavRecordSize[t];
    }
    Check(why);
  }
  if (!why.empty()) {
    Log("Navigation payload of %s refused: %s\n", source ? source : "(unnamed)", why.c_str());
    if (error) *error = why;
    Unbind();
    return false;
  }
  const int components = GetComponentCount();
  m_AgentHeads.assign(components, nullptr);
  m_ObstacleHeads.assign(components, nullptr);
  m_Visited.assign((components + 31) / 32, 0u);
  return true;
}

void ZNavMesh::Unbind() {
  m_Payload.clear();
  m_Payload.shrink_to_fit();
  for (int t = 0; t < kNavTableCount; ++t) {
    m_pTables[t] = nullptr;
    m_Counts[t] = 0;
  }
  m_AgentHeads.clear();
  m_ObstacleHeads.clear();
  m_Visited.clear();
}

// Formats the reason a check failed.
static bool NavRefuse(std::string& why, const char* format, ...) __attribute__((format(printf, 2, 3)));
static bool NavRefuse(std::string& why, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  why = text;
  return false;
}

// Walks the tree below `base + root` (children relative to `base`, in a table of `size` nodes) and
// checks that it ends in leaves: every child in range, no node met again below itself (a loop).
// A node reached again by another branch is a shared subtree, which is allowed: it is walked
// once. `mark` holds one int per table node: `tag` while a node is open (on the path from the
// root to the node being walked), tag + 1 once done, anything below `floorTag` unseen; a node
// carrying another walk's tag (at or above floorTag) is refused as shared with another tree.
// Every node walked is appended to `touched`; `leafOk` judges a negative child.
template <typename LeafOk>
static bool NavCheckTree(const ZNavMesh& mesh, bool heightTree, int base, int root, int size, std::vector<int>& mark, int tag,
                         int floorTag, std::vector<std::int32_t>& work, std::vector<std::int32_t>& touched,
                         LeafOk leafOk, std::string& why) {
  const char* name = heightTree ? "height tree" : "component tree";
  if (base + root >= size) return NavRefuse(why, "%s node %d is beyond the table's %d nodes", name, base + root, size);
  // A child may be pushed by two branches before either opens it; only an open node (one of
  // the current node's ancestors, or itself) met as a child closes a loop.
  auto push = [&](int at, int from) {
    if (mark[at] == tag) return NavRefuse(why, "%s node %d leads back to node %d", name, from, at);
    if (mark[at] == tag + 1) return true;
    if (mark[at] >= floorTag) return NavRefuse(why, "%s node %d is shared with another tree", name, at);
    work.push_back(at - base);
    return true;
  };
  work.clear();
  if (!push(base + root, base + root)) return false;
  // Depth first with an explicit stack: an entry >= 0 opens a node, ~node closes it.
  while (!work.empty()) {
    const std::int32_t top = work.back();
    work.pop_back();
    if (top < 0) {
      mark[base + ~top] = tag + 1;
      continue;
    }
    const int at = base + top;
    if (mark[at] == tag + 1) continue;  // a shared subtree already walked by another branch
    mark[at] = tag;
    touched.push_back(at);
    const ZNavTreeNode n = heightTree ? mesh.GetHeightTreeNode(at) : mesh.GetComponentTreeNode(at);
    if (!std::isfinite(n.m_A) || !std::isfinite(n.m_B) || !std::isfinite(n.m_D))
      return NavRefuse(why, "%s node %d has a plane that is not a number", name, at);
    work.push_back(~top);
    for (const int child : {int(n.m_Below), int(n.m_Above)}) {
      if (child < 0) {
        if (!leafOk(child)) return NavRefuse(why, "%s node %d has a leaf (%d) naming nothing", name, at, child);
        continue;
      }
      if (base + child >= size)
        return NavRefuse(why, "%s node %d has child %d beyond the table's %d nodes", name, at, base + child, size);
      if (!push(base + child, at)) return false;
    }
  }
  return true;
}

// Every way an exit table gives must end: following first steps from a node towards an exit
// reaches the exit or a node with no further step, and never comes back to a node it passed
// (a search would walk such a way until its portal list ran out). `state` has one slot per
// node of the graph.
static bool NavCheckExitWays(const ZNavMesh& mesh, int g, std::vector<std::uint8_t>& state, std::vector<int>& walk,
                             std::string& why) {
  const ZNavGraph gr = mesh.GetGraph(g);
  for (int j = 0; j < gr.m_ExitCount; ++j) {
    state.assign(std::size_t(gr.m_NodeCount), 0);  // 0 unknown, 1 on this walk, 2 ends
    const int exitNode = gr.m_FirstNode + j;
    for (int start = 0; start < gr.m_NodeCount; ++start) {
      if (state[start] == 2 || mesh.GetExitEntry(gr.m_FirstNode + start, j).m_Cost == -1) continue;
      walk.clear();
      int node = gr.m_FirstNode + start;
      for (;;) {
        const int local = node - gr.m_FirstNode;
        if (node == exitNode || state[local] == 2) break;
        if (state[local] == 1)
          return NavRefuse(why, "graph %d: the exit table's way from node %d to exit %d comes back to node %d", g,
                           gr.m_FirstNode + start, j, node);
        state[local] = 1;
        walk.push_back(local);
        const int step = mesh.GetExitEntry(node, j).m_Step;
        if (step == -1) break;
        node = step <= -2 ? gr.m_FirstNode + mesh.GetGraphLink(-2 - step).m_TargetNode
                          : mesh.GetComponentLink(step).m_Node;
      }
      for (const int local : walk) state[local] = 2;
    }
  }
  return true;
}

bool ZNavMesh::Check(std::string& why) const {
  const int nTree = GetCount(ZNavTable::kComponentTree), nHeight = GetCount(ZNavTable::kHeightTree);
  const int nPlanes = GetCount(ZNavTable::kHeightPlanes), nComp = GetComponentCount();
  const int nGraphs = GetGraphCount(), nNodes = GetNodeCount(), nVerts = GetVertexCount();
  const int nLinks = GetGraphLinkCount(), nWords = GetCount(ZNavTable::kExitWords);
  const int nEdges = GetCount(ZNavTable::kEdges), nCLinks = GetCount(ZNavTable::kComponentLinks);
  const int nRefs = GetCount(ZNavTable::kShapeRefs), nShapes = GetCount(ZNavTable::kShapes);

  // Route waypoints name nodes, vertices and links in 14 bits.
  if (nNodes > kNavMaxWordIndex + 1 || nVerts > kNavMaxWordIndex + 1 || nLinks > kNavMaxWordIndex + 1)
    return NavRefuse(why, "%d nodes, %d vertices, %d graph links: a route can name at most %d of each", nNodes, nVerts,
                     nLinks, kNavMaxWordIndex + 1);

  int previousFirst = -1;
  for (int g = 0; g < nGraphs; ++g) {
    const ZNavGraph gr = GetGraph(g);
    if (gr.m_NodeCount < 0 || gr.m_FirstNode < 0 || gr.m_FirstNode + gr.m_NodeCount > nNodes)
      return NavRefuse(why, "graph %d: nodes %d + %d outside the %d nodes", g, gr.m_FirstNode, gr.m_NodeCount, nNodes);
    if (gr.m_ExitCount < 0 || gr.m_ExitCount > gr.m_NodeCount)
      return NavRefuse(why, "graph %d: %d exits but %d nodes", g, gr.m_ExitCount, gr.m_NodeCount);
    if (gr.m_VertexCount < gr.m_ExitCount || gr.m_FirstVertex < 0 || gr.m_FirstVertex + gr.m_VertexCount > nVerts)
      return NavRefuse(why, "graph %d: vertices %d + %d outside the %d vertices (or fewer than its exits)", g,
                       gr.m_FirstVertex, gr.m_VertexCount, nVerts);
    if (gr.m_ComponentCount < 0 || gr.m_FirstComponent < 0 || gr.m_FirstComponent + gr.m_ComponentCount > nComp)
      return NavRefuse(why, "graph %d: components %d + %d outside the %d components", g, gr.m_FirstComponent,
                       gr.m_ComponentCount, nComp);
    if (gr.m_FirstComponent < previousFirst)
      return NavRefuse(why, "graph %d: first component %d comes before the previous graph's", g, gr.m_FirstComponent);
    previousFirst = gr.m_FirstComponent;
    const long long words = (long long)gr.m_NodeCount * gr.m_ExitCount * 2;
    if (gr.m_ExitTableStart + words > nWords)
      return NavRefuse(why, "graph %d: exit table %d + %lld words outside the %d words", g, gr.m_ExitTableStart, words,
                       nWords);
    const int root = gr.m_TreeRoot;
    if (root >= nTree || (root < -1 && (-root - 2 < gr.m_FirstComponent ||
                                        -root - 2 >= gr.m_FirstComponent + gr.m_ComponentCount)))
      return NavRefuse(why, "graph %d: component-tree root %d names nothing of the graph", g, root);
  }
  // Components belong to the graph whose range holds them (ranges may not overlap).
  for (int g = 1; g < nGraphs; ++g) {
    const ZNavGraph a = GetGraph(g - 1);
    if (a.m_FirstComponent + a.m_ComponentCount > GetGraph(g).m_FirstComponent)
      return NavRefuse(why, "graphs %d and %d share components", g - 1, g);
  }

  // Each graph walks its own component tree; trees may share nodes only within a graph.
  std::vector<int> mark(std::size_t(nTree), -1);
  std::vector<std::int32_t> work, touched;
  for (int g = 0; g < nGraphs; ++g) {
    const ZNavGraph gr = GetGraph(g);
    if (gr.m_TreeRoot < 0) continue;
    const int lo = gr.m_FirstComponent, hi = gr.m_FirstComponent + gr.m_ComponentCount;
    if (!NavCheckTree(*this, false, 0, gr.m_TreeRoot, nTree, mark, 2 * g, 0, work, touched,
                      [&](int c) { return c == -1 || (-c - 2 >= lo && -c - 2 < hi); }, why))
      return NavRefuse(why, "graph %d: %s", g, std::string(why).c_str());
  }

  // Height trees are relative to each component's root, so each distinct root is walked on its
  // own; overlapping trees are allowed, within a bound on the work they cost.
  std::vector<int> heightMark(std::size_t(nHeight), -1);
  std::vector<std::uint8_t> rootDone(std::size_t(nHeight), 0);
  long long heightWork = 0;
  const long long heightBudget = 16LL * nHeight + 4096;
  for (int c = 0; c < nComp; ++c) {
    const ZNavComponent co = GetComponent(c);
    const int g = co.m_Graph;
    if (g < 0 || g >= nGraphs) return NavRefuse(why, "component %d: graph %d out of range", c, g);
    const ZNavGraph gr = GetGraph(g);
    if (c < gr.m_FirstComponent || c >= gr.m_FirstComponent + gr.m_ComponentCount)
      return NavRefuse(why, "component %d: not within its graph %d's components", c, g);
    if (co.m_EdgeCount < 3 || co.m_FirstEdge < 0 || co.m_FirstEdge + co.m_EdgeCount > nEdges)
      return NavRefuse(why, "component %d: edges %d + %d outside the %d edges (or fewer than 3)", c, co.m_FirstEdge,
                       co.m_EdgeCount, nEdges);
    if (co.m_FirstLink < 0 || co.m_FirstLink + co.m_LinkCount > nCLinks)
      return NavRefuse(why, "component %d: links %d + %d outside the %d component links", c, co.m_FirstLink,
                       co.m_LinkCount, nCLinks);
    for (int l = co.m_FirstLink; l < co.m_FirstLink + co.m_LinkCount; ++l) {
      const int node = GetComponentLink(l).m_Node;
      if (node >= 0 && node < nNodes && (node < gr.m_FirstNode || node >= gr.m_FirstNode + gr.m_NodeCount))
        return NavRefuse(why, "component %d: link %d leads to node %d outside graph %d", c, l, node, g);
    }
    if (co.m_FirstShapeRef < 0 || co.m_FirstShapeRef + co.m_ShapeCount > nRefs)
      return NavRefuse(why, "component %d: shape references %d + %d outside the %d", c, co.m_FirstShapeRef,
                       co.m_ShapeCount, nRefs);
    if (co.m_HeightRoot < 0 || nPlanes == 0) continue;
    if (co.m_HeightRoot >= nHeight)
      return NavRefuse(why, "component %d: height root %d outside the %d height-tree nodes", c, co.m_HeightRoot, nHeight);
    if (rootDone[co.m_HeightRoot]) continue;
    rootDone[co.m_HeightRoot] = 1;
    touched.clear();
    if (!NavCheckTree(*this, true, co.m_HeightRoot, 0, nHeight, heightMark, 0, 0, work, touched,
                      [&](int leaf) { return ~leaf < nPlanes; }, why))
      return NavRefuse(why, "component %d: %s", c, std::string(why).c_str());
    for (const std::int32_t at : touched) heightMark[at] = -1;
    heightWork += std::ssize(touched);
    if (heightWork > heightBudget)
      return NavRefuse(why, "height trees overlap beyond %lld node visits", heightBudget);
  }

  for (int e = 0; e < nEdges; ++e) {
    const ZNavEdge ed = GetEdge(e);
    if (ed.m_Vertex < 0 || ed.m_Vertex >= nVerts) return NavRefuse(why, "edge %d: vertex %d out of range", e, ed.m_Vertex);
    if (ed.m_Neighbour >= nComp || (ed.m_Neighbour < -1 && -ed.m_Neighbour - 2 >= nComp))
      return NavRefuse(why, "edge %d: neighbour %d out of range", e, ed.m_Neighbour);
  }

  for (int l = 0; l < nCLinks; ++l) {
    const ZNavComponentLink cl = GetComponentLink(l);
    if (cl.m_Node < 0 || cl.m_Node >= nNodes) return NavRefuse(why, "component link %d: node %d out of range", l, cl.m_Node);
    if (cl.m_Reached < -1 || cl.m_Reached >= nComp)
      return NavRefuse(why, "component link %d: component reached %d out of range", l, cl.m_Reached);
    if (cl.m_EdgeOwner < -1 || cl.m_EdgeOwner >= nComp)
      return NavRefuse(why, "component link %d: edge owner %d out of range", l, cl.m_EdgeOwner);
    if (cl.m_Edge < -1 || (cl.m_Edge >= 0 && (cl.m_EdgeOwner < 0 || cl.m_Edge >= GetComponent(cl.m_EdgeOwner).m_EdgeCount)))
      return NavRefuse(why, "component link %d: edge %d is not an edge of component %d", l, cl.m_Edge, cl.m_EdgeOwner);
  }

  for (int n = 0; n < nNodes; ++n) {
    const ZNavNode no = GetNode(n);
    if (no.m_Graph < 0 || no.m_Graph >= nGraphs) return NavRefuse(why, "node %d: graph %d out of range", n, no.m_Graph);
    const ZNavGraph gr = GetGraph(no.m_Graph);
    if (n < gr.m_FirstNode || n >= gr.m_FirstNode + gr.m_NodeCount)
      return NavRefuse(why, "node %d: not within its graph %d's nodes", n, no.m_Graph);
    if (no.m_Component < -1 || no.m_Component >= nComp)
      return NavRefuse(why, "node %d: component %d out of range", n, no.m_Component);
    if (no.m_FirstLink < 0 || no.m_EndLink < no.m_FirstLink || no.m_EndLink > nLinks)
      return NavRefuse(why, "node %d: graph links %d to %d outside the %d links", n, no.m_FirstLink, no.m_EndLink, nLinks);
    for (int k = no.m_FirstLink; k < no.m_EndLink; ++k) {
      const ZNavGraphLink li = GetGraphLink(k);
      if (li.m_Type == kNavLinkWalk && (no.m_Component < 0 || li.m_EdgeOrFlags >= GetComponent(no.m_Component).m_EdgeCount))
        return NavRefuse(why, "graph link %d: edge %d is not an edge of node %d's component", k, li.m_EdgeOrFlags, n);
    }
  }

  for (int k = 0; k < nLinks; ++k) {
    const ZNavGraphLink li = GetGraphLink(k);
    if (li.m_Type != kNavLinkWalk && li.m_Type != kNavLinkSpecial)
      return NavRefuse(why, "graph link %d: type %d is neither a walk (%d) nor a special passage (%d)", k,
                       int(li.m_Type), int(kNavLinkWalk), int(kNavLinkSpecial));
    if (li.m_TargetGraph < 0 || li.m_TargetGraph >= nGraphs)
      return NavRefuse(why, "graph link %d: target graph %d out of range", k, li.m_TargetGraph);
    if (li.m_TargetNode < 0 || li.m_TargetNode >= GetGraph(li.m_TargetGraph).m_NodeCount)
      return NavRefuse(why, "graph link %d: target node %d outside graph %d's nodes", k, li.m_TargetNode,
                       li.m_TargetGraph);
  }

  for (int g = 0; g < nGraphs; ++g) {
    const ZNavGraph gr = GetGraph(g);
    const int words = gr.m_NodeCount * gr.m_ExitCount * 2;
    for (int w = 0; w < words; w += 2) {
      const int step = std::int16_t(LoadLE16(m_pTables[int(ZNavTable::kExitWords)] + 2 * (gr.m_ExitTableStart + w + 1)));
      if (step >= nCLinks || (step < -1 && -step - 2 >= nLinks))
        return NavRefuse(why, "graph %d: exit-table word %d names step %d out of range", g, gr.m_ExitTableStart + w + 1,
                         step);
      // A way to an exit stays inside its graph.
      const int to = step >= 0 ? GetComponentLink(step).m_Node : -1;
      if (step >= 0 && (to < gr.m_FirstNode || to >= gr.m_FirstNode + gr.m_NodeCount))
        return NavRefuse(why, "graph %d: exit-table step %d leads out of the graph", g, step);
      if (step < -1 && GetGraphLink(-step - 2).m_TargetGraph != g)
        return NavRefuse(why, "graph %d: exit-table step %d takes a link out of the graph", g, step);
    }
  }

  // A search follows every exit table's ways to their end.
  std::vector<std::uint8_t> wayState;
  std::vector<int> walk;
  for (int g = 0; g < nGraphs; ++g)
    if (!NavCheckExitWays(*this, g, wayState, walk, why)) return false;

  // Heights, positions and costs are computed from these: one that is not a number would make
  // every search through it fail without a word.
  for (int p = 0; p < nPlanes; ++p) {
    const ZNavHeightPlane h = GetHeightPlane(p);
    if (!std::isfinite(h.m_A) || !std::isfinite(h.m_B) || !std::isfinite(h.m_C))
      return NavRefuse(why, "height plane %d is not a number (%g, %g, %g)", p, double(h.m_A), double(h.m_B),
                       double(h.m_C));
  }
  for (int n = 0; n < nNodes; ++n) {
    const ZNavNode no = GetNode(n);
    if (!std::isfinite(no.m_X) || !std::isfinite(no.m_Y) || !std::isfinite(no.m_Z))
      return NavRefuse(why, "node %d: its position is not a number", n);
  }
  for (int v = 0; v < nVerts; ++v) {
    const ZNavVertex ve = GetVertex(v);
    if (!std::isfinite(ve.m_X) || !std::isfinite(ve.m_Y) || !std::isfinite(ve.m_Z))
      return NavRefuse(why, "vertex %d: its position is not a number", v);
  }

  for (int r = 0; r < nRefs; ++r)
    if (GetShapeRef(r) < 0 || GetShapeRef(r) >= nShapes)
      return NavRefuse(why, "shape reference %d: shape %d out of range", r, GetShapeRef(r));
  for (int s = 0; s < nShapes; ++s) {
    const ZNavShape sh = GetShape(s);
    if (sh.m_FirstVertex < 0 || sh.m_VertexCount < 0 || sh.m_FirstVertex + sh.m_VertexCount > nVerts)
      return NavRefuse(why, "shape %d: vertices %d + %d outside the %d vertices", s, sh.m_FirstVertex, sh.m_VertexCount,
                       nVerts);
  }
  return true;
}

}  // namespace vq
