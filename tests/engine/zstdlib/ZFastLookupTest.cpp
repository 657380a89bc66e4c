/*
 * Checks a table from names to caller-owned pointers, in which letter case is ignored and adding a
 * known name replaces its pointer. The hash is a plain sum, so different names can share a bucket
 * and must then be told apart by their text. Removing the last name of a bucket also drops the
 * bucket from the count.
 */
#include "engine/zstdlib/ZFastLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vq {
namespace {

TEST(ZFastLookupTest, CaseBlindNames) {
  ZFastLookup lookup;
  int wall = 0, floor = 0;
  lookup.Add("textures/wall.tex", &wall);
  lookup.Add("Textures/Floor.TEX", &floor);
  EXPECT_EQ(lookup.Find("Textures/Wall.TEX"), &wall);
  EXPECT_EQ(lookup.Find("TEXTURES/FLOOR.tex"), &floor);
  EXPECT_EQ(lookup.Find("textures/wall.te"), nullptr);
  EXPECT_TRUE(lookup.Used());
  lookup.Add("TEXTURES/WALL.TEX", &floor);  // replaces
  EXPECT_EQ(lookup.Find("textures/wall.tex"), &floor);
  EXPECT_TRUE(lookup.Remove("Textures/Wall.tex"));
  EXPECT_FALSE(lookup.Remove("Textures/Wall.tex"));
  EXPECT_EQ(lookup.Find("textures/wall.tex"), nullptr);
  lookup.Clear();
  EXPECT_FALSE(lookup.Used());
  EXPECT_EQ(lookup.Find("textures/floor.tex"), nullptr);
  EXPECT_EQ(lookup.BucketCount(), 0u);
}

TEST(ZFastLookupTest, HashIsLengthPlusWordsPlusSignedTail) {
  // "abcd" + "e": 5 + 0x64636261 + 'e'
  EXPECT_EQ(ZFastLookup::Hash("abcde", 5), 5u + 0x64636261u + 0x65u);
  EXPECT_EQ(ZFastLookup::Hash("", 0), 0u);
  // The byte left over after whole 4-byte words is added as a signed char, so 0xff counts as -1
  // and cancels the length of 1. Unsigned addition would give 256.
  EXPECT_EQ(ZFastLookup::Hash("\xff", 1), 0u);  // 1 + (-1)
}

TEST(ZFastLookupTest, CollidingNamesShareABucket) {
  // Swapping whole 32-bit words keeps the additive hash.
  const char* a = "abcdwxyz";
  const char* b = "wxyzabcd";
  // Both sums are 8 + 0x64636261 + 0x7a797877, only in another order. The assertion keeps the rest
  // meaningful: without equal hashes the single bucket expected below would prove nothing.
  ASSERT_EQ(ZFastLookup::Hash(a, 8), ZFastLookup::Hash(b, 8));
  ZFastLookup lookup;
  int va = 1, vb = 2;
  lookup.Add(a, &va);
  lookup.Add(b, &vb);
  EXPECT_EQ(lookup.BucketCount(), 1u);
  EXPECT_EQ(lookup.Find("ABCDWXYZ"), &va);
  EXPECT_EQ(lookup.Find(b), &vb);
  EXPECT_TRUE(lookup.Remove(a));
  EXPECT_EQ(lookup.Find(b), &vb);
  EXPECT_EQ(lookup.BucketCount(), 1u);
  EXPECT_TRUE(lookup.Remove(b));
  EXPECT_EQ(lookup.BucketCount(), 0u);
}

TEST(ZFastLookupTest, ManyAndLongNames) {
  ZFastLookup lookup;
  std::string longName(1000, 'Q');
  // Only the addresses matter, one distinct pointer per name; the ints are never read. The long
  // name reuses the first address, as two names may hold the same pointer.
  static int values[3000];
  for (int i = 0; i < 3000; ++i) lookup.Add(("Dir" + std::to_string(i) + "/File.X").c_str(), &values[i]);
  lookup.Add(longName.c_str(), &values[0]);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(lookup.Find(("dir" + std::to_string(i) + "/file.x").c_str()), &values[i]);
  }
  EXPECT_EQ(lookup.Find(std::string(1000, 'q').c_str()), &values[0]);
}

}  // namespace
}  // namespace vq
