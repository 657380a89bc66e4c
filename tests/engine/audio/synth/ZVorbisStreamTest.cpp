/*
 * Encodes synthetic tones to Vorbis in memory, decodes them through a ZVorbisStream and judges the
 * PCM by length, pitch and level, since a lossy codec does not give the input samples back. A
 * fixture queues the encoded bytes on a memory streamer; each test then opens the decoder on that
 * slot, and decoding alternates with pumping so that the stream keeps being fed. Other cases cover
 * inputs that must be refused and the conversion of single samples to 16 bits.
 */
#include "engine/audio/synth/ZVorbisStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tools/vqtool/sound/VqMemoryStreamer.h"
#include "tools/vqtool/sound/VqSoundEncode.h"

namespace vq {
namespace {

constexpr int kRate = 44100;

// Interleaved frames, left at even indexes and right at odd ones. A tone of 441 Hz repeats every
// 100 frames at kRate.
std::vector<float> StereoTone(std::size_t frames, double left, double right, double amplitude) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = float(amplitude * std::sin(2 * M_PI * left * double(i) / kRate));
    v[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * right * double(i) / kRate));
  }
  return v;
}

struct VorbisFixture {
  // Declared before the decoder, so it is destroyed after it: the decoder is opened on this
  // streamer and its slot.
  tool::MemoryStreamer streamer;
  ZIOStreamer::Slot* slot = nullptr;
  ZVorbisStream vorbis;
  explicit VorbisFixture(const std::vector<std::uint8_t>& ogg, bool loop = false) {
    streamer.file = ogg;
    streamer.Init();
    streamer.OpenFile("ogg");
    slot = streamer.OpenStream(176400, 0, std::uint32_t(ogg.size()), loop, 0, 0, 0, 0);
    // Reads ahead, so that data is already waiting when a test calls Open.
    streamer.PumpMany();
  }
  // Decodes in requests of `chunk` bytes until `limit` bytes or the end.
  std::vector<std::int16_t> DecodeAll(std::uint32_t chunk, std::size_t limit = ~std::size_t(0)) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(chunk);
    // The limit is tested before each call, so the result can exceed it by up to a chunk less one
    // byte. A looping stream never meets the break below and needs a limit to stop before the
    // guard runs out.
    for (int guard = 0; guard < 100000 && bytes.size() < limit; ++guard) {
      std::uint32_t written = 0;
      const int result = vorbis.Decode(buffer.data(), chunk, written);
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + written);
      streamer.PumpMany(4);
      if (result == ZVorbisStream::kDataEnded && written == 0 && slot->audioLeft == 0 && !slot->loop) break;
    }
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // Little-endian pairs: bytes 0x00, 0x80 give 32768, which becomes -32768 as a signed sample.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
  }
};

// Frequency from the rising zero crossings of one channel of interleaved stereo.
double Frequency(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
  // Crossings at frames 100, 200 and 300 span two periods in 200 frames: 2 * 44100 / 200 = 441 Hz.
  // Fewer than two crossings give 0.
  std::size_t first = 0, last = 0, count = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[2 * (i - 1) + channel] < 0 && s[2 * i + channel] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  return count > 1 ? double(count - 1) * kRate / double(last - first) : 0;
}

// Level relative to a full scale of 32768; a constant 16384 gives about -6.02 dB. The range must
// not be empty, as the sum is divided by its length.
double RmsDb(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
  return 20 * std::log10(std::sqrt(sum / double(to - from)) / 32768.0);
}

TEST(VorbisStream, DecodesTheToneThatWasEncoded) {
  VorbisFixture f(tool::EncodeVorbis(StereoTone(kRate, 440, 1000, 0.5), 2, kRate));
  ASSERT_TRUE(f.vorbis.Open(f.streamer, *f.slot));
  EXPECT_EQ(f.vorbis.GetRate(), kRate);
  const std::vector<std::int16_t> s = f.DecodeAll(8192);
  const std::size_t frames = s.size() / 2;
  EXPECT_NEAR(double(frames), kRate, 2048);
  // Leaves 2000 frames out at each end, so that edge effects of the codec don't count; the
  // tolerance is 1%.
  EXPECT_NEAR(Frequency(s, 0, 2000, frames - 2000), 440, 4.4);
  EXPECT_NEAR(Frequency(s, 1, 2000, frames - 2000), 1000, 10);
  // A sine's RMS is its peak over the root of 2: 0.354 here, about -9.03 dB.
  const double expectedDb = 20 * std::log10(0.5 / std::sqrt(2.0));
  EXPECT_NEAR(RmsDb(s, 0, 2000, frames - 2000), expectedDb, 1.0);
  EXPECT_NEAR(RmsDb(s, 1, 2000, frames - 2000), expectedDb, 1.0);
}

TEST(VorbisStream, SmallRequestsKeepTheRestForTheNextCall) {
  const std::vector<std::uint8_t> ogg = tool::EncodeVorbis(StereoTone(kRate / 2, 300, 600, 0.4), 2, kRate);
  VorbisFixture whole(ogg), pieces(ogg);
  ASSERT_TRUE(whole.vorbis.Open(whole.streamer, *whole.slot));
  ASSERT_TRUE(pieces.vorbis.Open(pieces.streamer, *pieces.slot));
  // 100 bytes are 25 stereo frames, so decoded blocks are split across calls; a lost or repeated
  // sample would make the two outputs differ.
  EXPECT_EQ(pieces.DecodeAll(100), whole.DecodeAll(65536));
}

TEST(VorbisStream, ALoopingStreamGoesOnPastItsEnd) {
  // A quarter second of 500 Hz is 125 whole cycles, so the phase carries on across the loop point.
  const std::vector<std::uint8_t> ogg = tool::EncodeVorbis(StereoTone(kRate / 4, 500, 500, 0.4), 2, kRate);
  VorbisFixture f(ogg, true);
  ASSERT_TRUE(f.vorbis.Open(f.streamer, *f.slot));
  EXPECT_GT(f.slot->loopRestart, 0u);
  const std::vector<std::int16_t> s = f.DecodeAll(8192, std::size_t(kRate) * 4);  // a second's bytes
  ASSERT_GE(s.size() / 2, std::size_t(kRate));
  EXPECT_NEAR(Frequency(s, 0, kRate / 2, kRate), 500, 10);  // the tone goes on after the loop
}

TEST(VorbisStream, StreamsThatCannotBePlayedDoNotOpen) {
  std::vector<std::uint8_t> damaged = tool::EncodeVorbis(StereoTone(4096, 440, 440, 0.5), 2, kRate);
  damaged[0] = 'X';  // no page at the start
  const std::vector<std::uint8_t> junk(20000, 0x5A);
  const std::vector<std::uint8_t> longHeaders =
      tool::EncodeVorbis(StereoTone(4096, 440, 440, 0.5), 2, kRate, 12000);  // headers past 10,240 bytes
  std::vector<float> mono(4096, 0.1f);
  const std::vector<std::uint8_t> monoOgg = tool::EncodeVorbis(mono, 1, kRate);
  const std::vector<const std::vector<std::uint8_t>*> inputs = {&damaged, &junk, &longHeaders, &monoOgg};
  for (const std::vector<std::uint8_t>* bytes : inputs) {
    VorbisFixture f(*bytes);
    EXPECT_FALSE(f.vorbis.Open(f.streamer, *f.slot));
    std::uint8_t out[64];
    // Starts nonzero to prove that Decode clears it even after a failed Open.
    std::uint32_t written = 1;
    EXPECT_EQ(f.vorbis.Decode(out, 64, written), ZVorbisStream::kDataEnded);
    EXPECT_EQ(written, 0u);
  }
}

// A damaged stream decodes to whatever its codebooks say: samples far out of range, infinite
// or NaN saturate (NaN is silence) instead of reaching an unbounded integer conversion.
TEST(VorbisStream, DecodedSamplesOutOfRangeSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  // Scaling is by 32768: 0.5 gives 16384, and 1.0 would give 32768, one past the largest value, so
  // it saturates. -3.1e-5 scales to about -1.02 and becomes -1.
  const struct {
    float sample;
    std::int16_t pcm;
  } cases[] = {{0.5f, 16384},  {-0.5f, -16384}, {0.99999f, 32767},  {-1.0f, -32768}, {1.0f, 32767},
               {1e10f, 32767}, {-1e10f, -32768}, {inf, 32767},      {-inf, -32768},  {std::nanf(""), 0},
               {1.5e-5f, 0},   {-3.1e-5f, -1}};
  for (const auto& c : cases) EXPECT_EQ(VorbisSampleToPcm(c.sample), c.pcm) << c.sample;
}

}  // namespace
}  // namespace vq
