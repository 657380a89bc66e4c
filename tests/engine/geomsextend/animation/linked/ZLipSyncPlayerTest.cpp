#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using test::LinkedTest;
using test::RecordingSound;

// Speech data: header words 1 and 2, the segment length, the expression, then channel blocks
// {id, key count, keys {frame, value}}.
std::vector<std::uint8_t> Speech(float segment, std::uint16_t expression,
                                 const std::vector<std::pair<int, std::vector<std::pair<int, int>>>>& channels) {
  std::vector<std::uint8_t> d(16, 0);
  d[0] = 1;
  d[4] = 2;
  d[8] = std::uint8_t(channels.size());
  std::memcpy(d.data() + 10, &segment, 4);
  d[14] = std::uint8_t(expression & 0xFF);
  d[15] = std::uint8_t(expression >> 8);
  for (const auto& [id, keys] : channels) {
    d.insert(d.end(), {std::uint8_t(id), 0, std::uint8_t(keys.size() & 0xFF), std::uint8_t(keys.size() >> 8)});
    for (const auto& [frame, value] : keys)
      d.insert(d.end(), {std::uint8_t(frame & 0xFF), std::uint8_t(frame >> 8), std::uint8_t(value)});
  }
  return d;
}

// One key gives its value; two keys blend linearly; three a quadratic Bezier; with a key
// before and two after, Catmull-Rom; past the last pair the channel ends on its last value.
TEST(ZLipSyncPlayer, ChannelEvaluation) {
  struct Case {
    std::vector<std::pair<int, int>> keys;
    float seconds;
    float value;  // x 256
    bool active;
  } cases[] = {
      {{{0, 64}}, 3.0f, 64.0f, true},
      {{{0, 0}, {25, 200}}, 0.5f, 100.0f, true},
      {{{0, 0}, {10, 100}, {20, 0}}, 0.2f, 37.5f, true},                 // u = 0.25 over 0..20
      {{{0, 0}, {10, 100}, {20, 0}, {30, 100}, {40, 0}}, 0.6f, 50.0f, true},  // k = 1, u = 0.5
      {{{0, 0}, {10, 100}, {10, 40}}, 0.4f, 40.0f, true},                // equal frames: the later key
      {{{0, 0}, {10, 100}}, 2.0f, 100.0f, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data = Speech(0.0f, 0, {{3, c.keys}});
    ZLipSyncPlayer player;
    ASSERT_TRUE(player.Init(data.data(), data.data(), data.size()));
    const float v = player.GetChannelValue(0, c.seconds);
    const float expected =
        c.keys.size() == 5 ? 0.5f * (2.0f * 100 + (0 - 0) * 0.5f + (2.0f * 0 - 5.0f * 100 + 4.0f * 0 - 100) * 0.25f +
                                     (3.0f * 100 - 0 - 3.0f * 0 + 100) * 0.125f)
                           : c.value;
    EXPECT_NEAR(v * 256.0f, expected, 1e-3f) << c.keys.size() << " keys at " << c.seconds;
    EXPECT_EQ(player.m_Channels[0].m_bActive, c.active) << c.keys.size();
  }
}

TEST(ZLipSyncPlayer, BlocksMustLieInTheWindowAndIdsBeValid) {
  std::vector<std::uint8_t> data = Speech(0.0f, 130, {{5, {{0, 10}, {5, 20}}}, {60, {{0, 1}}}, {7, {}}});
  ZLipSyncPlayer player;
  ASSERT_TRUE(player.Init(data.data(), data.data(), data.size()));
  EXPECT_EQ(player.GetChannelCount(), 3);
  EXPECT_EQ(player.GetChannelId(0), 5);
  EXPECT_EQ(player.GetChannelId(1), 0);  // id 60 is out of range: inactive, no keys
  EXPECT_FALSE(player.m_Channels[1].m_bActive);
  EXPECT_EQ(player.GetChannelId(2), 0);  // no keys
  EXPECT_EQ(player.GetExpression(), 30);
  EXPECT_FLOAT_EQ(player.GetChannelValue(1, 1.0f), 0.0f);
  // The window ends inside the last key of the first block: the parse fails.
  ZLipSyncPlayer cut;
  EXPECT_FALSE(cut.Init(data.data(), data.data(), 16 + 4 + 5));
  // Data that starts outside the window.
  EXPECT_FALSE(cut.Init(data.data(), data.data() + 1, data.size()));
  ZLipSyncPlayer none;
  std::vector<std::uint8_t> plain = Speech(0.0f, 0, {});
  ASSERT_TRUE(none.Init(plain.data(), plain.data(), plain.size()));
  EXPECT_EQ(none.GetExpression(), 255);
}

// The linked object's player: speech outside the sound engine's window is refused; a player
// re-reads its speech each segment and ends when the new data no longer fits.
TEST_F(LinkedTest, LipSyncFollowsTheSpeechSound) {
  RecordingSound sound;
  ZLNKOBJ* body = MakeCharacter();
  std::vector<std::uint8_t> outside = Speech(0.0f, 0, {{5, {{0, 10}}}});
  EXPECT_EQ(body->StartLipSync(outside.data(), 1.0f, 9, 1.0f), nullptr);
  EXPECT_EQ(body->StartLipSync(nullptr, 1.0f, 9, 1.0f), nullptr);
  EXPECT_FALSE(body->UpdateLipSync());

  const std::vector<std::uint8_t> speech = Speech(0.5f, 0, {{5, {{0, 10}, {25, 110}}}});
  std::copy(speech.begin(), speech.end(), sound.speechWindow.begin() + 100);
  sound.speechAt[9] = 100;
  scene->now = 2048;
  ZLipSyncPlayer* player = body->StartLipSync(sound.speechWindow.data() + 100, 1.5f, 9, 2.0f);
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->m_fStartTime, 2.0f);
  EXPECT_FLOAT_EQ(player->m_fEndTime, 5.0f);
  EXPECT_FLOAT_EQ(player->m_fTimeScale, 2.0f);
  EXPECT_NEAR(player->GetChannelValue(0, 3.0f) * 256.0f, 60.0f, 1e-3f);  // 0.5 s of key time
  EXPECT_EQ(player->GetChannelValue(0, 1.0f), 0.0f);                      // before the start
  // The next segment is due after time scale x segment length = 1 s.
  scene->now = 2048 + 1000;
  EXPECT_TRUE(body->UpdateLipSync());
  EXPECT_EQ(player->m_nSegment, 0);
  scene->now = 2048 + 1024;
  EXPECT_TRUE(body->UpdateLipSync());
  EXPECT_EQ(player->m_nSegment, 1);
  EXPECT_FLOAT_EQ(player->m_fSegmentStart, 3.0f);
  // The sound's data moved to the window's very end: it no longer fits, the player ends.
  std::copy(speech.begin(), speech.begin() + 20, sound.speechWindow.end() - 20);
  sound.speechAt[9] = sound.speechWindow.size() - 20;
  scene->now = 2048 + 3 * 1024;
  EXPECT_FALSE(body->UpdateLipSync());
  EXPECT_EQ(body->GetLipSync(), nullptr);

  // Stopping: another sound's stop leaves the player, a forced one frees it.
  ASSERT_NE(body->StartLipSync(sound.speechWindow.data() + 100, 1.0f, 9, 1.0f), nullptr);
  EXPECT_FALSE(body->StopLipSync(8, false));
  EXPECT_NE(body->GetLipSync(), nullptr);
  EXPECT_TRUE(body->StopLipSync(8, true));
  EXPECT_EQ(body->GetLipSync(), nullptr);
  EXPECT_TRUE(body->StopLipSync(8, false));
}

}  // namespace
}  // namespace vq
