#include "engine/zstdlib/math/ZAnimTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/engine/zstdlib/math/ZAnimTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::AnimBlockBuilder;

TEST(PackedIndexTest, WidthFiveExample) {
  const std::uint32_t entries[4] = {0, 3, 17, 30};
  std::uint8_t table[16] = {};
  const std::size_t bytes = PackIndexTable(table, sizeof table, 5, entries, 4);
  ASSERT_EQ(bytes, PackedIndexTableBytes(5, 4));
  EXPECT_EQ(table[0], 5);
  // 00011 10001 11110 -> 0001 1100 0111 110(0)
  EXPECT_EQ(table[1], 0x1C);
  EXPECT_EQ(table[2], 0x7C);
  EXPECT_EQ(DecodePackedIndex(table, 0), 0u);
  EXPECT_EQ(DecodePackedIndex(table, 1), 3u);
  EXPECT_EQ(DecodePackedIndex(table, 2), 17u);
  EXPECT_EQ(DecodePackedIndex(table, 3), 30u);
}

TEST(PackedIndexTest, RoundTripForEveryWidth) {
  std::mt19937 gen(61);
  for (int w = 1; w <= 17; ++w) {
    for (std::uint32_t count : {1u, 2u, 3u, 9u, 100u, 1000u}) {
      std::vector<std::uint32_t> entries(count);
      for (std::uint32_t i = 1; i < count; ++i) entries[i] = gen() & ((1u << w) - 1u);
      if (count > 2) entries[count - 1] = (1u << w) - 1u;  // all ones at the very end
      // Exactly the bytes the table needs, so a read past them shows under the sanitizer.
      std::vector<std::uint8_t> table(PackedIndexTableBytes(w, count));
      ASSERT_EQ(PackIndexTable(table.data(), table.size(), w, entries.data(), count), table.size());
      ASSERT_TRUE(ValidatePackedIndexTable(table.data(), table.size(), count));
      for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(DecodePackedIndex(table.data(), i), entries[i]) << w;
      if (count > 1) {
        EXPECT_FALSE(ValidatePackedIndexTable(table.data(), table.size() - 1, count)) << w;
      }
    }
  }
}

TEST(PackedIndexTest, RefusesBadWidthsAndValues) {
  std::uint8_t table[8] = {};
  const std::uint32_t entries[3] = {0, 1, 40};
  EXPECT_EQ(PackIndexTable(table, sizeof table, 0, entries, 2), 0u);
  EXPECT_EQ(PackIndexTable(table, sizeof table, 18, entries, 2), 0u);
  EXPECT_EQ(PackIndexTable(table, sizeof table, 5, entries, 3), 0u);  // 40 needs 6 bits
  EXPECT_EQ(PackIndexTable(table, 2, 5, entries, 3), 0u);             // no room
  for (std::uint8_t width : {std::uint8_t(0), std::uint8_t(18), std::uint8_t(255)}) {
    table[0] = width;
    EXPECT_FALSE(ValidatePackedIndexTable(table, sizeof table, 2)) << int(width);
  }
  EXPECT_FALSE(ValidatePackedIndexTable(table, 0, 1));
}

AnimBlockBuilder TwoKeyAnim() {
  AnimBlockBuilder b;
  b.sampleCount = 11;
  b.firstFrame = 0;
  b.lastFrame = 10;
  b.rotKeySamples = {0, 10};
  ZQuat turned;
  ZQuat::FromAxisAngle(turned, ZVec3{0, 1, 0}, 1.0f);
  b.rotKeys = {{0, 0, 0, 1}, turned};
  b.posKeySamples = {0, 4, 10};
  b.posKeys = {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}};
  return b;
}

TEST(ZMatPosAnimDataTest, BindsAValidBlock) {
  AnimBlockBuilder b = TwoKeyAnim();
  const std::vector<std::uint8_t> block = b.Build();
  ZMatPosAnimData data;
  ASSERT_TRUE(data.Bind(block.data(), block.size(), block.data() + b.chunkOffset));
  EXPECT_EQ(data.sampleCount, 11u);
  EXPECT_EQ(data.rotation.keyCount, 2u);
  EXPECT_EQ(data.position.keyCount, 3u);
}

TEST(ZMatPosAnimDataTest, RefusesDamagedScenesData) {
  test::ScopedLogCapture log;
  struct Case {
    const char* name;
    int word;  // payload word to overwrite, -1 for none
    std::uint32_t value;
    int tableWidthPatch;  // -1 none, else new width byte of the rotation sample-to-key table
    std::size_t shrink;   // bytes cut from the end of the block
  };
  const Case cases[] = {
      {"table offset past the block", 4, 0x7FFFFFF0u, -1, 0},
      {"key offset past the block", 9, 0x7FFFFFF0u, -1, 0},
      {"no samples", 0, 0, -1, 0},
      {"zero frame step", 3, 0, -1, 0},
      {"frames reversed", 1, 20, -1, 0},
      {"sample count beyond the table", 0, 5000, -1, 0},
      {"width 0", -1, 0, 0, 0},
      {"width 18", -1, 0, 18, 0},
      {"keys cut short", -1, 0, -1, 1},
  };
  for (const Case& c : cases) {
    AnimBlockBuilder b = TwoKeyAnim();
    std::vector<std::uint8_t> block = b.Build();
    if (c.word >= 0) AnimBlockBuilder::Put(block, b.payloadWordOffset[c.word], c.value);
    if (c.tableWidthPatch >= 0) {
      std::uint32_t off;
      std::memcpy(&off, &block[b.payloadWordOffset[4]], 4);
      block[off] = std::uint8_t(c.tableWidthPatch);
    }
    block.resize(block.size() - c.shrink);
    ZMatPosAnimData data;
    EXPECT_FALSE(data.Bind(block.data(), block.size(), block.data() + b.chunkOffset)) << c.name;
    EXPECT_EQ(data.sampleCount, 0u) << c.name;
  }
  // A key index the keys cannot hold: the position table names key 5 of 3.
  {
    AnimBlockBuilder b = TwoKeyAnim();
    b.posKeySamples = {0, 1, 2, 3, 4, 10};
    std::vector<std::uint8_t> block = b.Build();  // six key samples, three keys
    ZMatPosAnimData data;
    EXPECT_FALSE(data.Bind(block.data(), block.size(), block.data() + b.chunkOffset));
  }
  // A chunk outside the block, and one whose size runs past it.
  {
    AnimBlockBuilder b = TwoKeyAnim();
    std::vector<std::uint8_t> block = b.Build();
    ZMatPosAnimData data;
    EXPECT_FALSE(data.Bind(block.data(), 10, block.data() + 12));
    AnimBlockBuilder::Put(block, b.chunkOffset + 4, 0x00FFFFF0u);
    EXPECT_FALSE(data.Bind(block.data(), block.size(), block.data() + b.chunkOffset));
  }
  EXPECT_FALSE(log.Lines().empty());
}

class ZRunMatPosAnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    builder = TwoKeyAnim();
    block = builder.Build();
    ASSERT_TRUE(data.Bind(block.data(), block.size(), block.data() + builder.chunkOffset));
  }
  AnimBlockBuilder builder;
  std::vector<std::uint8_t> block;
  ZMatPosAnimData data;
  ZMat3 rot;
  ZVec3 pos;
};

TEST_F(ZRunMatPosAnimTest, WithoutDataGivesIdentity) {
  ZRunMatPosAnim anim;
  pos = {5, 5, 5};
  EXPECT_EQ(anim.Evaluate(100, rot, pos), 0.0f);
  EXPECT_EQ(rot.row0.z, 1.0f);
  EXPECT_TRUE(ZVec3::IsZero(pos));
  EXPECT_EQ(anim.GetLastFrame(), 0.0f);
}

TEST_F(ZRunMatPosAnimTest, PlaysForwardAndStopsAtTheEnd) {
  ZRunMatPosAnim anim;
  anim.Init(&data, 1000, false, 2.0f);
  EXPECT_EQ(anim.GetStartFrame(), 0.0f);
  EXPECT_EQ(anim.GetEndFrame(), 10.0f);
  // Before the start: the start pose.
  EXPECT_EQ(anim.Evaluate(0, rot, pos), 0.0f);
  EXPECT_TRUE(ZVec3::IsZero(pos));
  // 1 s in at 2 frames per second: sample 2, halfway to the key at sample 4.
  EXPECT_FLOAT_EQ(anim.Evaluate(1000 + 1024, rot, pos), 2.0f);
  EXPECT_NEAR(pos.x, 2.0f, 1e-6f);
  // Sample 7: between the keys at 4 and 10.
  EXPECT_FLOAT_EQ(anim.Evaluate(1000 + 3584, rot, pos), 7.0f);
  EXPECT_NEAR(pos.y, 3.0f, 1e-5f);
  ZQuat q;
  ZMat3::ToQuat(q, rot);
  EXPECT_NEAR(2.0f * std::asin(q.y), 0.7f, 2e-3f);  // rotation 0.7 of the way to 1 rad
  // Past the end: -1 with the end pose.
  EXPECT_EQ(anim.Evaluate(1000 + 10 * 1024, rot, pos), -1.0f);
  EXPECT_NEAR(pos.y, 6.0f, 1e-6f);
}

TEST_F(ZRunMatPosAnimTest, LoopsWrapAndTruncatedRate) {
  ZRunMatPosAnim anim;
  anim.Init(&data, 0, true, 30.0f);
  // 0..10 at 30 frames per second, 512 ticks in: frame 15 mod 10 = 5.
  EXPECT_FLOAT_EQ(anim.Evaluate(512, rot, pos), 5.0f);
  // Just below 30 plays at 29: 1 s -> 29 mod 10 = 9.
  anim.Init(&data, 0, true, 29.9f);
  EXPECT_FLOAT_EQ(anim.Evaluate(1024, rot, pos), 9.0f);
  // Backwards from 8 to 2, looping: 3 frames in -> frame 5.
  anim.Init(&data, 0, true, 1.0f);
  anim.SetStartFrame(8.0f);
  anim.SetEndFrame(2.0f);
  EXPECT_FLOAT_EQ(anim.Evaluate(3 * 1024, rot, pos), 5.0f);
  // Not looping, backwards: ends at frame 2 with -1.
  anim.Init(&data, 0, false, 1.0f);
  anim.SetStartFrame(8.0f);
  anim.SetEndFrame(2.0f);
  EXPECT_FLOAT_EQ(anim.Evaluate(1024, rot, pos), 7.0f);
  EXPECT_EQ(anim.Evaluate(6 * 1024, rot, pos), -1.0f);
}

TEST_F(ZRunMatPosAnimTest, RunShorterThanOneFrameDoesNotDivideByZero) {
  ZRunMatPosAnim anim;
  for (bool loop : {true, false}) {
    anim.Init(&data, 0, loop, 30.0f);
    anim.SetStartFrame(3.0f);
    anim.SetEndFrame(3.5f);
    EXPECT_FLOAT_EQ(anim.Evaluate(0, rot, pos), 3.0f) << loop;
    if (loop) {
      EXPECT_FLOAT_EQ(anim.Evaluate(5000, rot, pos), 3.0f);
    }
  }
  anim.Init(&data, 0, true, 30.0f);
  anim.SetStartFrame(3.5f);
  anim.SetEndFrame(3.0f);  // backwards by half a frame
  EXPECT_FLOAT_EQ(anim.Evaluate(5000, rot, pos), 3.5f);
}

TEST_F(ZRunMatPosAnimTest, FrameLimits) {
  ZRunMatPosAnim anim;
  anim.Init(&data, 0, false, 30.0f);
  anim.SetStartFrame(-4.0f);
  EXPECT_EQ(anim.GetStartFrame(), 0.0f);
  anim.SetStartFrame(40.0f);
  EXPECT_EQ(anim.GetStartFrame(), 10.0f);
  anim.SetEndFrame(11.0f);
  EXPECT_EQ(anim.GetEndFrame(), 10.0f);
  anim.SetEndFrame(4.0f);
  EXPECT_EQ(anim.GetEndFrame(), 4.0f);

  // Data starting below -1: the run ends at frame -1.
  AnimBlockBuilder b = TwoKeyAnim();
  b.firstFrame = -5;
  b.lastFrame = 5;
  const std::vector<std::uint8_t> other = b.Build();
  ZMatPosAnimData d;
  ASSERT_TRUE(d.Bind(other.data(), other.size(), other.data() + b.chunkOffset));
  anim.Init(&d, 0, false, 30.0f);
  EXPECT_EQ(anim.GetStartFrame(), 0.0f);
  EXPECT_EQ(anim.GetEndFrame(), -1.0f);
  EXPECT_EQ(anim.GetLastFrame(), 5.0f);
}

TEST_F(ZRunMatPosAnimTest, SavedFieldsRoundTrip) {
  ZRunMatPosAnim anim;
  anim.Init(&data, 777, true, 24.0f);
  anim.SetStartFrame(2.75f);
  anim.SetEndFrame(9.5f);
  test::RecordingStream stream;
  anim.Save(stream);
  ASSERT_EQ(stream.keyNames.size(), 5u);
  EXPECT_EQ(stream.keyNames[0], "m_fStTime");
  EXPECT_EQ(stream.items[0].type, 7);
  EXPECT_EQ(stream.items[2].type, 2);
  stream.Rewind();
  ZRunMatPosAnim loaded;
  loaded.SetData(&data);
  loaded.Load(stream);
  EXPECT_EQ(loaded.GetStartTime(), 777);
  EXPECT_EQ(loaded.GetFps(), 24.0f);
  EXPECT_TRUE(loaded.GetLoop());
  EXPECT_EQ(loaded.GetStartFrame(), 2.0f);  // re-applied, truncated
  EXPECT_EQ(loaded.GetEndFrame(), 9.0f);
}

// The data is bound again after loading (it is not saved): binding then applies the frame
// clamp that loading could not.
TEST_F(ZRunMatPosAnimTest, BindingAfterLoadClampsTheFrames) {
  struct Case {
    float start, end;
    float wantStart, wantEnd;
  };
  const Case cases[] = {
      {2.75f, 9.5f, 2.0f, 9.0f},     // truncated
      {-4.5f, 40.7f, 0.0f, 10.0f},   // below the first frame; past the last
      {8.0f, -3.0f, 8.0f, 10.0f},    // an end outside the data becomes the last frame
  };
  for (const Case& c : cases) {
    ZRunMatPosAnim anim;
    anim.Init(nullptr, 0, false, 24.0f);
    anim.SetStartFrame(c.start);
    anim.SetEndFrame(c.end);
    test::RecordingStream stream;
    anim.Save(stream);
    stream.Rewind();
    ZRunMatPosAnim loaded;
    EXPECT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.GetStartFrame(), c.start);  // nothing to clamp against yet
    loaded.SetData(&data);
    EXPECT_EQ(loaded.GetStartFrame(), c.wantStart) << c.start;
    EXPECT_EQ(loaded.GetEndFrame(), c.wantEnd) << c.end;
    loaded.SetStartFrame(c.start);  // a later rebinding is a plain SetData
    loaded.SetData(&data);
    EXPECT_EQ(loaded.GetStartFrame(), std::max(0.0f, std::min(10.0f, c.start)));
  }
}

// Saved floats that no run can have are refused: the player stands still at a frame of the
// data instead of feeding them to integer conversions and 64-bit products.
TEST_F(ZRunMatPosAnimTest, LoadRefusesDamagedValues) {
  test::ScopedLogCapture log;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::size_t item;  // 1 fps, 3 start frame, 4 end frame
    float value;
  };
  const Case cases[] = {
      {"fps NaN", 1, nan},          {"fps infinite", 1, inf},      {"fps 1e30", 1, 1e30f},
      {"fps -1e12", 1, -1e12f},     {"start NaN", 3, nan},         {"start 1e20", 3, 1e20f},
      {"start -inf", 3, -inf},      {"end 3e9", 4, 3e9f},          {"end NaN", 4, nan},
  };
  for (const Case& c : cases) {
    ZRunMatPosAnim anim;
    anim.Init(&data, 100, true, 30.0f);
    anim.SetStartFrame(2.0f);
    anim.SetEndFrame(9.0f);
    test::RecordingStream stream;
    anim.Save(stream);
    std::memcpy(&stream.items.at(c.item).words.at(0), &c.value, 4);
    stream.Rewind();
    ZRunMatPosAnim loaded;
    EXPECT_FALSE(loaded.Load(stream)) << c.name;
    loaded.SetData(&data);
    EXPECT_TRUE(std::isfinite(loaded.GetFps())) << c.name;
    for (float f : {loaded.GetStartFrame(), loaded.GetEndFrame()}) {
      EXPECT_GE(f, 0.0f) << c.name;
      EXPECT_LE(f, 10.0f) << c.name;
    }
    for (std::int32_t t : {std::numeric_limits<std::int32_t>::min(), -1, 0, 5000,
                           std::numeric_limits<std::int32_t>::max()}) {
      const float sample = loaded.Evaluate(t, rot, pos);
      EXPECT_TRUE(sample == -1.0f || (sample >= 0.0f && sample <= 10.0f)) << c.name << " " << t;
      EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y)) << c.name;
    }
    if (c.item == 1) {
      EXPECT_EQ(loaded.Evaluate(std::numeric_limits<std::int32_t>::max(), rot, pos), 2.0f) << c.name;
    }
  }
  EXPECT_FALSE(log.Lines().empty());
}

}  // namespace
}  // namespace vq
