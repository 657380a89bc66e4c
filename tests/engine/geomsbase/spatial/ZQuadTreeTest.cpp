#include "engine/geomsbase/spatial/ZQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/zstdlib/math/ZGeomQuery.h"
#include "tests/engine/geomsbase/spatial/SpatialTestShapes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::Box3;

struct GridBox {
  std::int32_t min[3], max[3];  // max exclusive
};

GridBox GridOf(const ZQuadTreeItem* item) {
  GridBox g;
  for (int a = 0; a < 3; ++a) g.min[a] = item->min[a], g.max[a] = item->max[a];
  return g;
}

std::int32_t Extent(const GridBox& g, int a) { return g.max[a] - g.min[a] + 1; }

// The level a grid box belongs to: its cell (65536 >> level) is the smallest power of two above
// its largest extent.
int IdealLevel(const GridBox& g) {
  const std::int32_t e = std::max({Extent(g, 0), Extent(g, 1), Extent(g, 2)});
  int level = ZQuadTree::kMaxLevel;
  while (level > 0 && (65536 >> level) <= e) --level;
  return level;
}

std::vector<std::uint32_t> Ascending(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Walks the whole tree and checks what the tree promises of its shape: levels step by one,
// lists are linked both ways and name their node, every item's centre lies in its node's cell
// at or above its own level (at it exactly when `exactLevels`), nodes with nothing below them
// are gone unless they are the root or its children, and the counts agree.
void CheckShape(const ZQuadTree& tree, bool exactLevels) {
  struct Cell {
    const ZQuadTreeNode* node;
    std::int32_t x, z, size;
  };
  std::vector<Cell> stack{{tree.Root(), 0, 0, 65536}};
  std::uint32_t nodes = 0, items = 0;
  while (!stack.empty()) {
    const Cell c = stack.back();
    stack.pop_back();
    ++nodes;
    const ZQuadTreeNode* n = c.node;
    ASSERT_EQ(65536 >> n->level, c.size);
    const ZQuadTreeItem* prev = nullptr;
    for (const ZQuadTreeItem* item = n->head; item; prev = item, item = item->next) {
      ++items;
      ASSERT_EQ(item->node, n);
      ASSERT_EQ(item->prev, prev);
      const GridBox g = GridOf(item);
      const std::int32_t cx = g.min[0] + Extent(g, 0) / 2, cz = g.min[2] + Extent(g, 2) / 2;
      ASSERT_TRUE(cx >= c.x && cx < c.x + c.size && cz >= c.z && cz < c.z + c.size) << "centre outside its cell";
      // Inserted items sit at their level; a move keeps an item whose extent reaches its
      // cell's size exactly.
      const std::int32_t e = std::max({Extent(g, 0), Extent(g, 1), Extent(g, 2)});
      ASSERT_TRUE(n->level <= IdealLevel(g) || e == c.size) << "an item in a cell smaller than itself";
      if (exactLevels) {
        ASSERT_TRUE(n->level == IdealLevel(g) || e == c.size) << "an item above its level";
      }
    }
    bool hasChild = false;
    for (int i = 0; i < 4; ++i) {
      const ZQuadTreeNode* child = tree.Child(n, i);
      if (!child) continue;
      hasChild = true;
      ASSERT_EQ(child->level, n->level + 1);
      const std::int32_t half = c.size / 2;
      stack.push_back({child, c.x + ((i & 1) ? half : 0), c.z + ((i & 2) ? half : 0), half});
    }
    if (n->level >= 2) {
      ASSERT_TRUE(n->head || hasChild) << "an empty node was kept";
    }
  }
  EXPECT_EQ(items, tree.Count());
  EXPECT_EQ(nodes, tree.NodesUsed());
}

// Collects payloads (and ORs what the callback is told to answer per payload).
struct Collector {
  std::vector<std::uint32_t> payloads;
  std::vector<float> entries;

  ZOctreeQuery Query() {
    ZOctreeQuery q;
    q.m_pContext = this;
    q.m_pfnCallback = [](std::int32_t payload, ZOctreeQuery* query) -> std::uint8_t {
      auto* self = static_cast<Collector*>(query->m_pContext);
      self->payloads.push_back(std::uint32_t(payload));
      self->entries.push_back(query->m_fEntry);
      return std::uint8_t(1u << (std::uint32_t(payload) % 8));
    };
    return q;
  }
};

// The tree's grid mapping (world to the 16-bit grid centred on 32768), as floats: segments are
// not rounded.
ZVec3 ToGrid(const ZQuadTree& tree, const ZVec3& p) {
  const ZVec3& o = tree.GetOrigin();
  const float s = tree.GetScale();
  return {(p.x - o.x) * s + 32768.0f, (p.y - o.y) * s + 32768.0f, (p.z - o.z) * s + 32768.0f};
}

// Random boxes inserted, moved and removed, with a roomy pool and a cramped one; after every
// round box, whole-grid and segment queries against a brute-force pass over the items' grid
// boxes, and the tree's shape.
TEST(ZQuadTreeTest, QueriesAgreeWithBruteForceThroughInsertMoveRemove) {
  struct Case {
    std::uint32_t capacity;
    std::uint32_t seed;
  };
  for (const Case& k : {Case{10240, 1}, Case{10240, 2}, Case{24, 3}, Case{6, 4}}) {
    SCOPED_TRACE(testing::Message() << "capacity " << k.capacity << " seed " << k.seed);
    ZQuadTree tree(k.capacity);
    const ZVec3 origin{300.0f, -20.0f, -700.0f};
    const float world = 5000.0f;
    tree.SetOrigin(origin);
    tree.SetScale(32000.0f / world);
    test::ShapeSource shapes(k.seed, origin, world * 0.8f, world / 4096.0f);
    std::map<ZQuadTreeItem*, std::uint32_t> items;
    std::map<ZQuadTreeItem*, Box3> boxes;  // the world box last given
    std::uint32_t nextPayload = 1;

    for (int round = 0; round < 40; ++round) {
      for (int op = 0; op < 40; ++op) {
        const int what = shapes.Pick(10);
        if (what < 4 || items.size() < 8) {
          const Box3 b = shapes.NextBox();
          ZQuadTreeItem* item = tree.InsertBox(b.min, b.max, nextPayload);
          items[item] = nextPayload;
          boxes[item] = b;
          ++nextPayload;
        } else {
          auto it = items.begin();
          std::advance(it, shapes.Pick(int(items.size())));
          if (what < 6) {
            tree.Remove(it->first);
            boxes.erase(it->first);
            items.erase(it);
          } else {
            const Box3 moved = shapes.Moved(boxes[it->first]);
            boxes[it->first] = moved;
            tree.MoveBox(it->first, moved.min, moved.max);
          }
        }
      }
      ASSERT_NO_FATAL_FAILURE(CheckShape(tree, k.capacity > 1000));

      for (int q = 0; q < 30; ++q) {
        Box3 b = shapes.NextBox();
        if (q == 0) b = {{-1e7f, -1e7f, -1e7f}, {1e7f, 1e7f, 1e7f}};  // the whole grid and more
        std::int32_t lo[3], hi[3];
        tree.Quantize(lo, b.min);
        tree.Quantize(hi, b.max);
        const GridBox query{{lo[0] - 1, lo[1] - 1, lo[2] - 1}, {hi[0] + 2, hi[1] + 2, hi[2] + 2}};
        std::vector<std::uint32_t> brute;
        std::map<std::uint32_t, GridBox> byPayload;
        for (const auto& [item, payload] : items) {
          const GridBox g = GridOf(item);
          byPayload[payload] = g;
          bool overlaps = true;
          for (int a = 0; a < 3; ++a) overlaps = overlaps && query.min[a] < g.max[a] && g.min[a] < query.max[a];
          if (overlaps) brute.push_back(payload);
        }
        Collector found;
        ZOctreeQuery zq = found.Query();
        tree.QueryBox(zq, b.min, b.max);
        const std::vector<std::uint32_t> got = Ascending(found.payloads);
        ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "an item reported twice";
        brute = Ascending(brute);
        ASSERT_TRUE(std::includes(got.begin(), got.end(), brute.begin(), brute.end())) << "box query " << q;
        // What it reports beyond them lies in cells the query covers: it meets the query on x
        // and z.
        for (std::uint32_t p : got) {
          const GridBox& g = byPayload[p];
          ASSERT_TRUE(query.min[0] < g.max[0] && g.min[0] < query.max[0] && query.min[2] < g.max[2] &&
                      g.min[2] < query.max[2])
              << "box query " << q << " reported an item beside it";
        }
        if (q == 0) {
          ASSERT_EQ(got.size(), items.size());
        }

        // Segments: exactly the items whose grid boxes the segment (mapped onto the grid
        // without rounding) touches, each with its entry fraction.
        ZVec3 start, delta;
        shapes.NextSegment(start, delta, nullptr);
        ZVec3 end;
        ZVec3::Add(end, start, delta);
        const ZVec3 gs = ToGrid(tree, start), ge = ToGrid(tree, end);
        const ZVec3 gd{ge.x - gs.x, ge.y - gs.y, ge.z - gs.z};
        std::map<std::uint32_t, float> segBrute;
        for (const auto& [payload, g] : byPayload) {
          float t = 0.0f;
          const ZVec3 gmin{float(g.min[0]), float(g.min[1]), float(g.min[2])};
          const ZVec3 gmax{float(g.max[0]), float(g.max[1]), float(g.max[2])};
          if (IntersectSegmentBox(gmin, gmax, gs, gd, &t)) segBrute[payload] = t;
        }
        Collector crossed;
        ZOctreeQuery sq = crossed.Query();
        const std::uint8_t ored = tree.QuerySegment(sq, start, end);
        std::map<std::uint32_t, float> segGot;
        std::uint8_t expectOr = 0;
        for (std::size_t i = 0; i < crossed.payloads.size(); ++i) {
          ASSERT_TRUE(segGot.emplace(crossed.payloads[i], crossed.entries[i]).second) << "reported twice";
          expectOr |= std::uint8_t(1u << (crossed.payloads[i] % 8));
        }
        ASSERT_EQ(segGot, segBrute) << "segment " << q;
        ASSERT_EQ(ored, expectOr) << "the callbacks' results are ORed";
      }
    }

    std::vector<std::uint32_t> all;
    ZOctreeQuery walk;
    walk.m_pContext = &all;
    walk.m_pfnCallback = &ZQuadTree::ReportToTable;
    tree.ForEachItem(walk);
    std::vector<std::uint32_t> expected;
    for (const auto& [item, payload] : items) expected.push_back(payload);
    EXPECT_EQ(Ascending(all), Ascending(expected));
    for (const auto& [item, payload] : items) tree.Remove(item);
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_LE(tree.NodesUsed(), 5u) << "only the root and its children outlive their items";
  }
}

// Placement by extent and the three kinds of move, in grid units (scale 1, origin at the
// grid's centre, so world and grid differ by 32768).
TEST(ZQuadTreeTest, ItemsSitAtTheirLevelAndMovesKeepOrChangeTheirCell) {
  ZQuadTree tree(64);
  // Extent 1 (a one-cell box) lives at the deepest level.
  ZQuadTreeItem* a = tree.Insert(1000, 5, 1000, 1000, 5, 1000, 1);
  EXPECT_EQ(a->node->level, ZQuadTree::kMaxLevel);
  // Extents 2 and 3 at level 14 (cell 4), 4 to 7 at 13; y counts as much as x and z.
  EXPECT_EQ(tree.Insert(1000, 0, 1000, 1001, 0, 1000, 2)->node->level, 14);
  EXPECT_EQ(tree.Insert(1000, 0, 1000, 1000, 6, 1000, 3)->node->level, 13);

  // Within its cell (level 12, cell 16: x and z 1024..1039): no link changes.
  ZQuadTreeItem* b = tree.Insert(1024, 0, 1024, 1031, 0, 1031, 4);  // extent 8
  ZQuadTreeItem* c = tree.Insert(1025, 0, 1025, 1032, 0, 1032, 5);
  ASSERT_EQ(b->node, c->node);
  ASSERT_EQ(b->node->level, 12);
  const ZQuadTreeNode* cell = b->node;
  ZQuadTreeItem* const before[] = {cell->head, cell->head->next};
  tree.Move(b, 1026, 0, 1025, 1033, 0, 1032);
  EXPECT_EQ(b->node, cell);
  EXPECT_EQ(cell->head, before[0]);
  EXPECT_EQ(cell->head->next, before[1]);
  EXPECT_EQ(b->min[0], 1026);

  // Across the border into the sibling cell (x 1040..1055): the item follows; the old cell
  // keeps c. Then c follows: the old cell, now empty, is freed.
  tree.Move(b, 1036, 0, 1025, 1043, 0, 1032);  // centre x 1040
  EXPECT_NE(b->node, cell);
  EXPECT_EQ(b->node->level, 12);
  EXPECT_EQ(b->node->parent, cell->parent);
  const std::uint32_t used = tree.NodesUsed();
  tree.Move(c, 1036, 0, 1025, 1043, 0, 1032);
  EXPECT_EQ(c->node, b->node);
  EXPECT_EQ(tree.NodesUsed(), used - 1);

  // Growing past its cell puts it higher; shrinking puts it back down.
  tree.Move(c, 1036, 0, 1025, 1060, 0, 1032);  // extent 25: cell 32, level 11
  EXPECT_EQ(c->node->level, 11);
  tree.Move(c, 1036, 0, 1025, 1036, 0, 1025);
  EXPECT_EQ(c->node->level, ZQuadTree::kMaxLevel);
  // A move far away goes through the root again.
  tree.Move(c, 60000, 0, 200, 60003, 0, 203);
  EXPECT_EQ(c->node->level, 13);
  ASSERT_NO_FATAL_FAILURE(CheckShape(tree, true));

  // The world box forms quantize and add one to the maxima.
  tree.SetOrigin({10.0f, 0.0f, 10.0f});
  tree.SetScale(2.0f);
  std::int32_t g[3];
  tree.Quantize(g, {10.2f, -0.7f, 12.0f});
  EXPECT_EQ(g[0], 32768);  // 32768.4 truncated
  EXPECT_EQ(g[1], 32766);  // 32766.6 truncated
  EXPECT_EQ(g[2], 32772);
  ZQuadTreeItem* w = tree.InsertBox({10.2f, -0.7f, 12.0f}, {10.2f, -0.7f, 12.0f}, 9);
  EXPECT_EQ(w->min[0], 32768);
  EXPECT_EQ(w->max[0], 32769);
  EXPECT_EQ(w->max[2], 32773);
  tree.MoveBox(w, {11.0f, 0.0f, 10.0f}, {12.0f, 0.0f, 10.0f});
  EXPECT_EQ(w->min[0], 32770);
  EXPECT_EQ(w->max[0], 32773);
  ASSERT_NO_FATAL_FAILURE(CheckShape(tree, true));
  for (ZQuadTreeItem* i : {a, b, c, w}) tree.Remove(i);
  EXPECT_EQ(tree.Count(), 2u);  // the tree deletes what its owner left in it
}

// A move into a sibling cell that has no node while the pool is full keeps the item in the
// parent, where queries still find it; the next move places it properly again.
TEST(ZQuadTreeTest, MoveToASiblingWithAFullPoolKeepsTheItemInTheParent) {
  // Root, one root child and the path down to one level-15 cell: 16 nodes.
  ZQuadTree tree(16);
  ZQuadTreeItem* stay = tree.Insert(100, 0, 100, 100, 0, 100, 1);
  ZQuadTreeItem* mover = tree.Insert(100, 0, 100, 100, 0, 100, 2);
  ASSERT_EQ(tree.NodesUsed(), 16u);
  ASSERT_EQ(mover->node->level, 15);
  // Level-15 cells are 2 wide: x 102 lies in the sibling of the cell of x 100, which has no node.
  tree.Move(mover, 102, 0, 100, 102, 0, 100);
  EXPECT_EQ(mover->node->level, 14);
  EXPECT_EQ(stay->node->level, 15);
  EXPECT_EQ(tree.NodesUsed(), 16u);
  std::vector<std::uint32_t> found;
  tree.SetScale(1.0f);
  tree.QueryBox({102.0f - 32768.0f, -32768.0f, 100.0f - 32768.0f}, {102.0f - 32768.0f, -32768.0f, 100.0f - 32768.0f},
                [&](std::uint32_t p) { found.push_back(p); });
  EXPECT_NE(std::find(found.begin(), found.end(), 2u), found.end());
  ASSERT_NO_FATAL_FAILURE(CheckShape(tree, false));

  // Once `stay` goes, its cell is freed and the mover's next move reaches level 15 again.
  tree.Remove(stay);
  tree.Move(mover, 102, 0, 100, 102, 0, 100);
  EXPECT_EQ(mover->node->level, 15);
  ASSERT_NO_FATAL_FAILURE(CheckShape(tree, true));
  tree.Remove(mover);

  // Insert with a full pool stops at the deepest node that exists.
  ZQuadTree small(3);
  ZQuadTreeItem* deep = small.Insert(40000, 0, 40000, 40000, 0, 40000, 3);
  EXPECT_EQ(deep->node->level, 2);
  ASSERT_NO_FATAL_FAILURE(CheckShape(small, false));
  small.Remove(deep);
}

// A box reaching outside the grid on one axis is clamped on that axis only, on insert as on
// move, so it keeps its place on the others and is found there.
TEST(ZQuadTreeTest, BoxesOutsideTheGridAreClampedAxisByAxis) {
  struct Case {
    const char* name;
    std::int32_t lo[3], hi[3];
    std::uint16_t min[3], max[3];
  };
  const Case cases[] = {
      {"beyond on x", {70000, 500, 600}, {70010, 510, 610}, {65535, 500, 600}, {65535, 510, 610}},
      {"across the top on y", {300, 65530, 600}, {310, 70000, 610}, {300, 65530, 600}, {310, 65535, 610}},
      {"below on z", {300, 500, -40}, {310, 510, 10}, {300, 500, 0}, {310, 510, 10}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZQuadTree tree(256);
    ZQuadTreeItem* inserted = tree.Insert(k.lo[0], k.lo[1], k.lo[2], k.hi[0], k.hi[1], k.hi[2], 1);
    ZQuadTreeItem* moved = tree.Insert(1, 1, 1, 2, 2, 2, 2);
    tree.Move(moved, k.lo[0], k.lo[1], k.lo[2], k.hi[0], k.hi[1], k.hi[2]);
    for (ZQuadTreeItem* item : {inserted, moved}) {
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(item->min[a], k.min[a]) << "axis " << a;
        EXPECT_EQ(item->max[a], k.max[a]) << "axis " << a;
      }
    }
    EXPECT_EQ(inserted->node, moved->node);
    Collector found;
    ZOctreeQuery q = found.Query();
    tree.QueryGridBox(q, k.min[0] - 1, k.min[1] - 1, k.min[2] - 1, k.max[0] + 1, k.max[1] + 1, k.max[2] + 1);
    EXPECT_EQ(Ascending(found.payloads), (std::vector<std::uint32_t>{1, 2}));
    ASSERT_NO_FATAL_FAILURE(CheckShape(tree, true));
    tree.Remove(inserted);
    tree.Remove(moved);
  }
}

TEST(ZQuadTreeTest, MisuseIsAnAssertion) {
  test::ScopedAssertThrow guard;
  EXPECT_THROW(ZQuadTree(0), test::AssertionFailure);
  EXPECT_THROW(ZQuadTree(65537), test::AssertionFailure);
  ZQuadTree tree(64);
  EXPECT_THROW(tree.SetScale(0.0001f), test::AssertionFailure);
  EXPECT_THROW(tree.SetScale(NAN), test::AssertionFailure);
  EXPECT_THROW(tree.Insert(5, 0, 0, 4, 1, 1, 1), test::AssertionFailure);
  ZOctreeQuery noCallback;
  EXPECT_THROW(tree.QueryGridBox(noCallback, 0, 0, 0, 1, 1, 1), test::AssertionFailure);
  EXPECT_THROW(tree.QuerySegment(noCallback, {0, 0, 0}, {1, 1, 1}), test::AssertionFailure);
  Collector found;
  ZOctreeQuery q = found.Query();
  EXPECT_THROW(tree.QueryGridBox(q, 0, 2, 0, 1, 1, 1), test::AssertionFailure);
  ZQuadTreeItem* item = tree.Insert(0, 0, 0, 1, 1, 1, 1);
  EXPECT_THROW(tree.Move(item, 0, 0, 0, 1, 1, -1), test::AssertionFailure);
  tree.Remove(item);
}

TEST(ZQuadTreeTest, NonFiniteQueriesMeetNothing) {
  ZQuadTree tree(64);
  ZQuadTreeItem* item = tree.InsertBox({-1, -1, -1}, {1, 1, 1}, 7);
  for (const test::NonFiniteCase& k : test::NonFiniteQueries()) {
    SCOPED_TRACE(k.name);
    int calls = 0;
    tree.QuerySegment(k.a, k.b, [&](std::uint32_t) { ++calls; });
    tree.QueryBox(k.a, k.b, [&](std::uint32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
  }
  tree.Remove(item);
}

}  // namespace
}  // namespace vq
