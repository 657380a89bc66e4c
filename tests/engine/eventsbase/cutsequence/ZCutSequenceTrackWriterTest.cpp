// The cut-sequence track writer: what it writes binds and reads back field by field, filled
// shots get one key a frame blended between the given keys, and shots the reader would refuse
// are refused here.
#include "engine/eventsbase/cutsequence/ZCutSequenceTrackWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace {

// Position y and z are the same in keys made here, so a blend between two of them must leave y at
// 2. The factor 0.017453292 turns degrees into the radians that SetAxisAngle is given.
ZCutSequenceKey WriterKey(std::uint32_t frame, float x, float degreesAboutY, float fov) {
  ZCutSequenceKey key;
  key.frame = frame;
  key.position = ZVec3{x, 2.0f, 3.0f};
  ZMat3::SetAxisAngle(key.rotation, degreesAboutY * 0.017453292f, ZVec3{0.0f, 1.0f, 0.0f});
  key.fov = fov;
  return key;
}

// Writes one shot as given and one filled, then reads both back through Bind, so writer and reader
// must agree on the layout. The first shot's header values all differ from one another, so two
// swapped fields would show.
TEST(ZCutSequenceTrackWriter, WritesShotsThatBindAndFillsFrameByFrame) {
  ZCutSequenceShotDesc first;
  first.shot.fadeIn = 5;
  first.shot.fadeInColour = 0x102030;
  first.shot.fadeOut = 7;
  first.shot.fadeOutColour = 0x405060;
  first.shot.clearColour = 0x778899;
  first.shot.nearClip = 2.0f;
  first.shot.farClip = 900.0f;
  first.shot.valueA = 1.5f;
  first.shot.valueB = -2.5f;
  first.shot.flagC = 1;
  first.shot.flagD = 3;
  first.shot.keyCount = 99;  // the keys given decide the count
  first.keys = {WriterKey(300, 0.0f, 0.0f, 1.0f), WriterKey(310, 10.0f, 0.0f, 1.2f), WriterKey(330, 0.0f, 0.0f, 1.0f)};
  ZCutSequenceShotDesc second;
  // Frames 330 to 342 inclusive make 342 - 330 + 1 = 13 keys out of the three given. The gaps are
  // unequal, 10 and 2 frames, so a blend has to use the gap its own frame lies in.
  second.fill = true;
  second.keys = {WriterKey(330, 0.0f, 0.0f, 0.5f), WriterKey(340, 100.0f, 90.0f, 1.5f), WriterKey(342, 80.0f, 90.0f, 1.5f)};

  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteCutSequenceTrack({first, second}, bytes, error)) << error;
  // Eight leading bytes, two shot records, then 3 given and 13 filled keys: 16 key records and
  // nothing more.
  EXPECT_EQ(bytes.size(), 8 + 2 * kCutsShotBytes + (3 + 13) * kCutsKeyBytes);
  EXPECT_EQ(LoadLE32(bytes.data() + 8 + 48), 0u) << "the key-address word is written as 0";
  ZCutSequenceTrack track;
  ASSERT_TRUE(track.Bind(bytes.data(), bytes.size(), "writer"));
  ASSERT_EQ(track.GetShotCount(), 2);

  const ZCutSequenceShot& shot = track.GetShot(0);
  EXPECT_EQ(shot.keyCount, 3u);
  EXPECT_EQ(shot.fadeIn, 5u);
  EXPECT_EQ(shot.fadeInColour, 0x102030u);
  EXPECT_EQ(shot.fadeOut, 7u);
  EXPECT_EQ(shot.fadeOutColour, 0x405060u);
  EXPECT_EQ(shot.clearColour, 0x778899u);
  EXPECT_FLOAT_EQ(shot.nearClip, 2.0f);
  EXPECT_FLOAT_EQ(shot.farClip, 900.0f);
  EXPECT_FLOAT_EQ(shot.valueA, 1.5f);
  EXPECT_FLOAT_EQ(shot.valueB, -2.5f);
  EXPECT_EQ(shot.flagC, 1);
  EXPECT_EQ(shot.flagD, 3);
  EXPECT_EQ(track.GetKey(0, 1).frame, 310u);
  EXPECT_FLOAT_EQ(track.GetKey(0, 1).position.x, 10.0f);
  EXPECT_FLOAT_EQ(track.GetKey(0, 1).fov, 1.2f);

  // The filled shot: frames 330 to 342, blended between the given keys around each frame.
  EXPECT_EQ(track.GetShot(1).keyCount, 13u);
  struct Case {
    std::uint32_t key, frame;
    // Frame 335 is half way from 330 to 340: x = 50, fov = 0.5 + 0.5 * (1.5 - 0.5) = 1.0, turn =
    // 45 degrees. Frame 341 is half way from 340 to 342, so x drops from 100 to 90. Keys 0, 10 and
    // 12 fall on given keys and must equal them.
    float x, fov, degrees;
  } cases[] = {{0, 330, 0.0f, 0.5f, 0.0f},    {5, 335, 50.0f, 1.0f, 45.0f},  {10, 340, 100.0f, 1.5f, 90.0f},
               {11, 341, 90.0f, 1.5f, 90.0f}, {12, 342, 80.0f, 1.5f, 90.0f}};
  for (const Case& c : cases) {
    const ZCutSequenceKey key = track.GetKey(1, c.key);
    EXPECT_EQ(key.frame, c.frame) << c.key;
    EXPECT_NEAR(key.position.x, c.x, 1e-3f) << c.key;
    EXPECT_FLOAT_EQ(key.position.y, 2.0f) << c.key;
    EXPECT_NEAR(key.fov, c.fov, 1e-5f) << c.key;
    ZMat3 expected;
    ZMat3::SetAxisAngle(expected, c.degrees * 0.017453292f, ZVec3{0.0f, 1.0f, 0.0f});
    // For a turn about y these entries are the cosine and the two sines of opposite sign, so a
    // turn the wrong way fails as well.
    EXPECT_NEAR(key.rotation.row0.x, expected.row0.x, 2e-3f) << c.key;
    EXPECT_NEAR(key.rotation.row0.z, expected.row0.z, 2e-3f) << c.key;
    EXPECT_NEAR(key.rotation.row2.x, expected.row2.x, 2e-3f) << c.key;
  }
}

TEST(ZCutSequenceTrackWriter, RefusesShotsTheCameraCouldNotPlay) {
  ZCutSequenceShotDesc oneKey;
  oneKey.keys = {WriterKey(0, 0.0f, 0.0f, 1.0f)};
  ZCutSequenceShotDesc falling;
  // Both keys are at frame 10: equal frames are refused, not just falling ones.
  falling.keys = {WriterKey(10, 0.0f, 0.0f, 1.0f), WriterKey(10, 1.0f, 0.0f, 1.0f)};
  ZCutSequenceShotDesc endless;
  endless.fill = true;
  // There are two keys and their frames rise, so the length of the fill is what must get this shot
  // refused.
  endless.keys = {WriterKey(0, 0.0f, 0.0f, 1.0f), WriterKey(4000000000u, 1.0f, 0.0f, 1.0f)};
  struct Case {
    const char* what;
    const ZCutSequenceShotDesc* shot;
    const char* says;
  } cases[] = {{"one key", &oneKey, "fewer than two keys"},
               {"frames that do not rise", &falling, "do not rise"},
               {"a fill of billions of frames", &endless, "more than 90000 frames"}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(WriteCutSequenceTrack({*c.shot}, bytes, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace vq
