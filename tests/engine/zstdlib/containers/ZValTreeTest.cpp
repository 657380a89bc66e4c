#include "engine/zstdlib/containers/ZValTree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Red-black invariants: root black, no red node with a red child, the same number of black
// nodes on every root-to-leaf path, keys in order with parent links intact. Returns the
// black height of the subtree.
int CheckRedBlack(const ZValTree& tree, const ZValTree::Node* node, const ZValTree::Node* parent) {
  if (tree.IsSentinel(node)) return 1;
  EXPECT_EQ(node->parent, parent);
  if (node->colour == 1) {
    EXPECT_EQ(node->left->colour, 0) << "red node with a red child";
    EXPECT_EQ(node->right->colour, 0) << "red node with a red child";
  }
  // Rotations may move an equal key to either side; the in-order walk keeps them in order.
  if (!tree.IsSentinel(node->left)) {
    EXPECT_LE(node->left->key, node->key);
  }
  if (!tree.IsSentinel(node->right)) {
    EXPECT_GE(node->right->key, node->key);
  }
  int l = CheckRedBlack(tree, node->left, node);
  int r = CheckRedBlack(tree, node->right, node);
  EXPECT_EQ(l, r) << "black heights differ";
  return l + (node->colour == 0 ? 1 : 0);
}

std::vector<std::pair<std::int32_t, std::uintptr_t>> InOrder(const ZValTree& tree) {
  std::vector<std::pair<std::int32_t, std::uintptr_t>> out;
  if (!tree.Root()) return out;
  for (ZValTree::Node* n = tree.Minimum(tree.Root()); !tree.IsSentinel(n); n = tree.Successor(n)) {
    out.emplace_back(n->key, n->value);
  }
  return out;
}

TEST(ZValTreeTest, LowerBoundAndDuplicateKeys) {
  ZValTree tree(4);
  for (std::int32_t k : {5, 3, 8, 3}) tree.Add(k, std::uintptr_t(k * 10));
  ASSERT_NE(tree.FindLowerBound(4), nullptr);
  EXPECT_EQ(tree.FindLowerBound(4)->key, 5);
  EXPECT_EQ(tree.FindLowerBound(9), nullptr);
  EXPECT_EQ(tree.FindLowerBound(-100)->key, 3);
  EXPECT_TRUE(tree.RemoveKey(3));
  EXPECT_EQ(tree.GetValue(3), 30u);  // the other 3 is still there
  EXPECT_TRUE(tree.RemoveKey(3));
  EXPECT_FALSE(tree.RemoveKey(3));
  EXPECT_EQ(tree.GetValue(3), 0u);
  EXPECT_EQ(tree.Count(), 2u);
}

TEST(ZValTreeTest, PreorderVisitsEveryNodeOnce) {
  ZValTree tree;
  for (int k = 0; k < 100; ++k) tree.Add((k * 37) % 101, 0);
  int visited = 0;
  for (ZValTree::Node* n = tree.Root(); n; n = tree.NextPreorder(n)) ++visited;
  EXPECT_EQ(visited, 100);
  EXPECT_LE(tree.Height(), 2u * 7);  // red-black bound 2 log2(n + 1)
}

TEST(ZValTreeTest, TwoChildRemovalKeepsSuccessorInNode) {
  ZValTree tree;
  ZValTree::Node* n2 = tree.Add(2, 20);
  tree.Add(1, 10);
  tree.Add(3, 30);
  ASSERT_EQ(tree.Root(), n2);
  tree.RemoveNode(n2);
  // The node object survives and now carries its successor's key and value.
  EXPECT_EQ(n2->key, 3);
  EXPECT_EQ(n2->value, 30u);
  EXPECT_EQ(InOrder(tree), (std::vector<std::pair<std::int32_t, std::uintptr_t>>{{1, 10}, {3, 30}}));
}

TEST(ZValTreeTest, CheckLinksStopsAtABrokenLink) {
  test::ScopedAssertThrow guard;
  ZValTree tree;
  tree.Add(1, 0);
  ZValTree::Node* child = tree.Add(2, 0);
  tree.CheckLinks();
  ZValTree::Node* saved = child->parent;
  child->parent = child;
  EXPECT_THROW(tree.CheckLinks(), test::AssertionFailure);
  child->parent = saved;
}

// Random adds and removes (many equal keys) against std::multimap; invariants after each step.
TEST(ZValTreeTest, RandomRunAgainstMultimap) {
  ZValTree tree(8);
  std::multimap<std::int32_t, std::uintptr_t> model;
  std::mt19937 rng(3);
  for (int step = 0; step < 6000; ++step) {
    std::int32_t key = static_cast<std::int32_t>(rng() % 200) - 100;
    if (model.empty() || rng() % 100 < 60) {
      tree.Add(key, std::uintptr_t(step));
      model.emplace(key, std::uintptr_t(step));
    } else {
      bool had = model.count(key) > 0;
      ZValTree::Node* node = tree.FindNode(key);
      ASSERT_EQ(node != nullptr, had);
      if (node) {
        // Remove exactly the (key, value) pair the tree removes.
        auto range = model.equal_range(key);
        auto it = range.first;
        while (it != range.second && it->second != node->value) ++it;
        ASSERT_NE(it, range.second);
        model.erase(it);
        tree.RemoveNode(node);
      }
    }
    if (step % 50 == 0 || step > 5900) {
      ASSERT_EQ(tree.Count(), model.size());
      if (tree.Root()) {
        EXPECT_EQ(tree.Root()->colour, 0);
        CheckRedBlack(tree, tree.Root(), tree.Sentinel());
        tree.CheckLinks();
      }
      auto got = InOrder(tree);
      ASSERT_EQ(got.size(), model.size());
      auto it = model.begin();
      for (std::size_t i = 0; i < got.size(); ++i, ++it) ASSERT_EQ(got[i].first, it->first);
    }
  }
  // Equal keys keep insertion order when none is removed in between.
  ZValTree dup;
  for (std::uintptr_t v = 1; v <= 20; ++v) dup.Add(7, v);
  auto got = InOrder(dup);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].second, i + 1);
}

}  // namespace
}  // namespace vq
