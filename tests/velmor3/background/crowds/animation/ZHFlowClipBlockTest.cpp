// The crowd's clip block and template data block: what the reader takes from a well-formed
// block, where sampling lands, and the damaged blocks it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "common/basic/ZByteOrder.h"
#include "tests/velmor3/background/crowds/CrowdTestClips.h"
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

namespace vq::test {
namespace {

// The two clips differ in frames, bones, looping, frame length and speed, so a field read from the
// wrong clip or at the wrong offset shows up as a wrong value.
TEST(ZHFlowClipBlock, ReadsTheClipsItWasWritten) {
  const std::vector<std::uint8_t> bytes =
      WriteHFlowClipBlock({MakeTestClip("Walk", 4, 2, 0.0f, 10.0f, true, 0.05f, 120.0f),
                           MakeTestClip("Die_Forward", 3, 9, 5.0f, 10.0f, false, 0.1f, 0.0f)});
  ZHFlowClipBlock block;
  ASSERT_TRUE(block.Open(bytes.data(), std::uint32_t(bytes.size()), "test"));
  ASSERT_EQ(block.GetClipCount(), 2);
  EXPECT_EQ(block.GetStoredSetNumber(), 0xFF);
  const ZHFlowClip& walk = block.GetClip(0);
  EXPECT_STREQ(walk.name, "Walk");
  EXPECT_EQ(walk.frameCount, 4);
  EXPECT_EQ(walk.boneCount, 2);
  EXPECT_TRUE(walk.loops);
  EXPECT_FLOAT_EQ(walk.secondsPerFrame, 0.05f);
  EXPECT_FLOAT_EQ(walk.speed, 120.0f);
  const ZHFlowClip& die = block.GetClip(1);
  EXPECT_EQ(die.boneCount, 9);
  EXPECT_FALSE(die.loops);
  ZQuat q;
  ZVec3 p;
  // Frame 2 of 3 and bone 8 of 9 make this the clip's last key, so an error in the key stride or
  // in the second clip's start shows here. The expected yaw is 30 degrees; a quaternion stores the
  // sine of half the angle, hence sin(15 degrees).
  die.ReadKey(2, 8, q, p);
  EXPECT_FLOAT_EQ(p.x, 12.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_NEAR(q.y, std::sin(15.0f * 3.14159265f / 180.0f), 1e-4f);
  // The lookup ignores case and returns the clip's index, or -1 when no name matches.
  EXPECT_EQ(block.FindClip("die_forward"), 1);
  EXPECT_EQ(block.FindClip("Walk02"), -1);
}

TEST(ZHFlowClipBlock, SamplesBetweenKeysAndAtTheEnd) {
  const std::vector<std::uint8_t> bytes = WriteHFlowClipBlock(
      {MakeTestClip("Loop", 4, 1, 0.0f, 10.0f, true), MakeTestClip("Once", 4, 1, 0.0f, 10.0f, false)});
  ZHFlowClipBlock block;
  ASSERT_TRUE(block.Open(bytes.data(), std::uint32_t(bytes.size()), "test"));
  // Sample writes one matrix per bone, and both clips have a single bone.
  ZMatPos pose[1];
  struct Case {
    int clip;
    float t;
    float x;    // position between the keys
    float yaw;  // degrees
  };
  // Frame f holds x = 2f and yaw = 10(f + 1). At 3.5 the looping clip blends frame 3 (6, 40
  // degrees) with frame 0 (0, 10 degrees) into 3 and 25 degrees; 4.25 wraps to 0.25, giving 0.5
  // and 12.5 degrees. The other clip stays on frame 3.
  const Case cases[] = {
      {0, 0.0f, 0.0f, 10.0f},  {0, 1.5f, 3.0f, 25.0f},  {0, 3.5f, 3.0f, 25.0f},  // looping: 3 -> 0
      {0, 4.25f, 0.5f, 12.5f}, {1, 3.5f, 6.0f, 40.0f},  {1, 2.5f, 5.0f, 35.0f},  // once: holds frame 3
  };
  for (const Case& c : cases) {
    block.GetClip(c.clip).Sample(c.t, pose);
    EXPECT_NEAR(pose[0].pos.x, c.x, 1e-3f) << "clip " << c.clip << " at " << c.t;
    EXPECT_NEAR(std::fabs(YawDegrees(pose[0].rot)), c.yaw, 0.2f) << "clip " << c.clip << " at " << c.t;
  }
}

// The 16-letter name loses its last letter, since its 16-byte field keeps room for the terminator.
// A search for the full name must still match, while a shorter prefix such as "Stand_Wave" must
// not.
TEST(ZHFlowClipBlock, ComparesCutNamesOnTheirFifteenBytes) {
  const std::vector<std::uint8_t> bytes = WriteHFlowClipBlock({MakeTestClip("Stand_Wave_Right", 1, 1)});
  ZHFlowClipBlock block;
  ASSERT_TRUE(block.Open(bytes.data(), std::uint32_t(bytes.size()), "test"));
  EXPECT_STREQ(block.GetClip(0).name, "Stand_Wave_Righ");
  EXPECT_EQ(block.FindClip("STAND_WAVE_RIGHT"), 0);
  EXPECT_EQ(block.FindClip("Stand_Wave_Left"), -1);
  EXPECT_EQ(block.FindClip("Stand_Wave"), -1);
}

// Offsets of the first clip's fields in a one-clip block.
constexpr std::size_t kClip = 48;

TEST(ZHFlowClipBlock, RefusesDamagedBlocks) {
  const std::vector<std::uint8_t> good = WriteHFlowClipBlock({MakeTestClip("Walk", 3, 2)});
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Goes through the float's bit pattern so that the bytes are little-endian on any host.
  const auto putFloat = [](std::vector<std::uint8_t>& b, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    StoreLE32(&b[at], bits);
  };
  // Each case breaks one thing. Bone counts run from 1 to 9, and 0xFFFF reads as -1 frames because
  // the count is signed. The last speed is finite, so it tests the bound separately from infinity.
  const Case cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(40); }},
      {"offset table past the end", [](auto& b) { b[0] = 200; }},
      {"clip offset past the end", [](auto& b) { StoreLE32(&b[44], 5000); }},
      {"clip offset inside the table", [](auto& b) { StoreLE32(&b[44], 20); }},
      {"keys cut short", [](auto& b) { b.resize(b.size() - 1); }},
      {"no bones", [](auto& b) { b[kClip + 18] = 0; }},
      {"ten bones", [](auto& b) { b[kClip + 18] = 10; }},
      {"no frames", [](auto& b) { StoreLE16(&b[kClip + 16], 0); }},
      {"negative frames", [](auto& b) { StoreLE16(&b[kClip + 16], 0xFFFF); }},
      {"frame length 0", [&](auto& b) { putFloat(b, kClip + 20, 0.0f); }},
      {"frame length NaN", [&](auto& b) { putFloat(b, kClip + 20, std::numeric_limits<float>::quiet_NaN()); }},
      {"speed infinite", [&](auto& b) { putFloat(b, kClip + 24, std::numeric_limits<float>::infinity()); }},
      {"speed negative", [&](auto& b) { putFloat(b, kClip + 24, -60.0f); }},
      {"speed past the bound", [&](auto& b) { putFloat(b, kClip + 24, ZHFlowClip::kMaxSpeed * 1.5f); }},
  };
  ZHFlowClipBlock block;
  // Opening the undamaged bytes shows that the damage alone causes the refusals, and leaves clips
  // in the block that the first failed Open must clear.
  ASSERT_TRUE(block.Open(good.data(), std::uint32_t(good.size()), "test"));
  for (const Case& c : cases) {
    // A fresh copy keeps one case's damage out of the next.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(block.Open(bytes.data(), std::uint32_t(bytes.size()), "test")) << c.what;
    EXPECT_FALSE(block.IsOpen()) << c.what;
    EXPECT_EQ(block.GetClipCount(), 0) << c.what;
  }
}

TEST(ZHFlowTemplateData, ReadsAccessoriesAndRefusesTooMany) {
  ZHFlowAccessoryDesc beer;
  beer.name = "Male_Beer";
  beer.meshes[0] = 11;
  beer.meshes[2] = 13;
  beer.channels[0] = 7;
  beer.channels[2] = 9;
  std::vector<std::uint8_t> bytes = WriteHFlowTemplateData(21, 22, {beer});
  ZHFlowTemplateData data;
  ASSERT_TRUE(data.Open(bytes.data(), std::uint32_t(bytes.size()), "test"));
  EXPECT_EQ(data.GetLodMesh(1), 21u);
  EXPECT_EQ(data.GetLodMesh(2), 22u);
  ASSERT_EQ(data.GetAccessoryCount(), 1);
  EXPECT_STREQ(data.GetAccessory(0).name, "Male_Beer");
  EXPECT_EQ(data.GetAccessory(0).meshes[2], 13u);
  EXPECT_EQ(data.GetAccessory(0).channels[2], 9);

  // One missing byte at the end is enough for a refusal.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(data.Open(cut.data(), std::uint32_t(cut.size()), "test"));
  // This block is written whole, so it is refused for its 18 accessories and not for its length.
  std::vector<std::uint8_t> many = WriteHFlowTemplateData(0, 0, std::vector<ZHFlowAccessoryDesc>(18, beer));
  EXPECT_FALSE(data.Open(many.data(), std::uint32_t(many.size()), "test"));
  EXPECT_FALSE(data.IsOpen());
}

}  // namespace
}  // namespace vq::test
