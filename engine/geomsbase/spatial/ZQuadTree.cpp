#include "engine/geomsbase/spatial/ZQuadTree.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// An item as its node stores it: the query loops read these arrays front to back.
struct ZQuadTree::Entry {
  float min[3];
  float max[3];
  std::uint32_t value;
  std::uint32_t slot;  // the item's slot, so that a swap-remove can fix the moved entry's index
};

struct ZQuadTree::Node {
  // World x/z rectangle that holds every entry of the subtree: the cell widened by half its
  // size plus one grid unit on each side, rounded outwards. Infinite for the root.
  float looseMinX, looseMinZ, looseMaxX, looseMaxZ;
  Entry* entries;
  std::uint32_t count;
  std::uint32_t capacity;
  std::uint16_t child[4];  // 0 = none (the root is never a child); bit 0 = +x half, bit 1 = +z half
  std::uint16_t parent;
  std::uint16_t cellX, cellZ;  // grid corner of the cell
  std::uint8_t level;
};

struct ZQuadTree::Slot {
  std::uint32_t index;  // live: the entry's index in its node; free: 1 + next free slot, 0 = none
  std::uint16_t node;
  std::uint8_t generation;
  std::uint8_t live;
};

// Where an item belongs: the level and the grid centre on x and z, or the root when its box
// reaches outside the grid.
struct ZQuadTree::Placement {
  bool outside;
  int level;
  std::uint32_t cx, cz;
};

namespace {

constexpr std::uint16_t kRoot = 0;
constexpr int kStackSize = 4 * ZQuadTree::kMaxLevel + 4;  // a depth-first walk pushes at most 4 per level

std::uint32_t CellSize(int level) { return 65536u >> level; }

bool FiniteBox(const ZVec3& min, const ZVec3& max) {
  return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) && std::isfinite(max.x) &&
         std::isfinite(max.y) && std::isfinite(max.z);
}

bool OrderedBox(const ZVec3& min, const ZVec3& max) {
  return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

float RoundDown(double v) { return std::nextafter(static_cast<float>(v), -INFINITY); }
float RoundUp(double v) { return std::nextafter(static_cast<float>(v), INFINITY); }

}  // namespace

ZQuadTree::ZQuadTree(std::uint32_t nodeCapacity) {
  VQ_ASSERT_MSG(nodeCapacity >= 1 && nodeCapacity <= kMaxNodes, "quadtree node capacity out of range");
  m_nodes.Init(sizeof(Node), nodeCapacity, alignof(Node));
  int index = -1;
  auto* root = static_cast<Node*>(m_nodes.AllocIndexed(index));
  VQ_ASSERT(root && index == kRoot);
  std::memset(root, 0, sizeof(Node));
  root->looseMinX = root->looseMinZ = -INFINITY;
  root->looseMaxX = root->looseMaxZ = INFINITY;
}

ZQuadTree::~ZQuadTree() {
  FreeSubtree(kRoot);
  m_nodes.Release();
  SysFree(m_slots);
}

void ZQuadTree::FreeSubtree(std::uint16_t node) {
  Node* n = NodeAt(node);
  for (std::uint16_t c : n->child)
    if (c) FreeSubtree(c);
  SysFree(n->entries);
  n->entries = nullptr;
}

ZQuadTree::Node* ZQuadTree::NodeAt(std::uint32_t index) const {
  return reinterpret_cast<Node*>(m_nodes.Storage() + std::uint64_t(index) * m_nodes.Stride());
}

ZQuadTree::Slot& ZQuadTree::SlotOf(ItemId item) const {
  const std::uint32_t index = (item & kMaxItems) - 1;
  VQ_ASSERT_MSG(item != 0 && index < m_slotCount, "quadtree item out of range");
  Slot& s = m_slots[index];
  VQ_ASSERT_MSG(s.live && s.generation == item >> 24, "stale quadtree item");
  return s;
}

void ZQuadTree::SetOrigin(const ZVec3& origin) {
  VQ_ASSERT_MSG(m_count == 0, "quadtree origin changed while it holds items");
  VQ_ASSERT(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
  m_origin = origin;
}

void ZQuadTree::SetScale(float scale) {
  VQ_ASSERT_MSG(m_count == 0, "quadtree scale changed while it holds items");
  VQ_ASSERT_MSG(scale > kMinScale && std::isfinite(scale), "quadtree scale out of range");
  m_scale = scale;
}

ZQuadTree::Placement ZQuadTree::Place(const ZVec3& min, const ZVec3& max) const {
  VQ_ASSERT_MSG(FiniteBox(min, max) && OrderedBox(min, max), "quadtree box not finite or not ordered");
  Placement p{};
  // Items and queries go through the same rounding: (p - origin) × scale + 32768, in float.
  const float gx0 = (min.x - m_origin.x) * m_scale + 32768.0f;
  const float gz0 = (min.z - m_origin.z) * m_scale + 32768.0f;
  const float gx1 = (max.x - m_origin.x) * m_scale + 32768.0f;
  const float gz1 = (max.z - m_origin.z) * m_scale + 32768.0f;
  if (!(gx0 >= 0.0f && gz0 >= 0.0f && gx1 < 65536.0f && gz1 < 65536.0f)) {
    p.outside = true;
    return p;
  }
  const auto lox = static_cast<std::uint32_t>(gx0), loz = static_cast<std::uint32_t>(gz0);
  const std::uint32_t hix = static_cast<std::uint32_t>(gx1) + 1, hiz = static_cast<std::uint32_t>(gz1) + 1;
  const std::uint32_t extent = hix - lox > hiz - loz ? hix - lox : hiz - loz;  // 1 to 65536
  const int level = __builtin_clz(extent) - 16;                               // 15 - floor(log2 extent)
  p.level = level < 0 ? 0 : level;
  p.cx = (lox + hix) >> 1;
  p.cz = (loz + hiz) >> 1;
  return p;
}

std::uint16_t ZQuadTree::NewChild(std::uint16_t parent, int quadrant) {
  int index = -1;
  auto* n = static_cast<Node*>(m_nodes.AllocIndexed(index));
  if (!n) return 0;
  Node* p = NodeAt(parent);
  std::memset(n, 0, sizeof(Node));
  n->level = static_cast<std::uint8_t>(p->level + 1);
  const std::uint32_t size = CellSize(n->level);
  n->cellX = static_cast<std::uint16_t>(p->cellX + ((quadrant & 1) ? size : 0));
  n->cellZ = static_cast<std::uint16_t>(p->cellZ + ((quadrant & 2) ? size : 0));
  n->parent = parent;
  // In double, then rounded outwards: the rectangle must hold the exact world image of the widened
  // cell, which in turn holds every box whose rounded grid image lies in the cell.
  const double margin = size / 2 + 1;
  const double inv = 1.0 / double(m_scale);
  n->looseMinX = RoundDown(m_origin.x + (n->cellX - margin - 32768.0) * inv);
  n->looseMaxX = RoundUp(m_origin.x + (n->cellX + size + margin - 32768.0) * inv);
  n->looseMinZ = RoundDown(m_origin.z + (n->cellZ - margin - 32768.0) * inv);
  n->looseMaxZ = RoundUp(m_origin.z + (n->cellZ + size + margin - 32768.0) * inv);
  p->child[quadrant] = static_cast<std::uint16_t>(index);
  return static_cast<std::uint16_t>(index);
}

std::uint16_t ZQuadTree::Descend(std::uint16_t from, const Placement& p) {
  if (p.outside) return from;
  std::uint16_t at = from;
  for (int level = NodeAt(at)->level; level < p.level; ++level) {
    const int shift = 15 - level;  // the bit that picks the half of a level-`level` cell
    const int quadrant = int((p.cx >> shift) & 1) | int(((p.cz >> shift) & 1) << 1);
    std::uint16_t next = NodeAt(at)->child[quadrant];
    if (!next) next = NewChild(at, quadrant);
    if (!next) break;  // pool exhausted: the item stays here
    at = next;
  }
  return at;
}

void ZQuadTree::AddEntry(std::uint16_t node, const ZVec3& min, const ZVec3& max, std::uint32_t value,
                         std::uint32_t slot) {
  Node* n = NodeAt(node);
  if (n->count == n->capacity) {
    const std::uint32_t capacity = n->capacity ? n->capacity * 2 : 4;
    auto* grown = static_cast<Entry*>(DebugNew(sizeof(Entry) * capacity, __FILE__, __LINE__));
    if (n->count) std::memcpy(grown, n->entries, sizeof(Entry) * n->count);
    SysFree(n->entries);
    n->entries = grown;
    n->capacity = capacity;
  }
  Entry& e = n->entries[n->count];
  e.min[0] = min.x;
  e.min[1] = min.y;
  e.min[2] = min.z;
  e.max[0] = max.x;
  e.max[1] = max.y;
  e.max[2] = max.z;
  e.value = value;
  e.slot = slot;
  m_slots[slot].node = node;
  m_slots[slot].index = n->count++;
}

void ZQuadTree::RemoveEntry(std::uint16_t node, std::uint32_t index) {
  Node* n = NodeAt(node);
  VQ_ASSERT(index < n->count);
  const std::uint32_t last = --n->count;
  if (index != last) {
    n->entries[index] = n->entries[last];
    m_slots[n->entries[index].slot].index = index;
  }
}

void ZQuadTree::FreeEmptyUpTo(std::uint16_t node, std::uint16_t stop) {
  while (node != stop && node != kRoot) {
    Node* n = NodeAt(node);
    if (n->count || n->child[0] || n->child[1] || n->child[2] || n->child[3]) return;
    const std::uint16_t parent = n->parent;
    Node* p = NodeAt(parent);
    for (std::uint16_t& c : p->child)
      if (c == node) c = 0;
    SysFree(n->entries);
    n->entries = nullptr;
    m_nodes.Free(n);
    node = parent;
  }
}

ZQuadTree::ItemId ZQuadTree::Insert(const ZVec3& min, const ZVec3& max, std::uint32_t value) {
  const Placement p = Place(min, max);
  VQ_ASSERT_MSG(m_count < kMaxItems, "quadtree item table full");
  std::uint32_t slot;
  if (m_freeSlot) {
    slot = m_freeSlot - 1;
    m_freeSlot = m_slots[slot].index;
  } else {
    if (m_slotCount == m_slotCapacity) {
      const std::uint32_t capacity = m_slotCapacity ? m_slotCapacity * 2 : 64;
      auto* grown = static_cast<Slot*>(DebugNew(sizeof(Slot) * capacity, __FILE__, __LINE__));
      if (m_slotCount) std::memcpy(grown, m_slots, sizeof(Slot) * m_slotCount);
      SysFree(m_slots);
      m_slots = grown;
      m_slotCapacity = capacity;
    }
    slot = m_slotCount++;
    m_slots[slot].generation = 0;
  }
  m_slots[slot].live = 1;
  AddEntry(Descend(kRoot, p), min, max, value, slot);
  ++m_count;
  return (slot + 1) | (ItemId(m_slots[slot].generation) << 24);
}

void ZQuadTree::Move(ItemId item, const ZVec3& min, const ZVec3& max) {
  Slot& s = SlotOf(item);
  const Placement p = Place(min, max);
  const std::uint16_t node = s.node;
  const Node* n = NodeAt(node);
  auto holds = [&p](const Node* c) {
    const std::uint32_t size = CellSize(c->level);
    return p.cx - c->cellX < size && p.cz - c->cellZ < size;  // unsigned: also false below the corner
  };
  const bool stays = p.outside ? node == kRoot : n->level <= p.level && n->level + 1 >= p.level && holds(n);
  if (stays) {
    Entry& e = n->entries[s.index];
    e.min[0] = min.x;
    e.min[1] = min.y;
    e.min[2] = min.z;
    e.max[0] = max.x;
    e.max[1] = max.y;
    e.max[2] = max.z;
    return;
  }
  const std::uint32_t value = n->entries[s.index].value;
  const std::uint32_t slot = (item & kMaxItems) - 1;
  RemoveEntry(node, s.index);
  // The nearest ancestor (or the node itself) whose cell holds the new centre at a level no
  // deeper than the new one; the nodes left behind below it are freed when empty.
  std::uint16_t from = node;
  if (p.outside) {
    from = kRoot;
  } else {
    while (from != kRoot && (NodeAt(from)->level > p.level || !holds(NodeAt(from)))) from = NodeAt(from)->parent;
  }
  FreeEmptyUpTo(node, from);
  AddEntry(Descend(from, p), min, max, value, slot);
}

void ZQuadTree::Remove(ItemId item) {
  Slot& s = SlotOf(item);
  const std::uint16_t node = s.node;
  RemoveEntry(node, s.index);
  FreeEmptyUpTo(node, kRoot);
  s.live = 0;
  s.generation = static_cast<std::uint8_t>(s.generation + 1);
  s.index = m_freeSlot;
  m_freeSlot = (item & kMaxItems);
  --m_count;
}

std::uint32_t ZQuadTree::GetValue(ItemId item) const {
  const Slot& s = SlotOf(item);
  return NodeAt(s.node)->entries[s.index].value;
}

void ZQuadTree::ForEachItem(ZSpatialVisitor visit) const {
  std::uint16_t stack[kStackSize];
  int top = 0;
  stack[top++] = kRoot;
  while (top) {
    const Node* n = NodeAt(stack[--top]);
    for (std::uint32_t i = 0; i < n->count; ++i) visit(n->entries[i].value, 0.0f);
    for (int q = 3; q >= 0; --q)
      if (n->child[q]) stack[top++] = n->child[q];
  }
}

void ZQuadTree::QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const {
  VQ_ASSERT_MSG(OrderedBox(min, max), "quadtree query box not ordered");
  std::uint16_t stack[kStackSize];
  int top = 0;
  stack[top++] = kRoot;
  while (top) {
    const Node* n = NodeAt(stack[--top]);
    for (std::uint32_t i = 0; i < n->count; ++i) {
      const Entry& e = n->entries[i];
      if (e.min[0] <= max.x && min.x <= e.max[0] && e.min[2] <= max.z && min.z <= e.max[2] && e.min[1] <= max.y &&
          min.y <= e.max[1])
        visit(e.value, 0.0f);
    }
    for (std::uint16_t c : n->child) {
      if (!c) continue;
      const Node* k = NodeAt(c);
      if (k->looseMinX <= max.x && min.x <= k->looseMaxX && k->looseMinZ <= max.z && min.z <= k->looseMaxZ)
        stack[top++] = c;
    }
  }
}

void ZQuadTree::QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const {
  VQ_ASSERT_MSG(FiniteBox(start, delta), "quadtree segment not finite");
  const ZSpatialSegment seg(start, delta);
  std::uint16_t stack[kStackSize];
  int top = 0;
  stack[top++] = kRoot;
  while (top) {
    const Node* n = NodeAt(stack[--top]);
    for (std::uint32_t i = 0; i < n->count; ++i) {
      const Entry& e = n->entries[i];
      float t;
      if (seg.TouchesBox(e.min, e.max, &t)) visit(e.value, t);
    }
    for (std::uint16_t c : n->child) {
      if (!c) continue;
      const Node* k = NodeAt(c);
      float tNear = 0.0f, tFar = 1.0f;
      if (seg.ClipAxis(0, k->looseMinX, k->looseMaxX, tNear, tFar) &&
          seg.ClipAxis(2, k->looseMinZ, k->looseMaxZ, tNear, tFar))
        stack[top++] = c;
    }
  }
}

}  // namespace vq
