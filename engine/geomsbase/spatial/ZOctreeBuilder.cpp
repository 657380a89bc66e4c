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

// The loose octree before flattening: a cell per node, children by octant (bit 0 +x, 1 +y, 2 +z).
struct CellNode {
  int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<std::uint32_t> items;
  std::uint32_t total = 0;  // items in the subtree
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
  explicit Compiler(std::vector<GridBox> boxes) : m_boxes(std::move(boxes)) { m_cells.emplace_back(); }

  void Place(std::uint32_t item) {
    const GridBox& b = m_boxes[item];
    int level = 0;
    std::uint32_t centre[3] = {0, 0, 0};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && b.min[a] >= 0.0f && b.max[a] < 65536.0f;
    if (inside) {
      std::uint32_t extent = 1;
      for (int a = 0; a < 3; ++a) {
        const auto lo = static_cast<std::uint32_t>(b.min[a]);
        const std::uint32_t hi = static_cast<std::uint32_t>(b.max[a]) + 1;
        extent = std::max(extent, hi - lo);
        centre[a] = (lo + hi) >> 1;
      }
      level = std::max(0, __builtin_clz(extent) - 16);  // 15 - floor(log2 extent)
    }
    int at = 0;
    for (int l = 0; l < level; ++l) {
      const int shift = 15 - l;
      const int octant = int((centre[0] >> shift) & 1) | int(((centre[1] >> shift) & 1) << 1) |
                         int(((centre[2] >> shift) & 1) << 2);
      if (m_cells[at].child[octant] < 0) {
        m_cells[at].child[octant] = static_cast<int>(m_cells.size());
        m_cells.emplace_back();  // invalidates references into m_cells, hence indices
      }
      ++m_cells[at].total;
      at = m_cells[at].child[octant];
    }
    ++m_cells[at].total;
    m_cells[at].items.push_back(item);
  }

  std::unique_ptr<OutNode> Flatten(int cell) const {
    auto out = std::make_unique<OutNode>();
    const CellNode& c = m_cells[cell];
    if (c.total <= ZOctreeBuilder::kLeafItems) {
      Gather(cell, out->items);
    } else {
      out->items = c.items;
      for (int k : c.child)
        if (k >= 0) out->children.push_back(Flatten(k));
      if (out->items.empty() && out->children.size() == 1) return std::move(out->children[0]);
    }
    ComputeBounds(*out);
    return out;
  }

 private:
  void Gather(int cell, std::vector<std::uint32_t>& out) const {
    const CellNode& c = m_cells[cell];
    out.insert(out.end(), c.items.begin(), c.items.end());
    for (int k : c.child)
      if (k >= 0) Gather(k, out);
  }

  void ComputeBounds(OutNode& n) const {
    bool any = false;
    auto widen = [&](const GridBox& b) {
      for (int a = 0; a < 3; ++a) {
        n.bounds.min[a] = any ? std::min(n.bounds.min[a], b.min[a]) : b.min[a];
        n.bounds.max[a] = any ? std::max(n.bounds.max[a], b.max[a]) : b.max[a];
      }
      any = true;
    };
    for (std::uint32_t i : n.items) widen(m_boxes[i]);
    for (const auto& k : n.children) widen(k->bounds);
  }

  std::vector<GridBox> m_boxes;
  std::vector<CellNode> m_cells;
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
  Compiler compiler(boxes);
  for (std::uint32_t i = 0; i < boxes.size(); ++i) compiler.Place(i);
  std::unique_ptr<OutNode> root = compiler.Flatten(0);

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
