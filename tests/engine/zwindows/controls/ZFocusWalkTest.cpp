#include "engine/zwindows/controls/ZFocusWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace vq {
namespace {

// Controls as numbers 1..n; links and disabled flags in tables.
struct Graph {
  std::map<std::pair<int, int>, int> links;  // (control, direction) -> control
  std::map<int, bool> disabled;

  void Link(int from, int direction, int to) { links[{from, direction}] = to; }
  int Find(int from, int direction) const {
    // Nodes are pointers into this table so that null means none.
    const int* found = FindNextFocus(
        &nodes[from], direction,
        [this](const int* node, int d) -> const int* {
          auto it = links.find({*node, d});
          return it == links.end() ? nullptr : &nodes[it->second];
        },
        [this](const int* node) {
          auto it = disabled.find(*node);
          return it != disabled.end() && it->second;
        });
    return found ? *found : 0;
  }
  int nodes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

TEST(FocusWalkTest, AnyDirectionTriesDownRightUpLeftInThatOrder) {
  // Control 1 links left 2, up 3, right 4, down 5; each case disables a few of them.
  struct Case {
    std::initializer_list<int> disabled;
    int expected;
  } cases[] = {
      {{}, 5}, {{5}, 4}, {{5, 4}, 3}, {{5, 4, 3}, 2}, {{5, 4, 3, 2}, 0},
  };
  for (const Case& c : cases) {
    Graph g;
    g.Link(1, kFocusLeft, 2);
    g.Link(1, kFocusUp, 3);
    g.Link(1, kFocusRight, 4);
    g.Link(1, kFocusDown, 5);
    for (int d : c.disabled) g.disabled[d] = true;
    EXPECT_EQ(g.Find(1, kFocusAny), c.expected) << "disabled count " << c.disabled.size();
  }
}

TEST(FocusWalkTest, OneDirectionFollowsLinksPastDisabledControls) {
  Graph g;
  g.Link(1, kFocusDown, 2);
  g.Link(2, kFocusDown, 3);
  g.Link(2, kFocusRight, 6);
  g.Link(3, kFocusDown, 4);
  g.Link(7, kFocusUp, 7);
  g.disabled[2] = true;
  g.disabled[3] = true;
  EXPECT_EQ(g.Find(1, kFocusDown), 4);   // past two disabled controls, same direction
  EXPECT_EQ(g.Find(1, kFocusRight), 0);  // no link that way
  EXPECT_EQ(g.Find(7, kFocusUp), 7);     // a link to itself
  EXPECT_EQ(g.Find(4, kFocusDown), 0);   // the chain ends
  g.disabled[3] = false;
  EXPECT_EQ(g.Find(1, kFocusDown), 3);
  EXPECT_EQ(g.Find(1, 5), 0);  // not a direction
}

TEST(FocusWalkTest, AClosedLoopOfDisabledControlsEnds) {
  Graph g;
  g.Link(1, kFocusDown, 2);
  g.Link(2, kFocusDown, 3);
  g.Link(3, kFocusDown, 4);
  g.Link(4, kFocusDown, 2);
  g.Link(1, kFocusLeft, 5);
  g.Link(5, kFocusLeft, 1);
  for (int n : {1, 2, 3, 4, 5}) g.disabled[n] = true;
  EXPECT_EQ(g.Find(1, kFocusDown), 0);
  EXPECT_EQ(g.Find(1, kFocusLeft), 0);  // back to the control the walk left
  EXPECT_EQ(g.Find(1, kFocusAny), 0);
}

}  // namespace
}  // namespace vq
