// A video's sound on the null sound device, whose cursors move only when the test moves its
// clock: the buffer's format and volume, the samples heard in order round the ring, silence
// (not old samples) when the feed falls behind, the bound on what is queued, the play-out at
// the end, and the sound module handing the engine's device over.
#include "engine/audio/soundengine/_wintel/ZMovieSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"
#include "platform/dsound/null/NullDevice.h"
#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Four output frames to one of the stream's: the device's clock moves it by whole frames.
constexpr int kRate = 11025;

// A stereo stream at kRate on a null device, and what its play cursor has passed.
struct StreamRig {
  test::NullDeviceRig rig;
  ZMovieSound movie;
  std::uint32_t cursor = 0;       // the play cursor when the heard samples were last read
  std::vector<std::int16_t> heard;
  std::int16_t next = 1;          // the next sample value the feed writes

  StreamRig() { EXPECT_TRUE(movie.Begin(rig.device, kRate, 2, ZMovieSound::kFullVolume)); }
  // `frames` sample frames whose samples count on from the last ones fed.
  bool Feed(int frames) {
    std::vector<std::int16_t> s(std::size_t(frames) * 2);
    for (auto& v : s) v = next++;
    return movie.Queue(s.data(), s.size());
  }
  // Moves the device on by `frames` of the stream's frames and reads what the cursor passed.
  void Play(int frames) {
    rig.device->AdvanceFrames(std::uint32_t(frames) * dsound::kPrimaryRate / kRate);
    std::uint32_t play = 0;
    ASSERT_EQ(dsound::kOk, movie.GetBuffer()->GetCurrentPosition(&play, nullptr));
    const auto* ring = static_cast<dsound::BaseBuffer*>(movie.GetBuffer())->Ring();
    for (std::uint32_t at = cursor; at != play; at = (at + 2) % movie.GetRingBytes())
      heard.push_back(std::int16_t(ring[at] | ring[at + 1] << 8));
    cursor = play;
  }
  std::size_t LiveBuffers() const { return rig.device->buffers.size(); }
};

// The samples 1, 2, 3, … up to `last`.
std::vector<std::int16_t> Counting(int last) {
  std::vector<std::int16_t> v;
  for (int i = 1; i <= last; ++i) v.push_back(std::int16_t(i));
  return v;
}

TEST(MovieSound, TheBufferHasTheVideosFormatAndVolume) {
  struct Case {
    int rate, channels, volume;
    bool made;
    std::int32_t millibels;
  };
  const Case cases[] = {
      {22050, 1, 32768, true, 0},         {44100, 2, 25559, true, -216},  // "Audio_Volume_Movie" 100
      {8000, 2, 0, true, -10000},         {48000, 1, 65536, true, 0},     // no louder than full
      {11025, 2, 1, true, -9031},         {100000, 2, 32768, true, 0},
      {22050, 3, 32768, false, 0},        {22050, 0, 32768, false, 0},
      {0, 1, 32768, false, 0},            {192000, 2, 32768, false, 0},   // beyond the device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, volume " << c.volume);
    test::NullDeviceRig rig;
    ZMovieSound movie;
    test::ScopedLogCapture log;
    ASSERT_EQ(c.made, movie.Begin(rig.device, c.rate, c.channels, c.volume));
    if (!c.made) {
      EXPECT_EQ(0u, rig.device->buffers.size());
      EXPECT_TRUE(log.Contains("plays silent"));
      continue;
    }
    dsound::BufferDesc desc;
    ASSERT_EQ(dsound::kOk, movie.GetBuffer()->GetCaps(&desc));
    EXPECT_EQ(std::uint32_t(c.rate), desc.format.samplesPerSec);
    EXPECT_EQ(c.channels, desc.format.channels);
    EXPECT_EQ(16, desc.format.bitsPerSample);
    EXPECT_EQ(std::uint32_t(c.rate * c.channels * 2 * 2), desc.bufferBytes);  // two seconds
    EXPECT_NE(0u, desc.flags & dsound::bufferflag::kLocSoftware);           // no voice of the game's
    std::int32_t mb = 1;
    ASSERT_EQ(dsound::kOk, movie.GetBuffer()->GetVolume(&mb));
    EXPECT_EQ(c.millibels, mb);
    std::uint32_t status = 0;
    movie.GetBuffer()->GetStatus(&status);
    EXPECT_EQ(0u, status & dsound::status::kPlaying);  // nothing to play yet
  }
  ZMovieSound movie;
  EXPECT_FALSE(movie.Begin(nullptr, 22050, 2, 32768));
  const std::int16_t s[2] = {1, 2};
  EXPECT_FALSE(movie.Queue(s, 2));  // no stream
}

// A steady feed comes out sample for sample over several turns of the ring; what is queued
// never passes the bound.
TEST(MovieSound, SamplesArriveInOrderRoundTheRing) {
  StreamRig r;
  ASSERT_TRUE(r.Feed(800));
  ASSERT_TRUE(r.Feed(800));
  const std::int16_t half[1] = {7};
  EXPECT_FALSE(r.movie.Queue(half, 1));  // half a stereo frame
  std::uint32_t most = 0;
  for (int step = 0; step < 80; ++step) {  // nearly three turns of the ring
    r.Play(800);
    ASSERT_TRUE(r.Feed(800));
    most = std::max(most, r.movie.GetQueuedBytes());
  }
  r.Play(1600);
  EXPECT_EQ(Counting(82 * 800 * 2), r.heard);
  EXPECT_EQ(0u, r.movie.GetUnderruns());
  EXPECT_EQ(0u, r.movie.GetDroppedBytes());
  EXPECT_LE(most, r.movie.GetMostQueuedBytes());
}

// A feed that falls behind lets the ring run into silence, never into samples played before;
// the samples that come later are heard after the silence, in order.
TEST(MovieSound, AFeedThatFallsBehindIsFollowedBySilenceNotOldSamples) {
  StreamRig r;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.Feed(1000));
  for (int step = 0; step < 8; ++step) {
    r.Play(1000);
    ASSERT_TRUE(r.Feed(1000));
  }
  // The game stalls: the cursor plays what is queued, then runs on past the ring's end over
  // the place of the first samples, which it must not hear again.
  r.Play(16000);
  std::vector<std::int16_t> expected = Counting(11000 * 2);
  expected.resize(expected.size() + 13000 * 2, 0);
  EXPECT_EQ(expected, r.heard);
  // The feed comes back: its samples follow at once, after nothing but silence.
  const std::int16_t resumed = r.next;
  ASSERT_TRUE(r.Feed(2000));
  EXPECT_EQ(1u, r.movie.GetUnderruns());
  r.heard.clear();
  r.Play(3000);
  auto first = std::find(r.heard.begin(), r.heard.end(), resumed);
  ASSERT_NE(r.heard.end(), first);
  EXPECT_TRUE(std::all_of(r.heard.begin(), first, [](std::int16_t v) { return v == 0; }));
  EXPECT_LE(first - r.heard.begin(), 2 * 441);  // no later than the device still takes samples
  std::vector<std::int16_t> tail(first, r.heard.end());
  std::vector<std::int16_t> fed;
  for (int i = 0; i < 4000; ++i) fed.push_back(std::int16_t(resumed + i));
  fed.resize(tail.size(), 0);
  EXPECT_EQ(fed, tail);
}

// A feed that runs ahead is cut at the bound: what fits is heard, the rest is dropped and the
// log says so once.
TEST(MovieSound, WhatIsQueuedAheadIsBounded) {
  StreamRig r;
  test::ScopedLogCapture log;
  ASSERT_TRUE(r.Feed(kRate * 2));  // two seconds at once
  ASSERT_TRUE(r.Feed(kRate));
  EXPECT_EQ(r.movie.GetMostQueuedBytes(), r.movie.GetQueuedBytes());
  EXPECT_EQ(std::uint32_t(kRate * 4), r.movie.GetMostQueuedBytes());  // a second
  EXPECT_EQ(std::uint64_t(2 * kRate * 4), r.movie.GetDroppedBytes());
  int said = 0;
  for (const std::string& line : log.Lines()) said += line.find("runs more than") != std::string::npos;
  EXPECT_EQ(1, said);
  r.Play(kRate * 3 / 2);
  std::vector<std::int16_t> expected = Counting(kRate * 2);
  expected.resize(expected.size() + kRate / 2 * 2, 0);
  EXPECT_EQ(expected, r.heard);
}

// The end lets what is queued play out, then the buffer goes; a new stream or an end with
// nothing queued releases it at once.
TEST(MovieSound, TheEndPlaysOutThenReleasesTheBuffer) {
  StreamRig r;
  ASSERT_TRUE(r.Feed(1600));
  r.Play(400);
  r.movie.End();
  EXPECT_FALSE(r.movie.IsOpen());
  ASSERT_TRUE(r.movie.HasBuffer());
  EXPECT_FALSE(r.Feed(10));  // no more samples
  r.Play(1000);
  r.movie.Service();
  EXPECT_EQ(1u, r.LiveBuffers());
  r.Play(200);
  EXPECT_EQ(Counting(1600 * 2), r.heard);
  r.movie.Service();
  EXPECT_FALSE(r.movie.HasBuffer());
  EXPECT_EQ(0u, r.LiveBuffers());

  ASSERT_TRUE(r.movie.Begin(r.rig.device, kRate, 2, ZMovieSound::kFullVolume));
  r.movie.End();
  EXPECT_EQ(0u, r.LiveBuffers());  // nothing queued: gone at once

  ASSERT_TRUE(r.movie.Begin(r.rig.device, kRate, 2, ZMovieSound::kFullVolume));
  r.cursor = 0;
  ASSERT_TRUE(r.Feed(1600));
  r.movie.End();
  ASSERT_TRUE(r.movie.Begin(r.rig.device, kRate, 1, ZMovieSound::kFullVolume));
  EXPECT_EQ(1u, r.LiveBuffers());  // the one playing out made way
}

// The module's frame update runs the engine's, which needs a scene.
class MovieSoundModule : public test::SceneTest {
 protected:
  MovieSoundModule() : test::SceneTest(test::RoomSceneSizes()) {}
};

// The platform sound module plays a video's sound on its engine's device, beside the game's
// voices and not paused with them; without that device the video plays silent.
TEST_F(MovieSoundModule, PlaysOnTheEnginesDevice) {
  test::ScopedBackendDescriptors keep;
  test::NullDeviceRig rig;
  test::VariableHost ini, userHost;
  CConfiguration user{userHost};
  ZSoundWintelModule module;
  module.Engine().SetDeviceOpeners({rig.Opener(), rig.Opener()});
  module.Engine().SetVariables(&ini);
  module.Engine().SetConfiguration(&user);
  const std::int16_t s[4] = {1, 2, 3, 4};
  EXPECT_FALSE(module.BeginMovieSound(22050, 2, 25559));  // no engine started
  EXPECT_FALSE(module.QueueMovieSound(s, 4));

  ASSERT_TRUE(module.Startup());
  const std::size_t gameBuffers = rig.device->buffers.size();
  ASSERT_TRUE(module.BeginMovieSound(22050, 2, 25559));
  EXPECT_EQ(gameBuffers + 1, rig.device->buffers.size());
  EXPECT_EQ(rig.device->buffers.back(), module.MovieSound().GetBuffer());
  module.SetPaused(true, true);
  EXPECT_TRUE(module.QueueMovieSound(s, 4));
  std::uint32_t status = 0;
  module.MovieSound().GetBuffer()->GetStatus(&status);
  EXPECT_NE(0u, status & dsound::status::kPlaying);
  module.EndMovieSound();
  rig.device->AdvanceFrames(441);
  module.Update();
  EXPECT_FALSE(module.MovieSound().HasBuffer());
  EXPECT_EQ(gameBuffers, rig.device->buffers.size());

  ASSERT_TRUE(module.BeginMovieSound(22050, 2, 25559));
  ASSERT_TRUE(module.QueueMovieSound(s, 4));
  module.Shutdown();  // the movie's buffer goes with the engine's device
  EXPECT_FALSE(module.MovieSound().HasBuffer());
  EXPECT_FALSE(module.BeginMovieSound(22050, 2, 25559));

  test::VariableHost dieselOnly;
  dieselOnly.vars = {{"EnableDirectSound", "0"}, {"EnableDieselPower", "1"}};
  ZSoundWintelModule diesel;
  diesel.Engine().SetDeviceOpeners({rig.Opener(), rig.Opener()});
  diesel.Engine().SetVariables(&dieselOnly);
  diesel.Engine().SetConfiguration(&user);
  ASSERT_TRUE(diesel.Startup());
  EXPECT_FALSE(diesel.BeginMovieSound(22050, 2, 25559));
  diesel.Shutdown();
}

}  // namespace
}  // namespace vq
