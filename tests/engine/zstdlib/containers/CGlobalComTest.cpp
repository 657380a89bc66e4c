/*
 * Exercises a named-value store over a caller's byte buffer, first with hand-computed byte counts
 * and then with a long random run compared against a std::map. Writing a value either overwrites
 * it in place, when the length is unchanged, or retires the old entry and appends a new one.
 * Compaction removes the retired entries while keeping the order of the live ones, and a refused
 * write must leave the earlier value readable.
 */
#include "engine/zstdlib/containers/CGlobalCom.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(CGlobalComTest, OverwriteInPlaceRetireAndAppend) {
  std::vector<std::uint8_t> buffer(1024);
  CGlobalCom com(buffer.data(), 1024);
  com.SetCharDataTyped("Window", "1", 12);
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
  // Indices count live entries only: once "A" is removed, "LongVariableName" is 0 and "C" is 1.
  ASSERT_TRUE(com.GetNameAt(name, sizeof(name), 1));
  EXPECT_STREQ(name, "C");
  std::memset(name, '#', sizeof(name));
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
  // Appending first would need 127 + 177 = 304 of 200 bytes, so the old entry's space has to be
  // given up for the write to succeed. Used being exactly 177 afterwards shows that nothing of the
  // old entry remains.
  ASSERT_TRUE(com.SetCharDataTyped("Value", b.c_str(), 12));
  EXPECT_EQ(std::string(com.GetString("Value")), b);
  EXPECT_EQ(com.Used(), 177u);
}

// Random sets, removes and lookups with names in mixed case against a case-folded map; the
// small buffer forces frequent compaction (and refusals, which must keep the older value).
TEST(CGlobalComTest, RandomRunAgainstModel) {
  for (std::uint32_t capacity : {600u, 1u << 20}) {
    std::vector<std::uint8_t> buffer(capacity);
    CGlobalCom com(buffer.data(), capacity);
    std::map<std::string, std::string> model;
    // Seeded with the capacity, so each of the two runs repeats the same sequence every time and a
    // failure can be reproduced.
    std::mt19937 rng(capacity);
    const int keys = capacity > 100000 ? 5000 : 40;  // the large store outgrows its index
    for (int step = 0; step < 30000; ++step) {
      int k = int(rng() % keys);
      std::string name = "Var" + std::to_string(k);
      std::string asked = name;
      // Flips a random half of the letters to upper case, while the model is keyed by the
      // unchanged name; a store that treated "VAR7" and "Var7" as two names would soon disagree
      // with it.
      for (char& c : asked) {
        if (rng() % 2) c = char(std::toupper(static_cast<unsigned char>(c)));
      }
      int op = int(rng() % 10);
      if (op < 5) {
        std::string value(rng() % 40, char('a' + k % 26));
        bool stored = com.SetCharDataTyped(asked.c_str(), value.c_str(), 12);
        // The model changes only on success. After a refusal it still holds the earlier text, so a
        // later lookup fails if the store lost that value.
        if (stored) model[name] = value;
      } else if (op < 7) {
        ASSERT_EQ(com.Remove(asked.c_str(), 0), model.erase(name) > 0);
      } else {
        const char* got = com.GetString(asked.c_str());
        auto it = model.find(name);
        if (it == model.end()) {
          ASSERT_EQ(got, nullptr) << name;
        } else {
          // Must stop the test on null, since the next line compares a std::string with this
          // pointer.
          ASSERT_NE(got, nullptr) << name;
          ASSERT_EQ(it->second, got);
        }
      }
      ASSERT_LE(com.Used(), capacity);
    }
    EXPECT_EQ(com.LiveCount(), model.size());
    if (capacity > 100000) {
      // With five sets to two removes, about 5/7 of the 5000 names are live in the long run, some
      // 3570, so the bound leaves ample room.
      EXPECT_GT(model.size(), 2048u);
    }
  }
}

TEST(CGlobalComTest, GlobalInstanceUsesTheFixedBuffer) {
  EXPECT_EQ(CGlobalCom::Global().Capacity(), 0x8000u);
  EXPECT_EQ(&CGlobalCom::Global(), &CGlobalCom::Global());
}

}  // namespace
}  // namespace vq
