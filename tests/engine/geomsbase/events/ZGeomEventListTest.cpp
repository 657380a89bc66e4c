/*
 * These tests drive an event list that changes form with its size: empty, one handle held inline,
 * or a chain of nodes drawn from a shared pool. The fixture installs a fresh pool before each list
 * test, and the lists reach it through that global setting. Tests change a list, then read it back
 * by index and check the pool's block count, so a leaked node shows up as a block still in use.
 * The last test covers the three-byte packing of handles on its own, without a pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/geomsbase/events/ZGeomEventList.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZGeomEventListTest : public ::testing::Test {
 protected:
  ZGeomEventListTest() : nodes(std::make_unique<ZGeomEventListNodes>()) {
    SetGeomEventListNodes(nodes.get());
  }
  // The body runs before members are destroyed, so the global pointer is cleared while the pool
  // still exists.
  ~ZGeomEventListTest() override { SetGeomEventListNodes(nullptr); }

  // Reads by index rather than by iterator, so the iteration test checks its result by a separate
  // path.
  static std::vector<ZEVENTREF> Items(const ZGeomEventList& list) {
    std::vector<ZEVENTREF> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetAt(i));
    return out;
  }

  std::unique_ptr<ZGeomEventListNodes> nodes;
};

TEST_F(ZGeomEventListTest, FormsFollowTheCountAndDuplicatesAreKeptOnce) {
  ZGeomEventList list;
  EXPECT_EQ(list.Kind(), ZGeomEventList::kEmpty);
  EXPECT_FALSE(list.IsNotEmpty());
  EXPECT_EQ(list.SingleHandle(), 0u);
  ASSERT_TRUE(list.Add(0xABCDEF));
  // Adding a handle already present still returns true; the list stays inline with one element.
  ASSERT_TRUE(list.Add(0xABCDEF));
  EXPECT_EQ(list.Kind(), ZGeomEventList::kInline);
  EXPECT_EQ(list.SingleHandle(), 0xABCDEFu) << "all three bytes of the handle";
  EXPECT_EQ(nodes->BlocksInUse(), 0);
  ASSERT_TRUE(list.Add(7));
  ASSERT_TRUE(list.Add(9));
  ASSERT_TRUE(list.Add(7));
  EXPECT_EQ(list.Kind(), ZGeomEventList::kChain);
  EXPECT_EQ(list.SingleHandle(), 0u) << "a chain's node id is no handle";
  EXPECT_EQ(Items(list), (std::vector<ZEVENTREF>{0xABCDEF, 7, 9}));
  // Three elements give valid indices 0 to 2; an index outside them yields 0, the value that also
  // ends an iterator walk.
  EXPECT_EQ(list.GetAt(3), 0u);
  EXPECT_EQ(list.GetAt(-1), 0u);
  list.Remove(0xABCDEF);
  EXPECT_EQ(Items(list), (std::vector<ZEVENTREF>{7, 9}));
  list.Remove(7);
  EXPECT_EQ(list.Kind(), ZGeomEventList::kInline) << "the second-last removed: back to the inline form";
  EXPECT_EQ(Items(list), (std::vector<ZEVENTREF>{9}));
  EXPECT_EQ(list.SingleHandle(), 9u);
  EXPECT_EQ(nodes->BlocksInUse(), 0) << "a block whose nodes are all free again is released";
  list.Remove(9);
  EXPECT_EQ(list.Kind(), ZGeomEventList::kEmpty);
  EXPECT_EQ(list.SingleHandle(), 0u) << "an emptied list keeps no handle";
}

// Walking with RemoveCurrent on a chosen set of elements visits every element once and leaves
// exactly the others, whatever form the list passes through. The walk is the one every caller
// writes: the iterator's hold is the list's own business.
TEST_F(ZGeomEventListTest, IterationWithRemoveCurrentVisitsEveryElement) {
  const struct {
    int count;
    std::vector<ZEVENTREF> remove;
  } cases[] = {
      {1, {1}},    {2, {1}},    {2, {2}},          {2, {1, 2}}, {3, {2}},
      {3, {1, 2}}, {4, {1, 3}}, {4, {1, 2, 3, 4}}, {5, {}},
  };
  for (const auto& c : cases) {
    ZGeomEventList list;
    for (int i = 1; i <= c.count; ++i) ASSERT_TRUE(list.Add(ZEVENTREF(i)));
    std::vector<ZEVENTREF> visited;
    ZGeomEventListIterator it;
    // Next runs even after RemoveCurrent, so a removal must not make it skip an element. With {3,
    // {1, 2}}, removing 1 leaves the chain 2, 3; removing 2 leaves only 3 inline, and Next must
    // still deliver it.
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      visited.push_back(h);
      if (std::find(c.remove.begin(), c.remove.end(), h) != c.remove.end()) list.RemoveCurrent(it);
      ASSERT_LE(visited.size(), std::size_t(c.count)) << "the walk must end";
    }
    std::vector<ZEVENTREF> all, kept;
    for (int i = 1; i <= c.count; ++i) {
      all.push_back(ZEVENTREF(i));
      if (std::find(c.remove.begin(), c.remove.end(), ZEVENTREF(i)) == c.remove.end())
        kept.push_back(ZEVENTREF(i));
    }
    EXPECT_EQ(visited, all) << c.count << " elements";
    EXPECT_EQ(Items(list), kept) << c.count << " elements";
    list.Clear();
  }
  EXPECT_EQ(nodes->BlocksInUse(), 0);
}

TEST_F(ZGeomEventListTest, NodePoolExhaustionIsReportedAndTheListUnchanged) {
  test::ScopedLogCapture log;
  constexpr int kCapacity = ZGeomEventListNodes::kBlocks * ZGeomEventListNodes::kEntries;
  // A list of two takes two nodes, so half as many lists as there are nodes fills each block.
  std::vector<ZGeomEventList> lists(kCapacity / 2);
  for (ZGeomEventList& l : lists) {
    ASSERT_TRUE(l.Add(1));
    ASSERT_TRUE(l.Add(2));
  }
  EXPECT_EQ(nodes->BlocksInUse(), ZGeomEventListNodes::kBlocks);
  ZGeomEventList inlineOne;
  ASSERT_TRUE(inlineOne.Add(5)) << "the inline form needs no node";
  // A second element turns the inline form into a chain, which needs nodes the full pool cannot
  // give.
  EXPECT_FALSE(inlineOne.Add(6));
  EXPECT_EQ(Items(inlineOne), (std::vector<ZEVENTREF>{5}));
  EXPECT_FALSE(lists[0].Add(3));
  EXPECT_EQ(Items(lists[0]), (std::vector<ZEVENTREF>{1, 2}));
  EXPECT_TRUE(log.Contains("all 256 node blocks are full"));
  for (ZGeomEventList& l : lists) l.Clear();
  EXPECT_EQ(nodes->BlocksInUse(), 0);
}

TEST(Packed24, RoundTripsAndRefusesAValueAbove24Bits) {
  std::uint8_t bytes[3];
  // The low byte comes first: 0x123456 is stored as 0x56, 0x34, 0x12.
  WritePacked24(bytes, 0x123456);
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(ReadPacked24(bytes), 0x123456u);
  test::ScopedAssertThrow asserts;
  // 0x1000000 is the smallest value needing a 25th bit.
  EXPECT_THROW(WritePacked24(bytes, 0x1000000), test::AssertionFailure);
}

}  // namespace
}  // namespace vq
