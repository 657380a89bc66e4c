/*
 * Checks the string utilities at their limits, together with the two intrusive list kinds, a
 * circular list with a head node and a singly linked chain. The name loader hands its results to a
 * callback, which here gathers them in a vector so that the names delivered before a failure can
 * be compared too. The list tests follow the raw links, since the nodes are plain locals that the
 * lists connect but do not own.
 */
#include "engine/zstdlib/text/ZStringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zstdlib/containers/ZIntrusiveList.h"
#include "engine/zstdlib/text/ZString.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZStringUtil, AsciiUpperTouchesOnlyLowerCaseLetters) {
  std::string all;
  // Zero is left out because it would end the text early for the char pointer overload tested
  // below.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string up = all;
  AsciiUpper(up);
  for (int i = 1; i < 256; ++i) {
    const char expected = (i >= 'a' && i <= 'z') ? static_cast<char>(i - 32) : static_cast<char>(i);
    EXPECT_EQ(up[i - 1], expected) << i;
  }
  std::vector<char> c(all.begin(), all.end());
  c.push_back('\0');
  AsciiUpper(c.data());
  EXPECT_EQ(std::string(c.data()), up);
}

TEST(ZStringUtil, FormatStringIsBounded) {
  std::string out;
  FormatString(out, "%s-%d", "abc", 42);
  EXPECT_EQ(out, "abc-42");
  const std::string big(5000, 'x');
  FormatString(out, "%s%s", big.c_str(), "tail");
  // The full result would be 5004 characters. It is cut to the limit less one, which leaves room
  // for the terminator, and the tail is lost.
  EXPECT_EQ(out.size(), kFormatStringMax - 1);
  EXPECT_EQ(out, big.substr(0, kFormatStringMax - 1));
  MYSTR m;
  FormatString(m, "%s|%05d", big.c_str(), 7);
  EXPECT_EQ(std::string(m.c_str()), big.substr(0, kFormatStringMax - 1));
  FormatString(m, "v=%.2f", 1.5);
  EXPECT_STREQ(m.c_str(), "v=1.50");
}

TEST(ZStringUtil, StrNCompare) {
  EXPECT_EQ(StrNCompare("abcX", "abcY", 3), 0);
  EXPECT_LT(StrNCompare("abcX", "abcY", 4), 0);
  // A null text orders below "b" instead of being read.
  EXPECT_GT(StrNCompare("b", nullptr, 1), 0);
}

// The user pointer carries the vector through the loader's callback. The loader passes the same
// text as key and value.
void Collect(void* user, const char* key, const char* value) {
  EXPECT_STREQ(key, value);
  static_cast<std::vector<std::string>*>(user)->push_back(key);
}

TEST(ZStringUtil, LoadNameListChecksEveryRecordAgainstTheBlock) {
  test::ScopedLogCapture quiet;
  struct Case {
    std::vector<std::uint8_t> block;
    bool ok;
    std::vector<std::string> names;
  };
  // A block is a four-byte count, low byte first, followed by records of one length byte and that
  // many characters. In the first row the count is 2, length 3 gives "abc" and length 0 gives an
  // empty name. Names delivered before a bad record are kept although the call reports failure.
  const Case cases[] = {
      {{2, 0, 0, 0, 3, 'a', 'b', 'c', 0}, true, {"abc", ""}},
      {{0, 0, 0, 0}, true, {}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 1, 'x'}, true, {}},                // negative count: nothing
      {{3, 0, 0, 0, 1, 'x', 5, 'a', 'b'}, false, {"x"}},           // record runs past the block
      {{0xFF, 0xFF, 0xFF, 0x7F, 1, 'x'}, false, {"x"}},            // huge count
      {{1, 0, 0, 0, 200, 'a'}, false, {}},                          // length above 127
      {{1, 0}, false, {}},                                          // block shorter than its count
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(LoadNameList(c.block.data(), c.block.size(), &Collect, &names), c.ok);
    EXPECT_EQ(names, c.names);
  }
}

TEST(ZIntrusiveList, CircularListOperations) {
  ZListNode head, a, b, c;
  ListInitHead(&head);
  EXPECT_EQ(ListCount(&head), 0u);
  ListInsertFront(&head, &b);
  ListInsertFront(&head, &a);
  ListInsertBack(&head, &c);  // at the end
  EXPECT_EQ(ListCount(&head), 3u);
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.next, &head);
  EXPECT_EQ(head.prev, &c);
  {
    test::ScopedAssertThrow guard;
    // Node b is already linked, and inserting it again would break the ring, so the list asserts.
    EXPECT_THROW(ListInsertFront(&head, &b), test::AssertionFailure);
  }
  ListUnlinkAll(&head);
  EXPECT_EQ(ListCount(&head), 0u);
  // Unlinking also clears the links of the nodes themselves, not just those of the head.
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(c.prev, nullptr);

  ZListNode x, y;
  x.next = &y;
  ZListEnds ends{&x, &y};
  // Closing joins the last node to the first in both directions, returns the last node and empties
  // the ends. Empty ends give null.
  EXPECT_EQ(ListCloseRing(&ends), &y);
  EXPECT_EQ(y.next, &x);
  EXPECT_EQ(x.prev, &y);
  EXPECT_EQ(ends.first, nullptr);
  ZListEnds empty;
  EXPECT_EQ(ListCloseRing(&empty), nullptr);
}

TEST(ZIntrusiveList, ChainAppendAndClear) {
  ZChainList list;
  ZChainNode n[3];
  for (auto& node : n) ChainAppend(&list, &node);
  EXPECT_EQ(list.first, &n[0]);
  EXPECT_EQ(n[0].next, &n[1]);
  EXPECT_EQ(n[2].next, nullptr);
  ChainClear(&list);
  EXPECT_EQ(list.first, nullptr);
  // Clearing resets each node's link as well, so no node still points at its old neighbour.
  EXPECT_EQ(n[0].next, nullptr);
  EXPECT_EQ(n[1].next, nullptr);
}

}  // namespace
}  // namespace vq
