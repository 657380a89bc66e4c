#include "engine/audio/soundengine/ZSoundNodePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

TEST(ZSoundNodePool, ListsKeepTheirValuesAndGiveTheirNodesBack) {
  ZSoundNodePool pool;
  std::uint32_t a = 0;
  std::uint32_t b = ZSoundNodePool::kEnd;  // the other spelling of an empty list
  a = pool.Insert(a, 10);
  EXPECT_EQ(a, 1u);  // the first node of a fresh pool
  a = pool.Insert(a, 11);
  a = pool.Insert(a, 12);
  b = pool.Insert(b, 20);
  EXPECT_EQ(a, 1u);  // later nodes go behind the first; the list keeps its name
  EXPECT_EQ(pool.Values(a), (std::vector<std::uint32_t>{10, 12, 11}));
  EXPECT_EQ(pool.Values(b), (std::vector<std::uint32_t>{20}));
  EXPECT_TRUE(pool.Contains(a, 11));
  EXPECT_FALSE(pool.Contains(b, 11));
  EXPECT_EQ(pool.GetUsed(), 4);

  pool.Free(a);
  EXPECT_EQ(pool.GetUsed(), 1);
  pool.Free(a);  // a second free of the same list changes nothing
  EXPECT_EQ(pool.GetUsed(), 1);
  EXPECT_EQ(pool.Values(b), (std::vector<std::uint32_t>{20}));
  // The freed nodes are handed out again.
  std::uint32_t c = 0;
  for (int i = 0; i < 3; ++i) c = pool.Insert(c, 30 + i);
  EXPECT_EQ(pool.GetUsed(), 4);
  EXPECT_EQ(pool.Values(b), (std::vector<std::uint32_t>{20}));
  EXPECT_EQ(pool.Values(c).size(), 3u);
}

TEST(ZSoundNodePool, AFullPoolRefusesWithoutTouchingAnyList) {
  ZSoundNodePool pool;
  std::uint32_t big = 0;
  for (int i = 0; i < ZSoundNodePool::kNodes - 1; ++i) big = pool.Insert(big, std::uint32_t(i));
  EXPECT_TRUE(pool.IsFull());
  EXPECT_EQ(pool.GetUsed(), 2247);

  std::uint32_t small = 0;
  EXPECT_EQ(pool.Insert(small, 99999), 0u);  // stays empty
  EXPECT_EQ(pool.Insert(big, 99999), big);  // unchanged
  EXPECT_EQ(pool.Values(big).size(), 2247u);
  EXPECT_FALSE(pool.Contains(big, 99999));

  pool.Free(big);
  EXPECT_EQ(pool.GetUsed(), 0);
  small = pool.Insert(small, 7);
  EXPECT_EQ(pool.Values(small), (std::vector<std::uint32_t>{7}));
}

}  // namespace
}  // namespace vq
