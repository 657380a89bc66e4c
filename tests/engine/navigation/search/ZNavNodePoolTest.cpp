#include "engine/navigation/search/ZNavNodePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

ZNavPoolEntry Entry(int node, float f, int parent = -1) {
  ZNavPoolEntry e;
  e.m_Node = std::int16_t(node);
  e.m_F = f;
  e.m_G = f;
  e.m_Parent = std::int16_t(parent);
  return e;
}

std::vector<int> PopAll(ZNavNodePool& pool) {
  std::vector<int> order;
  while (const ZNavPoolEntry* e = pool.PopBest()) order.push_back(e->m_Node);
  return order;
}

TEST(ZNavNodePoolTest, PopsInOrderOfFWithItsTieRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> offers;
    std::vector<int> order;
  } cases[] = {
      {"ascending f", {{0, 3}, {1, 1}, {2, 2}}, {1, 2, 0}},
      // A newly pushed entry rises above a parent of equal f.
      {"equal f, newest first", {{0, 5}, {1, 5}}, {1, 0}},
      // After popping 3, node 2 (last) moves to the root and sinks; the right child (1)
      // is taken only when strictly smaller than the left (0): equal f keeps the left.
      {"right child only when smaller", {{0, 4}, {1, 4}, {2, 9}, {3, 1}}, {3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    ZNavNodePool pool;
    pool.Init(16);
    for (const auto& [node, f] : c.offers) ASSERT_TRUE(pool.Offer(Entry(node, f)));
    EXPECT_EQ(PopAll(pool), c.order) << c.name;
    pool.Clear();
  }
}

TEST(ZNavNodePoolTest, ReofferReplacesOnlyAStrictlySmallerF) {
  ZNavNodePool pool;
  pool.Init(8);
  ASSERT_TRUE(pool.Offer(Entry(3, 10.0f, 1)));
  ASSERT_TRUE(pool.Offer(Entry(3, 10.0f, 2)));  // equal: unchanged
  EXPECT_EQ(pool.Find(3)->m_Parent, 1);
  ASSERT_TRUE(pool.Offer(Entry(3, 12.0f, 4)));  // larger: unchanged
  EXPECT_EQ(pool.Find(3)->m_Parent, 1);
  ASSERT_TRUE(pool.Offer(Entry(3, 7.0f, 5)));   // smaller: replaced
  EXPECT_EQ(pool.Find(3)->m_Parent, 5);
  EXPECT_FLOAT_EQ(pool.Find(3)->m_F, 7.0f);
  EXPECT_EQ(pool.GetOpenCount(), 1);
  // Closed entries keep their place at the back and are left alone.
  const ZNavPoolEntry* closed = pool.PopBest();
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed, pool.Find(3));
  EXPECT_TRUE(pool.IsClosed(3));
  ASSERT_TRUE(pool.Offer(Entry(3, 1.0f, 6)));
  EXPECT_EQ(pool.Find(3)->m_Parent, 5);
  EXPECT_EQ(pool.GetOpenCount(), 0);
}

// A re-offer that does not lower f leaves the entry where it was among entries of equal f.
TEST(ZNavNodePoolTest, ReofferWithEqualFKeepsTheOrder) {
  ZNavNodePool pool;
  pool.Init(8);
  for (const int node : {0, 1, 2}) ASSERT_TRUE(pool.Offer(Entry(node, 5.0f)));
  const std::vector<int> order = PopAll(pool);
  pool.Clear();
  for (const int node : {0, 1, 2}) ASSERT_TRUE(pool.Offer(Entry(node, 5.0f)));
  for (const int node : {0, 1, 2}) ASSERT_TRUE(pool.Offer(Entry(node, 5.0f, 7)));
  EXPECT_EQ(PopAll(pool), order);
}

// The pool has a place for every node of its mesh (at least kEntries): a search may hold them
// all open or closed at once, and only a node outside the mesh is refused.
TEST(ZNavNodePoolTest, HoldsEveryNodeOfItsMeshAndClearsWhatItHeld) {
  const int nodes = ZNavNodePool::kEntries + 10;
  ZNavNodePool pool;
  pool.Init(nodes);
  EXPECT_EQ(pool.GetCapacity(), nodes);
  for (int n = 0; n < nodes / 2; ++n) ASSERT_TRUE(pool.Offer(Entry(n, float(n))));
  for (int n = 0; n < nodes / 4; ++n) ASSERT_NE(pool.PopBest(), nullptr);
  for (int n = nodes / 2; n < nodes; ++n) ASSERT_TRUE(pool.Offer(Entry(n, float(n))));
  EXPECT_FALSE(pool.Offer(Entry(nodes, 1.0f)));
  // Popping everything keeps the f order although open and closed entries fill every place.
  float last = -1.0f;
  while (const ZNavPoolEntry* e = pool.PopBest()) {
    EXPECT_GE(e->m_F, last);
    last = e->m_F;
  }
  EXPECT_EQ(pool.GetClosedCount(), nodes);
  pool.Clear();
  EXPECT_EQ(pool.GetOpenCount() + pool.GetClosedCount(), 0);
  for (int n = 0; n < nodes; ++n) ASSERT_EQ(pool.Find(n), nullptr) << n;
  ZNavNodePool small;
  small.Init(16);
  EXPECT_EQ(small.GetCapacity(), ZNavNodePool::kEntries);
}

}  // namespace
}  // namespace vq
