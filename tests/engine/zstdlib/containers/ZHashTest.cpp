#include "engine/zstdlib/containers/ZHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vq {
namespace {

TEST(ZHashTest, MinimumSizeIsPowerOfTwoAtLeast32) {
  struct Case { std::uint32_t requested, capacity; };
  for (Case c : {Case{0, 32}, Case{10, 32}, Case{32, 32}, Case{33, 64}, Case{64, 64}, Case{65, 128}}) {
    ZIntHash<int> h(c.requested);
    EXPECT_EQ(h.Capacity(), c.capacity) << c.requested;
    EXPECT_EQ(h.MinimumSize(), c.capacity);
  }
}

TEST(ZHashTest, HashStringValues) {
  struct Case { const char* text; std::uint32_t h1, h2; };
  const Case cases[] = {
      {"", 0, 0},
      {"A", 0x4100, 0x8200},
      // 0xE9 is sign-extended to 0xFFFFFFE9 before the XOR.
      {"\xE9", 0xFFFFE9FFu, 0xFFFFD3FFu},
      {"AB", 0x00414200u, 0x01048400u},
  };
  for (const Case& c : cases) {
    std::uint32_t h1 = 1, h2 = 1;
    ZHashBase::HashString(c.text, h1, h2);
    EXPECT_EQ(h1, c.h1) << c.text;
    EXPECT_EQ(h2, c.h2) << c.text;
  }
}

// The word-at-a-time hash equals the byte loop h = rotl(h ^ c, r) on every length and byte.
TEST(ZHashTest, HashStringMatchesTheByteLoop) {
  auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
  std::mt19937 rng(9);
  for (int len = 0; len < 70; ++len) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (int i = 0; i < len; ++i) text += char(1 + rng() % 255);
      std::uint32_t a = 0, b = 0;
      for (char ch : text) {
        std::uint32_t c = std::uint32_t(std::int32_t(static_cast<signed char>(ch)));
        a = rotl(a ^ c, 8);
        b = rotl(b ^ c, 9);
      }
      std::uint32_t h1, h2;
      ZHashBase::HashString(text.c_str(), h1, h2);
      ASSERT_EQ(h1, a) << len;
      ASSERT_EQ(h2, b) << len;
    }
  }
}

// The probe sequence is fixed: a key's first probe is the Fibonacci slot of h1 and the step
// is h2 | 1; entries sit where that sequence first met a free slot.
TEST(ZHashTest, EntriesSitOnTheirProbeSequence) {
  ZIntHash<int> h(32);
  for (int k = 0; k < 32; ++k) ASSERT_TRUE(h.Insert(k * 977, k));
  EXPECT_EQ(h.Capacity(), 32u);  // filled to 100% without growing
  for (int k = 0; k < 32; ++k) {
    std::uint32_t key = std::uint32_t(k * 977);
    std::uint32_t slot = ZHashBase::StartSlot(key, 32);
    std::uint32_t steps = 0;
    while (h.GetEntries()[slot].key != std::int32_t(key)) {
      slot = (slot + (key | 1)) & 31;
      ASSERT_LT(++steps, 32u);
    }
    EXPECT_LE(steps, h.LongestProbe());
  }
  EXPECT_EQ(ZHashBase::StartSlot(1, 32), (0x9E3779B9ull * 32) >> 32);
}

TEST(ZHashTest, FillsToCapacityThenDoubles) {
  ZIntHash<int> h(32);
  for (int k = 0; k < 32; ++k) h.Insert(k, k);
  EXPECT_EQ(h.Capacity(), 32u);
  EXPECT_EQ(h.Count(), 32u);
  EXPECT_FALSE(h.Insert(100, 1, false));  // full, growth not allowed
  EXPECT_TRUE(h.Insert(5, 55, false));     // present key: replaced in place
  EXPECT_EQ(*h.GetValue(5), 55);
  EXPECT_TRUE(h.Insert(100, 1));
  EXPECT_EQ(h.Capacity(), 64u);
  EXPECT_EQ(h.Count(), 33u);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(*h.GetValue(k), k == 5 ? 55 : k);
  h.Shrink();  // count 33 > 32: nothing happens
  EXPECT_EQ(h.Capacity(), 64u);
  h.Reset();
  EXPECT_EQ(h.Capacity(), 32u);
  EXPECT_EQ(h.Count(), 0u);
  EXPECT_EQ(h.Find(5), nullptr);
}

TEST(ZHashTest, StringKindsCompareByContent) {
  ZStrHash<int> owned;
  ZPStrHash<int> borrowed;
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back("name_" + std::to_string(i * 7919));
  for (int i = 0; i < 500; ++i) {
    owned.Insert(MYSTR(names[i].c_str()), i);
    borrowed.Insert(names[i].c_str(), i);
  }
  EXPECT_EQ(owned.Count(), 500u);
  for (int i = 0; i < 500; ++i) {
    std::string copy = names[i];  // another pointer, same text
    ASSERT_NE(owned.GetValue(MYSTR(copy.c_str())), nullptr);
    EXPECT_EQ(*owned.GetValue(MYSTR(copy.c_str())), i);
    ASSERT_NE(borrowed.GetValue(copy.c_str()), nullptr);
    EXPECT_EQ(*borrowed.GetValue(copy.c_str()), i);
  }
  EXPECT_EQ(owned.Find(MYSTR("Name_0")), nullptr);  // exact bytes, not case-blind
  // Long (heap) MYSTR keys survive resizes.
  std::string longName(300, 'x');
  owned.Insert(MYSTR(longName.c_str()), -1);
  for (int i = 0; i < 2000; ++i) owned.Insert(MYSTR(("more" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(*owned.GetValue(MYSTR(longName.c_str())), -1);
}

// A table filled to the last slot: the late keys probe far (past what a start slot's reach
// byte can record), yet every key is found and no absent key is, for both key kinds.
TEST(ZHashTest, FullTablesFindEveryKeyAndNoOther) {
  std::mt19937 rng(5);
  std::set<std::int32_t> keys;
  while (keys.size() < 8192) keys.insert(static_cast<std::int32_t>(rng()));
  std::vector<std::int32_t> all(keys.begin(), keys.end());
  std::shuffle(all.begin(), all.end(), rng);
  std::vector<std::int32_t> present(all.begin(), all.begin() + 4096);
  std::vector<std::int32_t> absent(all.begin() + 4096, all.end());
  ZIntHash<std::int32_t> ints(4096);
  for (std::int32_t k : present) ASSERT_TRUE(ints.Insert(k, ~k, false));
  EXPECT_EQ(ints.Count(), ints.Capacity());
  EXPECT_GT(ints.LongestProbe(), 255u);
  for (std::int32_t k : present) {
    ASSERT_NE(ints.GetValue(k), nullptr) << k;
    EXPECT_EQ(*ints.GetValue(k), ~k);
  }
  for (std::int32_t k : absent) EXPECT_EQ(ints.GetValue(k), nullptr) << k;

  // Similar names share h1 often; they are still told apart.
  std::vector<std::string> names, others;
  for (int i = 0; i < 1024; ++i) {
    names.push_back("Textures/Level" + std::to_string(i % 97) + "/Wall_" + std::to_string(i) + ".tex");
    others.push_back("Textures/Level" + std::to_string(i % 97) + "/Wall_" + std::to_string(i + 1024) + ".tex");
  }
  ZPStrHash<int> texts(1024);
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(texts.Insert(names[i].c_str(), i, false));
  EXPECT_EQ(texts.Count(), texts.Capacity());
  for (int i = 0; i < 1024; ++i) {
    std::string copy = names[i];
    ASSERT_NE(texts.GetValue(copy.c_str()), nullptr) << copy;
    EXPECT_EQ(*texts.GetValue(copy.c_str()), i);
    EXPECT_EQ(texts.GetValue(others[i].c_str()), nullptr) << others[i];
  }
}

// Random inserts and lookups against std::unordered_map, including misses and replacements.
TEST(ZHashTest, RandomRunAgainstModel) {
  ZIntHash<std::int64_t> h(10);
  std::unordered_map<std::int32_t, std::int64_t> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 50000; ++step) {
    std::int32_t key = static_cast<std::int32_t>(rng() % 20000) - 10000;
    if (rng() % 2) {
      h.Insert(key, step);
      model[key] = step;
    } else {
      auto it = model.find(key);
      std::int64_t* v = h.GetValue(key);
      if (it == model.end()) {
        ASSERT_EQ(v, nullptr);
      } else {
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(*v, it->second);
      }
    }
  }
  EXPECT_EQ(h.Count(), model.size());
  std::uint32_t cursor = 0, seen = 0;
  while (auto* e = h.NextEntry(cursor)) {
    EXPECT_EQ(model.at(e->key), e->value);
    ++seen;
  }
  EXPECT_EQ(seen, model.size());
}

}  // namespace
}  // namespace vq
