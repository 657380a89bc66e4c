#include "engine/geomsbase/spatial/ZQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tests/engine/geomsbase/spatial/SpatialTestShapes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::Box3;
using Hits = std::vector<std::pair<std::uint32_t, float>>;

// The tree beside a plain list of the same boxes, answered by brute force.
class Checked {
 public:
  Checked(std::uint32_t capacity, ZVec3 origin, float scale) : m_tree(capacity) {
    m_tree.SetOrigin(origin);
    m_tree.SetScale(scale);
  }

  void Insert(const Box3& b) {
    const std::uint32_t value = m_nextValue++;
    const ZQuadTree::ItemId id = m_tree.Insert(b.min, b.max, value);
    ASSERT_NE(id, 0u);
    m_items[id] = {b, value};
  }
  void Move(ZQuadTree::ItemId id, const Box3& b) {
    m_tree.Move(id, b.min, b.max);
    m_items[id].first = b;
  }
  void Remove(ZQuadTree::ItemId id) {
    m_tree.Remove(id);
    m_items.erase(id);
  }

  Hits BruteBox(const Box3& q) const {
    Hits out;
    for (const auto& [id, item] : m_items)
      if (BoxesOverlap(item.first.min, item.first.max, q.min, q.max)) out.push_back({item.second, 0.0f});
    std::sort(out.begin(), out.end());
    return out;
  }
  Hits BruteSegment(const ZVec3& start, const ZVec3& delta) const {
    const ZSpatialSegment seg(start, delta);
    Hits out;
    float t;
    for (const auto& [id, item] : m_items)
      if (seg.TouchesBox(item.first.min, item.first.max, &t)) out.push_back({item.second, t});
    std::sort(out.begin(), out.end());
    return out;
  }
  Hits TreeBox(const Box3& q) const {
    Hits out;
    m_tree.QueryBox(q.min, q.max, [&](std::uint32_t v) { out.push_back({v, 0.0f}); });
    std::sort(out.begin(), out.end());
    return out;
  }
  Hits TreeSegment(const ZVec3& start, const ZVec3& delta) const {
    Hits out;
    m_tree.QuerySegment(start, delta, [&](std::uint32_t v, float t) { out.push_back({v, t}); });
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every item once in a walk, and each id still names its value.
  void CheckContents() const {
    std::vector<std::uint32_t> walked, expected;
    m_tree.ForEachItem([&](std::uint32_t v) { walked.push_back(v); });
    for (const auto& [id, item] : m_items) {
      expected.push_back(item.second);
      EXPECT_EQ(m_tree.GetValue(id), item.second);
    }
    std::sort(walked.begin(), walked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(m_tree.Count(), m_items.size());
    EXPECT_LE(m_tree.NodesUsed(), m_tree.NodeCapacity());
  }

  ZQuadTree& Tree() { return m_tree; }
  std::map<ZQuadTree::ItemId, std::pair<Box3, std::uint32_t>>& Items() { return m_items; }

 private:
  ZQuadTree m_tree;
  std::map<ZQuadTree::ItemId, std::pair<Box3, std::uint32_t>> m_items;
  std::uint32_t m_nextValue = 1;
};

struct TreeSetup {
  const char* name;
  std::uint32_t capacity;
  ZVec3 origin;
  float scale;
  float world;  // half extent of the populated region
};

// Inserts, moves and removes items in random rounds and compares every query with brute force.
TEST(ZQuadTreeTest, QueriesMatchBruteForceThroughInsertMoveRemove) {
  const TreeSetup setups[] = {
      {"level, root scale", 10240, {0, 0, 0}, 6.4f, 4000.0f},
      {"off-centre origin, odd scale", 10240, {123.4f, -5.0f, -987.6f}, 32000.0f / 777.0f, 700.0f},
      {"unit grid, borders on integers", 10240, {0, 0, 0}, 1.0f, 30000.0f},
      {"tiny pool", 16, {10, 0, 10}, 32.0f, 900.0f},
      {"root only", 1, {0, 0, 0}, 32.0f, 900.0f},
  };
  for (const TreeSetup& s : setups) {
    SCOPED_TRACE(s.name);
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      test::ShapeSource shapes(seed, s.origin, s.world, 1.0f / s.scale);
      Checked c(s.capacity, s.origin, s.scale);
      for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 60; ++i) c.Insert(shapes.NextBox());
        std::vector<ZQuadTree::ItemId> ids;
        for (const auto& [id, item] : c.Items()) ids.push_back(id);
        for (ZQuadTree::ItemId id : ids) {
          const int what = shapes.Pick(10);
          if (what < 6) c.Move(id, shapes.Moved(c.Items()[id].first));
          else if (what == 6) c.Remove(id);
        }
        c.CheckContents();
        for (int q = 0; q < 80; ++q) {
          const Box3 box = shapes.NextBox();
          ASSERT_EQ(c.TreeBox(box), c.BruteBox(box)) << "seed " << seed << " round " << round << " query " << q;
          const Box3* near = c.Items().empty() ? nullptr : &c.Items().begin()->second.first;
          ZVec3 start, delta;
          shapes.NextSegment(start, delta, near);
          ASSERT_EQ(c.TreeSegment(start, delta), c.BruteSegment(start, delta))
              << "seed " << seed << " round " << round << " segment " << q;
        }
      }
      std::vector<ZQuadTree::ItemId> ids;
      for (const auto& [id, item] : c.Items()) ids.push_back(id);
      for (ZQuadTree::ItemId id : ids) c.Remove(id);
      c.CheckContents();
      EXPECT_EQ(c.Tree().NodesUsed(), 1u);
    }
  }
}

// A query box or segment exactly on an item's face, edge or corner finds it (boxes are closed),
// at a level where the face is also a cell border.
TEST(ZQuadTreeTest, TouchingCountsOnCellBorders) {
  ZQuadTree tree(10240);
  tree.SetScale(1.0f);
  // Grid x = world x + 32768: 0..4096 is one cell of level 4; the box fills it exactly.
  const ZVec3 lo{0.0f, 0.0f, 0.0f}, hi{4095.0f, 10.0f, 4095.0f};
  tree.Insert(lo, hi, 7);
  struct Case {
    const char* what;
    ZVec3 min, max;
    bool found;
  };
  const Case cases[] = {
      {"face from the left", {-100.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, true},
      {"face from the right", {4095.0f, 5.0f, 5.0f}, {5000.0f, 6.0f, 6.0f}, true},
      {"corner point", {4095.0f, 10.0f, 4095.0f}, {4095.0f, 10.0f, 4095.0f}, true},
      {"one step off the face", {-100.0f, 0.0f, 0.0f}, {std::nextafter(0.0f, -1.0f), 1.0f, 1.0f}, false},
      {"above", {0.0f, std::nextafter(10.0f, 11.0f), 0.0f}, {1.0f, 20.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    int found = 0;
    tree.QueryBox(c.min, c.max, [&](std::uint32_t v) { found += v == 7; });
    EXPECT_EQ(found, c.found ? 1 : 0) << c.what;
  }
  struct Ray {
    const char* what;
    ZVec3 start, delta;
    bool found;
    float t;
  };
  const Ray rays[] = {
      {"ends on the face", {-10.0f, 5.0f, 5.0f}, {10.0f, 0.0f, 0.0f}, true, 1.0f},
      {"runs along the top face", {-10.0f, 10.0f, 5.0f}, {5000.0f, 0.0f, 0.0f}, true, 10.0f / 5000.0f},
      {"starts inside", {5.0f, 5.0f, 5.0f}, {-10.0f, 0.0f, 0.0f}, true, 0.0f},
      {"vertical through", {5.0f, 50.0f, 5.0f}, {0.0f, -100.0f, 0.0f}, true, 0.4f},
      {"vertical beside", {-1.0f, 50.0f, 5.0f}, {0.0f, -100.0f, 0.0f}, false, 0.0f},
      {"point on the corner", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true, 0.0f},
      {"stops short", {-10.0f, 5.0f, 5.0f}, {9.5f, 0.0f, 0.0f}, false, 0.0f},
  };
  for (const Ray& r : rays) {
    int found = 0;
    float t = -1.0f;
    tree.QuerySegment(r.start, r.delta, [&](std::uint32_t v, float tt) {
      found += v == 7;
      t = tt;
    });
    EXPECT_EQ(found, r.found ? 1 : 0) << r.what;
    if (r.found) {
      EXPECT_FLOAT_EQ(t, r.t) << r.what;
    }
  }
}

// The largest box a level takes, with its centre in the first or the last grid column of its
// cell, reaches as far beyond the cell as any entry can; its far faces are still found, on x and
// on z, whatever the grid's origin and scale.
TEST(ZQuadTreeTest, WidestItemsOfEachLevelAreFoundAtTheirFaces) {
  struct Grid {
    ZVec3 origin;
    float scale;
  };
  for (const Grid& g : {Grid{{0, 0, 0}, 1.0f}, Grid{{0, 0, 0}, 6.4f}, Grid{{123.4f, -5.0f, -987.6f}, 41.18f}}) {
    ZQuadTree tree(10240);
    tree.SetOrigin(g.origin);
    tree.SetScale(g.scale);
    for (int axis : {0, 2}) {
      const float o = axis == 0 ? g.origin.x : g.origin.z;
      const float other = (axis == 0 ? g.origin.z : g.origin.x) + 100.25f / g.scale;  // inside some small cell
      for (int level = 1; level <= ZQuadTree::kMaxLevel; ++level) {
        const float size = float(65536 >> level);
        const float corner = 32768.0f + 3.0f * size;  // grid corner of some cell
        const float extent = size - 1.0f;             // the widest box of this level, in whole grid units
        for (const float lo : {corner - (size / 2 - 1), corner + size / 2}) {  // centre in the first, last column
          const float a = o + (lo - 32768.0f) / g.scale, b = o + (lo + extent - 0.5f - 32768.0f) / g.scale;
          auto box = [&](float x0, float x1, ZVec3& min, ZVec3& max) {
            min = axis == 0 ? ZVec3{x0, 0.0f, other} : ZVec3{other, 0.0f, x0};
            max = axis == 0 ? ZVec3{x1, 1.0f, other} : ZVec3{other, 1.0f, x1};
          };
          // A crowd of small boxes in the same cell makes the tree split down past it, which
          // takes the box as deep as it may go.
          ZVec3 min, max;
          box(a, b, min, max);
          const ZQuadTree::ItemId id = tree.Insert(min, max, 9);
          const float mid = o + (corner + size / 2 - 32768.0f) / g.scale;
          std::vector<ZQuadTree::ItemId> crowd;
          for (std::uint32_t k = 0; k <= ZQuadTree::kSplitCount; ++k) {
            box(mid, mid, min, max);
            crowd.push_back(tree.Insert(min, max, 100 + k));
          }
          for (float x : {a, b}) {
            box(x, x, min, max);
            int found = 0;
            tree.QueryBox(min, min, [&](std::uint32_t v) { found += v == 9; });
            EXPECT_EQ(found, 1) << "axis " << axis << " level " << level << " at " << x << " scale " << g.scale;
            found = 0;
            tree.QuerySegment({min.x, 5.0f, min.z}, {0.0f, -10.0f, 0.0f}, [&](std::uint32_t v) { found += v == 9; });
            EXPECT_EQ(found, 1) << "segment, axis " << axis << " level " << level << " at " << x;
          }
          tree.Remove(id);
          for (ZQuadTree::ItemId c : crowd) tree.Remove(c);
        }
      }
    }
  }
}

// A crowd makes its node split; the nodes go back to the pool when the crowd moves away, thins
// out or leaves, and a step inside a cell changes nothing.
TEST(ZQuadTreeTest, CrowdsSplitAndEmptyNodesGoBack) {
  const int crowd = int(2 * ZQuadTree::kSplitCount), thin = int(ZQuadTree::kMergeCount);
  auto crowdBox = [](int i, float x, float z, ZVec3& min, ZVec3& max) {
    const float dx = float(i % 8) * 0.8f, dz = float(i / 8) * 0.8f;
    min = {x + dx, 0.0f, z + dz};
    max = {x + dx + 0.25f, 1.0f, z + dz + 0.25f};
  };
  ZVec3 min, max;
  ZQuadTree fresh(10240);
  fresh.SetScale(32.0f);
  for (int i = 0; i < crowd; ++i) {
    crowdBox(i, 700.0f, 650.0f, min, max);
    fresh.Insert(min, max, std::uint32_t(i));
  }
  ASSERT_GT(fresh.NodesUsed(), 5u);

  ZQuadTree tree(10240);
  tree.SetScale(32.0f);
  std::vector<ZQuadTree::ItemId> ids;
  for (int i = 0; i < crowd; ++i) {
    crowdBox(i, -900.0f, -900.0f, min, max);
    ids.push_back(tree.Insert(min, max, std::uint32_t(i)));
  }
  EXPECT_GT(tree.NodesUsed(), 5u);
  const std::uint32_t used = tree.NodesUsed();
  crowdBox(3, -900.01f, -900.01f, min, max);
  tree.Move(ids[3], min, max);
  EXPECT_EQ(tree.NodesUsed(), used);

  for (int i = 0; i < crowd; ++i) {  // the whole crowd to the other corner
    crowdBox(i, 700.0f, 650.0f, min, max);
    tree.Move(ids[std::size_t(i)], min, max);
  }
  EXPECT_LE(tree.NodesUsed(), fresh.NodesUsed());

  // A second crowd that thins out folds its subtree into one node once few enough are left,
  // while the first one keeps its own.
  std::vector<ZQuadTree::ItemId> second;
  for (int i = 0; i < crowd; ++i) {
    crowdBox(i, -500.0f, 300.0f, min, max);
    second.push_back(tree.Insert(min, max, std::uint32_t(100 + i)));
  }
  EXPECT_GT(tree.NodesUsed(), fresh.NodesUsed() + 3);
  int i = 0;
  for (; i < crowd - thin - 2; ++i) tree.Remove(second[std::size_t(i)]);
  EXPECT_GT(tree.NodesUsed(), fresh.NodesUsed() + 3);  // not yet
  for (; i < crowd - thin; ++i) tree.Remove(second[std::size_t(i)]);
  EXPECT_EQ(tree.NodesUsed(), fresh.NodesUsed() + 1);
  for (; i < crowd; ++i) tree.Remove(second[std::size_t(i)]);
  EXPECT_EQ(tree.NodesUsed(), fresh.NodesUsed());

  for (i = 0; i < crowd - thin; ++i) tree.Remove(ids[std::size_t(i)]);
  EXPECT_EQ(tree.NodesUsed(), 1u);  // the last few fold back into the root
  for (; i < crowd; ++i) tree.Remove(ids[std::size_t(i)]);
  EXPECT_EQ(tree.NodesUsed(), 1u);
  EXPECT_EQ(tree.Count(), 0u);
}

// Items stay exact when the pool runs dry part-way down.
TEST(ZQuadTreeTest, FullPoolKeepsItemsHigher) {
  ZQuadTree tree(4);
  tree.SetScale(32.0f);
  std::vector<ZQuadTree::ItemId> ids;
  for (int i = 0; i < 80; ++i) {
    const float x = -800.0f + 20.0f * float(i);
    ids.push_back(tree.Insert({x, 0.0f, x}, {x + 0.5f, 1.0f, x + 0.5f}, std::uint32_t(i)));
  }
  EXPECT_EQ(tree.NodesUsed(), 4u);
  for (int i = 0; i < 80; ++i) {
    const float x = -800.0f + 20.0f * float(i);
    std::vector<std::uint32_t> found;
    tree.QueryBox({x + 0.5f, 0.5f, x + 0.5f}, {x + 0.5f, 0.5f, x + 0.5f}, [&](std::uint32_t v) { found.push_back(v); });
    EXPECT_EQ(found, std::vector<std::uint32_t>{std::uint32_t(i)});
  }
  for (ZQuadTree::ItemId id : ids) tree.Remove(id);
  EXPECT_EQ(tree.NodesUsed(), 1u);
}

// Items are found where they are whatever the grid and the pool allow: an item that leaves
// the grid on one axis keeps its place on the others (it is not shifted to the grid's far
// corner on all three), and items moved into cells whose nodes a full pool cannot make, or
// across into an existing sibling, are found at their new places and no longer at the old.
TEST(ZQuadTreeTest, OutOfGridAndFullPoolItemsStayWhereTheyAre) {
  ZQuadTree tree(5);
  tree.SetScale(1.0f);
  auto found = [&](ZVec3 at) {
    std::vector<std::uint32_t> hits;
    tree.QueryBox(at, at, [&](std::uint32_t v) { hits.push_back(v); });
    std::sort(hits.begin(), hits.end());
    return hits;
  };
  const ZQuadTree::ItemId outside = tree.Insert({40000.0f, 0.0f, 100.0f}, {40010.0f, 1.0f, 110.0f}, 1000);
  EXPECT_EQ(found({40005.0f, 0.5f, 105.0f}), std::vector<std::uint32_t>{1000});
  EXPECT_TRUE(found({32767.0f, 0.5f, 32767.0f}).empty());
  EXPECT_TRUE(found({32767.0f, 0.5f, 105.0f}).empty());

  // A crowd in one quadrant takes every node of the pool.
  std::vector<ZQuadTree::ItemId> ids;
  for (int i = 0; i < 200; ++i) {
    const float x = -20000.0f + 37.0f * float(i % 20), z = -20000.0f + 41.0f * float(i / 20);
    ids.push_back(tree.Insert({x, 0.0f, z}, {x + 1.0f, 1.0f, z + 1.0f}, std::uint32_t(i)));
  }
  ASSERT_EQ(tree.NodesUsed(), tree.NodeCapacity());
  const struct {
    const char* what;
    ZVec3 to;
  } moves[] = {
      {"into the empty opposite quadrant", {20000.0f, 0.0f, 20000.0f}},
      {"across a border within the crowd's quadrant", {-20000.0f + 37.0f * 10.5f, 0.0f, -16000.0f}},
      {"back into the crowd", {-20000.0f + 5.0f, 0.0f, -20000.0f + 5.0f}},
      {"out of the grid on z only", {100.0f, 0.0f, -50000.0f}},
  };
  ZVec3 at{-20000.0f, 0.5f, -20000.0f};
  for (const auto& m : moves) {
    tree.Move(ids[0], m.to, {m.to.x + 1.0f, 1.0f, m.to.z + 1.0f});
    EXPECT_EQ(found({m.to.x + 0.5f, 0.5f, m.to.z + 0.5f}), std::vector<std::uint32_t>{0}) << m.what;
    EXPECT_TRUE(found({at.x + 0.5f, 0.5f, at.z + 0.5f}).empty()) << m.what;
    at = m.to;
  }
  std::vector<std::uint32_t> all;
  tree.ForEachItem([&](std::uint32_t v) { all.push_back(v); });
  EXPECT_EQ(all.size(), ids.size() + 1);
  for (ZQuadTree::ItemId id : ids) tree.Remove(id);
  tree.Remove(outside);
  EXPECT_EQ(tree.Count(), 0u);
}

// A query that is not finite meets nothing, even a box that would cover every item.
TEST(ZQuadTreeTest, NonFiniteQueriesMeetNothing) {
  ZQuadTree tree(64);
  tree.SetOrigin({0, 0, 0});
  tree.SetScale(1.0f);
  for (int i = 0; i < 40; ++i) tree.Insert({float(i), 0, 0}, {float(i) + 1, 1, 1}, std::uint32_t(i + 1));
  for (const test::NonFiniteCase& c : test::NonFiniteQueries()) {
    SCOPED_TRACE(c.name);
    int found = 0;
    tree.QueryBox(c.a, c.b, [&](std::uint32_t) { ++found; });
    tree.QuerySegment(c.a, c.b, [&](std::uint32_t) { ++found; });
    EXPECT_EQ(found, 0);
  }
}

TEST(ZQuadTreeTest, MisuseIsAnAssertion) {
  test::ScopedAssertThrow guard;
  EXPECT_THROW(ZQuadTree(0), test::AssertionFailure);
  EXPECT_THROW(ZQuadTree(65537), test::AssertionFailure);

  ZQuadTree tree(64);
  EXPECT_THROW(tree.SetScale(0.0001f), test::AssertionFailure);
  EXPECT_THROW(tree.SetScale(NAN), test::AssertionFailure);
  EXPECT_THROW(tree.Insert({1, 0, 0}, {0, 1, 1}, 1), test::AssertionFailure);
  EXPECT_THROW(tree.Insert({0, 0, 0}, {INFINITY, 1, 1}, 1), test::AssertionFailure);
  EXPECT_THROW(tree.QueryBox({0, 1, 0}, {1, 0, 1}, [](std::uint32_t) {}), test::AssertionFailure);

  const ZQuadTree::ItemId id = tree.Insert({0, 0, 0}, {1, 1, 1}, 5);
  EXPECT_THROW(tree.SetScale(2.0f), test::AssertionFailure);
  EXPECT_THROW(tree.SetOrigin({1, 1, 1}), test::AssertionFailure);
  tree.Remove(id);
  // The slot comes back with a new generation: the old id stays stale.
  const ZQuadTree::ItemId again = tree.Insert({0, 0, 0}, {1, 1, 1}, 6);
  EXPECT_NE(again, id);
  EXPECT_THROW(tree.GetValue(id), test::AssertionFailure);
  EXPECT_THROW(tree.Move(id, {0, 0, 0}, {1, 1, 1}), test::AssertionFailure);
  EXPECT_THROW(tree.Remove(id), test::AssertionFailure);
  EXPECT_THROW(tree.Remove(0), test::AssertionFailure);
  EXPECT_EQ(tree.GetValue(again), 6u);
}

}  // namespace
}  // namespace vq
