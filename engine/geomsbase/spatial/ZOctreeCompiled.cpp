#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

namespace {

// Node fields (byte offsets in a node record).
constexpr std::uint32_t kNodeFirstChild = 24;
constexpr std::uint32_t kNodeChildCount = 28;
constexpr std::uint32_t kNodeFirstItem = 32;
constexpr std::uint32_t kNodeItemCount = 36;
constexpr std::uint32_t kNodeSubtreeEnd = 40;
constexpr int kStackSize = 8 * ZOctreeCompiled::kMaxDepth;  // a depth-first walk pushes at most 8 per level


// Six floats (min x, y, z, max x, y, z) at p.
struct Box {
  float min[3];
  float max[3];
};

Box LoadBox(const std::uint8_t* p) {
  Box b;
  for (int i = 0; i < 3; ++i) {
    b.min[i] = LoadLEFloat(p + 4 * i);
    b.max[i] = LoadLEFloat(p + 12 + 4 * i);
  }
  return b;
}

bool Sound(const Box& b) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i]) || b.min[i] > b.max[i]) return false;
  return true;
}

bool Contains(const Box& outer, const Box& inner) {
  for (int i = 0; i < 3; ++i)
    if (inner.min[i] < outer.min[i] || inner.max[i] > outer.max[i]) return false;
  return true;
}

// Containment without short-circuits: queries run it on every node they pass, and the outcomes
// are too mixed for branches to predict.
bool Inside(const Box& b, const ZVec3& min, const ZVec3& max) {
  return (min.x <= b.min[0]) & (b.max[0] <= max.x) & (min.y <= b.min[1]) & (b.max[1] <= max.y) &
         (min.z <= b.min[2]) & (b.max[2] <= max.z);
}

// A box of the block (six floats at p) against a prepared query. On SSE2 hosts (x86, so
// little-endian) the probe reads the block's floats where they lie; elsewhere they are loaded
// field by field.
bool BlockBoxTouches(const ZBoxProbe& probe, const std::uint8_t* p, const ZVec3& lo, const ZVec3& hi) {
#if defined(__SSE2__)
  (void)lo;
  (void)hi;
  return probe.Touches(reinterpret_cast<const float*>(p));
#else
  (void)probe;
  const Box b = LoadBox(p);
  return (b.min[0] <= hi.x) & (lo.x <= b.max[0]) & (b.min[1] <= hi.y) & (lo.y <= b.max[1]) & (b.min[2] <= hi.z) &
         (lo.z <= b.max[2]);
#endif
}

}  // namespace

const char* ZOctreeCompiled::Check(const std::uint8_t* data, std::uint32_t size) {
  if (!data) return "no data";
  if (size < kHeaderSize) return "shorter than its header";
  if (std::memcmp(data, kMagic, 4) != 0) return "not a compiled octree (bad magic)";
  if (LoadLE32(data + 4) != kVersion) return "unknown version";
  const std::uint32_t blockSize = LoadLE32(data + 8);
  if (blockSize > size) return "block size beyond the data (truncated)";
  const std::uint32_t nodeCount = LoadLE32(data + 12);
  const std::uint32_t itemCount = LoadLE32(data + 16);
  if (nodeCount == 0) return "no root node";
  if (std::uint64_t(kHeaderSize) + std::uint64_t(nodeCount) * kNodeSize + std::uint64_t(itemCount) * kItemSize !=
      blockSize)
    return "node and item counts do not match the block size";
  const float scale = LoadLEFloat(data + 20);
  if (!(std::isfinite(scale) && scale > 0.0f)) return "scale not finite and above 0";
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(LoadLEFloat(data + 24 + 4 * i))) return "origin not finite";
  if (LoadLE32(data + 36) != 0) return "reserved word not 0";

  const std::uint8_t* nodes = data + kHeaderSize;
  const std::uint8_t* items = nodes + std::uint64_t(nodeCount) * kNodeSize;
  for (std::uint32_t i = 0; i < itemCount; ++i)
    if (!Sound(LoadBox(items + std::uint64_t(i) * kItemSize + 4))) return "item box not finite and ordered";

  std::uint64_t nextChild = 1;  // where the next child range must start
  std::uint64_t levelEnd = 1;   // first node of the next level
  int depth = 1;
  for (std::uint32_t i = 0; i < nodeCount; ++i) {
    // Every node but the root must be a child of a node before it, whose checks then bound its
    // item range: so each item is looked at once below, whatever the block claims.
    if (i > 0 && i >= nextChild) return "nodes not reachable from the root";
    if (i == levelEnd) {
      ++depth;
      levelEnd = nextChild;
      if (depth > kMaxDepth) return "deeper than the level limit";
    }
    const std::uint8_t* n = nodes + std::uint64_t(i) * kNodeSize;
    const Box bounds = LoadBox(n);
    if (!Sound(bounds)) return "node bounds not finite and ordered";
    const std::uint32_t firstChild = LoadLE32(n + kNodeFirstChild);
    const std::uint32_t childCount = LoadLE32(n + kNodeChildCount);
    const std::uint32_t firstItem = LoadLE32(n + kNodeFirstItem);
    const std::uint32_t ownCount = LoadLE32(n + kNodeItemCount);
    const std::uint32_t subtreeEnd = LoadLE32(n + kNodeSubtreeEnd);
    if (childCount > kMaxChildren) return "node with more than 8 children";
    if (firstItem > itemCount || ownCount > itemCount - firstItem || subtreeEnd < firstItem + ownCount ||
        subtreeEnd > itemCount)
      return "node item range outside the items";
    if (i == 0 && (firstItem != 0 || subtreeEnd != itemCount)) return "root does not hold every item";
    for (std::uint32_t k = firstItem; k < firstItem + ownCount; ++k)
      if (!Contains(bounds, LoadBox(items + std::uint64_t(k) * kItemSize + 4))) return "item outside its node's bounds";
    if (childCount == 0) {
      if (subtreeEnd != firstItem + ownCount) return "leaf subtree range differs from its items";
      continue;
    }
    if (firstChild != nextChild || firstChild <= i) return "child nodes out of breadth-first order";
    nextChild += childCount;
    if (nextChild > nodeCount) return "child nodes beyond the node array";
    std::uint32_t at = firstItem + ownCount;  // where the next child's subtree must start
    for (std::uint32_t c = firstChild; c < firstChild + childCount; ++c) {
      const std::uint8_t* k = nodes + std::uint64_t(c) * kNodeSize;
      if (LoadLE32(k + kNodeFirstItem) != at) return "child item ranges do not follow their parent's";
      at = LoadLE32(k + kNodeSubtreeEnd);
      if (at > subtreeEnd) return "child item ranges do not follow their parent's";
      if (!Contains(bounds, LoadBox(k))) return "child bounds outside its parent's";
    }
    if (at != subtreeEnd) return "child item ranges do not fill their parent's subtree";
  }
  if (nextChild != nodeCount) return "nodes not reachable from the root";
  return nullptr;
}

bool ZOctreeCompiled::Attach(const std::uint8_t* data, std::uint32_t size, const char* name) {
  m_data = m_nodes = m_items = nullptr;
  m_size = m_nodeCount = m_itemCount = 0;
  if (const char* problem = Check(data, size)) {
    Log("Compiled octree '%s' refused: %s", name ? name : "", problem);
    return false;
  }
  m_data = data;
  m_size = LoadLE32(data + 8);
  m_nodeCount = LoadLE32(data + 12);
  m_itemCount = LoadLE32(data + 16);
  m_nodes = data + kHeaderSize;
  m_items = m_nodes + std::uint64_t(m_nodeCount) * kNodeSize;
  m_scale = LoadLEFloat(data + 20);
  m_origin = {LoadLEFloat(data + 24), LoadLEFloat(data + 28), LoadLEFloat(data + 32)};
  return true;
}

void ZOctreeCompiled::SetScale(float scale) {
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > 0.0f, "octree scale not finite and above 0");
  m_scale = scale;
}

void ZOctreeCompiled::SetOrigin(const ZVec3& origin) {
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  m_origin = origin;
}

std::uint32_t ZOctreeCompiled::ItemValue(std::uint32_t i) const {
  VQ_ASSERT(i < m_itemCount);
  return LoadLE32(Item(i));
}

void ZOctreeCompiled::ItemGridBox(std::uint32_t i, ZVec3& min, ZVec3& max) const {
  VQ_ASSERT(i < m_itemCount);
  const Box b = LoadBox(Item(i) + 4);
  min = {b.min[0], b.min[1], b.min[2]};
  max = {b.max[0], b.max[1], b.max[2]};
}

void ZOctreeCompiled::ForEachItem(ZSpatialVisitor visit) const {
  VQ_ASSERT_MSG(m_data, "octree not attached");
  for (std::uint32_t i = 0; i < m_itemCount; ++i) visit(LoadLE32(Item(i)), 0.0f);
}

void ZOctreeCompiled::QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const {
  VQ_ASSERT_MSG(m_data, "octree not attached");
  if (!FinitePair(min, max)) return;
  VQ_ASSERT_MSG(min.x <= max.x && min.y <= max.y && min.z <= max.z, "octree query box not ordered");
  // The grid mapping rounds monotonically, so the order of min and max survives it.
  const ZVec3 lo = ToGrid(min), hi = ToGrid(max);
  const ZBoxProbe probe(lo, hi);
  std::uint32_t stack[kStackSize];
  int top = 0;
  stack[top] = 0;
  top += BlockBoxTouches(probe, Node(0), lo, hi);
  while (top) {
    const std::uint8_t* n = Node(stack[--top]);
    const Box bounds = LoadBox(n);
    const std::uint32_t first = LoadLE32(n + kNodeFirstItem);
    if (Inside(bounds, lo, hi)) {
      // Every item of the subtree lies inside the bounds and so inside the query.
      const std::uint32_t end = LoadLE32(n + kNodeSubtreeEnd);
      for (std::uint32_t i = first; i < end; ++i) visit(LoadLE32(Item(i)), 0.0f);
      continue;
    }
    const std::uint32_t end = first + LoadLE32(n + kNodeItemCount);
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint8_t* item = Item(i);
      if (BlockBoxTouches(probe, item + 4, lo, hi)) visit(LoadLE32(item), 0.0f);
    }
    const std::uint32_t firstChild = LoadLE32(n + kNodeFirstChild);
    for (std::uint32_t c = firstChild + LoadLE32(n + kNodeChildCount); c-- > firstChild;) {
      stack[top] = c;  // kept only when the child's bounds meet the query
      top += BlockBoxTouches(probe, Node(c), lo, hi);
    }
  }
}

void ZOctreeCompiled::QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const {
  VQ_ASSERT_MSG(m_data, "octree not attached");
  if (!FinitePair(start, delta)) return;
  const ZSpatialSegment seg(ToGrid(start), {delta.x * m_scale, delta.y * m_scale, delta.z * m_scale});
  std::uint32_t stack[kStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top) {
    const std::uint8_t* n = Node(stack[--top]);
    const Box bounds = LoadBox(n);
    float t;
    if (!seg.TouchesBox(bounds.min, bounds.max, &t)) continue;
    const std::uint32_t first = LoadLE32(n + kNodeFirstItem);
    const std::uint32_t end = first + LoadLE32(n + kNodeItemCount);
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint8_t* item = Item(i);
      const Box b = LoadBox(item + 4);
      if (seg.TouchesBox(b.min, b.max, &t)) visit(LoadLE32(item), t);
    }
    const std::uint32_t firstChild = LoadLE32(n + kNodeFirstChild);
    for (std::uint32_t c = firstChild + LoadLE32(n + kNodeChildCount); c-- > firstChild;) stack[top++] = c;
  }
}

}  // namespace vq
