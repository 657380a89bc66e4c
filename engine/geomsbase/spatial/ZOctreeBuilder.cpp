#include "engine/geomsbase/spatial/ZOctreeBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

namespace vq {

namespace {

struct GridBox {
  float min[3];
  float max[3];
};

// The written tree.
struct OutNode {
  std::vector<std::uint32_t> items;
  std::vector<std::unique_ptr<OutNode>> children;
  GridBox bounds{};
  std::uint32_t firstItem = 0, subtreeEnd = 0, firstChild = 0;
};

class Compiler {
 public:
  explicit Compiler(std::vector<GridBox> boxes) : m_boxes(std::move(boxes)) {}

  // Splits the items at the middle of their centres on each axis along which the centres spread
  // at least a quarter as far as along the widest, so a flat level divides like a quadtree; an
  // item at least half as wide as the node on a split axis stays in the node.
  std::unique_ptr<OutNode> Build(std::vector<std::uint32_t> items, int depth) const {
    auto out = std::make_unique<OutNode>();
    for (std::size_t k = 0; k < items.size(); ++k) Widen(out->bounds, m_boxes[items[k]], k == 0);
    if (items.size() <= ZOctreeBuilder::kLeafItems || depth + 1 >= ZOctreeCompiled::kMaxDepth) {
      out->items = std::move(items);
      return out;
    }
    float lo[3], hi[3];
    for (std::size_t k = 0; k < items.size(); ++k)
      for (int a = 0; a < 3; ++a) {
        const float c = Centre(m_boxes[items[k]], a);
        lo[a] = k == 0 ? c : std::min(lo[a], c);
        hi[a] = k == 0 ? c : std::max(hi[a], c);
      }
    const float widest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (!(widest > 0.0f)) {  // every centre in one point: nothing to split
      out->items = std::move(items);
      return out;
    }
    bool split[3];
    float mid[3];
    for (int a = 0; a < 3; ++a) {
      split[a] = hi[a] - lo[a] >= widest / 4;
      mid[a] = lo[a] + (hi[a] - lo[a]) / 2;
    }
    std::vector<std::uint32_t> octant[8];
    for (std::uint32_t i : items) {
      const GridBox& b = m_boxes[i];
      int o = 0;
      bool stays = false;
      for (int a = 0; a < 3; ++a) {
        if (!split[a]) continue;
        stays = stays || b.max[a] - b.min[a] >= (out->bounds.max[a] - out->bounds.min[a]) / 2;
        o |= (Centre(b, a) > mid[a]) << a;
      }
      (stays ? out->items : octant[o]).push_back(i);
    }
    if (out->items.size() == items.size()) return out;
    for (std::vector<std::uint32_t>& group : octant)
      if (!group.empty()) out->children.push_back(Build(std::move(group), depth + 1));
    return out;
  }

 private:
  static float Centre(const GridBox& b, int a) { return b.min[a] + (b.max[a] - b.min[a]) / 2; }
  static void Widen(GridBox& into, const GridBox& b, bool first) {
    for (int a = 0; a < 3; ++a) {
      into.min[a] = first ? b.min[a] : std::min(into.min[a], b.min[a]);
      into.max[a] = first ? b.max[a] : std::max(into.max[a], b.max[a]);
    }
  }

  std::vector<GridBox> m_boxes;
};

// Items in depth-first order: a node's own, then each child's subtree.
void AssignItems(OutNode& n, std::vector<std::uint32_t>& order) {
  n.firstItem = static_cast<std::uint32_t>(order.size());
  order.insert(order.end(), n.items.begin(), n.items.end());
  for (auto& k : n.children) AssignItems(*k, order);
  n.subtreeEnd = static_cast<std::uint32_t>(order.size());
}

void StoreFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

void StoreBox(std::uint8_t* p, const GridBox& b) {
  for (int a = 0; a < 3; ++a) {
    StoreFloat(p + 4 * a, b.min[a]);
    StoreFloat(p + 12 + 4 * a, b.max[a]);
  }
}

}  // namespace

void ZOctreeBuilder::Add(const ZVec3& min, const ZVec3& max, std::uint32_t value) {
  VQ_ASSERT_MSG(std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) && std::isfinite(max.x) &&
                    std::isfinite(max.y) && std::isfinite(max.z),
                "octree box not finite");
  VQ_ASSERT_MSG(min.x <= max.x && min.y <= max.y && min.z <= max.z, "octree box not ordered");
  VQ_ASSERT_MSG(m_items.size() < kMaxItems, "too many octree items");
  m_items.push_back({min, max, value});
}

void ZOctreeBuilder::SetGrid(const ZVec3& origin, float scale) {
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > 0.0f, "octree scale not finite and above 0");
  m_hasGrid = true;
  m_origin = origin;
  m_scale = scale;
}

std::vector<std::uint8_t> ZOctreeBuilder::Build() const {
  ZVec3 origin = m_origin;
  float scale = m_scale;
  if (!m_hasGrid) {
    origin = {0.0f, 0.0f, 0.0f};
    scale = 1.0f;
    if (!m_items.empty()) {
      double lo[3] = {m_items[0].min.x, m_items[0].min.y, m_items[0].min.z};
      double hi[3] = {m_items[0].max.x, m_items[0].max.y, m_items[0].max.z};
      for (const Input& in : m_items) {
        const double a[3] = {in.min.x, in.min.y, in.min.z}, b[3] = {in.max.x, in.max.y, in.max.z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], a[k]);
          hi[k] = std::max(hi[k], b[k]);
        }
      }
      double half = 1.0;
      for (int k = 0; k < 3; ++k) half = std::max(half, (hi[k] - lo[k]) / 2 + 0.1);
      origin = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2)};
      scale = float(32000.0 / half);
    }
  }

  std::vector<GridBox> boxes(m_items.size());
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const ZVec3 lo = OctreeToGrid(m_items[i].min, origin, scale), hi = OctreeToGrid(m_items[i].max, origin, scale);
    boxes[i] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
    // A huge scale can carry a finite box past the float range; the block only holds finite boxes.
    for (int a = 0; a < 3; ++a)
      VQ_ASSERT_MSG(std::isfinite(boxes[i].min[a]) && std::isfinite(boxes[i].max[a]), "octree box beyond the grid's range");
  }
  std::vector<std::uint32_t> all(boxes.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const Compiler compiler(boxes);
  std::unique_ptr<OutNode> root = compiler.Build(std::move(all), 0);

  std::vector<std::uint32_t> order;
  order.reserve(boxes.size());
  AssignItems(*root, order);

  // Nodes breadth first: the children of each node get the next free run of indices.
  std::vector<OutNode*> nodes{root.get()};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->firstChild = nodes[i]->children.empty() ? 0 : static_cast<std::uint32_t>(nodes.size());
    for (auto& k : nodes[i]->children) nodes.push_back(k.get());
  }

  const std::size_t size = ZOctreeCompiled::kHeaderSize + nodes.size() * ZOctreeCompiled::kNodeSize +
                           order.size() * ZOctreeCompiled::kItemSize;
  VQ_ASSERT_MSG(size <= 0xFFFFFFFFu, "compiled octree too large");
  std::vector<std::uint8_t> block(size, 0);
  std::uint8_t* p = block.data();
  std::memcpy(p, ZOctreeCompiled::kMagic, 4);
  StoreLE32(p + 4, ZOctreeCompiled::kVersion);
  StoreLE32(p + 8, static_cast<std::uint32_t>(size));
  StoreLE32(p + 12, static_cast<std::uint32_t>(nodes.size()));
  StoreLE32(p + 16, static_cast<std::uint32_t>(order.size()));
  StoreFloat(p + 20, scale);
  StoreFloat(p + 24, origin.x);
  StoreFloat(p + 28, origin.y);
  StoreFloat(p + 32, origin.z);
  p += ZOctreeCompiled::kHeaderSize;
  for (const OutNode* n : nodes) {
    StoreBox(p, n->bounds);
    StoreLE32(p + 24, n->firstChild);
    StoreLE32(p + 28, static_cast<std::uint32_t>(n->children.size()));
    StoreLE32(p + 32, n->firstItem);
    StoreLE32(p + 36, static_cast<std::uint32_t>(n->items.size()));
    StoreLE32(p + 40, n->subtreeEnd);
    p += ZOctreeCompiled::kNodeSize;
  }
  for (std::uint32_t i : order) {
    StoreLE32(p, m_items[i].value);
    StoreBox(p + 4, boxes[i]);
    p += ZOctreeCompiled::kItemSize;
  }
  return block;
}

}  // namespace vq
