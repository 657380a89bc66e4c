#include "engine/geomsbase/spatial/ZQuadTree.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// A closed world box; empty when min > max (as made by Clear). min and max lie in a row, as
// ZBoxProbe reads them.
struct ZQuadTree::Box {
  float min[3];
  float max[3];

  void Clear() {
    for (int a = 0; a < 3; ++a) {
      min[a] = INFINITY;
      max[a] = -INFINITY;
    }
  }
  void Widen(const float* lo, const float* hi) {
    for (int a = 0; a < 3; ++a) {
      if (lo[a] < min[a]) min[a] = lo[a];
      if (hi[a] > max[a]) max[a] = hi[a];
    }
  }
  bool Holds(const float* lo, const float* hi) const {
    return min[0] <= lo[0] && min[1] <= lo[1] && min[2] <= lo[2] && hi[0] <= max[0] && hi[1] <= max[1] &&
           hi[2] <= max[2];
  }
  bool Same(const Box& b) const { return std::memcmp(this, &b, sizeof(Box)) == 0; }
};

// An item as its node stores it: the query loops read these arrays front to back.
struct ZQuadTree::Entry {
  float min[3];
  float max[3];
  std::uint32_t value;
  std::uint32_t slot;  // the item's slot (bits 0-30); bit 31: the item would fit a child cell
};

// Query pruning rests on two boxes per node, both widened whenever an entry comes or moves and
// made exact again from time to time: `own` holds the node's entries, and `childBox[q]` holds
// child q's own box and its children's boxes, so every entry of that subtree. The cells only
// decide where an item goes.
struct ZQuadTree::Node {
  // What a move that stays in the node reads comes first.
  Box own;
  Entry* entries;
  std::uint32_t count;
  std::uint32_t slack;   // changes since `own` and this node's box in its parent were last exact
  std::uint32_t deeper;  // own entries flagged as fitting a child cell
  std::uint16_t cellX, cellZ;  // grid corner of the cell
  std::uint8_t level;
  std::uint8_t quadrant;  // in the parent
  std::uint16_t parent;
  std::uint16_t child[4];  // 0 = none (the root is never a child); bit 0 = +x half, bit 1 = +z half
  std::uint32_t total;     // entries in the subtree
  std::uint32_t capacity;
  Box childBox[4];
};

struct ZQuadTree::Slot {
  std::uint32_t index;  // live: the entry's index in its node; free: 1 + next free slot, 0 = none
  std::uint16_t node;
  std::uint8_t generation;
  std::uint8_t live;
};

// Where an item may go: the deepest level it fits and its grid centre on x and z, or only the
// root when its box reaches outside the grid.
struct ZQuadTree::Placement {
  bool outside;
  int level;
  std::uint32_t cx, cz;
};

namespace {

constexpr std::uint16_t kRoot = 0;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr int kQuadStackSize = 4 * ZQuadTree::kMaxLevel + 4;  // a depth-first walk pushes at most 4 per level
constexpr std::uint32_t kDeeperFlag = 0x80000000u;

// Changes after which a node's boxes are computed afresh: a few per entry, so that the cost of
// tightening them stays a small share of the moves that loosened them.
std::uint32_t SlackLimit(std::uint32_t count) { return 2 * count + 8; }

bool FiniteBox(const ZVec3& min, const ZVec3& max) { return FinitePair(min, max); }

bool OrderedBox(const ZVec3& min, const ZVec3& max) {
  return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

void StoreBox(float* lo, float* hi, const ZVec3& min, const ZVec3& max) {
  lo[0] = min.x;
  lo[1] = min.y;
  lo[2] = min.z;
  hi[0] = max.x;
  hi[1] = max.y;
  hi[2] = max.z;
}

}  // namespace

ZQuadTree::ZQuadTree(std::uint32_t nodeCapacity) {
  VQ_ASSERT_MSG(nodeCapacity >= 1 && nodeCapacity <= kMaxNodes, "quadtree node capacity out of range");
  m_nodes.Init(sizeof(Node), nodeCapacity, alignof(Node));
  int index = -1;
  auto* root = static_cast<Node*>(m_nodes.AllocIndexed(index));
  VQ_ASSERT(root && index == kRoot);
  std::memset(root, 0, sizeof(Node));
  root->own.Clear();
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

// The node may hold the item: the root holds anything, another node an item whose centre lies
// in its cell and whose size its level allows.
bool ZQuadTree::Fits(const Node* n, const Placement& p, bool isRoot) {
  if (isRoot) return true;
  if (p.outside || p.level < n->level) return false;
  const std::uint32_t size = 65536u >> n->level;
  return p.cx - n->cellX < size && p.cz - n->cellZ < size;  // unsigned: also false below the corner
}

bool ZQuadTree::Deeper(const Node* n, const Placement& p) {
  return !p.outside && p.level > n->level;
}

int ZQuadTree::Quadrant(int level, const Placement& p) {
  const int shift = 15 - level;  // the bit that picks the half of a level-`level` cell
  return int((p.cx >> shift) & 1) | int(((p.cz >> shift) & 1) << 1);
}

std::uint16_t ZQuadTree::NewChild(std::uint16_t parent, int quadrant) {
  int index = -1;
  auto* n = static_cast<Node*>(m_nodes.AllocIndexed(index));
  if (!n) return 0;
  Node* p = NodeAt(parent);
  std::memset(n, 0, sizeof(Node));
  n->own.Clear();
  n->level = static_cast<std::uint8_t>(p->level + 1);
  n->quadrant = static_cast<std::uint8_t>(quadrant);
  const std::uint32_t size = 65536u >> n->level;
  n->cellX = static_cast<std::uint16_t>(p->cellX + ((quadrant & 1) ? size : 0));
  n->cellZ = static_cast<std::uint16_t>(p->cellZ + ((quadrant & 2) ? size : 0));
  n->parent = parent;
  p->child[quadrant] = static_cast<std::uint16_t>(index);
  p->childBox[quadrant].Clear();
  return static_cast<std::uint16_t>(index);
}

std::uint16_t ZQuadTree::Descend(std::uint16_t from, const Placement& p) {
  std::uint16_t at = from;
  while (Deeper(NodeAt(at), p)) {
    const std::uint16_t next = NodeAt(at)->child[Quadrant(NodeAt(at)->level, p)];
    if (!next) break;
    at = next;
  }
  return at;
}

void ZQuadTree::WidenUp(std::uint16_t node, const float* lo, const float* hi) {
  Node* n = NodeAt(node);
  // Each box on the way up holds the one below it, so the first that already holds the entry
  // ends the walk.
  if (n->own.Holds(lo, hi)) return;
  n->own.Widen(lo, hi);
  while (node != kRoot) {
    Box& b = NodeAt(n->parent)->childBox[n->quadrant];
    if (b.Holds(lo, hi)) return;
    b.Widen(lo, hi);
    node = n->parent;
    n = NodeAt(node);
  }
}

void ZQuadTree::Tighten(std::uint16_t node) {
  Node* n = NodeAt(node);
  n->slack = 0;
  n->own.Clear();
  for (std::uint32_t i = 0; i < n->count; ++i) n->own.Widen(n->entries[i].min, n->entries[i].max);
  // Each box on the way up is made the union of what it must hold, until one does not change.
  while (node != kRoot) {
    Box b = n->own;
    for (int q = 0; q < 4; ++q)
      if (n->child[q]) b.Widen(n->childBox[q].min, n->childBox[q].max);
    Box& slot = NodeAt(n->parent)->childBox[n->quadrant];
    if (slot.Same(b)) return;
    slot = b;
    node = n->parent;
    n = NodeAt(node);
  }
}

void ZQuadTree::Append(std::uint16_t node, const Entry& e, bool deeper) {
  Node* n = NodeAt(node);
  if (n->count == n->capacity) {
    const std::uint32_t capacity = n->capacity ? n->capacity * 2 : 4;
    auto* grown = static_cast<Entry*>(DebugNew(sizeof(Entry) * capacity, __FILE__, __LINE__));
    if (n->count) std::memcpy(grown, n->entries, sizeof(Entry) * n->count);
    SysFree(n->entries);
    n->entries = grown;
    n->capacity = capacity;
  }
  Entry& to = n->entries[n->count];
  to = e;
  to.slot = (e.slot & ~kDeeperFlag) | (deeper ? kDeeperFlag : 0);
  n->deeper += deeper;
  Slot& s = m_slots[e.slot & ~kDeeperFlag];
  s.node = node;
  s.index = n->count++;
  WidenUp(node, e.min, e.max);
}

void ZQuadTree::Detach(std::uint16_t node, std::uint32_t index) {
  Node* n = NodeAt(node);
  VQ_ASSERT(index < n->count);
  n->deeper -= (n->entries[index].slot & kDeeperFlag) != 0;
  const std::uint32_t last = --n->count;
  if (index != last) {
    n->entries[index] = n->entries[last];
    m_slots[n->entries[index].slot & ~kDeeperFlag].index = index;
  }
  if (++n->slack > SlackLimit(n->count)) Tighten(node);
}

void ZQuadTree::AddTotal(std::uint16_t node, int delta) {
  for (;;) {
    Node* n = NodeAt(node);
    n->total += delta;
    if (node == kRoot) return;
    node = n->parent;
  }
}

void ZQuadTree::Split(std::uint16_t node) {
  Node* n = NodeAt(node);
  if (n->deeper <= kSplitCount) return;
  for (std::uint32_t i = 0; i < n->count;) {
    const Entry e = n->entries[i];
    if (!(e.slot & kDeeperFlag)) {
      ++i;
      continue;
    }
    const Placement p = Place({e.min[0], e.min[1], e.min[2]}, {e.max[0], e.max[1], e.max[2]});
    const int q = Quadrant(n->level, p);
    std::uint16_t c = n->child[q];
    if (!c) c = NewChild(node, q);
    if (!c) {  // pool exhausted: the entry stays
      ++i;
      continue;
    }
    Detach(node, i);
    Append(c, e, Deeper(NodeAt(c), p));
    ++NodeAt(c)->total;
  }
  Tighten(node);
  for (std::uint16_t c : NodeAt(node)->child)
    if (c) Split(c);
}

void ZQuadTree::Collapse(std::uint16_t node, std::uint16_t into) {
  Node* n = NodeAt(node);
  for (std::uint16_t& c : n->child) {
    if (!c) continue;
    Collapse(c, into);
    SysFree(NodeAt(c)->entries);
    m_nodes.Free(NodeAt(c));
    c = 0;
  }
  if (node == into) {
    Tighten(into);
    return;
  }
  const Node* to = NodeAt(into);
  for (std::uint32_t i = 0; i < n->count; ++i) {
    const Entry& e = n->entries[i];
    Append(into, e, Deeper(to, Place({e.min[0], e.min[1], e.min[2]}, {e.max[0], e.max[1], e.max[2]})));
  }
  n->count = 0;
}

void ZQuadTree::Tidy(std::uint16_t node) {
  // Empty leaves go back to the pool, from the node upwards.
  while (node != kRoot) {
    Node* n = NodeAt(node);
    if (n->count || n->child[0] || n->child[1] || n->child[2] || n->child[3]) break;
    const std::uint16_t parent = n->parent;
    NodeAt(parent)->child[n->quadrant] = 0;
    SysFree(n->entries);
    n->entries = nullptr;
    m_nodes.Free(n);
    node = parent;
  }
  // The highest ancestor whose subtree has thinned out takes its subtree's entries back.
  std::uint16_t fold = kNone;
  for (std::uint16_t at = node;; at = NodeAt(at)->parent) {
    const Node* n = NodeAt(at);
    if (n->total <= kMergeCount && (n->child[0] || n->child[1] || n->child[2] || n->child[3])) fold = at;
    if (at == kRoot) break;
  }
  if (fold != kNone) Collapse(fold, fold);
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
  Entry e;
  StoreBox(e.min, e.max, min, max);
  e.value = value;
  e.slot = slot;
  const std::uint16_t node = Descend(kRoot, p);
  Append(node, e, Deeper(NodeAt(node), p));
  AddTotal(node, 1);
  Split(node);
  ++m_count;
  return (slot + 1) | (ItemId(m_slots[slot].generation) << 24);
}

void ZQuadTree::Move(ItemId item, const ZVec3& min, const ZVec3& max) {
  Slot& s = SlotOf(item);
  const Placement p = Place(min, max);
  const std::uint16_t node = s.node;
  Node* n = NodeAt(node);
  if (Fits(n, p, node == kRoot)) {
    Entry& e = n->entries[s.index];
    StoreBox(e.min, e.max, min, max);
    WidenUp(node, e.min, e.max);
    const bool deeper = Deeper(n, p);
    if (deeper != ((e.slot & kDeeperFlag) != 0)) {
      e.slot ^= kDeeperFlag;
      n->deeper = deeper ? n->deeper + 1 : n->deeper - 1;
    }
    if (++n->slack > SlackLimit(n->count)) Tighten(node);
    if (deeper) Split(node);
    return;
  }
  Entry e = n->entries[s.index];
  StoreBox(e.min, e.max, min, max);
  Detach(node, s.index);
  AddTotal(node, -1);
  // The nearest ancestor that may hold the item, then down through the nodes that exist.
  std::uint16_t from = n->parent;
  while (!Fits(NodeAt(from), p, from == kRoot)) from = NodeAt(from)->parent;
  const std::uint16_t to = Descend(from, p);
  Append(to, e, Deeper(NodeAt(to), p));
  AddTotal(to, 1);
  Split(to);
  Tidy(node);
}

void ZQuadTree::Remove(ItemId item) {
  Slot& s = SlotOf(item);
  const std::uint16_t node = s.node;
  Detach(node, s.index);
  AddTotal(node, -1);
  Tidy(node);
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
  std::uint16_t stack[kQuadStackSize];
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
  if (!FiniteBox(min, max)) return;
  VQ_ASSERT_MSG(OrderedBox(min, max), "quadtree query box not ordered");
  const ZBoxProbe probe(min, max);
  std::uint16_t stack[kQuadStackSize];
  int top = 0;
  stack[top++] = kRoot;
  while (top) {
    const Node* n = NodeAt(stack[--top]);
    if (probe.Touches(n->own.min)) {
      const Entry* e = n->entries;
      for (const Entry* end = e + n->count; e != end; ++e)
        if (probe.Touches(e->min)) visit(e->value, 0.0f);
    }
    for (int q = 0; q < 4; ++q) {
      stack[top] = n->child[q];  // kept only when the child exists and may hold a hit
      top += (n->child[q] != 0) & probe.Touches(n->childBox[q].min);
    }
  }
}

void ZQuadTree::QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const {
  if (!FiniteBox(start, delta)) return;
  const ZSpatialSegment seg(start, delta);
  std::uint16_t stack[kQuadStackSize];
  int top = 0;
  stack[top++] = kRoot;
  float t;
  while (top) {
    const Node* n = NodeAt(stack[--top]);
    if (n->count && seg.TouchesBox(n->own.min, n->own.max, &t)) {
      for (std::uint32_t i = 0; i < n->count; ++i) {
        const Entry& e = n->entries[i];
        if (seg.TouchesBox(e.min, e.max, &t)) visit(e.value, t);
      }
    }
    for (int q = 0; q < 4; ++q)
      if (n->child[q] && seg.TouchesBox(n->childBox[q].min, n->childBox[q].max, &t)) stack[top++] = n->child[q];
  }
}

}  // namespace vq
