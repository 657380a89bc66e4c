#include "engine/audio/synth/ZSampleDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "tools/vqtool/sound/VqSoundEncode.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

namespace vq {
namespace {

constexpr std::uint32_t kWords = 63;  // a 256-byte mono block: 505 samples
constexpr std::uint32_t kPerBlock = 1 + 8 * kWords;

std::vector<std::int16_t> Sine(std::size_t n, double frequency, double rate, double amplitude) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
  return v;
}

double RmsError(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
  return std::sqrt(sum / double(n));
}

TEST(ImaAdpcm, TheLargestStepSaturates) {
  // Predictor 0, step index 88, then nibble 7: 4095 + 32767 + 16383 + 8191 clamps to 32767.
  const std::uint8_t block[8] = {0, 0, 88, 0, 0x07, 0, 0, 0};
  ZDecodeState state;
  state.SetMemorySource(block, sizeof block);
  std::int16_t out[3] = {};
  EXPECT_EQ(DecodeImaAdpcm(state, out, false, 9, 1, 3, 3), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 32767);
}

TEST(ImaAdpcm, DecodesWhatWasEncodedFromMemory) {
  const std::vector<std::int16_t> pcm = Sine(kPerBlock * 7 + 100, 440, 22050, 12000);
  const std::vector<std::uint8_t> data = tool::EncodeImaAdpcm(pcm, kWords);
  ZDecodeState state;
  state.SetMemorySource(data.data(), std::uint32_t(data.size()));
  std::vector<std::int16_t> out(pcm.size());
  EXPECT_EQ(DecodeImaAdpcm(state, out.data(), false, kPerBlock, kWords, std::uint32_t(pcm.size()),
                           std::uint32_t(out.size())),
            0u);
  // Every block starts exactly on its header sample; the rest follows the tone closely.
  for (std::size_t b = 0; b < pcm.size(); b += kPerBlock) EXPECT_EQ(out[b], pcm[b]);
  EXPECT_LT(RmsError(out.data(), pcm.data(), pcm.size()), 400.0);  // about 27 dB below the tone
}

// A streamed sound in a stream file, behind a streamer that delivers it in small reads.
struct StreamedAdpcm {
  tool::MemoryStreamer streamer;
  ZIOStreamer::Slot* slot = nullptr;
  ZDecodeState state;
  std::vector<std::int16_t> pcm;
  StreamedAdpcm(std::size_t samples, bool loop) {
    pcm = Sine(samples, 300, 22050, 9000);
    std::vector<std::uint8_t> data = tool::EncodeImaAdpcm(pcm, kWords);
    streamer.file = data;
    streamer.Init(32, 256, 300);  // small blocks: words and blocks split across reads
    streamer.OpenFile("adpcm");
    slot = streamer.OpenStream(2000, 0, std::uint32_t(data.size()), loop, 0, 0, 0, 0);
    state.SetStreamSource(&streamer, slot);
  }
  // Decodes `n` samples in calls of `chunk`, pumping whenever a call comes back short.
  std::vector<std::int16_t> Decode(std::size_t n, std::uint32_t chunk, bool loop) {
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(chunk);
    for (int guard = 0; out.size() < n && guard < 100000; ++guard) {
      const std::uint32_t want = std::uint32_t(std::min<std::size_t>(chunk, n - out.size()));
      const std::uint32_t missing =
          DecodeImaAdpcm(state, buffer.data(), loop, kPerBlock, kWords, std::uint32_t(pcm.size()), want);
      out.insert(out.end(), buffer.begin(), buffer.begin() + (want - missing));
      if (missing) streamer.Pump();
    }
    return out;
  }
};

TEST(ImaAdpcm, AStreamDecodedInPiecesEqualsOneDecodeInMemory) {
  const std::size_t samples = kPerBlock * 5 + 37;
  StreamedAdpcm streamed(samples, false);
  const std::vector<std::uint8_t> data = streamed.streamer.file;
  ZDecodeState memory;
  memory.SetMemorySource(data.data(), std::uint32_t(data.size()));
  std::vector<std::int16_t> whole(samples);
  DecodeImaAdpcm(memory, whole.data(), false, kPerBlock, kWords, std::uint32_t(samples), std::uint32_t(samples));
  for (std::uint32_t chunk : {1u, 7u, 333u, 4096u}) {
    StreamedAdpcm s(samples, false);
    EXPECT_EQ(s.Decode(samples, chunk, false), whole) << "chunk " << chunk;
  }
}

TEST(ImaAdpcm, ALoopingStreamWrapsToItsStartWithTheDecoderReset) {
  const std::size_t samples = kPerBlock * 3 + 200;  // the last block is partly used
  StreamedAdpcm s(samples, true);
  const std::vector<std::int16_t> out = s.Decode(samples * 2 + 50, 500, true);
  ASSERT_EQ(out.size(), samples * 2 + 50);
  for (std::size_t i = 0; i < samples + 50; ++i) ASSERT_EQ(out[samples + i], out[i]) << i;
}

TEST(ImaAdpcm, ANonLoopingSoundEndsInSilence) {
  const std::size_t samples = kPerBlock + 20;
  StreamedAdpcm s(samples, false);
  const std::vector<std::int16_t> out = s.Decode(samples + 200, 1000, false);
  ASSERT_EQ(out.size(), samples + 200);
  // The word in hand is finished (at most seven samples past the end), then zeros.
  for (std::size_t i = samples + 7; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(ImaAdpcm, LayoutsThatCannotBeDecodedProduceNothing) {
  const std::uint8_t block[8] = {1, 0, 3, 0, 0x11, 0x11, 0x11, 0x11};
  std::int16_t out[9] = {};
  for (auto [perBlock, words, count] : {std::tuple{9u, 0u, 9u}, std::tuple{10u, 1u, 9u}, std::tuple{9u, 1u, 0u}}) {
    ZDecodeState state;
    state.SetMemorySource(block, sizeof block);
    EXPECT_EQ(DecodeImaAdpcm(state, out, false, perBlock, words, count, 9), 9u);
  }
}

TEST(StereoLowPass, TheMixRunsFromDryToFilteredAtAboutHalfLevel) {
  // A steady level passes the filter; a fast alternation is cut.
  auto run = [](int mix, bool alternate) {
    std::vector<std::int16_t> v(2 * 4000);
    for (std::size_t f = 0; f < 4000; ++f) v[2 * f] = v[2 * f + 1] = std::int16_t(alternate && (f & 1) ? -16000 : 16000);
    std::int16_t previous[2] = {0, 0};
    for (std::size_t at = 0; at < 4000; at += 500) ApplyStereoLowPass(v.data() + 2 * at, 500, previous, mix);
    return v;
  };
  const std::vector<std::int16_t> dry = run(127, true), filteredTone = run(0, true), filteredLevel = run(0, false);
  // Dry: x × 32511 / 65536 plus the small filtered share.
  EXPECT_NEAR(dry[7000], 16000.0 * 32511 / 65536, 200);
  EXPECT_NEAR(dry[7002], -16000.0 * 32511 / 65536, 200);
  // Filtered: a steady level settles near half of it; the alternation nearly vanishes.
  EXPECT_NEAR(filteredLevel[7000], 16000 * 0.5, 400);
  EXPECT_LT(std::abs(filteredTone[7000]), 400);
  EXPECT_EQ(filteredLevel[7000], filteredLevel[7001]);  // both channels alike
}

TEST(MultiTrack, LayoutsAreCheckedAndFramesSplitPerTrack) {
  std::vector<std::uint8_t> a(70624), b(70624), c(70624), d(70624), e(70624);
  std::uint8_t* scratch[5] = {a.data(), b.data(), c.data(), d.data(), e.data()};
  const std::uint32_t rates[5] = {22050, 44100, 22050, 22050, 22050}, channels[5] = {1, 2, 2, 1, 1};
  ZDecodeState state;
  EXPECT_FALSE(SetupMultiTrack(state, 5, rates, channels, scratch, 70624));
  EXPECT_FALSE(SetupMultiTrack(state, 0, rates, channels, scratch, 70624));
  const std::uint32_t zeroRate[2] = {22050, 0};
  EXPECT_FALSE(SetupMultiTrack(state, 2, zeroRate, channels, scratch, 70624));
  EXPECT_FALSE(SetupMultiTrack(state, 2, rates, channels, scratch, 1000));  // 0.2 s does not fit

  ASSERT_TRUE(SetupMultiTrack(state, 3, rates, channels, scratch, 70624));
  EXPECT_EQ(state.frameSize, 2u + 8u + 4u);  // 1 × 2, then 2 × 2 × 2 (twice the rate), then 2 × 2
  EXPECT_EQ(state.framesPerFill, 4410u);
  std::vector<std::uint8_t> frames(14 * 10);
  std::iota(frames.begin(), frames.end(), 0);
  DeinterleaveFrames(state, frames.data(), 10);
  for (std::uint32_t f = 0; f < 10; ++f) {
    EXPECT_EQ(a[2 * f], frames[14 * f]);
    EXPECT_EQ(b[8 * f + 7], frames[14 * f + 2 + 7]);
    EXPECT_EQ(c[4 * f + 3], frames[14 * f + 10 + 3]);
  }
}

}  // namespace
}  // namespace vq
