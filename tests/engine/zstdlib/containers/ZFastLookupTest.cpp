/*
 * Exercises a table that maps case-blind names to caller pointers, first with fixed names and
 * exact hash values, then in a random run against a std::map keyed by lower-cased names. Colliding
 * names are built by swapping whole 32-bit words, which leaves the additive hash unchanged, so
 * buckets with several entries arise on purpose. Bucket counts are checked beside the look-ups,
 * because a bucket has to go away with its last name.
 */
#include "engine/zstdlib/containers/ZFastLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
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
  // One character short of a stored name: a prefix must not count as a match.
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
  EXPECT_EQ(ZFastLookup::Hash("\xff", 1), 0u);  // 1 + (-1)
}

TEST(ZFastLookupTest, CollidingNamesShareABucket) {
  // Swapping whole 32-bit words keeps the additive hash.
  const char* a = "abcdwxyz";
  const char* b = "wxyzabcd";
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
  // The bucket outlives the removal of a because b is still in it.
  EXPECT_EQ(lookup.BucketCount(), 1u);
  EXPECT_TRUE(lookup.Remove(b));
  EXPECT_EQ(lookup.BucketCount(), 0u);
}

// Adds, removals and look-ups against a map of lower-cased names. The names are built from
// swapped 32-bit words, so buckets hold several entries and lose them from the front, the
// middle and the end.
TEST(ZFastLookupTest, RandomRunAgainstModel) {
  // Each word is four bytes, so joined words stay aligned and their order does not affect the
  // hash. "abcd" and "ABCD" fold to one model key.
  const char* words[] = {"abcd", "wxyz", "ABCD", "efgh", "WxYz"};
  std::mt19937 rng(3);
  auto randomName = [&] {
    std::string name;
    for (int n = 1 + int(rng() % 3); n > 0; --n) name += words[rng() % 5];
    // The odd letter makes the length 4n + 1, so the hash's tail bytes are used too.
    if (rng() % 2) name += char('a' + rng() % 3);
    return name;
  };
  auto lower = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return s;
  };
  static int values[64];
  ZFastLookup lookup;
  std::map<std::string, int*> model;
  for (int step = 0; step < 20000; ++step) {
    std::string name = randomName();
    switch (rng() % 3) {
      case 0: {
        int* v = &values[rng() % 64];
        lookup.Add(name.c_str(), v);
        model[lower(name)] = v;
        break;
      }
      case 1:
        ASSERT_EQ(lookup.Remove(name.c_str()), model.erase(lower(name)) == 1) << name;
        break;
      default: {
        auto it = model.find(lower(name));
        ASSERT_EQ(lookup.Find(name.c_str()), it == model.end() ? nullptr : it->second) << name;
      }
    }
  }
  std::set<std::uint32_t> hashes;
  for (auto& [name, v] : model) {
    EXPECT_EQ(lookup.Find(name.c_str()), v);
    hashes.insert(ZFastLookup::Hash(name.c_str(), std::uint32_t(name.size())));
  }
  // One bucket stands for one full hash value, so the count equals the distinct hashes of the
  // surviving names.
  EXPECT_EQ(lookup.BucketCount(), hashes.size());
  EXPECT_LT(hashes.size(), model.size());  // some buckets hold more than one name
}

TEST(ZFastLookupTest, ManyAndLongNames) {
  ZFastLookup lookup;
  std::string longName(1000, 'Q');
  static int values[3000];
  // The name string dies at the end of each statement, so the later look-ups rely on the table
  // holding its own copy.
  for (int i = 0; i < 3000; ++i) lookup.Add(("Dir" + std::to_string(i) + "/File.X").c_str(), &values[i]);
  lookup.Add(longName.c_str(), &values[0]);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(lookup.Find(("dir" + std::to_string(i) + "/file.x").c_str()), &values[i]);
  }
  EXPECT_EQ(lookup.Find(std::string(1000, 'q').c_str()), &values[0]);
}

}  // namespace
}  // namespace vq
