// What the DieselPower back-end makes heard, rendered by OpenAL Soft's loopback device below
// the library: a tone played through a voice comes out at its frequency, moved by its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"
#include "platform/dsound/openal/OpenAlDevice.h"
#include "tests/engine/audio/synth/SoundBank.h"

namespace vq {
namespace {

constexpr int kOut = dsound::kPrimaryRate;
// A new bank gives its first sound this offset. The assertion on Add checks it, because the play
// record finds the tone by this number alone.
constexpr std::uint32_t kToneHeaderAt = 52;
// The tone begins 64 bytes into the sample bank, behind zeros, so the data offset in the header
// has to be followed.
constexpr std::uint32_t kToneDataAt = 64;

// Samples are interleaved stereo, so frame i of a channel is at 2 * i + channel. The range counts
// frames, and an empty one would divide by zero.
double Rms(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[2 * i + channel]) * double(s[2 * i + channel]);
  return std::sqrt(sum / double(to - from));
}

// Frequency from the rising zero crossings, placed between samples by interpolation.
double Frequency(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    const double a = s[2 * (i - 1) + channel], b = s[2 * i + channel];
    // A sample of exactly 0 ends a crossing but cannot begin the next, so it is counted once.
    if (a < 0 && b >= 0) {
      // With a = -100 and b = 300 the line meets zero a quarter of the way along: -100 / -400 =
      // 0.25.
      const double t = double(i - 1) + a / (a - b);
      if (count == 0) first = t;
      last = t;
      ++count;
    }
  }
  // n crossings span n - 1 periods. Fewer than two give 0, which no expected frequency accepts.
  return count < 2 ? 0 : (count - 1) * double(kOut) / (last - first);
}

TEST(DieselPowerHeard, AToneComesOutAtItsFrequency) {
  struct Case {
    std::int32_t pitch;
    double hz;
  };
  const Case cases[] = {{0, 1000}, {1200, 2000}, {-1200, 500}};
  // A 1 kHz tone at −10 dBFS in a 22,050 Hz mono sound, played centred as a plain voice.
  const double amplitude = 32767 * std::pow(10.0, -10 / 20.0);
  // Two seconds of sound still last one second an octave up, past the 0.7 s where measuring stops.
  const std::size_t frames = 22050 * 2;
  std::vector<std::uint8_t> samples(kToneDataAt + frames * 2, 0);
  for (std::size_t i = 0; i < frames; ++i)
    StoreLE16(samples.data() + kToneDataAt + 2 * i,
              std::uint16_t(std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000 * double(i) / 22050)))));
  test::SoundBank headers;
  ASSERT_EQ(headers.Add(test::PcmHeader(std::int32_t(kToneDataAt), std::int32_t(frames * 2))), kToneHeaderAt);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " cents");
    std::string why;
    dsound::OpenAlDevice* device = dsound::CreateLoopbackDevice(&why);
    if (device == nullptr) GTEST_SKIP() << "no OpenAL loopback device: " << why;
    {
      ZSynthChannel channel;
      // The added reference goes to the synthesiser; the test keeps its own for RenderFrames until
      // the Release after this block.
      ZSynthDP synth([device]() -> dsound::Device* {
        device->AddRef();
        return device;
      });
      synth.SetVoiceCount(8);
      synth.SetChannel(&channel);
      ASSERT_TRUE(synth.Start());
      synth.SetHeaderBank(headers.bytes);
      synth.SetSampleBank(samples);
      ZPlayCommand play;
      play.opcode = SYNTHCMD_PLAY;
      play.flags = synthrec::kPlayStartRequest;
      play.instanceId = 9;
      play.headerOffset = kToneHeaderAt;
      play.kind = synthrec::kKindPlain;
      play.volume = 100;
      play.pitch = c.pitch;
      ZSynthRecordWriter w(channel.GetCommandArea(), synthrec::kCommandAreaSize);
      w.Play(play);
      w.End();
      synth.ExecuteCommands();

      std::vector<std::int16_t> out(std::size_t(kOut) * 3 / 4 * 2);
      constexpr std::size_t kTick = kOut * 12 / 1000;
      for (std::size_t done = 0; done < out.size() / 2;) {
        // The voice is started by Update, not by the play record, so it runs before the first
        // frames are rendered.
        synth.Update();
        const std::size_t n = std::min(kTick, out.size() / 2 - done);
        ASSERT_TRUE(dsound::Succeeded(device->RenderFrames(std::uint32_t(n), out.data() + 2 * done)));
        done += n;
      }
      // Past the first 0.2 s (the device's start), half a second of steady tone.
      const std::size_t from = kOut / 5, to = from + kOut / 2;
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(Frequency(out, ch, from, to), c.hz, c.hz * 0.01) << "channel " << ch;
        // A sine's RMS is its peak over √2, so 0 dB means full level on either side. A centre
        // position that cost 3 dB would miss the 1 dB margin.
        EXPECT_NEAR(20 * std::log10(Rms(out, ch, from, to) / (amplitude / std::sqrt(2.0))), 0.0, 1.0)
            << "channel " << ch;
      }
      synth.Shutdown();
    }
    device->Release();
  }
}

}  // namespace
}  // namespace vq
