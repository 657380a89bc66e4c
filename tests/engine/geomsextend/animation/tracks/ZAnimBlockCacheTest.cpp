/*
 * Checks the pool of decoded key blocks that sits in front of the track sampler: how entries are
 * claimed, marked as used, swept and reused, and that sampling through the pool gives the same
 * floats as sampling the stream directly. In the first test the caller drives the protocol itself:
 * Find, Allocate after a miss, then Sweep to drop what was not used since the sweep before. The
 * second test lets the sampler do this and then looks at what it left in the pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"
#include "tests/support/VqAnimTrackKeys.h"

namespace vq {
namespace {

TEST(ZAnimBlockCache, EntriesLiveFromAMissToTheFirstSweepWithoutUse) {
  ZAnimBlockCache cache;
  // The first number is the count of animations, the second the count of entries they share.
  cache.Create(2, 2);
  EXPECT_EQ(cache.Find(0, 1), nullptr);
  EXPECT_EQ(cache.GetMisses(), 1);
  ZAnimBlockCacheEntry* a = cache.Allocate(0, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->block, 1);
  // Allocating counts as a use, which is why b below survives the first sweep without ever having
  // been found.
  EXPECT_EQ(a->useMark, 1);
  EXPECT_EQ(cache.Find(0, 1), a);
  EXPECT_EQ(a->useMark, 2);
  EXPECT_EQ(cache.GetHits(), 1);
  EXPECT_EQ(cache.Find(1, 1), nullptr) << "lists are per animation";
  ZAnimBlockCacheEntry* b = cache.Allocate(1, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache.Allocate(0, 2), nullptr) << "every entry is in use";
  EXPECT_EQ(cache.GetUsed(), 2);

  cache.Sweep();  // both were used: kept, marks cleared, counters reset
  EXPECT_EQ(cache.GetUsed(), 2);
  EXPECT_EQ(a->useMark, 0);
  EXPECT_EQ(cache.GetHits(), 0);
  EXPECT_EQ(cache.GetMisses(), 0);
  // This lookup is what carries b through the next sweep, while the mark of a stays at 0.
  EXPECT_EQ(cache.Find(1, 0), b);
  cache.Sweep();  // only b was used since
  EXPECT_EQ(cache.GetUsed(), 1);
  EXPECT_EQ(cache.Find(0, 1), nullptr);
  EXPECT_EQ(cache.Find(1, 0), b);
  ZAnimBlockCacheEntry* c = cache.Allocate(0, 3);
  EXPECT_EQ(c, a) << "the freed entry is reused";
  EXPECT_EQ(cache.Find(0, 3), c);

  cache.Release();
  EXPECT_EQ(cache.GetCapacity(), 0);
  EXPECT_EQ(cache.GetUsed(), 0);
}

TEST(ZAnimBlockCache, FullCacheAndOversizedStreamsFallBackToTheSameResult) {
  std::mt19937 rng(4);
  const int frames = 30;
  std::vector<Animation::TrackKeys> small, large;
  for (int id = 0; id < 10; ++id) small.push_back(test::MakeAnimTrackKeys(rng, id, 3, 12, frames));
  for (int id = 10; id < 74; ++id) small.push_back(test::MakeAnimTrackKeys(rng, id, 0, 12, frames));
  // 27 rotations need 972 floats, more than an entry holds.
  for (int id = 0; id < 27; ++id) large.push_back(test::MakeAnimTrackKeys(rng, id, 3, 12, frames));
  std::vector<std::uint8_t> a, b;
  std::string why;
  ASSERT_TRUE(Animation::EncodeTrackStream(small, frames, &a, &why)) << why;
  ASSERT_TRUE(Animation::EncodeTrackStream(large, frames, &b, &why)) << why;
  // The small stream fills an entry exactly, the largest size that can still be cached.
  EXPECT_EQ(Animation::GetTrackBlockFloats(a.data()), kBlockCacheFloats);
  // Ids without a track keep -1. Id 73 starts at float 876, so its 12 floats end exactly at the
  // 888 allocated below.
  std::vector<std::int16_t> remap(Animation::kNoIdLimit + 1, -1);
  for (int id = 0; id < 74; ++id) remap[std::size_t(id)] = std::int16_t(12 * id);

  ZAnimBlockCache cache;
  cache.Create(2, 1);
  // 3.75 returns to the keys around 3.5 after a visit elsewhere, so a block already held is read
  // again. 29 is the last of the 30 frames.
  for (float frame : {3.5f, 12.25f, 3.75f, 29.0f}) {
    for (int anim = 0; anim < 2; ++anim) {
      const std::uint8_t* stream = anim == 0 ? a.data() : b.data();
      std::vector<float> direct(12 * 74, 0.0f), cached(12 * 74, 0.0f);
      Animation::SampleTrack(stream, frames, frame, remap.data(), direct.data(), Animation::kNoIdLimit);
      Animation::SampleTrackCached(&cache, anim, stream, frames, frame, remap.data(), cached.data(),
                                   Animation::kNoIdLimit);
      EXPECT_EQ(std::memcmp(direct.data(), cached.data(), direct.size() * sizeof(float)), 0)
          << "animation " << anim << " frame " << frame;
    }
  }
  // Block 0 of the small stream took the one entry; block 1 and the large stream went direct.
  EXPECT_EQ(cache.GetUsed(), 1);
  EXPECT_NE(cache.Find(0, 0), nullptr);
  EXPECT_EQ(cache.Find(0, 1), nullptr);
  EXPECT_EQ(cache.Find(1, 0), nullptr);
  // The stream no entry can hold went through a key index the cache keeps for it.
  ASSERT_NE(cache.GetKeyIndex(1), nullptr);
  EXPECT_TRUE(cache.GetKeyIndex(1)->IsBuiltFor(b.data(), frames));
  EXPECT_EQ(cache.GetKeyIndex(0), nullptr);
}

}  // namespace
}  // namespace vq
