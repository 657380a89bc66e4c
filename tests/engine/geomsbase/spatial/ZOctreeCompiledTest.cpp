#include "engine/geomsbase/spatial/ZOctreeCompiled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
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

// A block written node by node, for hand-made trees and damaged ones.
struct BlockWriter {
  struct N {
    std::uint16_t w0, firstChild, firstItem;
  };
  struct I {
    std::int32_t value;
    std::uint16_t min[3], max[3];
  };
  std::vector<N> nodes;
  std::vector<I> items;
  float scale = 1.0f;
  ZVec3 origin{0.0f, 0.0f, 0.0f};

  static std::uint16_t Word(int octant, int count, bool last) {
    return std::uint16_t(octant | (count << 3) | (last ? 0x8000 : 0));
  }
  std::vector<std::uint8_t> Bytes() const {
    const std::uint32_t itemOffset = 20 + 6 * std::uint32_t(nodes.size());
    std::vector<std::uint8_t> b(itemOffset + 16 * items.size());
    StoreLE32(b.data(), itemOffset);
    std::memcpy(&b[4], &origin, 12);
    std::memcpy(&b[16], &scale, 4);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      StoreLE16(&b[20 + 6 * i], nodes[i].w0);
      StoreLE16(&b[22 + 6 * i], nodes[i].firstChild);
      StoreLE16(&b[24 + 6 * i], nodes[i].firstItem);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::uint8_t* p = &b[itemOffset + 16 * i];
      StoreLE32(p, std::uint32_t(items[i].value));
      for (int a = 0; a < 3; ++a) {
        StoreLE16(p + 4 + 2 * a, items[i].min[a]);
        StoreLE16(p + 10 + 2 * a, items[i].max[a]);
      }
    }
    return b;
  }
};

// A root with two children: octant 0 (the low corner cell, centre 16384, loose box -16384 to
// 49152) and octant 7 (centre 49152). The root holds item 1, child 0 items 2 and 3 (item 3 lies
// outside the child's loose box, as only hand-made data has it), child 7 item 4. Scale 1 and origin 0:
// world = grid - 32768.
BlockWriter SmallTree() {
  BlockWriter w;
  w.nodes = {{BlockWriter::Word(0, 1, false), 1, 0},
             {BlockWriter::Word(0, 2, false), 0, 1},
             {BlockWriter::Word(7, 1, true), 0, 3}};
  w.items = {{1, {100, 100, 100}, {60000, 200, 200}},
             {2, {1000, 1000, 1000}, {1100, 1100, 1100}},
             {3, {60000, 60000, 60000}, {60010, 60010, 60010}},
             {4, {50000, 50000, 50000}, {50010, 50010, 50010}}};
  return w;
}

ZVec3 World(float gx, float gy, float gz) { return {gx - 32768.0f, gy - 32768.0f, gz - 32768.0f}; }

std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::uint32_t> BoxHits(const ZOctreeCompiled& tree, const ZVec3& min, const ZVec3& max) {
  std::vector<std::uint32_t> out;
  tree.QueryBox(min, max, [&](std::uint32_t v) { out.push_back(v); });
  return Sorted(out);
}

// Boxes compiled, attached and queried: box, point and segment queries report every input box
// a brute-force pass over the world boxes finds, box queries report each item at most once, and
// a walk gives every value once.
TEST(ZOctreeCompiledTest, QueriesFindEveryBoxBruteForceFinds) {
  struct Setup {
    const char* name;
    int count;
    float world;
  } setups[] = {{"empty", 0, 100.0f}, {"one", 1, 100.0f}, {"crowded", 3000, 2000.0f}, {"sparse", 800, 30000.0f}};
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    test::ShapeSource shapes(7, {10.0f, -5.0f, 3.0f}, s.world, s.world / 30000.0f);
    std::vector<Box3> boxes;
    ZOctreeBuilder builder;
    for (int i = 0; i < s.count; ++i) {
      Box3 b = shapes.NextBox();
      // Keep the inputs finite and within reach of a fitted grid.
      b.min = {std::max(b.min.x, -1e6f), std::max(b.min.y, -1e6f), std::max(b.min.z, -1e6f)};
      b.max = {std::min(b.max.x, 1e6f), std::min(b.max.y, 1e6f), std::min(b.max.z, 1e6f)};
      boxes.push_back(b);
      builder.Add(b.min, b.max, std::uint32_t(i));
    }
    std::vector<std::uint8_t> block;
    std::string error;
    ASSERT_TRUE(builder.Build(block, &error)) << error;
    ZOctreeCompiled tree;
    ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "test"));
    std::vector<std::uint32_t> all;
    tree.ForEachItem([&](std::uint32_t v) { all.push_back(v); });
    ASSERT_EQ(Sorted(all).size(), boxes.size());
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(Sorted(all)[i], i);

    for (int q = 0; q < 300; ++q) {
      const Box3 query = shapes.NextBox();
      const std::vector<std::uint32_t> got = BoxHits(tree, query.min, query.max);
      ASSERT_EQ(std::set<std::uint32_t>(got.begin(), got.end()).size(), got.size()) << "box query " << q;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (BoxesOverlap(boxes[i].min, boxes[i].max, query.min, query.max)) {
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), i)) << "box query " << q << " missed " << i;
        }
      }

      std::vector<std::uint32_t> point;
      tree.QueryPoint(query.min, [&](std::uint32_t v) { point.push_back(v); });
      point = Sorted(point);
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (BoxesOverlap(boxes[i].min, boxes[i].max, query.min, query.min)) {
          ASSERT_TRUE(std::binary_search(point.begin(), point.end(), i)) << "point query " << q << " missed " << i;
        }
      }

      ZVec3 start, delta;
      shapes.NextSegment(start, delta, nullptr);
      std::vector<std::uint32_t> seg;
      tree.QuerySegment(start, delta, [&](std::uint32_t v) { seg.push_back(v); });
      seg = Sorted(seg);
      const ZSpatialSegment exact(start, delta);
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        float t;
        if (exact.TouchesBox(boxes[i].min, boxes[i].max, &t)) {
          ASSERT_TRUE(std::binary_search(seg.begin(), seg.end(), i)) << "segment " << q << " missed " << i;
        }
      }
    }
  }
}

// A segment walk without pruning reports exactly the items whose stored grid boxes the
// segment (taken onto the grid) touches, each with the entry fraction the plain slab test gives
// bit for bit: along every direction, with axes the segment does not move along (among them
// one whose delta on the grid passes float range, so that its reciprocal is 0), from starts
// inside boxes, forwards and backwards.
TEST(ZOctreeCompiledTest, SegmentWalkGivesTheSlabTestsEntryFractions) {
  test::ShapeSource shapes(11, {3.0f, -2.0f, 5.0f}, 500.0f, 500.0f / 30000.0f);
  ZOctreeBuilder builder;
  for (int i = 0; i < 1500; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "test"));

  // Direction masks: which axes the segment moves along (0 = a point), and its sign.
  const int moves[] = {7, 6, 5, 3, 1, 2, 4, 0};
  int reported = 0;
  for (int q = 0; q < 400; ++q) {
    ZVec3 start, delta;
    shapes.NextSegment(start, delta, nullptr);
    const int m = moves[q % 8];
    if (!(m & 1)) delta.x = 0.0f;
    if (!(m & 2)) delta.y = 0.0f;
    if (!(m & 4)) delta.z = 0.0f;
    if (q & 8) ZVec3::Scale(delta, -1.0f);
    if (q % 16 == 8 || q % 16 == 13) delta.y = q & 32 ? 3e38f : -3e38f;
    if (q % 3 == 0) {
      // From inside an item: its box's corner nudged in.
      ZVec3 lo, hi;
      tree.ItemGridBox(std::uint32_t(q) % tree.ItemCount(), lo, hi);
      const float scale = tree.GetScale();
      const ZVec3& o = tree.GetOrigin();
      start = {(lo.x + 0.5f - 32768.0f) / scale + o.x, (lo.y + 0.5f - 32768.0f) / scale + o.y,
               (lo.z + 0.5f - 32768.0f) / scale + o.z};
    }
    std::map<std::uint32_t, float> got;
    tree.QuerySegment(start, delta, [&](std::uint32_t v, float t) { EXPECT_TRUE(got.emplace(v, t).second); });

    // The walk runs from start to start + delta: its delta is the difference of the two.
    ZVec3 end, walked;
    ZVec3::Add(end, start, delta);
    ZVec3::Sub(walked, end, start);
    const float scale = tree.GetScale();
    const ZSpatialSegment onGrid(tree.ToGrid(start), {walked.x * scale, walked.y * scale, walked.z * scale});
    std::map<std::uint32_t, float> want;
    for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
      ZVec3 lo, hi;
      tree.ItemGridBox(i, lo, hi);
      float t;
      if (onGrid.TouchesBox(lo, hi, &t)) want.emplace(tree.ItemValue(i), t);
    }
    ASSERT_EQ(got.size(), want.size()) << "segment " << q;
    for (const auto& [value, t] : want) {
      const auto it = got.find(value);
      ASSERT_NE(it, got.end()) << "segment " << q << " missed " << value;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(it->second), std::bit_cast<std::uint32_t>(t))
          << "segment " << q << " item " << value << ": " << it->second << " against " << t;
    }
    reported += int(got.size());
  }
  EXPECT_GT(reported, 400);  // the segments meet boxes, so the comparison has something to compare
}

// Segments from one start walked together report each item once, marked with exactly the
// segments whose own slab test on the grid touches its box: fans of one to eight segments,
// some not moving along an axis, some starting inside an item, one now and then not finite.
TEST(ZOctreeCompiledTest, FanWalkMarksEachItemWithTheSegmentsThatCrossIt) {
  test::ShapeSource shapes(23, {-4.0f, 6.0f, 1.0f}, 500.0f, 500.0f / 30000.0f);
  ZOctreeBuilder builder;
  for (int i = 0; i < 1500; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "test"));
  const float scale = tree.GetScale();

  int shared = 0, single = 0;
  for (int q = 0; q < 300; ++q) {
    SCOPED_TRACE(q);
    const int count = 1 + q % ZOctreeCompiled::kMaxFanSegments;
    ZVec3 start, deltas[ZOctreeCompiled::kMaxFanSegments];
    shapes.NextSegment(start, deltas[0], nullptr);
    if (q % 3 == 0) {
      ZVec3 lo, hi;
      tree.ItemGridBox(std::uint32_t(q) % tree.ItemCount(), lo, hi);
      const ZVec3& o = tree.GetOrigin();
      start = {(lo.x + 0.5f - 32768.0f) / scale + o.x, (lo.y + 0.5f - 32768.0f) / scale + o.y,
               (lo.z + 0.5f - 32768.0f) / scale + o.z};
    }
    for (int i = 1; i < count; ++i) {
      ZVec3 unused;
      shapes.NextSegment(unused, deltas[i], nullptr);
      if (i == 2) deltas[i].y = 0.0f;
      if (i == 3) deltas[i].x = deltas[i].z = 0.0f;
    }
    if (q % 7 == 6) deltas[count - 1].x = INFINITY;

    std::vector<std::uint64_t> found;
    tree.QuerySegmentFan(start, deltas, count, found);
    std::map<std::uint32_t, std::uint32_t> got;
    for (const std::uint64_t f : found) {
      ASSERT_TRUE(got.emplace(std::uint32_t(f >> 8), std::uint32_t(f & 0xFFu)).second) << "reported twice";
      ASSERT_NE(f & 0xFFu, 0u);
    }

    std::map<std::uint32_t, std::uint32_t> want;
    for (int i = 0; i < count; ++i) {
      ZVec3 end, walked;
      ZVec3::Add(end, start, deltas[i]);
      ZVec3::Sub(walked, end, start);
      if (!FinitePair(start, walked)) continue;
      const ZSpatialSegment onGrid(tree.ToGrid(start), {walked.x * scale, walked.y * scale, walked.z * scale});
      for (std::uint32_t k = 0; k < tree.ItemCount(); ++k) {
        ZVec3 lo, hi;
        tree.ItemGridBox(k, lo, hi);
        float t;
        if (onGrid.TouchesBox(lo, hi, &t)) want[tree.ItemValue(k)] |= 1u << i;
      }
    }
    ASSERT_EQ(got, want);
    for (const auto& [value, bits] : got) (std::popcount(bits) > 1 ? shared : single) += 1;

    // Walked nearest first with no reach set (no segment has a hit), the same items with the
    // same segments, each once.
    const float unlimited[ZOctreeCompiled::kMaxFanSegments] = {2, 2, 2, 2, 2, 2, 2, 2};
    std::map<std::uint32_t, std::uint32_t> nearest;
    bool twice = false;
    struct Seen {
      std::map<std::uint32_t, std::uint32_t>* items;
      bool* twice;
    } seen{&nearest, &twice};
    tree.QuerySegmentFanNearest(
        start, deltas, count, unlimited,
        [](std::uint32_t value, unsigned segments, void* context) {
          Seen& s = *static_cast<Seen*>(context);
          if (!s.items->emplace(value, segments).second) *s.twice = true;
        },
        &seen);
    EXPECT_FALSE(twice);
    ASSERT_EQ(nearest, want);
  }
  // The fans meet items, some of them with more than one segment.
  EXPECT_GT(shared, 50);
  EXPECT_GT(single, 200);
}

// Walked nearest first by a caller that lowers each segment's reach to a little past every
// item it meets (as a cast lowers it to its nearest hit), a segment is left out only of what it
// reaches at its reach or beyond: every item whose box it enters before its final reach is
// reported with its bit, nothing is reported to a segment that does not cross it, and the walk
// does leave out items past the reach.
TEST(ZOctreeCompiledTest, NearestFanWalkLeavesOutOnlyWhatLiesPastEachReach) {
  test::ShapeSource shapes(31, {2.0f, -3.0f, 5.0f}, 400.0f, 400.0f / 30000.0f);
  ZOctreeBuilder builder;
  for (int i = 0; i < 2000; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "test"));
  const float scale = tree.GetScale();
  std::map<std::uint32_t, std::uint32_t> indexOf;  // value to block index
  for (std::uint32_t k = 0; k < tree.ItemCount(); ++k) indexOf[tree.ItemValue(k)] = k;

  int kept = 0, leftOut = 0;
  for (int q = 0; q < 200; ++q) {
    SCOPED_TRACE(q);
    const int count = 1 + q % ZOctreeCompiled::kMaxFanSegments;
    ZVec3 start, deltas[ZOctreeCompiled::kMaxFanSegments];
    shapes.NextSegment(start, deltas[0], nullptr);
    for (int i = 1; i < count; ++i) {
      ZVec3 unused;
      shapes.NextSegment(unused, deltas[i], nullptr);
      if (i == 3) deltas[i].y = 0.0f;
    }
    std::vector<ZSpatialSegment> onGrid;
    for (int i = 0; i < count; ++i)
      onGrid.emplace_back(tree.ToGrid(start), ZVec3{deltas[i].x * scale, deltas[i].y * scale, deltas[i].z * scale});
    const auto entry = [&](std::uint32_t value, int i, float& t) {
      ZVec3 lo, hi;
      tree.ItemGridBox(indexOf.at(value), lo, hi);
      return onGrid[std::size_t(i)].TouchesBox(&lo.x, &hi.x, &t);
    };

    // Segment i's reach comes down to 0.02 past each item it meets (the odd ones never).
    struct Walk {
      float reach[ZOctreeCompiled::kMaxFanSegments];
      std::map<std::uint32_t, std::uint32_t> got;
      const decltype(entry)* entryOf;
      bool wrong = false;
    } walk{{2, 2, 2, 2, 2, 2, 2, 2}, {}, &entry};
    tree.QuerySegmentFanNearest(
        start, deltas, count, walk.reach,
        [](std::uint32_t value, unsigned segments, void* context) {
          Walk& w = *static_cast<Walk*>(context);
          w.got[value] |= segments;
          for (unsigned s = segments; s; s &= s - 1) {
            const int i = std::countr_zero(s);
            float t = 0.0f;
            if (!(*w.entryOf)(value, i, t)) w.wrong = true;
            if (i % 2 == 0) w.reach[i] = std::min(w.reach[i], t + 0.02f);
          }
        },
        &walk);
    EXPECT_FALSE(walk.wrong) << "an item reported to a segment that does not cross it";
    for (std::uint32_t k = 0; k < tree.ItemCount(); ++k) {
      const std::uint32_t value = tree.ItemValue(k);
      for (int i = 0; i < count; ++i) {
        float t;
        if (!entry(value, i, t)) continue;
        const auto it = walk.got.find(value);
        const bool reported = it != walk.got.end() && (it->second >> i) & 1u;
        if (t < walk.reach[i]) {
          ASSERT_TRUE(reported) << "item " << value << " of segment " << i << " at " << t << ", reach "
                                << walk.reach[i];
          ++kept;
        } else if (!reported) {
          ++leftOut;
        }
      }
    }
  }
  EXPECT_GT(kept, 300) << leftOut;
  EXPECT_GT(leftOut, 50) << kept;
}

// The walk rules on a hand-made tree.
TEST(ZOctreeCompiledTest, WalkRules) {
  const std::vector<std::uint8_t> block = SmallTree().Bytes();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "small"));
  EXPECT_EQ(tree.NodeCount(), 3u);
  EXPECT_EQ(tree.ItemCount(), 4u);

  // A query covering child 0's loose box reports its whole subtree untested, item 3 lying
  // outside the query box among them; child 7's item is tested and left out.
  EXPECT_EQ(BoxHits(tree, World(-16384, -16384, -16384), World(49151, 49151, 49151)),
            (std::vector<std::uint32_t>{1, 2, 3}));
  // A query inside child 0's loose box tests items: only item 2 overlaps.
  EXPECT_EQ(BoxHits(tree, World(900, 900, 900), World(1050, 1050, 1050)), (std::vector<std::uint32_t>{2}));

  // A point on an item's maximum face is inside it; one cell beyond is not.
  std::vector<std::uint32_t> hits;
  tree.QueryPoint(World(1100, 1100, 1100), [&](std::uint32_t v) { hits.push_back(v); });
  EXPECT_EQ(hits, (std::vector<std::uint32_t>{2}));
  hits.clear();
  tree.QueryPoint(World(1101, 1100, 1100), [&](std::uint32_t v) { hits.push_back(v); });
  EXPECT_TRUE(hits.empty());

  // Segments: one starting inside item 2 reports it at fraction 0; a callback that lowers the
  // fraction on the first hit keeps the walk out of the farther cell.
  struct Seen {
    std::vector<std::pair<std::int32_t, float>> items;
    bool lower;
  };
  auto record = [](std::int32_t value, ZOctreeQuery* q) -> std::uint8_t {
    auto* seen = static_cast<Seen*>(q->m_pContext);
    seen->items.push_back({value, q->m_fEntry});
    if (seen->lower) q->m_fFraction = q->m_fEntry;
    return std::uint8_t(value);
  };
  for (bool lower : {false, true}) {
    Seen seen{{}, lower};
    ZOctreeQuery q;
    q.m_pfnCallback = record;
    q.m_pContext = &seen;
    const std::uint8_t result = tree.QuerySegment(q, World(1050, 1050, 1050), World(50005, 50005, 50005));
    ASSERT_FALSE(seen.items.empty());
    EXPECT_EQ(seen.items.front(), (std::pair<std::int32_t, float>{2, 0.0f}));
    const bool farSeen =
        std::any_of(seen.items.begin(), seen.items.end(), [](const auto& e) { return e.first == 4; });
    EXPECT_EQ(farSeen, !lower) << (lower ? "lowered" : "kept");
    EXPECT_EQ(result & 2, 2);
  }
}

// A node's loose cell turns a segment away from its subtree even where the subtree's items lie
// beyond it (hand-made data): in the small tree, child 0's item 3 lies outside child 0's cell,
// so a segment that crosses item 3 but not that cell finds nothing below child 0, alone or in a
// fan, while one that crosses both finds it. Child 0 is then the only child the segment reaches.
TEST(ZOctreeCompiledTest, ALooseCellTurnsAwayWhatLiesBeyondIt) {
  const std::vector<std::uint8_t> block = SmallTree().Bytes();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "small"));
  struct Case {
    ZVec3 from, to;
    std::vector<std::uint32_t> found;
  } cases[] = {
      // Through item 3 only, far beyond child 0's cell (up to 49152).
      {World(60005, 60005, 59990), World(60005, 60005, 60020), {}},
      // From inside child 0's cell out through item 3.
      {World(40000, 45000, 40000), World(60005, 60005, 60005), {3}},
      // Through item 2, inside the cell.
      {World(1050, 1050, 900), World(1050, 1050, 1200), {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.x);
    std::vector<std::uint32_t> alone;
    ZVec3 delta;
    ZVec3::Sub(delta, c.to, c.from);
    tree.QuerySegment(c.from, delta, [&](std::uint32_t v, float) { alone.push_back(v); });
    EXPECT_EQ(Sorted(alone), c.found);
    std::vector<std::uint64_t> fan;
    tree.QuerySegmentFan(c.from, &delta, 1, fan);
    std::vector<std::uint32_t> fanned;
    for (const std::uint64_t f : fan) fanned.push_back(std::uint32_t(f >> 8));
    EXPECT_EQ(Sorted(fanned), c.found);
  }
}

// A walk whose callback lowers the fraction, as a line test does at each hit, leaves out
// nothing it must report: each item "hits" at its entry fraction plus a distance of its own, and
// every item the segment enters before the walk's last fraction (the slab test over all items)
// is reported, entered before the fraction of the moment; the last fraction is the least hit.
TEST(ZOctreeCompiledTest, PrunedSegmentWalksKeepTheNearestHit) {
  test::ShapeSource shapes(13, {-4.0f, 6.0f, 1.0f}, 800.0f, 800.0f / 30000.0f);
  ZOctreeBuilder builder;
  for (int i = 0; i < 2000; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "test"));
  // An item's hit lies this far past its entry: 1/60 to 16/60.
  const auto beyond = [](std::uint32_t value) { return float(1 + ((value * 2654435761u) >> 28)) / 60.0f; };
  struct Walk {
    float (*beyond)(std::uint32_t);
    std::set<std::uint32_t> reported;
    bool lateReport = false;
  };
  int hits = 0, checked = 0;
  for (int q = 0; q < 400; ++q) {
    ZVec3 start, delta;
    shapes.NextSegment(start, delta, nullptr);
    Walk walk{+beyond, {}, false};
    ZOctreeQuery query;
    query.m_pContext = &walk;
    query.m_pfnCallback = [](std::int32_t value, ZOctreeQuery* q) -> std::uint8_t {
      Walk& w = *static_cast<Walk*>(q->m_pContext);
      w.reported.insert(std::uint32_t(value));
      w.lateReport |= !(q->m_fEntry < q->m_fFraction);
      q->m_fFraction = std::min(q->m_fFraction, q->m_fEntry + w.beyond(std::uint32_t(value)));
      return 1;
    };
    ZVec3 end;
    ZVec3::Add(end, start, delta);
    tree.QuerySegment(query, start, end);
    EXPECT_FALSE(walk.lateReport) << "segment " << q;

    ZVec3 walked;
    ZVec3::Sub(walked, end, start);
    const float scale = tree.GetScale();
    const ZSpatialSegment onGrid(tree.ToGrid(start), {walked.x * scale, walked.y * scale, walked.z * scale});
    float nearest = 1.0f;
    for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
      ZVec3 lo, hi;
      tree.ItemGridBox(i, lo, hi);
      float t;
      if (!onGrid.TouchesBox(lo, hi, &t)) continue;
      nearest = std::min(nearest, t + beyond(tree.ItemValue(i)));
      if (t < query.m_fFraction) {
        ++checked;
        EXPECT_TRUE(walk.reported.count(tree.ItemValue(i))) << "segment " << q << " left out " << tree.ItemValue(i);
      }
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(query.m_fFraction), std::bit_cast<std::uint32_t>(nearest))
        << "segment " << q << ": " << query.m_fFraction << " against " << nearest;
    hits += nearest < 1.0f;
  }
  // Most segments meet a box, and many items lie before the last fraction.
  EXPECT_GT(hits, 100);
  EXPECT_GT(checked, 1000);
}

// A segment walk goes nearest cell first: a callback that keeps only what lies nearer than
// everything it got before (it lowers the fraction to each item's entry) gets the nearest item
// within the first leaf or two, whichever way the segment runs along a row of 400 boxes, not a
// long run of ever nearer items from the far end.
TEST(ZOctreeCompiledTest, SegmentWalksGoNearestCellFirst) {
  ZOctreeBuilder builder;
  for (int i = 0; i < 400; ++i) builder.Add({10.0f * float(i), 0.0f, 0.0f}, {10.0f * float(i) + 4.0f, 4.0f, 4.0f}, i);
  const std::vector<std::uint8_t> block = builder.Build();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "row"));
  auto nearer = [](std::int32_t value, ZOctreeQuery* q) -> std::uint8_t {
    static_cast<std::vector<std::int32_t>*>(q->m_pContext)->push_back(value);
    q->m_fFraction = q->m_fEntry;
    return 1;
  };
  struct Way {
    ZVec3 from, to;
    std::int32_t nearest;
  } ways[] = {{{-5.0f, 2.0f, 2.0f}, {4005.0f, 2.0f, 2.0f}, 0}, {{4005.0f, 2.0f, 2.0f}, {-5.0f, 2.0f, 2.0f}, 399}};
  for (const Way& way : ways) {
    std::vector<std::int32_t> got;
    ZOctreeQuery q;
    q.m_pfnCallback = nearer;
    q.m_pContext = &got;
    EXPECT_EQ(tree.QuerySegment(q, way.from, way.to), 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), way.nearest);
    EXPECT_LE(got.size(), 2 * ZOctreeBuilder::kLeafItems) << "from x = " << way.from.x;
  }
}

// Within a node too the walk goes nearest first, among its items and its children's subtrees
// alike: a callback that stops at each hit (the fraction lowered to the item's entry plus the
// distance of its own hit beyond) gets only the nearest item where the block stores the far ones
// first or a far item sits above a near one. An item whose own hit lies far does not hide a
// nearer hit in an item entered later, and a segment that meets no box gets nothing.
TEST(ZOctreeCompiledTest, SegmentWalksTakeANodesItemsAndChildrenNearestFirst) {
  constexpr std::uint16_t kLo = 1000, kHi = 1010;  // every box's y and z
  const auto item = [&](std::int32_t value, std::uint16_t x0, std::uint16_t x1) {
    return BlockWriter::I{value, {x0, kLo, kLo}, {x1, kHi, kHi}};
  };
  // A lone root whose boxes along x are stored far end first.
  BlockWriter row;
  row.nodes = {{BlockWriter::Word(0, 6, false), 0, 0}};
  for (int i = 6; i >= 1; --i)
    row.items.push_back(item(i, std::uint16_t(1000 * i), std::uint16_t(1000 * i + 10)));
  // A root holding a long box far along x, its child (the low corner cell) a short near one.
  BlockWriter nested;
  nested.nodes = {{BlockWriter::Word(0, 1, false), 1, 0}, {BlockWriter::Word(0, 1, true), 0, 1}};
  nested.items = {item(10, 5000, 6000), item(11, 1000, 1010)};
  // A root with a long box entered first whose hit lies at its far end, and a short box entered
  // later whose hit is at its entry.
  BlockWriter overlapping;
  overlapping.nodes = {{BlockWriter::Word(0, 2, false), 0, 0}};
  overlapping.items = {item(20, 1000, 6000), item(21, 3000, 3010)};

  const ZVec3 low = World(500, 1005, 1005), high = World(7000, 1005, 1005);
  struct Case {
    const char* name;
    const BlockWriter* tree;
    ZVec3 from, to;
    std::vector<std::int32_t> reported;
    float fraction;  // the walk's last fraction: the nearest hit, 1 for none
  } cases[] = {
      {"row, up x", &row, low, high, {1}, 500.0f / 6500.0f},
      {"row, down x", &row, high, low, {6}, 990.0f / 6500.0f},
      {"far item above a near child", &nested, low, high, {11}, 500.0f / 6500.0f},
      {"far hit first", &overlapping, low, high, {20, 21}, 2500.0f / 6500.0f},
      {"above every box", &nested, World(500, 2000, 1005), World(7000, 2000, 1005), {}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> block = c.tree->Bytes();
    ZOctreeCompiled tree;
    ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "nearest"));
    std::vector<std::int32_t> got;
    ZOctreeQuery q;
    q.m_pContext = &got;
    q.m_pfnCallback = [](std::int32_t value, ZOctreeQuery* query) -> std::uint8_t {
      static_cast<std::vector<std::int32_t>*>(query->m_pContext)->push_back(value);
      // Item 20's hit lies at its far end (x 6000).
      const float hit = value == 20 ? 5500.0f / 6500.0f : query->m_fEntry;
      query->m_fFraction = std::min(query->m_fFraction, hit);
      return 1;
    };
    EXPECT_EQ(tree.QuerySegment(q, c.from, c.to), c.reported.empty() ? 0 : 1);
    EXPECT_EQ(got, c.reported);
    EXPECT_NEAR(q.m_fFraction, c.fraction, 1e-6f);
  }
}

// The nearest-first walk as the stored block describes it, read straight from the block: at
// each node the items whose boxes the segment touches (the first 16 of them; any more are
// reported as they are met) and the children whose subtree bounds it touches (and, where those
// bounds leave the child's loose cell, the cell too, entered at the later of the two) are taken
// in the order the segment enters them, items first on a tie and otherwise in stored order,
// each subtree whole. The walk's report, (value, entry) after (value, entry), must be this one.
class NearestFirstModel {
 public:
  NearestFirstModel(const ZOctreeCompiled& tree, const ZSpatialSegment& seg)
      : m_tree(tree), m_seg(seg), m_nodes(tree.Data() + ZOctreeCompiled::kHeaderSize),
        m_bounds(tree.NodeCount()) {
    Bounds(0);
  }
  std::vector<std::pair<std::uint32_t, float>> Walk() {
    m_out.clear();
    if (m_bounds[0].holds) Visit(0, {32768.0f, 32768.0f, 32768.0f}, 65536.0f);
    return m_out;
  }
  int unordered = 0;  // items reported as they were met, past a node's first 16

 private:
  struct Node {
    std::uint32_t octant, items, firstChild, firstItem;
    bool last;
  };
  struct Box {
    ZVec3 min{65536.0f, 65536.0f, 65536.0f}, max{-1.0f, -1.0f, -1.0f};
    bool holds = false;
  };
  Node Read(std::uint32_t i) const {
    const std::uint8_t* p = m_nodes + 6 * i;
    const std::uint16_t w0 = LoadLE16(p);
    return {w0 & 7u, (w0 >> 3) & 0xFFFu, LoadLE16(p + 2), LoadLE16(p + 4), (w0 & 0x8000) != 0};
  }
  std::vector<std::uint32_t> Children(const Node& n) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = n.firstChild; n.firstChild; ++c) {
      out.push_back(c);
      if (Read(c).last) break;
    }
    return out;
  }
  const Box& Bounds(std::uint32_t i) {
    const Node n = Read(i);
    Box b;
    const auto add = [&](const ZVec3& lo, const ZVec3& hi) {
      ZVec3::Min(b.min, lo);
      ZVec3::Max(b.max, hi);
      b.holds = true;
    };
    for (std::uint32_t k = 0; k < n.items; ++k) {
      ZVec3 lo, hi;
      m_tree.ItemGridBox(n.firstItem + k, lo, hi);
      add(lo, hi);
    }
    for (const std::uint32_t c : Children(n))
      if (const Box& cb = Bounds(c); cb.holds) add(cb.min, cb.max);
    return m_bounds[i] = b;
  }
  void Visit(std::uint32_t i, const ZVec3& centre, float size) {
    const Node n = Read(i);
    struct Entry {
      bool item;
      std::uint32_t index;
      float t;
      ZVec3 centre;
    };
    std::vector<Entry> entries;
    int ordered = 0;
    for (std::uint32_t k = 0; k < n.items; ++k) {
      ZVec3 lo, hi;
      m_tree.ItemGridBox(n.firstItem + k, lo, hi);
      float t;
      if (!m_seg.TouchesBox(lo, hi, &t)) continue;
      if (ordered++ < 16) {
        entries.push_back({true, n.firstItem + k, t, {}});
      } else {
        ++unordered;
        m_out.emplace_back(m_tree.ItemValue(n.firstItem + k), t);
      }
    }
    for (const std::uint32_t c : Children(n)) {
      const Box& b = m_bounds[c];
      float t;
      if (!b.holds || !m_seg.TouchesBox(b.min, b.max, &t)) continue;
      const std::uint32_t octant = Read(c).octant;
      const ZVec3 mid{centre.x + ((octant & 1) ? size / 4 : -size / 4), centre.y + ((octant & 2) ? size / 4 : -size / 4),
                      centre.z + ((octant & 4) ? size / 4 : -size / 4)};
      const ZVec3 cellMin{mid.x - size / 2, mid.y - size / 2, mid.z - size / 2};
      const ZVec3 cellMax{mid.x + size / 2, mid.y + size / 2, mid.z + size / 2};
      const bool inside = cellMin.x <= b.min.x && cellMin.y <= b.min.y && cellMin.z <= b.min.z &&
                          b.max.x <= cellMax.x && b.max.y <= cellMax.y && b.max.z <= cellMax.z;
      float tc;
      if (!inside) {
        if (!m_seg.TouchesBox(cellMin, cellMax, &tc)) continue;
        t = std::max(t, tc);
      }
      entries.push_back({false, c, t, mid});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.t < b.t; });
    for (const Entry& e : entries) {
      if (e.item) {
        m_out.emplace_back(m_tree.ItemValue(e.index), e.t);
      } else {
        Visit(e.index, e.centre, size / 2);
      }
    }
  }

  const ZOctreeCompiled& m_tree;
  const ZSpatialSegment m_seg;
  const std::uint8_t* m_nodes;
  std::vector<Box> m_bounds;
  std::vector<std::pair<std::uint32_t, float>> m_out;
};

// The segment walk reports what the stored tree holds in the order the model above gives, entry
// fractions bit for bit: on compiled trees whose nodes hold items and children side by side
// (more than 16 items touched in some), along every direction (each sign of each axis, axes it
// does not move along), and on the hand-made tree whose child strays out of its cell.
TEST(ZOctreeCompiledTest, SegmentWalksFollowTheStoredTreeNearestFirst) {
  test::ShapeSource shapes(41, {-7.0f, 2.0f, 4.0f}, 600.0f, 600.0f / 30000.0f);
  ZOctreeBuilder builder;
  for (int i = 0; i < 2500; ++i) {
    const Box3 b = shapes.NextBox();
    builder.Add(b.min, b.max, std::uint32_t(i));
  }
  const std::vector<std::uint8_t> compiled = builder.Build();
  const std::vector<std::uint8_t> small = SmallTree().Bytes();
  int reported = 0, unordered = 0;
  int ways[8] = {};
  for (const std::vector<std::uint8_t>* block : {&compiled, &small}) {
    ZOctreeCompiled tree;
    ASSERT_TRUE(tree.Attach(block->data(), std::uint32_t(block->size()), "nearest"));
    const float scale = tree.GetScale();
    for (int q = 0; q < 600; ++q) {
      SCOPED_TRACE(q);
      ZVec3 start, delta;
      shapes.NextSegment(start, delta, nullptr);
      if (block == &small) {
        // Across the small tree's grid, some through child 0's stray item; some from inside
        // child 0's bounds but outside its cell, through child 7's item before child 0's cell.
        start = World(shapes.Uniform(0.0f, 65535.0f), shapes.Uniform(0.0f, 65535.0f), shapes.Uniform(0.0f, 65535.0f));
        if (q % 3 == 2) start = World(55000.0f, 55000.0f + float(q), 55000.0f);
        const ZVec3 to = q % 3 == 1 ? World(60005, 60005, 60005) : World(1050, 1050, 1050);
        ZVec3::Sub(delta, to, start);
      }
      if (q % 5 == 0) {
        // Every sign of every axis in turn, moving along all three.
        const float signs[3] = {q & 8 ? -1.0f : 1.0f, q & 16 ? -1.0f : 1.0f, q & 32 ? -1.0f : 1.0f};
        delta = {signs[0] * (std::fabs(delta.x) + 1.0f), signs[1] * (std::fabs(delta.y) + 1.0f),
                 signs[2] * (std::fabs(delta.z) + 1.0f)};
      }
      ZVec3 end, walked;
      ZVec3::Add(end, start, delta);
      ZVec3::Sub(walked, end, start);
      if (walked.x != 0.0f && walked.y != 0.0f && walked.z != 0.0f)
        ++ways[(walked.x < 0.0f) | (walked.y < 0.0f) << 1 | (walked.z < 0.0f) << 2];
      std::vector<std::pair<std::uint32_t, float>> got;
      tree.QuerySegment(start, delta, [&](std::uint32_t v, float t) { got.emplace_back(v, t); });
      NearestFirstModel model(tree,
                              ZSpatialSegment(tree.ToGrid(start), {walked.x * scale, walked.y * scale, walked.z * scale}));
      const std::vector<std::pair<std::uint32_t, float>> want = model.Walk();
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].first, want[i].first) << "report " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].second), std::bit_cast<std::uint32_t>(want[i].second))
            << "report " << i << ": " << got[i].second << " against " << want[i].second;
      }
      reported += int(got.size());
      unordered += model.unordered;
    }
  }
  // The segments meet many items, some nodes more than 16 at once, and run every way.
  EXPECT_GT(reported, 2000);
  EXPECT_GT(unordered, 0);
  for (int w = 0; w < 8; ++w) EXPECT_GT(ways[w], 5) << "way " << w;
}

// Damaged blocks are refused at attach, with a log line naming the scene and the fault, and
// the tree stays detached.
TEST(ZOctreeCompiledTest, AttachRefusesDamagedBlocks) {
  struct Case {
    const char* what;
    void (*damage)(BlockWriter&, std::vector<std::uint8_t>&);  // the nodes, then the bytes
    const char* message;
  };
  const Case cases[] = {
      {"item offset past the block", [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data(), 100000); },
       "item offset outside"},
      {"item offset inside the header", [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data(), 8); },
       "item offset outside"},
      {"item offset off a node boundary",
       [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data(), 20 + 6 * 3 + 2); }, "node boundary"},
      {"scale 0", [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 16, 0); }, "scale"},
      {"scale negative",
       [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 16, 0xBF800000u); }, "scale"},
      {"scale not a number",
       [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 16, 0x7FC00000u); }, "scale"},
      {"origin infinite",
       [](BlockWriter&, std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 8, 0x7F800000u); }, "origin"},
      {"child index beyond the nodes", [](BlockWriter& w, std::vector<std::uint8_t>&) { w.nodes[0].firstChild = 9; },
       "past the node array"},
      {"last child flag missing",
       [](BlockWriter& w, std::vector<std::uint8_t>&) { w.nodes[2].w0 &= 0x7FFF; }, "past the node array"},
      {"child pointing back at the root (a loop)",
       [](BlockWriter& w, std::vector<std::uint8_t>&) { w.nodes[2].firstChild = 1; }, "before their parent"},
      {"two parents sharing a child",
       [](BlockWriter& w, std::vector<std::uint8_t>&) {
         w.nodes.push_back({BlockWriter::Word(1, 0, true), 0, 0});
         w.nodes[1].firstChild = 3;
         w.nodes[2].firstChild = 3;
       },
       "reached twice"},
      {"item range past the items",
       [](BlockWriter& w, std::vector<std::uint8_t>&) { w.nodes[2].firstItem = 4; }, "item range"},
      {"item count past the items",
       [](BlockWriter& w, std::vector<std::uint8_t>&) { w.nodes[1].w0 = BlockWriter::Word(0, 4000, false); },
       "item range"},
      {"deeper than 15 levels",
       [](BlockWriter& w, std::vector<std::uint8_t>&) {
         // A chain of single children below child 7: depth 2 to 16.
         w.nodes[2].firstChild = 3;
         for (int d = 2; d <= 16; ++d)
           w.nodes.push_back({BlockWriter::Word(0, 0, true), std::uint16_t(d < 16 ? w.nodes.size() + 1 : 0), 0});
       },
       "deeper than 15"},
      {"shorter than a root node", [](BlockWriter&, std::vector<std::uint8_t>& b) { b.resize(22); }, "shorter"},
  };
  for (const Case& c : cases) {
    BlockWriter w = SmallTree();
    std::vector<std::uint8_t> block = w.Bytes();
    c.damage(w, block);
    if (w.nodes.size() != 3 || std::memcmp(&w.nodes[0], &SmallTree().nodes[0], sizeof(BlockWriter::N) * 3) != 0)
      block = w.Bytes();  // a node edit: the block written again from the edited nodes
    test::ScopedLogCapture log;
    ZOctreeCompiled tree;
    EXPECT_FALSE(tree.Attach(block.data(), std::uint32_t(block.size()), "Harbour")) << c.what;
    EXPECT_FALSE(tree.IsAttached()) << c.what;
    EXPECT_TRUE(log.Contains("Scene \"Harbour\"") && log.Contains(c.message)) << c.what;
  }
  // The undamaged tree and one whose depth reaches exactly 15 attach.
  BlockWriter deep = SmallTree();
  deep.nodes[2].firstChild = 3;
  for (int d = 2; d <= 15; ++d)
    deep.nodes.push_back({BlockWriter::Word(0, 0, true), std::uint16_t(d < 15 ? deep.nodes.size() + 1 : 0), 0});
  for (const BlockWriter& w : {SmallTree(), deep}) {
    const std::vector<std::uint8_t> block = w.Bytes();
    ZOctreeCompiled tree;
    EXPECT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "Harbour"));
  }
}

// The grid a layer chunk gives replaces the block's: the same items move with it.
TEST(ZOctreeCompiledTest, ReplacedGridMovesTheItems) {
  const std::vector<std::uint8_t> block = SmallTree().Bytes();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "small"));
  tree.SetScale(2.0f);
  tree.SetOrigin({0.0f, 0.0f, 0.0f});
  // Item 2 spans grid 1000..1100: world (g - 32768) / 2.
  const float lo = (1000.0f - 32768.0f) / 2.0f, hi = (1100.0f - 32768.0f) / 2.0f;
  EXPECT_EQ(BoxHits(tree, {lo + 10, lo + 10, lo + 10}, {hi - 10, hi - 10, hi - 10}),
            (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(BoxHits(tree, {hi + 20, hi + 20, hi + 20}, {hi + 30, hi + 30, hi + 30}).empty());
}

// Item values rewritten in the block after attaching (as a scene's loader maps ids to
// references) are what every query reports.
TEST(ZOctreeCompiledTest, QueriesReportTheValuesTheBlockHoldsNow) {
  BlockWriter w = SmallTree();
  std::vector<std::uint8_t> block = w.Bytes();
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "small"));
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i)
    StoreLE32(&block[tree.ItemOffset() + i * ZOctreeCompiled::kItemSize], 100 + tree.ItemValue(i));
  std::vector<std::uint32_t> segment;
  tree.QuerySegment(World(1050, 1050, 1050), {48955, 48955, 48955}, [&](std::uint32_t v) { segment.push_back(v); });
  EXPECT_EQ(Sorted(segment), (std::vector<std::uint32_t>{102, 104}));
  EXPECT_EQ(BoxHits(tree, World(900, 900, 900), World(1050, 1050, 1050)), (std::vector<std::uint32_t>{102}));
}

// A builder that cannot fit the format says so instead of writing a block.
TEST(ZOctreeCompiledTest, BuilderRefusesWhatTheFormatCannotHold) {
  ZOctreeBuilder crowded;
  for (int i = 0; i < 5000; ++i) crowded.Add({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}, i);
  std::vector<std::uint8_t> block;
  std::string error;
  EXPECT_FALSE(crowded.Build(block, &error));
  EXPECT_NE(error.find("4095"), std::string::npos) << error;
  EXPECT_TRUE(block.empty());
}

}  // namespace
}  // namespace vq
