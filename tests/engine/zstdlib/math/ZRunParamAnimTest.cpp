#include "engine/zstdlib/math/ZRunParamAnim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/zstdlib/files/ZChunk.h"
#include "tests/engine/zstdlib/math/ZAnimTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

struct Key {
  std::int32_t frame;
  float value;
};

// A parameter animation chunk as the content tools write it: the two frame words as the
// payload, one child per channel with one 8-byte block per key.
std::vector<std::uint8_t> ParamChunk(std::int32_t startFrame, std::int32_t frameCount, const std::vector<Key>& a,
                                     const std::vector<Key>& b, bool withB = true) {
  CHUNK root(ChunkTag("PANM"));
  const std::int32_t words[2] = {startFrame, frameCount};
  root.AddBlock(words, sizeof words);
  CHUNK* ca = root.CreateChild(kParamChannelTagA);
  for (const Key& k : a) ca->AddBlock(&k, sizeof k);
  if (withB) {
    CHUNK* cb = root.CreateChild(kParamChannelTagB);
    for (const Key& k : b) cb->AddBlock(&k, sizeof k);
  }
  root.CreateChild(0x100003)->AddBlock(&words, 8);  // not a played channel
  std::vector<std::uint8_t> out(root.ComputeSize(false));
  std::uint8_t* cursor = out.data();
  root.Write(cursor);
  return out;
}

// Ticks at which a run at fps reaches frame f exactly (fps * 1024 * t = f * 2^20).
std::int32_t TicksFor(float fps, double frame) {
  return static_cast<std::int32_t>(frame * 1048576.0 / std::int64_t(fps * 1024.0));
}

TEST(ZRunParamAnimTest, BindsChannelsAndInterpolates) {
  const auto chunk = ParamChunk(3, 100, {{0, 0.0f}, {10, 5.0f}, {20, 5.0f}, {30, 2.0f}}, {{4, 7.5f}});
  ZRunParamAnim anim;
  EXPECT_TRUE(anim.Init(chunk.data(), chunk.size(), false, 32.0f));
  EXPECT_EQ(anim.GetStartFrameNo(), 3);
  EXPECT_EQ(anim.GetEndFrameNo(), 100);
  EXPECT_EQ(anim.GetChannelCount(), 2);
  float v = -1;
  EXPECT_TRUE(anim.GetParam(kParamChannelTagA, &v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(anim.GetParam(0x100003, &v));

  struct Case {
    double frame;
    float a;
  };
  const Case cases[] = {{0, 0.0f}, {5, 2.5f}, {10, 5.0f}, {15, 5.0f}, {25, 3.5f}, {30, 2.0f},
                        {40, -1.0f},  // beyond the last key: the last two keys extrapolate
                        {2.5, 1.25f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(anim.Evaluate(TicksFor(32.0f, c.frame)), c.frame, 1e-3) << c.frame;
    ASSERT_TRUE(anim.GetParam(kParamChannelTagA, &v));
    EXPECT_NEAR(v, c.a, 1e-4) << c.frame;
    ASSERT_TRUE(anim.GetParam(kParamChannelTagB, &v));
    EXPECT_EQ(v, 7.5f);  // a single key holds its value
    EXPECT_NEAR(anim.GetFrame(), c.frame, 1e-3);
  }
}

TEST(ZRunParamAnimTest, EndsOrLoopsAtTheFrameCount) {
  const auto chunk = ParamChunk(0, 10, {{0, 0.0f}, {10, 10.0f}}, {}, false);
  ZRunParamAnim anim;
  anim.Init(chunk.data(), chunk.size(), false, 32.0f);
  EXPECT_EQ(anim.GetChannelCount(), 1);
  EXPECT_NEAR(anim.Evaluate(TicksFor(32.0f, 9.5)), 9.5f, 1e-3);
  const float before = anim.GetFrame();
  EXPECT_EQ(anim.Evaluate(TicksFor(32.0f, 10.0)), -1.0f);
  EXPECT_EQ(anim.GetFrame(), before);  // nothing changes once ended

  anim.Init(chunk.data(), chunk.size(), true, 32.0f);
  EXPECT_NEAR(anim.Evaluate(TicksFor(32.0f, 13.0)), 3.0f, 1e-3);
  float v;
  anim.GetParam(kParamChannelTagA, &v);
  EXPECT_NEAR(v, 3.0f, 1e-3);

  const auto empty = ParamChunk(0, 0, {{0, 1.0f}}, {});
  anim.Init(empty.data(), empty.size(), true, 32.0f);
  EXPECT_EQ(anim.Evaluate(5000), -1.0f);
}

TEST(ZRunParamAnimTest, LongRunsLoopPastTwoThousandFrames) {
  // 5000 frames: the loop length 5000 * 2^20 needs more than 32 bits.
  const auto chunk = ParamChunk(0, 5000, {{0, 0.0f}, {5000, 5000.0f}}, {}, false);
  ZRunParamAnim anim;
  anim.Init(chunk.data(), chunk.size(), true, 30.0f);
  const std::int32_t t = static_cast<std::int32_t>(3000.0 * 1024.0 / 30.0);  // about 3000 frames in
  const double expectedFrame = std::floor(double(std::int64_t(30 * 1024) * t) / 1024.0) / 1024.0;
  EXPECT_NEAR(anim.Evaluate(t), expectedFrame, 1e-3);
  EXPECT_GT(anim.GetFrame(), 2999.0f);
  float v;
  anim.GetParam(kParamChannelTagA, &v);
  EXPECT_NEAR(v, anim.GetFrame(), 1e-2);
  // And it wraps at 5000.
  const std::int32_t t2 = static_cast<std::int32_t>(5100.0 * 1024.0 / 30.0);
  EXPECT_LT(anim.Evaluate(t2), 101.0f);
}

TEST(ZRunParamAnimTest, DamagedChunksBindNothingUnsafe) {
  test::ScopedLogCapture log;
  auto chunk = ParamChunk(0, 10, {{0, 0.0f}, {10, 10.0f}}, {{0, 1.0f}});
  ZRunParamAnim anim;
  // Cut short: the chunk no longer fits its buffer.
  anim.Init(chunk.data(), chunk.size() - 4, false, 30.0f);
  EXPECT_EQ(anim.GetChannelCount(), 0);
  EXPECT_EQ(anim.Evaluate(100), -1.0f);
  anim.Init(nullptr, 0, false, 30.0f);
  EXPECT_EQ(anim.Evaluate(100), -1.0f);
  EXPECT_TRUE(log.Contains("does not fit"));
}

TEST(ZRunParamAnimTest, SavedFieldsRoundTripAndRebind) {
  const auto chunk = ParamChunk(2, 40, {{0, 0.0f}, {40, 4.0f}}, {});
  ZRunParamAnim anim;
  anim.Init(chunk.data(), chunk.size(), true, 32.0f);
  anim.Evaluate(TicksFor(32.0f, 12.0));
  test::RecordingStream stream;
  anim.Serialize(stream);
  EXPECT_EQ(stream.keyNames,
            (std::vector<std::string>{"m_lStartFrameNo", "m_lEndFrameNo", "m_fFps", "m_bLoop", "m_fFrameNr"}));
  stream.Rewind();
  ZRunParamAnim loaded;
  loaded.Bind(chunk.data(), chunk.size());
  loaded.Serialize(stream);
  EXPECT_EQ(loaded.GetEndFrameNo(), 40);
  EXPECT_NEAR(loaded.GetFrame(), 12.0f, 1e-3);
  EXPECT_EQ(loaded.GetChannelCount(), 1);  // bound again (the empty channel B gives none)
  EXPECT_NEAR(loaded.Evaluate(TicksFor(32.0f, 20.0)), 20.0f, 1e-3);
}

}  // namespace
}  // namespace vq
