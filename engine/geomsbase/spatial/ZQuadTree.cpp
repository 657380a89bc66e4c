#include "engine/geomsbase/spatial/ZQuadTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

namespace {

constexpr std::int32_t kGridSize = 65536;
constexpr std::int32_t kGridCentre = 32768;

std::uint16_t ClampToGrid(std::int32_t v) {
  return std::uint16_t(std::clamp<std::int32_t>(v, 0, ZQuadTree::kGridMax));
}

// Largest extent (max - min + 1) over the three axes.
std::int32_t LargestExtent(const ZQuadTreeItem& item) {
  std::int32_t e = 0;
  for (int a = 0; a < 3; ++a) e = std::max(e, std::int32_t(item.max[a]) - std::int32_t(item.min[a]) + 1);
  return e;
}

// The level whose cells are at least as large as the extent.
int LevelOf(std::int32_t extent) {
  if (extent < 2) return ZQuadTree::kMaxLevel;
  const int log2 = int(std::bit_width(std::uint32_t(extent))) - 1;
  return std::max(0, ZQuadTree::kMaxLevel - log2);
}

std::int32_t CentreOn(const ZQuadTreeItem& item, int axis) {
  const std::int32_t extent = std::int32_t(item.max[axis]) - std::int32_t(item.min[axis]) + 1;
  return std::int32_t(item.min[axis]) + extent / 2;
}

// The 2-D segment test against a rectangle: a start inside (borders included) gives t = 0;
// otherwise the later of the two entry parameters (-1 on an axis along which the segment does
// not move), with the other coordinate inside the rectangle there.
bool SegmentEntersRect(float sx, float sz, float dx, float dz, float ix, float iz, float minX, float minZ,
                       float maxX, float maxZ) {
  if (sx >= minX && sx <= maxX && sz >= minZ && sz <= maxZ) return true;
  const float tx = dx == 0.0f ? -1.0f : ((dx >= 0.0f ? minX : maxX) - sx) * ix;
  const float tz = dz == 0.0f ? -1.0f : ((dz >= 0.0f ? minZ : maxZ) - sz) * iz;
  if (tx > tz) {
    const float z = sz + tx * dz;
    return z >= minZ && z <= maxZ && tx >= 0.0f && tx <= 1.0f;
  }
  const float x = sx + tz * dx;
  return x >= minX && x <= maxX && tz >= 0.0f && tz <= 1.0f;
}

}  // namespace

struct ZQuadTree::GridWalk {
  ZOctreeQuery* query;
  std::int32_t lo[3], hi[3];
};

struct ZQuadTree::SegmentWalk {
  ZOctreeQuery* query;
  ZVec3 from, delta;  // grid units
  float invX, invZ;   // 1 / delta on x and z, 0 where delta is 0
};

ZQuadTree::ZQuadTree(std::uint32_t nodeCapacity) {
  VQ_ASSERT_MSG(nodeCapacity >= 1 && nodeCapacity <= kMaxNodes, "quadtree node capacity out of range");
  m_Nodes.Init(sizeof(ZQuadTreeNode), nodeCapacity, alignof(ZQuadTreeNode));
  m_pRoot = static_cast<ZQuadTreeNode*>(m_Nodes.Alloc());
  *m_pRoot = ZQuadTreeNode{{0, 0, 0, 0}, 0, 0, nullptr};
}

ZQuadTree::~ZQuadTree() {
  // Items the owner left behind go with the tree.
  std::vector<ZQuadTreeNode*> stack{m_pRoot};
  while (!stack.empty()) {
    ZQuadTreeNode* n = stack.back();
    stack.pop_back();
    for (ZQuadTreeItem* item = n->head; item;) {
      ZQuadTreeItem* next = item->next;
      ZDelete(item);
      item = next;
    }
    for (std::uint16_t c : n->children)
      if (c) stack.push_back(NodeAt(c));
  }
  m_Nodes.Release();
}

void ZQuadTree::SetScale(float scale) {
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > kMinScale, "quadtree scale must be finite and above 0.0001");
  m_fScale = scale;
}

void ZQuadTree::SetOrigin(const ZVec3& origin) { m_vOrigin = origin; }

void ZQuadTree::Quantize(std::int32_t out[3], const ZVec3& point) const {
  VQ_ASSERT_MSG(m_fScale > 0.0f, "Quantize without a scale");
  // Far enough out that a clamped box stays outside the grid, near enough to convert safely.
  constexpr float kFar = 1.0e9f;
  const float v[3] = {point.x, point.y, point.z};
  const float o[3] = {m_vOrigin.x, m_vOrigin.y, m_vOrigin.z};
  for (int a = 0; a < 3; ++a) {
    float g = (v[a] - o[a]) * m_fScale + float(kGridCentre);
    if (!(g >= -kFar)) g = -kFar;  // also a coordinate that is not a number
    if (g > kFar) g = kFar;
    out[a] = std::int32_t(g);
  }
}

std::uint16_t ZQuadTree::IndexOf(const ZQuadTreeNode* node) const {
  return std::uint16_t((reinterpret_cast<const std::uint8_t*>(node) - m_Nodes.Storage()) / m_Nodes.Stride());
}

const ZQuadTreeNode* ZQuadTree::Child(const ZQuadTreeNode* node, int i) const {
  return node && i >= 0 && i < 4 && node->children[i] ? NodeAt(node->children[i]) : nullptr;
}

ZQuadTreeNode* ZQuadTree::NewNode(ZQuadTreeNode* parent) {
  VQ_ASSERT_MSG(parent->level < kMaxLevel, "a quadtree cell below the deepest level");
  auto* node = static_cast<ZQuadTreeNode*>(m_Nodes.Alloc());
  if (!node) return nullptr;
  *node = ZQuadTreeNode{{0, 0, 0, 0}, IndexOf(parent), std::uint16_t(parent->level + 1), nullptr};
  return node;
}

void ZQuadTree::Link(ZQuadTreeNode* node, ZQuadTreeItem* item) {
  item->prev = nullptr;
  item->next = node->head;
  if (node->head) node->head->prev = item;
  node->head = item;
  item->node = node;
}

void ZQuadTree::Unlink(ZQuadTreeItem* item) {
  if (item->prev) {
    item->prev->next = item->next;
  } else {
    item->node->head = item->next;
  }
  if (item->next) item->next->prev = item->prev;
  item->next = item->prev = nullptr;
}

void ZQuadTree::FreeIfEmpty(ZQuadTreeNode* node, bool upwards) {
  while (node != m_pRoot && !node->head) {
    if (node->children[0] || node->children[1] || node->children[2] || node->children[3]) return;
    ZQuadTreeNode* parent = NodeAt(node->parent);
    if (parent == m_pRoot) return;  // the root's children stay
    const std::uint16_t index = IndexOf(node);
    for (std::uint16_t& c : parent->children)
      if (c == index) c = 0;
    m_Nodes.Free(node);
    if (!upwards) return;
    node = parent;
  }
}

void ZQuadTree::Store(ZQuadTreeItem* item, const std::int32_t lo[3], const std::int32_t hi[3]) {
  for (int a = 0; a < 3; ++a) {
    item->min[a] = ClampToGrid(lo[a]);
    item->max[a] = ClampToGrid(hi[a]);
  }
}

void ZQuadTree::Place(ZQuadTreeItem* item) {
  const int level = LevelOf(LargestExtent(*item));
  const std::int32_t cx = CentreOn(*item, 0), cz = CentreOn(*item, 2);
  ZQuadTreeNode* node = m_pRoot;
  std::int32_t ox = 0, oz = 0, size = kGridSize;
  while (node->level < level) {
    const std::int32_t half = size / 2;
    const int q = (cx >= ox + half ? 1 : 0) | (cz >= oz + half ? 2 : 0);
    ZQuadTreeNode* child = node->children[q] ? NodeAt(node->children[q]) : NewNode(node);
    if (!child) break;  // the pool is full: the item stays here
    node->children[q] = IndexOf(child);
    if (q & 1) ox += half;
    if (q & 2) oz += half;
    size = half;
    node = child;
  }
  Link(node, item);
}

ZQuadTreeItem* ZQuadTree::Insert(std::int32_t minX, std::int32_t minY, std::int32_t minZ, std::int32_t maxX,
                                 std::int32_t maxY, std::int32_t maxZ, std::uint32_t payload) {
  VQ_ASSERT_MSG(maxX >= minX && maxY >= minY && maxZ >= minZ, "a quadtree box turned inside out");
  const std::int32_t lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
  auto* item = ZNEW ZQuadTreeItem{nullptr, nullptr, payload, {0, 0, 0}, {0, 0, 0}, nullptr};
  Store(item, lo, hi);
  Place(item);
  ++m_nItems;
  return item;
}

ZQuadTreeItem* ZQuadTree::InsertBox(const ZVec3& min, const ZVec3& max, std::uint32_t payload) {
  std::int32_t lo[3], hi[3];
  Quantize(lo, min);
  Quantize(hi, max);
  return Insert(lo[0], lo[1], lo[2], hi[0] + 1, hi[1] + 1, hi[2] + 1, payload);
}

void ZQuadTree::MoveBox(ZQuadTreeItem* item, const ZVec3& min, const ZVec3& max) {
  std::int32_t lo[3], hi[3];
  Quantize(lo, min);
  Quantize(hi, max);
  Move(item, lo[0], lo[1], lo[2], hi[0] + 1, hi[1] + 1, hi[2] + 1);
}

void ZQuadTree::Move(ZQuadTreeItem* item, std::int32_t minX, std::int32_t minY, std::int32_t minZ,
                     std::int32_t maxX, std::int32_t maxY, std::int32_t maxZ) {
  VQ_ASSERT_MSG(item && item->node, "Move of an item that is not in the tree");
  VQ_ASSERT_MSG(maxX >= minX && maxY >= minY && maxZ >= minZ, "a quadtree box turned inside out");
  const std::int32_t oldX = CentreOn(*item, 0), oldZ = CentreOn(*item, 2);
  const std::int32_t lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
  Store(item, lo, hi);
  ZQuadTreeNode* node = item->node;
  const std::int32_t cell = kGridSize >> node->level;
  const std::int32_t extent = LargestExtent(*item);
  if (cell < extent || extent < cell / 2) {  // no longer the item's level
    Unlink(item);
    FreeIfEmpty(node, true);
    Place(item);
    return;
  }
  const std::int32_t newX = CentreOn(*item, 0), newZ = CentreOn(*item, 2);
  const std::int32_t inCell = ~(cell - 1);
  if ((newX & inCell) == (oldX & inCell) && (newZ & inCell) == (oldZ & inCell)) return;
  const std::int32_t inParent = ~(2 * cell - 1);
  if (node != m_pRoot && (newX & inParent) == (oldX & inParent) && (newZ & inParent) == (oldZ & inParent)) {
    // Into the sibling cell that holds the new centre.
    ZQuadTreeNode* parent = NodeAt(node->parent);
    Unlink(item);
    FreeIfEmpty(node, false);
    const int q = ((newX & cell) ? 1 : 0) | ((newZ & cell) ? 2 : 0);
    ZQuadTreeNode* sibling = parent->children[q] ? NodeAt(parent->children[q]) : NewNode(parent);
    if (!sibling) {
      // No node for the sibling: the parent's cell holds the centre too, and is larger.
      Link(parent, item);
      return;
    }
    parent->children[q] = IndexOf(sibling);
    Link(sibling, item);
    return;
  }
  Unlink(item);
  FreeIfEmpty(node, true);
  Place(item);
}

void ZQuadTree::Remove(ZQuadTreeItem* item) {
  VQ_ASSERT_MSG(item && item->node, "Remove of an item that is not in the tree");
  ZQuadTreeNode* node = item->node;
  Unlink(item);
  ZDelete(item);
  --m_nItems;
  FreeIfEmpty(node, true);
}

// --- Walks

std::uint8_t ZQuadTree::ReportSubtree(ZOctreeQuery& query, const ZQuadTreeNode* node) const {
  std::uint8_t result = 0;
  for (const ZQuadTreeItem* item = node->head; item; item = item->next) {
    query.m_fEntry = 0.0f;
    result |= query.m_pfnCallback(std::int32_t(item->payload), &query);
  }
  for (std::uint16_t c : node->children)
    if (c) result |= ReportSubtree(query, NodeAt(c));
  return result;
}

void ZQuadTree::ForEachItem(ZOctreeQuery& query) const {
  VQ_ASSERT_MSG(query.m_pfnCallback != nullptr, "a quadtree walk without a callback");
  ReportSubtree(query, m_pRoot);
}

namespace {

// Child i of a node (bit i) from a pair of halves: x half (bit 0 of i) and z half (bit 1 of i)
// from a four-bit set {x low, x high, z low, z high}.
constexpr std::uint8_t kChildrenOfHalves[16] = {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 8, 12, 0, 5, 10, 15};

// For a node's four children, which widened cells (centre ± c on x and z) the query [lo, hi)
// reaches and which it holds whole, as child bits: the tests of the box walk, each half taken
// once.
struct ChildTests {
#if defined(__SSE2__)
  __m128i lo, hi;  // the query's x, x, z, z

  ChildTests(std::int32_t loX, std::int32_t loZ, std::int32_t hiX, std::int32_t hiZ)
      : lo(_mm_setr_epi32(loX, loX, loZ, loZ)), hi(_mm_setr_epi32(hiX, hiX, hiZ, hiZ)) {}

  void Run(std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1, std::int32_t c, unsigned& reach,
           unsigned& hold) const {
    const __m128i m = _mm_setr_epi32(x0, x1, z0, z1), cc = _mm_set1_epi32(c);
    const __m128i cellLo = _mm_sub_epi32(m, cc), cellHi = _mm_add_epi32(m, cc);
    // Reached: lo < centre + c and not hi < centre - c. Held: not lo > centre - c and not
    // hi < centre + c.
    const __m128i reached = _mm_andnot_si128(_mm_cmplt_epi32(hi, cellLo), _mm_cmplt_epi32(lo, cellHi));
    const __m128i held = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(lo, cellLo), _mm_cmplt_epi32(hi, cellHi)),
                                          _mm_set1_epi32(-1));
    reach = kChildrenOfHalves[_mm_movemask_ps(_mm_castsi128_ps(reached))];
    hold = kChildrenOfHalves[_mm_movemask_ps(_mm_castsi128_ps(held))];
  }
#else
  std::int32_t lo[2], hi[2];  // the query's x and z

  ChildTests(std::int32_t loX, std::int32_t loZ, std::int32_t hiX, std::int32_t hiZ) : lo{loX, loZ}, hi{hiX, hiZ} {}

  void Run(std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1, std::int32_t c, unsigned& reach,
           unsigned& hold) const {
    const std::int32_t m[4] = {x0, x1, z0, z1};
    unsigned r = 0, h = 0;
    for (int k = 0; k < 4; ++k) {
      const int a = k >> 1;
      r |= unsigned((lo[a] < m[k] + c) & (hi[a] >= m[k] - c)) << k;
      h |= unsigned((lo[a] <= m[k] - c) & (hi[a] >= m[k] + c)) << k;
    }
    reach = kChildrenOfHalves[r];
    hold = kChildrenOfHalves[h];
  }
#endif
};

}  // namespace

void ZQuadTree::WalkGrid(const GridWalk& w, const ZQuadTreeNode* root, std::int32_t rootX, std::int32_t rootZ,
                         std::int32_t rootSize) const {
  // Depth first without recursion: a node's items, then its children 0 to 3, each with its whole
  // subtree, in the order the recursive walk takes them. A node pushes at most 4 entries and the
  // tree has kMaxLevel + 1 levels, so the stack never holds more than 4 × (kMaxLevel + 1).
  struct Pending {
    const ZQuadTreeNode* node;
    std::int32_t x, z, size;  // the node's centre and cell size
    bool whole;               // held by the query: its subtree is reported untested
  };
  Pending stack[4 * (kMaxLevel + 1)];
  int top = 0;
  stack[top++] = {root, rootX, rootZ, rootSize, false};
  const std::int32_t lo0 = w.lo[0], lo1 = w.lo[1], lo2 = w.lo[2], hi0 = w.hi[0], hi1 = w.hi[1], hi2 = w.hi[2];
  const ChildTests tests(lo0, lo2, hi0, hi2);
  ZOctreeQuery& query = *w.query;
  while (top > 0) {
    Pending p = stack[--top];
    // The first child to visit is taken at once; the others wait on the stack.
    for (;;) {
      const ZQuadTreeNode* node = p.node;
      if (p.whole) {
        ReportSubtree(query, node);
        break;
      }
      for (const ZQuadTreeItem* item = node->head; item; item = item->next) {
        // One branch an item: the six comparisons are combined without short cuts.
        const bool overlaps = (lo0 < item->max[0]) & (item->min[0] < hi0) & (lo2 < item->max[2]) &
                              (item->min[2] < hi2) & (lo1 < item->max[1]) & (item->min[1] < hi1);
        if (!overlaps) continue;
        query.m_fEntry = 0.0f;
        query.m_pfnCallback(std::int32_t(item->payload), &query);
      }
      std::uint64_t children;
      std::memcpy(&children, node->children, sizeof children);
      if (!children) break;
      // A child's cell size is c, its centre its parent's ± c / 2 and its widened cell its
      // centre ± c.
      const std::int32_t c = p.size >> 1, q = p.size >> 2;
      const std::int32_t x0 = p.x - q, x1 = p.x + q, z0 = p.z - q, z1 = p.z + q;
      unsigned reach, hold;
      tests.Run(x0, x1, z0, z1, c, reach, hold);
      unsigned visit = reach & (unsigned(node->children[0] != 0) | unsigned(node->children[1] != 0) << 1 |
                                unsigned(node->children[2] != 0) << 2 | unsigned(node->children[3] != 0) << 3);
      if (!visit) break;
      const auto entry = [&](int i) {
        return Pending{NodeAt(node->children[i]), (i & 1) ? x1 : x0, (i & 2) ? z1 : z0, c, ((hold >> i) & 1u) != 0};
      };
      const int first = std::countr_zero(visit);
      // The later ones pushed last child first, so that they come off the stack in order.
      for (unsigned later = visit & (visit - 1); later;) {
        const int i = 31 - std::countl_zero(later);
        later &= ~(1u << i);
        stack[top++] = entry(i);
      }
      p = entry(first);
    }
  }
}

void ZQuadTree::QueryGridBox(ZOctreeQuery& query, std::int32_t minX, std::int32_t minY, std::int32_t minZ,
                             std::int32_t maxX, std::int32_t maxY, std::int32_t maxZ) const {
  VQ_ASSERT_MSG(query.m_pfnCallback != nullptr, "a quadtree query without a callback");
  VQ_ASSERT_MSG(maxX >= minX && maxY >= minY && maxZ >= minZ, "a quadtree query box turned inside out");
  const GridWalk w{&query, {minX, minY, minZ}, {maxX, maxY, maxZ}};
  WalkGrid(w, m_pRoot, kGridCentre, kGridCentre, kGridSize);
}

void ZQuadTree::QueryBox(ZOctreeQuery& query, const ZVec3& min, const ZVec3& max) const {
  std::int32_t lo[3], hi[3];
  Quantize(lo, min);
  Quantize(hi, max);
  if (!FinitePair(min, max)) return;  // such a box meets nothing
  QueryGridBox(query, lo[0] - 1, lo[1] - 1, lo[2] - 1, hi[0] + 2, hi[1] + 2, hi[2] + 2);
}

std::uint8_t ZQuadTree::WalkSegment(const SegmentWalk& w, const ZQuadTreeNode* node, float mx, float mz,
                                    float size) const {
  std::uint8_t result = 0;
  for (const ZQuadTreeItem* item = node->head; item; item = item->next) {
    const ZVec3 lo{float(item->min[0]), float(item->min[1]), float(item->min[2])};
    const ZVec3 hi{float(item->max[0]), float(item->max[1]), float(item->max[2])};
    float t = 0.0f;
    if (!IntersectSegmentBox(lo, hi, w.from, w.delta, &t)) continue;
    w.query->m_fEntry = t;
    result |= w.query->m_pfnCallback(std::int32_t(item->payload), w.query);
  }
  const float c = size * 0.5f;
  for (int i = 0; i < 4; ++i) {
    if (!node->children[i]) continue;
    const float cx = mx + ((i & 1) ? c * 0.5f : -c * 0.5f);
    const float cz = mz + ((i & 2) ? c * 0.5f : -c * 0.5f);
    if (!SegmentEntersRect(w.from.x, w.from.z, w.delta.x, w.delta.z, w.invX, w.invZ, cx - c, cz - c, cx + c,
                           cz + c))
      continue;
    result |= WalkSegment(w, NodeAt(node->children[i]), cx, cz, c);
  }
  return result;
}

std::uint8_t ZQuadTree::QuerySegment(ZOctreeQuery& query, const ZVec3& from, const ZVec3& to) const {
  VQ_ASSERT_MSG(query.m_pfnCallback != nullptr, "a quadtree query without a callback");
  if (!FinitePair(from, to)) return 0;  // such a segment meets nothing
  const ZVec3 o = m_vOrigin;
  const float s = m_fScale, g = float(kGridCentre);
  const ZVec3 a{(from.x - o.x) * s + g, (from.y - o.y) * s + g, (from.z - o.z) * s + g};
  const ZVec3 b{(to.x - o.x) * s + g, (to.y - o.y) * s + g, (to.z - o.z) * s + g};
  SegmentWalk w{&query, a, {b.x - a.x, b.y - a.y, b.z - a.z}, 0.0f, 0.0f};
  if (w.delta.x != 0.0f) w.invX = 1.0f / w.delta.x;
  if (w.delta.z != 0.0f) w.invZ = 1.0f / w.delta.z;
  return WalkSegment(w, m_pRoot, g, g, float(kGridSize));
}

std::uint8_t ZQuadTree::ReportToTable(std::int32_t payload, ZOctreeQuery* query) {
  static_cast<std::vector<std::uint32_t>*>(query->m_pContext)->push_back(std::uint32_t(payload));
  return 0;
}

// --- Visitor forms

namespace {

std::uint8_t CallVisitor(std::int32_t payload, ZOctreeQuery* query) {
  (*static_cast<const ZSpatialVisitor*>(query->m_pContext))(std::uint32_t(payload), query->m_fEntry);
  return 0;
}

ZOctreeQuery VisitorQuery(const ZSpatialVisitor& visit) {
  ZOctreeQuery query;
  query.m_pfnCallback = &CallVisitor;
  query.m_pContext = const_cast<ZSpatialVisitor*>(&visit);
  return query;
}

}  // namespace

void ZQuadTree::ForEachItem(ZSpatialVisitor visit) const {
  ZOctreeQuery query = VisitorQuery(visit);
  ForEachItem(query);
}

void ZQuadTree::QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const {
  ZOctreeQuery query = VisitorQuery(visit);
  QueryBox(query, min, max);
}

void ZQuadTree::QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const {
  ZOctreeQuery query = VisitorQuery(visit);
  ZVec3 end;
  ZVec3::Add(end, start, delta);
  QuerySegment(query, start, end);
}

}  // namespace vq
