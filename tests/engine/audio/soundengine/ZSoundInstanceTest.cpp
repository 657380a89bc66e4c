#include "engine/audio/soundengine/ZSoundInstance.h"

#include <gtest/gtest.h>

#include "engine/audio/soundengine/ZSoundObjectManager.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"

namespace vq {
namespace {

TEST(ZSoundInstanceTest, PoolHandsOutRecordsResetToTheirStartingValues) {
  TSoundObjectManager<ZSoundInstance> pool;
  pool.Init();
  const std::uint32_t handle = pool.Alloc();
  ZSoundInstance* s = pool.Get(handle);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetHandle(), handle);
  // Dirty the record, give it back, take it again: it comes back as new.
  s->m_uFlags = ZSoundInstance::kTravelDelay | ZSoundInstance::kLooping;
  s->SetPitch(300);
  s->m_afVolume[1] = 0.25f;
  s->m_nBaseVolume = 7;
  s->m_uGroup = 99;
  s->m_fStartDelay = 4;
  s->m_vWorldDirection = {1, 0, 0};
  pool.Free(handle);
  ZSoundInstance* again = pool.Get(pool.Alloc());
  ASSERT_EQ(again, s);
  EXPECT_EQ(s->m_uFlags & ZSoundInstance::kTravelDelay, 0u);
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kFreeOnStop, 0u);
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kAutoCull, 0u);
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kDirectWithoutRoom, 0u);
  EXPECT_EQ(s->m_iPitch, 0);
  EXPECT_EQ(s->m_iPitchChange, -300);
  EXPECT_FLOAT_EQ(s->m_afVolume[1], 1.0f);
  EXPECT_FLOAT_EQ(s->m_fInnerCone, 360.0f);
  EXPECT_EQ(s->m_nBaseVolume, 100);
  EXPECT_EQ(s->m_uGroup, 0u);
  EXPECT_FLOAT_EQ(s->m_fStartDelay, 0.0f);
  EXPECT_FLOAT_EQ(s->m_vWorldDirection.z, 1.0f);
  EXPECT_FLOAT_EQ(s->m_vWorldDirection.x, 0.0f);
}

TEST(ZSoundInstanceTest, DistanceFollowsTheBaseVolume) {
  struct Case {
    std::uint8_t baseVolume;
    float v, nearDistance, farDistance;
  } cases[] = {{100, 1.0f, 100.0f, 51200.657f}, {50, 2.0f, 200.0f, 51200.657f}, {0, 3.0f, 1.0f, 2.0f}};
  for (const Case& c : cases) {
    ZSoundInstance s;
    s.m_nBaseVolume = c.baseVolume;
    s.SetDistance(c.v);
    EXPECT_FLOAT_EQ(s.m_fNear, c.nearDistance) << int(c.baseVolume);
    EXPECT_NEAR(s.m_fFar, c.farDistance, 0.01f) << int(c.baseVolume);
  }
}

TEST(ZSoundInstanceTest, VolumeComponentsAreClampedAndOthersIgnored) {
  ZSoundInstance s;
  s.SetVolume(1.5f, 0);
  s.SetVolume(-1.0f, 1);
  EXPECT_FLOAT_EQ(s.m_afVolume[0], 1.0f);
  EXPECT_FLOAT_EQ(s.m_afVolume[1], 0.0f);
  s.SetVolume(0.5f, 2);
  s.SetVolume(0.5f, -1);
  EXPECT_FLOAT_EQ(s.m_afVolume[0], 1.0f);
  EXPECT_FLOAT_EQ(s.m_afVolume[1], 0.0f);
}

}  // namespace
}  // namespace vq
