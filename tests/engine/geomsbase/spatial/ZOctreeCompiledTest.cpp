#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "tests/engine/geomsbase/spatial/SpatialTestShapes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::Box3;
using Hits = std::vector<std::pair<std::uint32_t, float>>;

// Brute force over grid boxes, with the query taken into the tree's grid as the tree takes it.
struct GridItems {
  std::vector<Box3> boxes;  // grid space
  std::vector<std::uint32_t> values;

  Hits Box(const ZOctreeCompiled& tree, const Box3& q) const {
    const ZVec3 lo = tree.ToGrid(q.min), hi = tree.ToGrid(q.max);
    Hits out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (BoxesOverlap(boxes[i].min, boxes[i].max, lo, hi)) out.push_back({values[i], 0.0f});
    std::sort(out.begin(), out.end());
    return out;
  }
  Hits Segment(const ZOctreeCompiled& tree, const ZVec3& start, const ZVec3& delta) const {
    const float s = tree.GetScale();
    const ZSpatialSegment seg(tree.ToGrid(start), {delta.x * s, delta.y * s, delta.z * s});
    Hits out;
    float t;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (seg.TouchesBox(boxes[i].min, boxes[i].max, &t)) out.push_back({values[i], t});
    std::sort(out.begin(), out.end());
    return out;
  }
};

Hits TreeBox(const ZOctreeCompiled& tree, const Box3& q) {
  Hits out;
  tree.QueryBox(q.min, q.max, [&](std::uint32_t v) { out.push_back({v, 0.0f}); });
  std::sort(out.begin(), out.end());
  return out;
}

Hits TreeSegment(const ZOctreeCompiled& tree, const ZVec3& start, const ZVec3& delta) {
  Hits out;
  tree.QuerySegment(start, delta, [&](std::uint32_t v, float t) { out.push_back({v, t}); });
  std::sort(out.begin(), out.end());
  return out;
}

// The boxes as the block stores them.
GridItems StoredItems(const ZOctreeCompiled& tree) {
  GridItems g;
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
    Box3 b;
    tree.ItemGridBox(i, b.min, b.max);
    g.boxes.push_back(b);
    g.values.push_back(tree.ItemValue(i));
  }
  return g;
}

void ExpectQueriesMatch(const ZOctreeCompiled& tree, const GridItems& items, test::ShapeSource& shapes,
                        int queries) {
  for (int q = 0; q < queries; ++q) {
    const Box3 box = shapes.NextBox();
    ASSERT_EQ(TreeBox(tree, box), items.Box(tree, box)) << "query " << q;
    ZVec3 start, delta;
    shapes.NextSegment(start, delta, nullptr);
    ASSERT_EQ(TreeSegment(tree, start, delta), items.Segment(tree, start, delta)) << "segment " << q;
  }
}

struct BuildSetup {
  const char* name;
  int count;
  bool fixedGrid;  // else the builder fits the grid to the boxes
  ZVec3 origin;
  float scale;
  float world;
};

// Boxes compiled, attached and queried: every query reports what brute force over the input
// boxes (taken into the grid the block names) reports, and a walk gives every value once.
TEST(ZOctreeCompiledTest, QueriesMatchBruteForce) {
  const BuildSetup setups[] = {
      {"empty", 0, false, {}, 1.0f, 100.0f},
      {"one", 1, false, {}, 1.0f, 100.0f},
      {"fitted grid", 3000, false, {}, 1.0f, 2000.0f},
      {"fixed grid, boxes outside it", 3000, true, {50.0f, 0.0f, -20.0f}, 32.0f, 1500.0f},
      {"unit grid, borders on integers", 2000, true, {0.0f, 0.0f, 0.0f}, 1.0f, 30000.0f},
  };
  for (const BuildSetup& s : setups) {
    SCOPED_TRACE(s.name);
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      test::ShapeSource shapes(seed, s.origin, s.world, s.fixedGrid ? 1.0f / s.scale : s.world / 30000.0f);
      ZOctreeBuilder builder;
      if (s.fixedGrid) builder.SetGrid(s.origin, s.scale);
      std::vector<Box3> input;
      for (int i = 0; i < s.count; ++i) {
        input.push_back(shapes.NextBox());
        builder.Add(input.back().min, input.back().max, std::uint32_t(1000 + i));
      }
      const std::vector<std::uint8_t> block = builder.Build();
      ZOctreeCompiled tree;
      ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), s.name));
      EXPECT_EQ(tree.ItemCount(), std::uint32_t(s.count));
      EXPECT_EQ(tree.DataSize(), block.size());
      if (s.fixedGrid) {
        EXPECT_EQ(tree.GetScale(), s.scale);
      }
      GridItems expected;
      for (int i = 0; i < s.count; ++i) {
        expected.boxes.push_back({tree.ToGrid(input[i].min), tree.ToGrid(input[i].max)});
        expected.values.push_back(std::uint32_t(1000 + i));
      }
      std::vector<std::uint32_t> walked;
      tree.ForEachItem([&](std::uint32_t v) { walked.push_back(v); });
      std::sort(walked.begin(), walked.end());
      EXPECT_EQ(walked, expected.values);
      ExpectQueriesMatch(tree, expected, shapes, 400);

      // Another origin and scale move the whole tree: the stored grid boxes stay, the queries
      // map differently, and the answers still match.
      tree.SetOrigin({s.origin.x + 7.5f, s.origin.y, s.origin.z - 3.25f});
      tree.SetScale(tree.GetScale() * 1.5f);
      ExpectQueriesMatch(tree, expected, shapes, 100);
    }
  }
}

// A query box that covers a node's bounds reports its subtree without testing each item; a box
// touching the bounds from outside reports only what it touches.
TEST(ZOctreeCompiledTest, TouchingBoxesAndFacesCount) {
  ZOctreeBuilder builder;
  builder.SetGrid({0.0f, 0.0f, 0.0f}, 1.0f);  // grid = world + 32768, exact for these values
  for (int i = 0; i < 40; ++i) {
    const float x = float(i) * 10.0f;
    builder.Add({x, 0.0f, 0.0f}, {x + 10.0f, 5.0f, 5.0f}, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "row"));
  auto box = [&](ZVec3 lo, ZVec3 hi) {
    std::vector<std::uint32_t> out;
    tree.QueryBox(lo, hi, [&](std::uint32_t v) { out.push_back(v); });
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(box({10.0f, 5.0f, 5.0f}, {10.0f, 5.0f, 5.0f}), (V{0, 1}));     // shared corner
  EXPECT_EQ(box({-5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}), (V{0}));         // first face
  EXPECT_EQ(box({400.0f, 6.0f, 0.0f}, {500.0f, 7.0f, 1.0f}), V{});         // above the row
  EXPECT_EQ(box({-1.0f, -1.0f, -1.0f}, {401.0f, 6.0f, 6.0f}).size(), 40u);  // everything
  std::vector<std::pair<std::uint32_t, float>> hits;
  tree.QuerySegment({-10.0f, 5.0f, 2.0f}, {20.0f, 0.0f, 0.0f}, [&](std::uint32_t v, float t) { hits.push_back({v, t}); });
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::pair<std::uint32_t, float>>{{0, 0.5f}, {1, 1.0f}}));  // along the top face
}

// A query that is not finite meets nothing, even a box that would cover every item.
TEST(ZOctreeCompiledTest, NonFiniteQueriesMeetNothing) {
  ZOctreeBuilder builder;
  builder.SetGrid({0.0f, 0.0f, 0.0f}, 1.0f);
  for (int i = 0; i < 40; ++i) builder.Add({float(i), 0.0f, 0.0f}, {float(i) + 1.0f, 1.0f, 1.0f}, std::uint32_t(i));
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "row"));
  for (const test::NonFiniteCase& c : test::NonFiniteQueries()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(TreeBox(tree, {c.a, c.b}).empty());
    EXPECT_TRUE(TreeSegment(tree, c.a, c.b).empty());
  }
}

// A test-side writer of arbitrary (also broken) blocks.
struct RawNode {
  float bounds[6];
  std::uint32_t firstChild, childCount, firstItem, itemCount, subtreeEnd;
};
struct RawItem {
  std::uint32_t value;
  float box[6];
};

std::vector<std::uint8_t> WriteRaw(const std::vector<RawNode>& nodes, const std::vector<RawItem>& items) {
  std::vector<std::uint8_t> b(ZOctreeCompiled::kHeaderSize + nodes.size() * ZOctreeCompiled::kNodeSize +
                              items.size() * ZOctreeCompiled::kItemSize);
  std::memcpy(b.data(), "VQOC", 4);
  StoreLE32(&b[4], 1);
  StoreLE32(&b[8], std::uint32_t(b.size()));
  StoreLE32(&b[12], std::uint32_t(nodes.size()));
  StoreLE32(&b[16], std::uint32_t(items.size()));
  StoreLE32(&b[20], std::bit_cast<std::uint32_t>(1.0f));
  std::uint8_t* p = &b[ZOctreeCompiled::kHeaderSize];
  for (const RawNode& n : nodes) {
    for (int i = 0; i < 6; ++i) StoreLE32(p + 4 * i, std::bit_cast<std::uint32_t>(n.bounds[i]));
    StoreLE32(p + 24, n.firstChild);
    StoreLE32(p + 28, n.childCount);
    StoreLE32(p + 32, n.firstItem);
    StoreLE32(p + 36, n.itemCount);
    StoreLE32(p + 40, n.subtreeEnd);
    p += ZOctreeCompiled::kNodeSize;
  }
  for (const RawItem& it : items) {
    StoreLE32(p, it.value);
    for (int i = 0; i < 6; ++i) StoreLE32(p + 4 + 4 * i, std::bit_cast<std::uint32_t>(it.box[i]));
    p += ZOctreeCompiled::kItemSize;
  }
  return b;
}

// A chain of `depth` nodes, each the only child of the one before, one item in the last.
std::vector<std::uint8_t> Chain(std::uint32_t depth) {
  std::vector<RawNode> nodes;
  for (std::uint32_t i = 0; i < depth; ++i) {
    const bool last = i + 1 == depth;
    nodes.push_back({{0, 0, 0, 1, 1, 1}, last ? 0 : i + 1, last ? 0u : 1u, 0, last ? 1u : 0u, 1});
  }
  return WriteRaw(nodes, {{5, {0, 0, 0, 1, 1, 1}}});
}

bool AttachLogged(ZOctreeCompiled& tree, const std::vector<std::uint8_t>& b, std::string* log) {
  test::ScopedLogCapture capture;
  const bool ok = tree.Attach(b.data(), std::uint32_t(b.size()), "m01_oct");
  for (const std::string& line : capture.Lines()) *log += line;
  return ok;
}

// Every way a block can lie is refused with a message naming the block and the fault, and
// leaves the tree detached.
TEST(ZOctreeCompiledTest, BrokenBlocksAreRefused) {
  ZOctreeBuilder builder;
  test::ShapeSource shapes(7, {0, 0, 0}, 100.0f, 0.01f);
  for (int i = 0; i < 200; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> good = builder.Build();
  {
    ZOctreeCompiled tree;
    ASSERT_TRUE(tree.Attach(good.data(), std::uint32_t(good.size()), "good"));
    ASSERT_GT(tree.NodeCount(), 3u);
  }
  const std::uint32_t nodeCount = LoadLE32(&good[12]);
  const std::size_t node1 = ZOctreeCompiled::kHeaderSize + ZOctreeCompiled::kNodeSize;
  const std::size_t items = ZOctreeCompiled::kHeaderSize + nodeCount * ZOctreeCompiled::kNodeSize;
  auto put32 = [](std::size_t at, std::uint32_t v) {
    return [at, v](std::vector<std::uint8_t>& b) { StoreLE32(&b[at], v); };
  };
  auto putF = [](std::size_t at, float v) {
    return [at, v](std::vector<std::uint8_t>& b) { StoreLE32(&b[at], std::bit_cast<std::uint32_t>(v)); };
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"magic", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }, "bad magic"},
      {"version", put32(4, 2), "unknown version"},
      {"block size too large", put32(8, std::uint32_t(good.size() + 1)), "truncated"},
      {"block size too small", put32(8, std::uint32_t(good.size() - 28)), "do not match the block size"},
      {"node count", put32(12, nodeCount + 1), "do not match the block size"},
      {"no nodes", put32(12, 0), "no root node"},
      {"item count wraps", put32(16, 0xFFFFFFFFu), "do not match the block size"},
      {"zero scale", putF(20, 0.0f), "scale"},
      {"negative scale", putF(20, -2.0f), "scale"},
      {"NaN scale", putF(20, NAN), "scale"},
      {"infinite origin", putF(28, INFINITY), "origin"},
      {"reserved word", put32(36, 1), "reserved"},
      {"NaN item box", putF(items + 4, NAN), "item box"},
      {"inverted item box", putF(items + 4, 1e30f), "item box"},
      {"root bounds too small",
       [](std::vector<std::uint8_t>& b) {  // max x down to min x
         StoreLE32(&b[ZOctreeCompiled::kHeaderSize + 12], LoadLE32(&b[ZOctreeCompiled::kHeaderSize]));
       },
       "outside"},
      {"child bounds outside the root", putF(node1 + 0, -1e30f), "outside its parent"},
      {"nine children", put32(ZOctreeCompiled::kHeaderSize + 28, 9), "more than 8"},
      {"root's first child is itself", put32(ZOctreeCompiled::kHeaderSize + 24, 0), "breadth-first"},
      {"root misses its last child", put32(ZOctreeCompiled::kHeaderSize + 28, LoadLE32(&good[ZOctreeCompiled::kHeaderSize + 28]) - 1), "do not fill"},
      {"root's item range short", put32(ZOctreeCompiled::kHeaderSize + 40, 199), "root does not hold every item"},
      {"root's own items overrun", put32(ZOctreeCompiled::kHeaderSize + 36, 0xFFFFFFF0u), "item range outside"},
      {"child's items start elsewhere", put32(node1 + 32, 1), "child item ranges"},
      {"child's subtree beyond its parent's", put32(node1 + 40, 0xFFFFFFu), "do not follow"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = good;
    c.change(b);
    ZOctreeCompiled tree;
    std::string log;
    EXPECT_FALSE(AttachLogged(tree, b, &log)) << c.what;
    EXPECT_FALSE(tree.IsAttached()) << c.what;
    EXPECT_NE(log.find("m01_oct"), std::string::npos) << c.what << ": " << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
  }

  // Every truncation, and the data beyond a block.
  test::ScopedLogCapture quiet;
  for (std::size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 97)) {
    ZOctreeCompiled tree;
    EXPECT_FALSE(tree.Attach(good.data(), std::uint32_t(n), "cut")) << n;
  }
  std::vector<std::uint8_t> longer = good;
  longer.resize(good.size() + 50, 0xEE);
  ZOctreeCompiled tree;
  EXPECT_TRUE(tree.Attach(longer.data(), std::uint32_t(longer.size()), "longer"));
  EXPECT_EQ(tree.DataSize(), good.size());

  // A node that no range of children takes in.
  const std::vector<RawNode> orphan = {{{0, 0, 0, 1, 1, 1}, 1, 1, 0, 0, 1},
                                       {{0, 0, 0, 1, 1, 1}, 0, 0, 0, 1, 1},
                                       {{0, 0, 0, 1, 1, 1}, 0, 0, 1, 0, 1}};
  std::string log;
  EXPECT_FALSE(AttachLogged(tree, WriteRaw(orphan, {{5, {0, 0, 0, 1, 1, 1}}}), &log));
  EXPECT_NE(log.find("not reachable"), std::string::npos) << log;

  // Depth: 16 levels are accepted, 17 are not (queries walk with a fixed stack).
  EXPECT_TRUE(AttachLogged(tree, Chain(ZOctreeCompiled::kMaxDepth), &log)) << log;
  EXPECT_FALSE(AttachLogged(tree, Chain(ZOctreeCompiled::kMaxDepth + 1), &log));
  EXPECT_NE(log.find("deeper"), std::string::npos) << log;
}

// Random damage: a block is either refused or, when it still passes, queried exactly over the
// boxes it now holds (the sanitizer build watches every read).
TEST(ZOctreeCompiledTest, DamagedBlocksAreRefusedOrStayExact) {
  ZOctreeBuilder builder;
  test::ShapeSource shapes(11, {0, 0, 0}, 100.0f, 0.01f);
  for (int i = 0; i < 120; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> good = builder.Build();
  std::mt19937 rng(5);
  int accepted = 0;
  test::ScopedLogCapture quiet;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> b = good;
    const int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = rng() % b.size();
      b[at] = rng() % 3 == 0 ? std::uint8_t(rng()) : std::uint8_t(b[at] ^ (1u << (rng() % 8)));
    }
    ZOctreeCompiled tree;
    if (!tree.Attach(b.data(), std::uint32_t(b.size()), "damaged")) continue;
    ++accepted;
    const GridItems stored = StoredItems(tree);
    ExpectQueriesMatch(tree, stored, shapes, 3);
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace vq
