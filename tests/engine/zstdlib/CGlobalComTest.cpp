/*
 * Drives a store that packs named text values into a caller-supplied byte buffer, checking after
 * each step how many bytes are in use and which values can still be read. Entries are laid end to
 * end; a value whose length changes is retired and written anew at the end, so retired bytes stay
 * counted until a compaction reclaims them. Each test but the last builds its own store over a
 * local buffer, which must outlive it.
 */
#include "engine/zstdlib/CGlobalCom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(CGlobalComTest, OverwriteInPlaceRetireAndAppend) {
  std::vector<std::uint8_t> buffer(1024);
  CGlobalCom com(buffer.data(), 1024);
  com.SetCharDataTyped("Window", "1", 12);
  // An entry costs 20 fixed bytes plus name and text, each with its terminator: "Window" takes 7
  // and "1" takes 2, so 29. The later "10" needs 30, and with the retired 29 still counted the
  // total is 59.
  const std::uint32_t entry = 20 + 7 + 2;
  EXPECT_EQ(com.Used(), entry);
  com.SetCharDataTyped("WINDOW", "0", 12);  // same length: in place
  EXPECT_EQ(com.Used(), entry);
  EXPECT_STREQ(com.GetString("window"), "0");
  com.SetCharDataTyped("Window", "10", 12);  // longer: retire and append
  EXPECT_EQ(com.Used(), 2 * entry + 1);
  EXPECT_EQ(com.LiveCount(), 1u);
  EXPECT_STREQ(com.GetString("Window"), "10");
}

TEST(CGlobalComTest, CompactionKeepsLiveValuesInOrder) {
  std::vector<std::uint8_t> buffer(CGlobalCom::kGlobalCapacity);
  CGlobalCom com(buffer.data(), CGlobalCom::kGlobalCapacity);
  for (int i = 0; i < 5; ++i) com.SetCharDataTyped(("Key" + std::to_string(i)).c_str(), "v", 12);
  // Rewriting one value with ever longer texts fills the buffer with retired entries.
  std::string text;
  std::uint32_t before = 0;
  bool compacted = false;
  for (int i = 0; i < 400 && !compacted; ++i) {
    text += "abc";
    before = com.Used();
    ASSERT_TRUE(com.SetCharDataTyped("Growing", text.c_str(), 12));
    // Each text is 3 bytes longer than the last, so no round can overwrite in place and Used can
    // fall only when retired entries were squeezed out.
    compacted = com.Used() < before;
  }
  ASSERT_TRUE(compacted);
  EXPECT_EQ(com.LiveCount(), 6u);
  EXPECT_STREQ(com.GetString("Growing"), text.c_str());
  char name[32];
  for (std::uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(com.GetNameAt(name, sizeof(name), i));
    EXPECT_EQ(std::string(name), "Key" + std::to_string(i));
    EXPECT_STREQ(com.GetString(name), "v");
  }
  ASSERT_TRUE(com.GetNameAt(name, sizeof(name), 5));
  EXPECT_STREQ(name, "Growing");
  EXPECT_FALSE(com.GetNameAt(name, sizeof(name), 6));
}

TEST(CGlobalComTest, GetNameAtSkipsRetiredAndBoundsTheCopy) {
  test::ScopedLogCapture log;
  std::vector<std::uint8_t> buffer(4096);
  CGlobalCom com(buffer.data(), 4096);
  com.SetCharDataTyped("A", "1", 12);
  com.SetCharDataTyped("LongVariableName", "2", 12);
  com.SetCharDataTyped("C", "3", 12);
  com.Remove("a", 0);
  char name[8];
  ASSERT_TRUE(com.GetNameAt(name, sizeof(name), 1));
  EXPECT_STREQ(name, "C");
  std::memset(name, '#', sizeof(name));
  // With "A" removed, index 0 is "LongVariableName", whose 17 bytes with terminator exceed the 8
  // given; the call fails without writing a shortened name.
  EXPECT_FALSE(com.GetNameAt(name, sizeof(name), 0));
  EXPECT_EQ(name[0], '#');
  EXPECT_TRUE(log.Contains("does not fit"));
}

TEST(CGlobalComTest, NewValueThatFitsOnlyWithoutTheOldOneReplacesIt) {
  std::vector<std::uint8_t> buffer(200);
  CGlobalCom com(buffer.data(), 200);
  std::string a(100, 'a');
  ASSERT_TRUE(com.SetCharDataTyped("Value", a.c_str(), 12));  // 20 + 6 + 101 = 127 bytes
  std::string b(150, 'b');  // 177 bytes: fits only once the old entry is gone
  ASSERT_TRUE(com.SetCharDataTyped("Value", b.c_str(), 12));
  EXPECT_EQ(std::string(com.GetString("Value")), b);
  EXPECT_EQ(com.Used(), 177u);
}

TEST(CGlobalComTest, GlobalInstanceUsesTheFixedBuffer) {
  EXPECT_EQ(CGlobalCom::Global().Capacity(), 0x8000u);
  EXPECT_EQ(&CGlobalCom::Global(), &CGlobalCom::Global());
}

}  // namespace
}  // namespace vq
