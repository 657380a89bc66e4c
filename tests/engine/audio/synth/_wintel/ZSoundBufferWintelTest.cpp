#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/synth/ZSynth.h"
#include "platform/dsound/null/NullDevice.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"
#include "tools/vqtool/sound/VqSoundEncode.h"

namespace vq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A voice on a secondary buffer of the null device: the least a back-end does, so the fills
// can be watched in the device's memory while the test moves the device's clock.
class DeviceVoice final : public ZSoundBufferWintel {
 public:
  DeviceVoice(ZSynth* owner, int index, dsound::Device* device) : ZSoundBufferWintel(owner, index), m_pDevice(device) {}
  ~DeviceVoice() override { DropBuffer(); }

  dsound::SoundBuffer* Buffer() const { return m_pBuffer; }
  Bytes Contents() const {
    Bytes out(m_nSize);
    void *a = nullptr, *b = nullptr;
    std::uint32_t na = 0, nb = 0;
    if (m_pBuffer == nullptr || dsound::Failed(m_pBuffer->Lock(0, m_nSize, &a, &na, &b, &nb))) return {};
    std::memcpy(out.data(), a, na);
    m_pBuffer->Unlock(a, 0, b, 0);
    return out;
  }

  bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) override {
    if (!ZSoundBufferWintel::Prepare(header, headerOffset, kind)) return false;
    dsound::BufferDesc desc;
    desc.flags = dsound::bufferflag::kCtrlVolume | dsound::bufferflag::kCtrlFrequency | dsound::bufferflag::kCtrlPan |
                 dsound::bufferflag::kGetCurrentPosition2;
    desc.bufferBytes = m_nSize;
    desc.format = dsound::PcmFormat(std::uint16_t(header.channels), std::uint32_t(header.sampleRate));
    return dsound::Succeeded(m_pDevice->CreateSoundBuffer(desc, &m_pBuffer));
  }
  bool Start() override {
    m_pBuffer->SetCurrentPosition(m_nSize / 2 * std::uint32_t(m_nLastHalf));
    return dsound::Succeeded(m_pBuffer->Play(m_bLoop || IsStreamed() ? dsound::play::kLooping : 0));
  }
  void Stop() override {
    if (m_pBuffer) m_pBuffer->Stop();
    ZSoundBufferWintel::Stop();
  }
  void Release() override {
    DropBuffer();
    ZSoundBufferWintel::Release();
  }
  std::uint32_t GetPlayCursor() override {
    std::uint32_t play = 0;
    if (m_pBuffer) m_pBuffer->GetCurrentPosition(&play, nullptr);
    return play;
  }
  bool LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& p1, std::uint32_t& n1, std::uint8_t*& p2,
                  std::uint32_t& n2) override {
    ++locks;
    void *a = nullptr, *b = nullptr;
    if (dsound::Failed(m_pBuffer->Lock(offset, size, &a, &n1, &b, &n2))) return false;
    p1 = static_cast<std::uint8_t*>(a);
    p2 = static_cast<std::uint8_t*>(b);
    return true;
  }
  void Unlock(std::uint8_t* p1, std::uint32_t n1, std::uint8_t* p2, std::uint32_t n2) override {
    m_pBuffer->Unlock(p1, n1, p2, n2);
  }
  void Resume() override { m_pBuffer->Play(dsound::play::kLooping); }
  void Pause() override { m_pBuffer->Stop(); }
  void UpdatePositioned(ZPlayCommand& c) override { ComputePositionPan(c); }
  void Update3D(ZPlayCommand&) override {}
  void UpdatePan(ZPlayCommand&) override {}
  void UpdateVolumeAndPitch() override {}
  void ApplyChain() override {}

  int locks = 0;

 private:
  void DropBuffer() {
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
  }
  dsound::Device* m_pDevice;
  dsound::SoundBuffer* m_pBuffer = nullptr;
};

// A synthesiser on the null device whose stream file is bytes in memory, read at once.
class TestSynth final : public ZSynth {
 public:
  std::shared_ptr<dsound::NullScript> script = std::make_shared<dsound::NullScript>();
  dsound::NullDevice* device = dsound::CreateNullDevice(script);
  tool::MemoryStreamer* streamer = nullptr;
  std::uint64_t claimedStreamSize = 0;  // what the stream file says it holds (0: its bytes)
  Bytes commands = Bytes(synthrec::kCommandAreaSize);
  Bytes replies = Bytes(synthrec::kReplyAreaSize);

  TestSynth() {
    SetAreas(commands.data(), replies.data());
    EXPECT_TRUE(Start());
  }
  ~TestSynth() override {
    Shutdown();
    device->Release();
  }
  DeviceVoice& Voice(int i) { return static_cast<DeviceVoice&>(*GetVoice(i)); }

  void Play(const ZPlayCommand& play) {
    ZSynthRecordWriter w(commands.data(), synthrec::kCommandAreaSize);
    ASSERT_TRUE(w.Play(play));
    w.End();
    ExecuteCommands();
  }
  // One tick of the synthesiser, then `frames` output frames of the device's clock.
  void Tick(std::uint32_t frames = 0) {
    Update();
    if (frames) device->AdvanceFrames(frames);
  }

 protected:
  std::unique_ptr<_ZSoundBuffer> NewVoice(int index) override {
    return std::make_unique<DeviceVoice>(this, index, device);
  }
  bool Initialize() override { return true; }
  bool IsReplyBlockFree() override { return true; }
  void SignalRepliesReady() override {}
  std::unique_ptr<ZIOStreamer> CreateStreamer() override {
    auto s = std::make_unique<tool::MemoryStreamer>();
    s->Init();
    streamer = s.get();
    return s;
  }
  std::uint64_t GetStreamFileSize() const override {
    return claimedStreamSize ? claimedStreamSize : streamer->file.size();
  }
};

constexpr std::uint32_t kHeaderAt = 52;  // offset 0 means no sound
constexpr std::uint32_t kDataAt = 64;

ZSoundHeader PcmAtData(std::int32_t rate, std::int32_t channels, std::int32_t bytes, bool streamed) {
  return streamed ? test::StreamedPcmHeader(std::int32_t(kDataAt), bytes, rate, channels)
                  : test::PcmHeader(std::int32_t(kDataAt), bytes, rate, channels);
}

// An IMA ADPCM sound of `samples` encoded in 256-byte blocks, its data at kDataAt.
ZSoundHeader AdpcmAtData(std::size_t samples, const Bytes& encoded, bool streamed) {
  ZSoundHeader h = test::AdpcmHeader(std::int32_t(kDataAt), std::int32_t(samples), 256);
  h.encodedSize = std::int32_t(encoded.size());
  if (streamed) h.flags = ZSoundHeader::kFlagStreamed;
  return h;
}

Bytes HeaderBank(const std::vector<ZSoundHeader>& headers) {
  Bytes bank(kHeaderAt + headers.size() * ZSoundHeader::kSize);
  for (std::size_t i = 0; i < headers.size(); ++i) WriteSoundHeader(headers[i], bank.data() + kHeaderAt + i * ZSoundHeader::kSize);
  return bank;
}

// Bytes that say where they came from: little-endian 16-bit counts from `seed`.
Bytes Ramp(std::size_t bytes, std::uint16_t seed = 1) {
  Bytes v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = std::uint8_t(i % 2 ? (seed + i / 2) >> 8 : (seed + i / 2) & 0xFF);
  return v;
}

Bytes WithDataAt(const Bytes& data) {
  Bytes file(kDataAt, 0xEE);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

ZPlayCommand PlayOf(std::uint32_t headerOffset, bool loop, std::uint32_t id = 7) {
  ZPlayCommand c;
  c.opcode = SYNTHCMD_PLAY;
  c.flags = synthrec::kPlayStartRequest;
  c.loop = loop;
  c.instanceId = id;
  c.headerOffset = headerOffset;
  c.priority = 10;
  return c;
}

// Plays the streamed sound of header 0 and gathers what the device buffer receives, in the
// order it is played: the whole first fill, then each half as it is refilled, `halves` times.
// Each step moves the device's clock by exactly half a buffer.
struct StreamRun {
  Bytes heard;
  std::uint32_t size = 0;
  bool started = false;
};
StreamRun RunStream(TestSynth& synth, bool loop, int halves) {
  StreamRun run;
  synth.Play(PlayOf(kHeaderAt, loop));
  DeviceVoice& v = synth.Voice(0);
  for (int t = 0; t < 64 && !v.m_bPlaying; ++t) synth.Tick();
  if (!v.m_bPlaying) return run;
  run.started = true;
  run.size = v.m_nSize;
  run.heard = v.Contents();
  const std::uint32_t half = v.m_nSize / 2;
  const std::uint32_t frameBytes = std::uint32_t(v.m_Header.channels) * 2;
  // Output frames that move this buffer's cursor by half a buffer.
  const std::uint32_t frames =
      std::uint32_t(std::uint64_t(half / frameBytes) * dsound::kPrimaryRate / std::uint32_t(v.m_Header.sampleRate));
  for (int k = 0; k < halves; ++k) {
    synth.Tick(frames);
    synth.Tick();  // the half that was left is refilled once, not again while the cursor stays
    const Bytes now = v.Contents();
    const std::uint32_t at = half * std::uint32_t(k % 2);
    run.heard.insert(run.heard.end(), now.begin() + at, now.begin() + at + half);
  }
  return run;
}

// The first byte where two runs differ (their common length when one is a prefix of the
// other), or -1 when they are equal: a readable failure instead of two long dumps.
long Mismatch(const Bytes& a, const Bytes& b) {
  const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return m.first == a.end() && m.second == b.end() ? -1 : long(m.first - a.begin());
}

// What a sound of `data` looks like played on and on: looping, or followed by silence.
Bytes Expected(const Bytes& data, std::size_t n, bool loop) {
  Bytes out(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (loop || i < data.size()) out[i] = data[i % data.size()];
  return out;
}

TEST(VoiceFill, InMemoryPcmFillsTheWholeSoundOnce) {
  TestSynth synth;
  const Bytes data = Ramp(3000);
  synth.SetHeaderBank(HeaderBank({PcmAtData(22050, 1, 3000, false)}));
  synth.SetSampleBank(WithDataAt(data));
  synth.Play(PlayOf(kHeaderAt, false));
  DeviceVoice& v = synth.Voice(0);
  synth.Tick();
  EXPECT_TRUE(v.m_bPlaying);
  EXPECT_EQ(v.Contents(), data);
  // Played to its end the one-shot stops on the device; the voice stays active and is not filled again.
  synth.Tick(4000);
  synth.Tick();
  std::uint32_t status = 0;
  v.Buffer()->GetStatus(&status);
  EXPECT_EQ(status & dsound::status::kPlaying, 0u);
  EXPECT_TRUE(v.m_bActive);
  EXPECT_EQ(v.locks, 1);
}

TEST(VoiceFill, InMemoryAdpcmIsDecodedWhole) {
  TestSynth synth;
  std::vector<std::int16_t> pcm(505 * 3 + 40);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(9000 * std::sin(0.05 * double(i)));
  const Bytes adpcm = tool::EncodeImaAdpcm(pcm, 63);
  const ZSoundHeader h = AdpcmAtData(pcm.size(), adpcm, false);
  synth.SetHeaderBank(HeaderBank({h}));
  synth.SetSampleBank(WithDataAt(adpcm));
  synth.Play(PlayOf(kHeaderAt, false));
  synth.Tick();

  ZDecodeState reference;
  reference.SetMemorySource(adpcm.data(), std::uint32_t(adpcm.size()));
  std::vector<std::int16_t> expected(pcm.size());
  DecodeImaAdpcm(reference, expected.data(), false, 505, 63, std::uint32_t(pcm.size()), std::uint32_t(pcm.size()));
  const Bytes got = synth.Voice(0).Contents();
  ASSERT_EQ(got.size(), pcm.size() * 2);
  EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size()), 0);
}

TEST(VoiceFill, StreamedPcmRefillsHalfByHalf) {
  struct Case {
    const char* name;
    std::size_t bytes;
    bool loop;
  };
  // A one-shot ending inside a half, and loops whose end falls inside a half too: one longer
  // than the stream's ring, one shorter (the ring then holds several passes).
  const Case cases[] = {
      {"one-shot", 8832 + 4416 * 3 + 1000, false}, {"loop", 90000, true}, {"short loop", 20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSynth synth;
    const Bytes data = Ramp(c.bytes);
    synth.SetHeaderBank(HeaderBank({PcmAtData(22050, 1, std::int32_t(c.bytes), true)}));
    synth.streamer->file = WithDataAt(data);
    synth.streamer->OpenFile("stream");
    const StreamRun run = RunStream(synth, c.loop, 25);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.size, 8832u);  // 0.2 s of 22,050 Hz mono, a multiple of 16
    EXPECT_EQ(Mismatch(run.heard, Expected(data, run.heard.size(), c.loop)), -1);
  }
}

TEST(VoiceFill, AStartOffsetMovesAPcmStreamOnByWholeFrames) {
  struct Case {
    std::int32_t channels, offset;  // offset in 1/256 s
    std::size_t from;               // byte of the sound the buffer starts with
  };
  const Case cases[] = {
      {2, 5, 1720},          // 88,200 bytes a second × 5/256 s = 1,722 bytes: back to a frame of 4
      {1, 5, 860},           // 44,100 bytes a second: 861 bytes, frames of 2
      {2, 10 * 256, 82000},  // 10 s lies past the 200,000-byte sound's end: taken modulo its size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, offset " + std::to_string(c.offset));
    TestSynth synth;
    const Bytes data = Ramp(200000);
    synth.SetHeaderBank(HeaderBank({PcmAtData(22050, c.channels, 200000, true)}));
    synth.streamer->file = WithDataAt(data);
    synth.streamer->OpenFile("stream");
    ZPlayCommand play = PlayOf(kHeaderAt, false);
    play.startOffset = c.offset;
    synth.Play(play);
    DeviceVoice& v = synth.Voice(0);
    for (int t = 0; t < 64 && !v.m_bPlaying; ++t) synth.Tick();
    ASSERT_TRUE(v.m_bPlaying);
    EXPECT_EQ(Mismatch(v.Contents(), Bytes(data.begin() + long(c.from), data.begin() + long(c.from + v.m_nSize))), -1);
  }
}

TEST(VoiceFill, AFailedStreamReadEndsInSilence) {
  TestSynth synth;
  // The file says it holds 200,000 bytes of sound; reads past the first 90,000 fail.
  const Bytes data = Ramp(200000);
  synth.SetHeaderBank(HeaderBank({PcmAtData(22050, 1, 200000, true)}));
  synth.streamer->file = WithDataAt(Bytes(data.begin(), data.begin() + 90000));
  synth.claimedStreamSize = kDataAt + 200000;
  synth.streamer->OpenFile("stream");
  const StreamRun run = RunStream(synth, false, 40);
  ASSERT_TRUE(run.started);
  // What was read plays (whole blocks of the streamer), then silence: nothing replayed.
  const std::size_t read = 16384 * 5;
  ASSERT_GT(run.heard.size(), read + 8832);
  EXPECT_EQ(Bytes(run.heard.begin(), run.heard.begin() + read), Bytes(data.begin(), data.begin() + read));
  EXPECT_EQ(Bytes(run.heard.begin() + read, run.heard.end()), Bytes(run.heard.size() - read, 0));
}

TEST(VoiceFill, StreamedAdpcmDecodesAcrossHalves) {
  TestSynth synth;
  std::vector<std::int16_t> pcm(22050);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(12000 * std::sin(0.03 * double(i)));
  const Bytes adpcm = tool::EncodeImaAdpcm(pcm, 63);
  const ZSoundHeader h = AdpcmAtData(pcm.size(), adpcm, true);
  synth.SetHeaderBank(HeaderBank({h}));
  synth.streamer->file = WithDataAt(adpcm);
  synth.streamer->OpenFile("stream");
  const StreamRun run = RunStream(synth, false, 12);
  ASSERT_TRUE(run.started);

  // The decoder on its own, asked for more than the sound: what it gives after the end too.
  ZDecodeState reference;
  reference.SetMemorySource(adpcm.data(), std::uint32_t(adpcm.size()));
  std::vector<std::int16_t> decoded(pcm.size() + 64);
  DecodeImaAdpcm(reference, decoded.data(), false, 505, 63, std::uint32_t(pcm.size()), std::uint32_t(decoded.size()));
  Bytes expected(decoded.size() * 2);
  std::memcpy(expected.data(), decoded.data(), expected.size());
  EXPECT_EQ(Mismatch(run.heard, Expected(expected, run.heard.size(), false)), -1);
}

TEST(VoiceFill, AnAdpcmGroupDecodesOnceForAllItsVoices) {
  TestSynth synth;
  std::vector<std::int16_t> pcm(22050);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(7000 * std::sin(0.02 * double(i)));
  const Bytes adpcm = tool::EncodeImaAdpcm(pcm, 63);
  const ZSoundHeader h = AdpcmAtData(pcm.size(), adpcm, true);
  synth.SetHeaderBank(HeaderBank({h}));
  synth.streamer->file = WithDataAt(adpcm);
  synth.streamer->OpenFile("stream");
  ZSynthRecordWriter w(synth.commands.data(), synthrec::kCommandAreaSize);
  const std::uint32_t ids[2] = {1, 2};
  const std::int32_t hints[2] = {-1, -1};
  w.GroupBegin(ids, hints, 2);
  for (std::uint32_t id : ids) w.Play(PlayOf(kHeaderAt, false, id));
  w.Simple(SYNTHCMD_GROUPEND);
  w.End();
  synth.ExecuteCommands();
  DeviceVoice& leader = synth.Voice(0);
  DeviceVoice& follower = synth.Voice(1);
  ASSERT_EQ(leader.GetStream(), follower.GetStream());
  for (int t = 0; t < 64 && !(leader.m_bPlaying && follower.m_bPlaying); ++t) synth.Tick();
  ASSERT_TRUE(leader.m_bPlaying && follower.m_bPlaying);
  synth.Tick(4416);
  synth.Tick();

  ZDecodeState reference;
  reference.SetMemorySource(adpcm.data(), std::uint32_t(adpcm.size()));
  std::vector<std::int16_t> decoded(4416 + 2208);
  DecodeImaAdpcm(reference, decoded.data(), false, 505, 63, std::uint32_t(pcm.size()), std::uint32_t(decoded.size()));
  // Both buffers: half 0 holds the next 0.1 s, half 1 still the first fill's second half.
  Bytes want(8832);
  std::memcpy(want.data(), decoded.data() + 4416, 4416);
  std::memcpy(want.data() + 4416, decoded.data() + 2208, 4416);
  EXPECT_EQ(leader.Contents(), want);
  EXPECT_EQ(follower.Contents(), want);
}

std::vector<float> StereoTone(std::size_t frames, int rate) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / rate));
    v[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 660 * double(i) / rate));
  }
  return v;
}

TEST(VoiceFill, StreamedVorbisDecodesAcrossHalves) {
  TestSynth synth;
  const Bytes ogg = tool::EncodeVorbis(StereoTone(44100, 44100), 2, 44100);
  const ZSoundHeader h = test::VorbisHeader(std::int32_t(kDataAt), std::int32_t(ogg.size()), 44100 * 4);
  synth.SetHeaderBank(HeaderBank({h}));
  synth.streamer->file = WithDataAt(ogg);
  synth.streamer->OpenFile("stream");
  const StreamRun run = RunStream(synth, false, 14);
  ASSERT_TRUE(run.started);

  // The same stream through a decoder of its own.
  tool::MemoryStreamer reference;
  reference.file = ogg;
  reference.Init();
  reference.OpenFile("ogg");
  ZIOStreamer::Slot* slot = reference.OpenStream(176400, 0, std::uint32_t(ogg.size()), false, 0, 0, 0, 0);
  reference.PumpMany();
  ZVorbisStream vorbis;
  ASSERT_TRUE(vorbis.Open(reference, *slot));
  Bytes expected;
  Bytes chunk(8192);
  for (int guard = 0; guard < 1000; ++guard) {
    std::uint32_t written = 0;
    vorbis.Decode(chunk.data(), std::uint32_t(chunk.size()), written);
    expected.insert(expected.end(), chunk.begin(), chunk.begin() + written);
    reference.PumpMany(4);
    if (written == 0) break;
  }
  ASSERT_GT(expected.size(), 44100u * 4 - 4096);
  EXPECT_EQ(Mismatch(run.heard, Expected(expected, run.heard.size(), false)), -1);
}

TEST(VoiceFill, StereoLowPassOnlyWhenAsked) {
  for (const bool lowPass : {false, true}) {
    SCOPED_TRACE(lowPass ? "low-pass" : "dry");
    TestSynth synth;
    const Bytes data = Ramp(60000, 3000);
    synth.SetHeaderBank(HeaderBank({PcmAtData(22050, 2, 60000, true)}));
    synth.streamer->file = WithDataAt(data);
    synth.streamer->OpenFile("stream");
    ZPlayCommand play = PlayOf(kHeaderAt, false);
    play.lowPass = lowPass;
    synth.Play(play);
    ZSynthRecordWriter w(synth.commands.data(), synthrec::kCommandAreaSize);
    w.SetVoiceChain(7, 40);
    w.End();
    synth.ExecuteCommands();
    DeviceVoice& v = synth.Voice(0);
    for (int t = 0; t < 64 && !v.m_bPlaying; ++t) synth.Tick();
    ASSERT_TRUE(v.m_bPlaying);
    Bytes expected(data.begin(), data.begin() + v.m_nSize);
    if (lowPass) {
      std::int16_t memory[2] = {};
      ApplyStereoLowPass(reinterpret_cast<std::int16_t*>(expected.data()), v.m_nSize / 4, memory, 40);
    }
    EXPECT_EQ(v.Contents(), expected);
  }
}

// Two tracks, mono and stereo, interleaved frame by frame in the stream: 2 + 4 bytes a frame.
struct TwoTracks {
  static constexpr std::uint32_t kFrames = 22050;
  Bytes mono = Ramp(kFrames * 2, 100), stereo = Ramp(kFrames * 4, 20000), interleaved;
  ZSoundHeader first = PcmAtData(22050, 1, std::int32_t(kFrames * 2), true);
  ZSoundHeader second = PcmAtData(22050, 2, std::int32_t(kFrames * 4), true);
  TwoTracks() {
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      interleaved.insert(interleaved.end(), mono.begin() + f * 2, mono.begin() + f * 2 + 2);
      interleaved.insert(interleaved.end(), stereo.begin() + f * 4, stereo.begin() + f * 4 + 4);
    }
    first.group = ZSoundHeader::kGroupFirst | 2;
    second.group = 1;
  }
  void Load(TestSynth& synth) const {
    synth.SetHeaderBank(HeaderBank({first, second}));
    synth.streamer->file = WithDataAt(interleaved);
    synth.streamer->OpenFile("stream");
  }
  const Bytes& Track(int t) const { return t == 0 ? mono : stereo; }
};

TEST(VoiceFill, MultiTrackVoicePlaysItsOwnTrack) {
  const TwoTracks tracks;
  for (int track = 0; track < 2; ++track) {
    SCOPED_TRACE(track);
    TestSynth synth;
    tracks.Load(synth);
    synth.Play(PlayOf(kHeaderAt + std::uint32_t(track) * ZSoundHeader::kSize, false));
    DeviceVoice& v = synth.Voice(0);
    for (int t = 0; t < 64 && !v.m_bPlaying; ++t) synth.Tick();
    ASSERT_TRUE(v.m_bPlaying);
    const Bytes& own = tracks.Track(track);
    EXPECT_EQ(v.m_nSize, (track == 0 ? 2u : 4u) * 4410);
    EXPECT_EQ(v.Contents(), Bytes(own.begin(), own.begin() + v.m_nSize));
  }
}

TEST(VoiceFill, AGroupReadsItsStreamOnceForEveryTrack) {
  const TwoTracks tracks;
  TestSynth synth;
  tracks.Load(synth);
  ZSynthRecordWriter w(synth.commands.data(), synthrec::kCommandAreaSize);
  const std::uint32_t ids[2] = {1, 2};
  const std::int32_t hints[2] = {-1, -1};
  w.GroupBegin(ids, hints, 2);
  for (int t = 0; t < 2; ++t) w.Play(PlayOf(kHeaderAt + std::uint32_t(t) * ZSoundHeader::kSize, false, ids[t]));
  w.Simple(SYNTHCMD_GROUPEND);
  w.End();
  synth.ExecuteCommands();
  DeviceVoice& leader = synth.Voice(0);
  DeviceVoice& follower = synth.Voice(1);
  ASSERT_EQ(leader.GetStream(), follower.GetStream());
  for (int t = 0; t < 64 && !(leader.m_bPlaying && follower.m_bPlaying); ++t) synth.Tick();
  ASSERT_TRUE(leader.m_bPlaying && follower.m_bPlaying);
  // The first fill, then one half each after the clock moves half a buffer: 0.1 s of frames.
  synth.Tick(4410);
  synth.Tick();
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const DeviceVoice& v = t == 0 ? leader : follower;
    const Bytes& own = tracks.Track(t);
    const std::uint32_t half = v.m_nSize / 2;
    Bytes expected(own.begin() + v.m_nSize, own.begin() + v.m_nSize + half);
    expected.insert(expected.end(), own.begin() + half, own.begin() + v.m_nSize);
    EXPECT_EQ(v.Contents(), expected);
  }
}

}  // namespace
}  // namespace vq
