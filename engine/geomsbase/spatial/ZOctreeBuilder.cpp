/*
 * Turns boxes with a 32-bit value each into one little-endian block: a header, a node table, then
 * an item table. Build puts the boxes on a 16-bit integer grid, sorts them into a temporary tree
 * by size and centre, numbers the nodes breadth first and writes both tables from that order. Add
 * and SetGrid only record input, so they come before Build, which leaves the builder unchanged and
 * can be repeated. A failed Build leaves the block empty.
 */
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

namespace vq {

namespace {

struct GridBox {
  std::uint16_t min[3];
  std::uint16_t max[3];
  int level;  // the deepest level whose cells it fits
};

struct OutNode {
  std::uint32_t octant = 0;
  bool last = false;  // the last child of its parent
  std::vector<std::uint32_t> items;
  std::vector<std::unique_ptr<OutNode>> children;
  std::uint32_t index = 0, firstChild = 0, firstItem = 0;
};

// Clamps to the 16-bit range before converting, since casting an out-of-range float is undefined;
// NaN fails the first test and gives 0.
std::uint16_t GridCoord(float g) {
  if (!(g > 0.0f)) return 0;
  if (g >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(g);
}

std::uint32_t Centre(const GridBox& b, int a) { return (std::uint32_t(b.min[a]) + b.max[a]) / 2; }

class Compiler {
 public:
  explicit Compiler(const std::vector<GridBox>& boxes) : m_boxes(boxes) {}

  // The node of cell size 65536 >> depth: boxes too large for its children stay; the others
  // go to the child cells holding their centres once there are more than kLeafItems.
  std::unique_ptr<OutNode> Build(std::vector<std::uint32_t> items, int depth, std::uint32_t octant) const {
    auto out = std::make_unique<OutNode>();
    out->octant = octant;
    if (items.size() <= ZOctreeBuilder::kLeafItems || depth == ZOctreeCompiled::kMaxDepth) {
      out->items = std::move(items);
      return out;
    }
    std::vector<std::uint32_t> part[8];
    const int bit = 15 - depth;  // the centre bit that picks a child of this node's cell
    for (std::uint32_t i : items) {
      const GridBox& b = m_boxes[i];
      if (b.level <= depth) {
        out->items.push_back(i);
        continue;
      }
      std::uint32_t o = 0;
      // Axis a gives bit a: at depth 0 the centre (40000, 10000, 50000) has bit 15 set on x and z,
      // so the box goes to octant 1 + 4 = 5. The centre alone decides, so a box may stick out of
      // its child's cell.
      for (int a = 0; a < 3; ++a) o |= ((Centre(b, a) >> bit) & 1u) << a;
      part[o].push_back(i);
    }
    for (std::uint32_t o = 0; o < 8; ++o)
      if (!part[o].empty()) out->children.push_back(Build(std::move(part[o]), depth + 1, o));
    if (!out->children.empty()) out->children.back()->last = true;
    return out;
  }

 private:
  const std::vector<GridBox>& m_boxes;
};

void StoreFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

}  // namespace

void ZOctreeBuilder::Add(const ZVec3& min, const ZVec3& max, std::uint32_t value) {
  VQ_ASSERT_MSG(std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) && std::isfinite(max.x) &&
                    std::isfinite(max.y) && std::isfinite(max.z),
                "octree box not finite");
  VQ_ASSERT_MSG(min.x <= max.x && min.y <= max.y && min.z <= max.z, "octree box not ordered");
  m_items.push_back({min, max, value});
}

void ZOctreeBuilder::SetGrid(const ZVec3& origin, float scale) {
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  VQ_ASSERT_MSG(std::isfinite(scale) && scale > 0.0f, "octree scale not finite and above 0");
  m_hasGrid = true;
  m_origin = origin;
  m_scale = scale;
}

// An empty result means failure: with no boxes added, the block still holds the header and a root
// node.
std::vector<std::uint8_t> ZOctreeBuilder::Build() const {
  std::vector<std::uint8_t> out;
  if (!Build(out, nullptr)) out.clear();
  return out;
}

bool ZOctreeBuilder::Build(std::vector<std::uint8_t>& block, std::string* error) const {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    block.clear();
    return false;
  };
  if (m_items.size() > kMaxItems) return fail("more boxes than one compiled octree holds");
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
      // The minimum of 1 keeps the division below finite for boxes of no size. One scale serves
      // all axes, taken from the longest: a span of 100 gives half = 50.1 and a scale of about
      // 638.7.
      double half = 1.0;
      for (int k = 0; k < 3; ++k) half = std::max(half, (hi[k] - lo[k]) / 2 + 0.1);
      origin = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2)};
      scale = float(32000.0 / half);
    }
  }

  std::vector<GridBox> boxes(m_items.size());
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const ZVec3 lo = OctreeToGrid(m_items[i].min, origin, scale), hi = OctreeToGrid(m_items[i].max, origin, scale);
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    GridBox& b = boxes[i];
    // Starts at 1 because a box clamped to 65535 at both ends has extent 0, and extent - 1 would
    // wrap round.
    std::uint32_t extent = 1;
    for (int a = 0; a < 3; ++a) {
      b.min[a] = GridCoord(std::floor(l[a]));
      // Rounds outward: grid 10.2 to 12.7 becomes 10 to 13, and a flat box at 5 becomes 5 to 6.
      b.max[a] = GridCoord(std::floor(h[a]) + 1.0f);
      if (b.max[a] < b.min[a]) b.max[a] = b.min[a];
      extent = std::max<std::uint32_t>(extent, std::uint32_t(b.max[a]) - b.min[a]);
    }
    // The deepest level whose cell size (65536 >> level) is at least the extent.
    b.level = std::min(ZOctreeCompiled::kMaxDepth, std::countl_zero(extent - 1) - 16);
  }
  std::vector<std::uint32_t> all(boxes.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const Compiler compiler(boxes);
  std::unique_ptr<OutNode> root = compiler.Build(std::move(all), 0, 0);

  // Nodes breadth first (each node's children are one run of indices), items in node order.
  std::vector<OutNode*> nodes{root.get()};
  std::vector<std::uint32_t> order;
  order.reserve(boxes.size());
  // The vector grows during the walk, so it is indexed rather than iterated; the node pointers
  // stay good because root owns the tree until the function returns.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    OutNode* n = nodes[i];
    if (n->items.size() > ZOctreeCompiled::kMaxNodeItems) return fail("more than 4095 boxes in one cell");
    n->firstItem = std::uint32_t(order.size());
    // Only the index of a node's first item has to fit in 16 bits; the run itself may go on past
    // 65535.
    if (n->firstItem > 0xFFFF && !n->items.empty()) return fail("more boxes than one compiled octree holds");
    order.insert(order.end(), n->items.begin(), n->items.end());
    n->firstChild = n->children.empty() ? 0 : std::uint32_t(nodes.size());
    for (auto& k : n->children) nodes.push_back(k.get());
  }
  if (nodes.size() > ZOctreeCompiled::kMaxNodes) return fail("more cells than one compiled octree holds");

  const std::size_t itemOffset = ZOctreeCompiled::kHeaderSize + nodes.size() * ZOctreeCompiled::kNodeSize;
  block.assign(itemOffset + order.size() * ZOctreeCompiled::kItemSize, 0);
  std::uint8_t* p = block.data();
  StoreLE32(p, std::uint32_t(itemOffset));
  StoreFloat(p + 4, origin.x);
  StoreFloat(p + 8, origin.y);
  StoreFloat(p + 12, origin.z);
  StoreFloat(p + 16, scale);
  p += ZOctreeCompiled::kHeaderSize;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const OutNode* n = nodes[i];
    // Bits 0 to 2 hold the octant, 3 to 14 the item count, 15 the last-child mark: octant 5 with 3
    // items as last child gives 5 + 24 + 0x8000 = 0x801D.
    const std::uint16_t w0 =
        std::uint16_t((n->octant & 7u) | (std::uint32_t(n->items.size()) << 3) | (n->last ? 0x8000u : 0u));
    StoreLE16(p, w0);
    StoreLE16(p + 2, std::uint16_t(n->firstChild));
    StoreLE16(p + 4, std::uint16_t(n->items.empty() ? 0 : n->firstItem));
    p += ZOctreeCompiled::kNodeSize;
  }
  // The entries of order index both m_items and boxes, which share their numbering; following it
  // puts each node's items side by side from its firstItem on.
  for (std::uint32_t i : order) {
    StoreLE32(p, m_items[i].value);
    for (int a = 0; a < 3; ++a) {
      StoreLE16(p + 4 + 2 * a, boxes[i].min[a]);
      StoreLE16(p + 10 + 2 * a, boxes[i].max[a]);
    }
    p += ZOctreeCompiled::kItemSize;
  }
  return true;
}

}  // namespace vq
