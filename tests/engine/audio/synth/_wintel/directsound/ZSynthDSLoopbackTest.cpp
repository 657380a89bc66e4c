// What the DirectSound back-end makes heard, rendered by OpenAL Soft's loopback device: a tone
// played through a voice comes out at its frequency and level, moved by the voice's pitch,
// filtered by the voice's low-pass, and followed by a tail in a large room.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"
#include "platform/dsound/openal/OpenAlDevice.h"

namespace vq {
namespace {

constexpr int kOut = dsound::kPrimaryRate;
constexpr std::uint32_t kHeaderAt = 52;
constexpr std::uint32_t kDataAt = 64;

std::vector<std::int16_t> Tone(std::size_t frames, int channels, double hz, int rate, double amplitude) {
  std::vector<std::int16_t> v(frames * std::size_t(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * std::size_t(channels) + std::size_t(c)] =
          std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
  return v;
}

std::vector<std::uint8_t> AsBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) StoreLE16(b.data() + 2 * i, std::uint16_t(samples[i]));
  return b;
}

// RMS of one channel of interleaved stereo over frames [from, to).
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
    if (a < 0 && b >= 0) {
      const double t = double(i - 1) + a / (a - b);
      if (count == 0) first = t;
      last = t;
      ++count;
    }
  }
  return count < 2 ? 0 : (count - 1) * double(kOut) / (last - first);
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// A synthesiser on a loopback device that mixes into memory only when the test renders.
struct Loopback {
  dsound::OpenAlDevice* device = nullptr;
  ZSynthChannel channel;
  std::unique_ptr<ZSynthDS> synth;
  std::string error;

  explicit Loopback(bool eax) {
    device = dsound::CreateLoopbackDevice(&error);
    if (device == nullptr) return;
    const auto opener = [this]() -> dsound::Device* {
      device->AddRef();
      return device;
    };
    ZSynthDS probe(opener);
    EXPECT_TRUE(probe.Probe());
    synth = std::make_unique<ZSynthDS>(opener);
    synth->SetVoiceCount(8);
    synth->SetEaxRequested(eax);
    synth->SetUseHardware(ZSynthDS::DeviceInfo().hardwareOrFlush != 0);
    synth->SetChannel(&channel);
    EXPECT_TRUE(synth->Start());
  }
  ~Loopback() {
    if (synth) synth->Shutdown();
    synth.reset();
    if (device) device->Release();
  }

  ZSynthRecordWriter Writer() { return ZSynthRecordWriter(channel.GetCommandArea(), synthrec::kCommandAreaSize); }
  void Run(ZSynthRecordWriter& w) {
    w.End();
    synth->ExecuteCommands();
  }
  // Renders `frames` output frames, the synthesiser ticking every 12 ms of sound.
  std::vector<std::int16_t> Render(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    constexpr std::size_t kTick = kOut * 12 / 1000;
    for (std::size_t done = 0; done < frames;) {
      synth->Update();
      const std::size_t n = std::min(kTick, frames - done);
      EXPECT_TRUE(dsound::Succeeded(device->RenderFrames(std::uint32_t(n), out.data() + 2 * done)));
      done += n;
    }
    return out;
  }
};

ZSoundHeader Header(std::int32_t rate, std::int32_t channels, std::size_t bytes, bool streamed) {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatPcm;
  h.flags = streamed ? ZSoundHeader::kFlagStreamed : 0;
  h.sampleRate = rate;
  h.bitsPerSample = 16;
  h.channels = channels;
  h.decodedSize = h.encodedSize = std::int32_t(bytes);
  h.dataOffset = std::int32_t(kDataAt);
  return h;
}

// Gives the synthesiser one in-memory sound.
void LoadSound(ZSynthDS& synth, const ZSoundHeader& h, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bank(kHeaderAt + ZSoundHeader::kSize);
  WriteSoundHeader(h, bank.data() + kHeaderAt);
  synth.SetHeaderBank(bank);
  std::vector<std::uint8_t> samples(kDataAt, 0);
  samples.insert(samples.end(), data.begin(), data.end());
  synth.SetSampleBank(samples);
}

ZPlayCommand Play(std::uint32_t opcode, std::int32_t kind, float volume, std::int32_t pitch) {
  ZPlayCommand c;
  c.opcode = opcode;
  c.flags = synthrec::kPlayStartRequest;
  c.instanceId = 9;
  c.headerOffset = kHeaderAt;
  c.kind = kind;
  c.volume = volume;
  c.pitch = pitch;
  c.priority = 5;
  return c;
}

#define SKIP_WITHOUT_LOOPBACK(rig) \
  if ((rig).device == nullptr) GTEST_SKIP() << "no OpenAL loopback device: " << (rig).error

TEST(DirectSoundHeard, AToneComesOutAtItsFrequencyLevelAndPitch) {
  struct Case {
    float volume;
    std::int32_t pitch;
    double hz, db;
  };
  // A 1 kHz tone at −10 dBFS in a 22,050 Hz mono sound, played centred as a plain voice.
  const Case cases[] = {{100, 0, 1000, 0}, {50, 0, 1000, -6.02}, {10, 0, 1000, -20},
                        {100, 1200, 2000, 0}, {100, -1200, 500, 0}, {100, 600, 1500, 0}};
  const double amplitude = 32767 * std::pow(10.0, -10 / 20.0);
  const std::vector<std::int16_t> tone = Tone(22050 * 2, 1, 1000, 22050, amplitude);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + " percent, " + std::to_string(c.pitch) + " cents");
    Loopback rig(false);
    SKIP_WITHOUT_LOOPBACK(rig);
    LoadSound(*rig.synth, Header(22050, 1, tone.size() * 2, false), AsBytes(tone));
    ZSynthRecordWriter w = rig.Writer();
    w.Play(Play(SYNTHCMD_PLAY, synthrec::kKindPlain, c.volume, c.pitch));
    rig.Run(w);
    const std::vector<std::int16_t> out = rig.Render(kOut * 3 / 4);
    // Past the first 0.2 s (the device's start), half a second of steady tone.
    const std::size_t from = kOut / 5, to = from + kOut / 2;
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(Frequency(out, channel, from, to), c.hz, c.hz * 0.01) << "channel " << channel;
      EXPECT_NEAR(Db(Rms(out, channel, from, to) / (amplitude / std::sqrt(2.0))), c.db, 1.0) << "channel " << channel;
    }
  }
}

TEST(DirectSoundHeard, TheLowPassMixFiltersAStreamedStereoSound) {
  // Two tones through the same stream: a low one the filter lets through (at about half level
  // when fully filtered) and a high one it takes far down. The voice's output is measured
  // against the mix applied to the same samples here.
  struct Case {
    double hz;
    int mix;
  };
  const Case cases[] = {{100, 0}, {3000, 0}, {3000, 64}, {3000, 127}};
  const std::string path = ::testing::TempDir() + "vq_lowpass_stream.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, mix " + std::to_string(c.mix));
    Loopback rig(false);
    SKIP_WITHOUT_LOOPBACK(rig);
    const double amplitude = 8000;
    const std::vector<std::int16_t> tone = Tone(kOut * 2, 2, c.hz, kOut, amplitude);
    std::vector<std::uint8_t> file(kDataAt, 0);
    const std::vector<std::uint8_t> bytes = AsBytes(tone);
    file.insert(file.end(), bytes.begin(), bytes.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);

    std::vector<std::uint8_t> bank(kHeaderAt + ZSoundHeader::kSize);
    WriteSoundHeader(Header(kOut, 2, bytes.size(), true), bank.data() + kHeaderAt);
    rig.synth->SetHeaderBank(bank);
    ZSynthRecordWriter w = rig.Writer();
    w.Load(SYNTHCMD_OPENSTREAMFILE, 0, path.c_str());
    ZPlayCommand play = Play(SYNTHCMD_PLAY, synthrec::kKindPlain, 100, 0);
    play.lowPass = 1;
    w.Play(play);
    w.SetVoiceChain(9, c.mix);
    rig.Run(w);
    // The stream fills its ring on the reader thread before the voice starts.
    for (int i = 0; i < 500 && !rig.synth->GetVoice(0)->m_bPlaying; ++i) {
      rig.Render(64);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(rig.synth->GetVoice(0)->m_bPlaying);
    const std::vector<std::int16_t> out = rig.Render(kOut / 2);

    std::vector<std::int16_t> filtered = tone;
    std::int16_t memory[2] = {};
    ApplyStereoLowPass(filtered.data(), std::uint32_t(filtered.size() / 2), memory, c.mix);
    const std::size_t from = kOut / 5, to = kOut * 2 / 5;
    const double expected = Rms(filtered, 0, kOut, kOut + kOut / 5);
    for (int channel = 0; channel < 2; ++channel)
      EXPECT_NEAR(Db(Rms(out, channel, from, to) / expected), 0, 1.0) << "channel " << channel;
    if (c.hz > 1000 && c.mix == 0) {
      EXPECT_LT(Db(expected / (amplitude / std::sqrt(2.0))), -20);
    }
  }
  std::remove(path.c_str());
}

// The listener's own room, sent as the environment block of chain 0 with a listener command.
void SendRoom(Loopback& rig, const ZEaxListenerBlock& room) {
  std::uint8_t env[kEnvironmentBlockBytes] = {};
  EaxToEnvironmentBlock(room, env);
  ZSynthRecordWriter w = rig.Writer();
  w.Simple(SYNTHCMD_ENVBEGIN);
  w.EnvChainHead(1, -1);
  w.EnvReverb(env);
  w.Simple(SYNTHCMD_ENVCHAINEND);
  w.Simple(SYNTHCMD_ENVEND);
  ZListenerCommand l;
  const float rows[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; ++i) l.orientation[i] = rows[i];
  w.Listener(l);
  rig.Run(w);
}

TEST(DirectSoundHeard, ALargeRoomLeavesATail) {
  double tails[2] = {};
  for (int large = 0; large < 2; ++large) {
    SCOPED_TRACE(large ? "large room" : "dry room");
    Loopback rig(true);
    SKIP_WITHOUT_LOOPBACK(rig);
    if (!rig.synth->IsEaxInUse()) GTEST_SKIP() << "the loopback device has no room reverb";
    ZEaxListenerBlock room = dsound::EaxListenerDefaults();
    if (large) {
      room.environmentSize = 100, room.room = 0, room.decayTime = 8, room.decayHFRatio = 1.0f, room.reverb = 0;
    } else {
      room.room = -10000;
    }
    SendRoom(rig, room);
    // A fifth of a second of tone two metres in front of the listener, then silence.
    const std::vector<std::int16_t> burst = Tone(kOut / 5, 1, 500, kOut, 12000);
    LoadSound(*rig.synth, Header(kOut, 1, burst.size() * 2, false), AsBytes(burst));
    ZPlayCommand play = Play(SYNTHCMD_PLAY3D, synthrec::kKind3D, 100, 0);
    play.position[2] = 200;
    play.minDistance = 100;
    play.maxDistance = 100000;
    play.coneOrientation[2] = -1;
    ZSynthRecordWriter w = rig.Writer();
    w.Play(play);
    rig.Run(w);
    const std::vector<std::int16_t> out = rig.Render(kOut);
    EXPECT_GT(Rms(out, 0, kOut / 20, kOut / 5), 300) << "the burst itself is heard";
    // From 0.2 s to 0.6 s after the burst ended.
    tails[large] = Rms(out, 0, kOut * 2 / 5, kOut * 4 / 5);
  }
  EXPECT_LT(tails[0], 5);
  EXPECT_GT(tails[1], 50);
}

}  // namespace
}  // namespace vq
