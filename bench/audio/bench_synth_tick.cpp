// The synthesiser's tick with 124 voices on the OpenAL loopback device, against the same fills
// done with common libraries and plain OpenAL calls on a loopback device of its own:
//  - 60 in-memory PCM voices and 60 in-memory IMA ADPCM voices (mono, 22,050 Hz, 6,102
//    samples each, a tone of its own per voice, ADPCM made by the tool's encoder) and 4
//    streamed Ogg Vorbis voices (stereo, 44,100 Hz, 1 s each, the tool's encoder, from a
//    stream file through the streamer's reader thread), all started by one command batch.
//  - The engine's side: ZSynthDS executes the batch, then ticks (Update) while the device
//    renders 12 ms of output after each tick. In-memory voices fill their device buffer once
//    with the whole sound; streamed voices refill the half of their 0.2 s buffer the device
//    has just played.
//  - The anchor: libsndfile decodes each in-memory sound from a WAV in memory
//    (sf_readf_short) into an OpenAL buffer played on a source of a pool; ov_read decodes each
//    Vorbis stream, over callbacks handing it the same bytes 8,192 at a time, into a queue of
//    two 0.1 s buffers that are refilled as OpenAL reports them processed; each tick every
//    source's state is read (how a plain OpenAL user learns that a sound ended), and the
//    device renders the same 12 ms.
// A run is one session: the batch (or the anchor's starts), then 42 ticks (0.5 s of sound);
// the time reported is the mean time of a tick, rendering included on both sides, setting up
// and tearing down the session not. Before timing, the device buffer of every voice after its
// first fill is compared with the anchor's decoded samples: equal for PCM and ADPCM, at most 1
// apart for Vorbis (the engine truncates the decoder's floats, ov_read rounds them).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSndfileMemory.h"
#include "bench/support/BenchVorbisMemory.h"
#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"
#include "platform/dsound/openal/OpenAlDevice.h"
#include "tools/vqtool/sound/VqSoundEncode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kPcmVoices = 60, kAdpcmVoices = 60, kVorbisVoices = 4;
constexpr int kMemoryVoices = kPcmVoices + kAdpcmVoices;
constexpr int kVoices = kMemoryVoices + kVorbisVoices;
constexpr int kMemoryRate = 22050, kVorbisRate = 44100;
constexpr std::uint32_t kAdpcmBlock = 512, kAdpcmWords = kAdpcmBlock / 4 - 1, kAdpcmPerBlock = 1 + 8 * kAdpcmWords;
constexpr std::uint32_t kMemorySamples = 6 * kAdpcmPerBlock;  // whole blocks: libsndfile reads no partial one
constexpr std::uint32_t kVorbisFrames = kVorbisRate;
constexpr std::uint32_t kVorbisRing = kVorbisRate / 5 * 4;  // 0.2 s of stereo 16-bit, the engine's stream buffer
constexpr std::uint32_t kTickFrames = kVorbisRate * 12 / 1000;
constexpr int kTicks = 42;
constexpr std::uint32_t kHeaderSize = vq::ZSoundHeader::kSize;

std::vector<std::int16_t> Tone(std::size_t frames, int channels, int rate, double hz) {
  std::vector<std::int16_t> pcm(frames * std::size_t(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    const double v = 0.3 * std::sin(2 * M_PI * hz * t) + 0.1 * std::sin(2 * M_PI * 2.7 * hz * t + 0.3);
    for (int c = 0; c < channels; ++c) pcm[f * std::size_t(channels) + std::size_t(c)] = std::int16_t(v * 32767);
  }
  return pcm;
}

Bytes AsBytes(const std::vector<std::int16_t>& samples) {
  Bytes b(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) vq::StoreLE16(b.data() + 2 * i, std::uint16_t(samples[i]));
  return b;
}

// A mono WAV in memory around `data`: 16-bit PCM, or IMA ADPCM in 512-byte blocks with the
// fact chunk giving the sample count.
Bytes Wav(const Bytes& data, bool adpcm) {
  const std::uint32_t fmt = adpcm ? 20 : 16;
  const std::uint32_t fact = adpcm ? 12 : 0;
  Bytes w(20 + fmt + fact + 8 + data.size());
  std::uint8_t* p = w.data();
  std::memcpy(p, "RIFF", 4);
  vq::StoreLE32(p + 4, std::uint32_t(w.size() - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  vq::StoreLE32(p + 16, fmt);
  vq::StoreLE16(p + 20, adpcm ? 0x11 : 1);
  vq::StoreLE16(p + 22, 1);
  vq::StoreLE32(p + 24, kMemoryRate);
  vq::StoreLE32(p + 28, adpcm ? kMemoryRate * kAdpcmBlock / kAdpcmPerBlock : kMemoryRate * 2);
  vq::StoreLE16(p + 32, adpcm ? kAdpcmBlock : 2);
  vq::StoreLE16(p + 34, adpcm ? 4 : 16);
  p += 36;
  if (adpcm) {
    vq::StoreLE16(p, 2);
    vq::StoreLE16(p + 2, kAdpcmPerBlock);
    std::memcpy(p + 4, "fact", 4);
    vq::StoreLE32(p + 8, 4);
    vq::StoreLE32(p + 12, kMemorySamples);
    p += 16;
  }
  std::memcpy(p, "data", 4);
  vq::StoreLE32(p + 4, std::uint32_t(data.size()));
  std::memcpy(p + 8, data.data(), data.size());
  return w;
}

// Every sound of the session, its header bank, sample bank and stream file, and what each
// sound decodes to.
struct Sounds {
  std::vector<std::uint8_t> headers = Bytes(kHeaderSize, 0);  // offset 0 is no sound
  Bytes samples = Bytes(16, 0);
  Bytes streamFile = Bytes(16, 0);
  std::vector<Bytes> wavs;             // in-memory sounds, for libsndfile
  std::vector<Bytes> vorbis;           // streamed sounds, for ov_read
  std::vector<std::uint32_t> offsets;  // header offset by voice
  std::vector<Bytes> decoded;          // in-memory: the whole sound; streamed: the first 0.2 s
  std::string streamPath;

  Sounds() {
    for (int v = 0; v < kMemoryVoices; ++v) {
      const bool adpcm = v >= kPcmVoices;
      const std::vector<std::int16_t> tone = Tone(kMemorySamples, 1, kMemoryRate, 200 + 23 * v);
      const Bytes data = adpcm ? vq::tool::EncodeImaAdpcm(tone, kAdpcmWords) : AsBytes(tone);
      vq::ZSoundHeader h;
      h.formatTag = adpcm ? vq::ZSoundHeader::kFormatImaAdpcm : vq::ZSoundHeader::kFormatPcm;
      h.sampleRate = kMemoryRate;
      h.channels = 1;
      h.bitsPerSample = adpcm ? 4 : 16;
      h.blockSize = adpcm ? std::int32_t(kAdpcmBlock) : 2;
      h.samplesPerBlock = adpcm ? std::int32_t(kAdpcmPerBlock) : 1;
      h.sampleCount = std::int32_t(kMemorySamples);
      h.decodedSize = std::int32_t(kMemorySamples * 2);
      h.encodedSize = std::int32_t(data.size());
      h.dataOffset = std::int32_t(samples.size());
      samples.insert(samples.end(), data.begin(), data.end());
      AddHeader(h);
      wavs.push_back(Wav(data, adpcm));
    }
    for (int v = 0; v < kVorbisVoices; ++v) {
      const std::vector<std::int16_t> tone = Tone(kVorbisFrames, 2, kVorbisRate, 300 + 110 * v);
      std::vector<float> floats(tone.size());
      for (std::size_t k = 0; k < tone.size(); ++k) floats[k] = float(tone[k]) / 32768.0f;
      vorbis.push_back(vq::tool::EncodeVorbis(floats, 2, kVorbisRate));
      vq::ZSoundHeader h;
      h.formatTag = vq::ZSoundHeader::kFormatVorbis;
      h.flags = vq::ZSoundHeader::kFlagStreamed;
      h.sampleRate = kVorbisRate;
      h.channels = 2;
      h.bitsPerSample = 16;
      h.sampleCount = std::int32_t(kVorbisFrames);
      h.decodedSize = std::int32_t(kVorbisFrames * 4);
      h.encodedSize = std::int32_t(vorbis.back().size());
      h.dataOffset = std::int32_t(streamFile.size());
      streamFile.insert(streamFile.end(), vorbis.back().begin(), vorbis.back().end());
      AddHeader(h);
    }
    const char* tmp = std::getenv("TMPDIR");
    streamPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/vq_bench_tick_" + std::to_string(getpid());
    if (FILE* f = std::fopen(streamPath.c_str(), "wb")) {
      std::fwrite(streamFile.data(), 1, streamFile.size(), f);
      std::fclose(f);
    }
  }
  ~Sounds() { std::remove(streamPath.c_str()); }

  void AddHeader(const vq::ZSoundHeader& h) {
    offsets.push_back(std::uint32_t(headers.size()));
    headers.resize(headers.size() + kHeaderSize);
    vq::WriteSoundHeader(h, headers.data() + offsets.back());
  }
};

Sounds& TheSounds() {
  static Sounds sounds;
  return sounds;
}

// ---------------------------------------------------------------------------------------------
// libsndfile and libvorbisfile over bytes in memory.


using Sndfile = vq::bench::SndfileMemory;

using VorbisSource = vq::bench::VorbisMemory;

// Fills `size` bytes from ov_read (silence past the end); false when the stream has ended.
bool OvFill(OggVorbis_File& file, std::uint8_t* out, std::uint32_t size) {
  std::uint32_t at = 0;
  while (at < size) {
    int bitstream = 0;
    const long n = ov_read(&file, reinterpret_cast<char*>(out + at), int(size - at), 0, 2, 1, &bitstream);
    if (n <= 0) break;
    at += std::uint32_t(n);
  }
  std::memset(out + at, 0, size - at);
  return at > 0;
}

// ---------------------------------------------------------------------------------------------
// The engine's side.

struct EngineRig {
  vq::dsound::OpenAlDevice* device = nullptr;
  vq::ZSynthChannel channel;
  std::unique_ptr<vq::ZSynthDS> synth;
  std::string error;
  std::vector<std::int16_t> out = std::vector<std::int16_t>(kTickFrames * 2);

  EngineRig() {
    device = vq::dsound::CreateLoopbackDevice(&error);
    if (device == nullptr) return;
    const auto opener = [this]() -> vq::dsound::Device* {
      device->AddRef();
      return device;
    };
    vq::ZSynthDS probe(opener);
    if (!probe.Probe()) {
      error = "the probe failed";
      return;
    }
    synth = std::make_unique<vq::ZSynthDS>(opener);
    synth->SetVoiceCount(kVoices);
    synth->SetUseHardware(vq::ZSynthDS::DeviceInfo().hardwareOrFlush != 0);
    synth->SetChannel(&channel);
    if (!synth->Start() || synth->GetVoiceCount() != kVoices) {
      error = "the synthesiser does not start with " + std::to_string(kVoices) + " voices";
      synth.reset();
      return;
    }
    LoadBanks();
    vq::ZSynthRecordWriter w(channel.GetCommandArea(), vq::synthrec::kCommandAreaSize);
    w.Load(vq::SYNTHCMD_OPENSTREAMFILE, 0, TheSounds().streamPath.c_str());
    w.End();
    synth->ExecuteCommands();
  }
  ~EngineRig() {
    if (synth) synth->Shutdown();
    synth.reset();
    if (device) device->Release();
  }
  bool Ready() const { return synth != nullptr; }

  void LoadBanks() {
    synth->SetHeaderBank(TheSounds().headers);
    synth->SetSampleBank(TheSounds().samples);
  }
  // Every voice stopped and freed, the stream slots closed; the banks go with them.
  void EndSession() {
    synth->Reset();
    LoadBanks();
  }

  // The session's batch: every sound started once, centred, at full volume.
  void WriteBatch() {
    vq::ZSynthRecordWriter w(channel.GetCommandArea(), vq::synthrec::kCommandAreaSize);
    for (int v = 0; v < kVoices; ++v) {
      vq::ZPlayCommand c;
      c.opcode = vq::SYNTHCMD_PLAY;
      c.flags = vq::synthrec::kPlayStartRequest;
      c.instanceId = std::uint32_t(v + 1);
      c.headerOffset = TheSounds().offsets[std::size_t(v)];
      c.priority = 5;
      w.Play(c);
    }
    w.End();
  }

  // Waits (without rendering, so no half is refilled) until every voice has had its first
  // fill; false when the streams do not buffer within a few seconds.
  bool AwaitFirstFills() {
    for (int i = 0; i < 3000; ++i) {
      synth->Update();
      int filled = 0;
      for (int v = 0; v < synth->GetVoiceCount(); ++v) filled += synth->GetVoice(v)->m_bFilled ? 1 : 0;
      if (filled == kVoices) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

// The device buffer of every voice after its first fill against the anchor's samples.
std::string CompareFirstFills(EngineRig& rig) {
  const Sounds& sounds = TheSounds();
  int compared = 0;
  for (int i = 0; i < rig.synth->GetVoiceCount(); ++i) {
    vq::_ZSoundBuffer* voice = rig.synth->GetVoice(i);
    int v = 0;
    while (v < kVoices && sounds.offsets[std::size_t(v)] != voice->GetHeaderOffset()) ++v;
    if (v == kVoices) return "a voice plays no sound of the batch";
    const Bytes& expected = sounds.decoded[std::size_t(v)];
    std::uint8_t *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    if (voice->m_nSize != expected.size() || !voice->LockBuffer(0, voice->m_nSize, p1, n1, p2, n2) ||
        n1 != voice->m_nSize)
      return "voice " + std::to_string(v) + "'s device buffer is not the size of its sound";
    const int tolerance = v < kMemoryVoices ? 0 : 1;
    for (std::uint32_t k = 0; k + 1 < n1; k += 2) {
      const int a = std::int16_t(vq::LoadLE16(p1 + k)), b = std::int16_t(vq::LoadLE16(expected.data() + k));
      if (std::abs(a - b) > tolerance) {
        voice->Unlock(p1, n1, p2, n2);
        return "voice " + std::to_string(v) + "'s samples differ from the anchor's";
      }
    }
    voice->Unlock(p1, n1, p2, n2);
    ++compared;
  }
  return compared == kVoices ? "" : "not every voice was compared";
}

// The anchor's decoded samples: the whole in-memory sounds, the first 0.2 s of each stream.
void DecodeAnchorSamples() {
  Sounds& sounds = TheSounds();
  if (!sounds.decoded.empty()) return;
  for (int v = 0; v < kMemoryVoices; ++v) {
    Sndfile f(&sounds.wavs[std::size_t(v)]);
    std::vector<std::int16_t> pcm(kMemorySamples);
    if (f.file) pcm.resize(std::size_t(sf_readf_short(f.file, pcm.data(), kMemorySamples)));
    sounds.decoded.push_back(AsBytes(pcm));
  }
  for (int v = 0; v < kVorbisVoices; ++v) {
    VorbisSource source{&sounds.vorbis[std::size_t(v)]};
    OggVorbis_File file;
    Bytes ring(kVorbisRing);
    if (ov_open_callbacks(&source, &file, nullptr, 0, VorbisSource::kCallbacks) == 0) {
      OvFill(file, ring.data(), kVorbisRing);
      ov_clear(&file);
    }
    sounds.decoded.push_back(ring);
  }
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_SynthTick_Engine(benchmark::State& state) {
  DecodeAnchorSamples();
  EngineRig rig;
  if (!rig.Ready()) {
    state.SkipWithError(("no synthesiser on the loopback device: " + rig.error).c_str());
    return;
  }
  rig.WriteBatch();
  rig.synth->ExecuteCommands();
  if (!rig.AwaitFirstFills()) {
    state.SkipWithError("not every voice was filled");
    return;
  }
  const std::string differs = CompareFirstFills(rig);
  if (!differs.empty()) {
    state.SkipWithError(differs.c_str());
    return;
  }
  rig.EndSession();
  double update = 0, render = 0;
  for (auto _ : state) {
    rig.WriteBatch();
    const Clock::time_point start = Clock::now();
    rig.synth->ExecuteCommands();
    for (int t = 0; t < kTicks; ++t) {
      const Clock::time_point u = Clock::now();
      rig.synth->Update();
      update += Seconds(u);
      const Clock::time_point r = Clock::now();
      rig.device->RenderFrames(kTickFrames, rig.out.data());
      render += Seconds(r);
    }
    state.SetIterationTime(Seconds(start) / kTicks);
    rig.EndSession();
  }
  state.counters["update_us"] = update * 1e6 / double(state.iterations() * kTicks);
  state.counters["render_us"] = render * 1e6 / double(state.iterations() * kTicks);
}
BENCHMARK(BM_SynthTick_Engine)->Unit(benchmark::kMicrosecond)->UseManualTime();

// ---------------------------------------------------------------------------------------------
// The anchor: plain OpenAL on a loopback device of its own, a source per voice.

struct AnchorRig {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint sources[kVoices] = {};
  ALuint memoryBuffers[kMemoryVoices] = {};
  ALuint streamBuffers[kVorbisVoices][2] = {};
  std::vector<std::unique_ptr<Sndfile>> files;
  VorbisSource vorbisSources[kVorbisVoices] = {};
  OggVorbis_File vorbis[kVorbisVoices] = {};
  bool vorbisOpen[kVorbisVoices] = {};
  std::vector<std::int16_t> pcm = std::vector<std::int16_t>(kMemorySamples);
  Bytes half = Bytes(kVorbisRing / 2);
  std::vector<std::int16_t> out = std::vector<std::int16_t>(kTickFrames * 2);
  double render = 0;  // seconds spent rendering

  AnchorRig() {
    device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device == nullptr) return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT, ALC_FREQUENCY, kVorbisRate, 0};
    context = alcCreateContext(device, attributes);
    if (context == nullptr) return;
    alcSetThreadContext(context);
    alGenSources(kVoices, sources);
    alGenBuffers(kMemoryVoices, memoryBuffers);
    alGenBuffers(kVorbisVoices * 2, &streamBuffers[0][0]);
    for (int v = 0; v < kMemoryVoices; ++v) files.push_back(std::make_unique<Sndfile>(&TheSounds().wavs[std::size_t(v)]));
  }
  ~AnchorRig() {
    if (context) {
      alcSetThreadContext(context);
      Stop();
      alDeleteSources(kVoices, sources);
      alDeleteBuffers(kMemoryVoices, memoryBuffers);
      alDeleteBuffers(kVorbisVoices * 2, &streamBuffers[0][0]);
      alcSetThreadContext(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
  bool Ready() const {
    if (context == nullptr || alGetError() != AL_NO_ERROR) return false;
    for (const auto& f : files)
      if (f->file == nullptr) return false;
    return true;
  }

  void Start() {
    alcSetThreadContext(context);
    for (int v = 0; v < kMemoryVoices; ++v) {
      SNDFILE* f = files[std::size_t(v)]->file;
      sf_seek(f, 0, SEEK_SET);
      const sf_count_t n = sf_readf_short(f, pcm.data(), kMemorySamples);
      alBufferData(memoryBuffers[v], AL_FORMAT_MONO16, pcm.data(), ALsizei(n * 2), kMemoryRate);
      alSourceQueueBuffers(sources[v], 1, &memoryBuffers[v]);
      alSourcePlay(sources[v]);
    }
    for (int s = 0; s < kVorbisVoices; ++s) {
      vorbisSources[s] = {&TheSounds().vorbis[std::size_t(s)]};
      vorbisOpen[s] =
          ov_open_callbacks(&vorbisSources[s], &vorbis[s], nullptr, 0, VorbisSource::kCallbacks) == 0;
      if (!vorbisOpen[s]) continue;
      const ALuint source = sources[kMemoryVoices + s];
      for (ALuint buffer : streamBuffers[s]) {
        OvFill(vorbis[s], half.data(), std::uint32_t(half.size()));
        alBufferData(buffer, AL_FORMAT_STEREO16, half.data(), ALsizei(half.size()), kVorbisRate);
        alSourceQueueBuffers(source, 1, &buffer);
      }
      alSourcePlay(source);
    }
  }

  void Tick() {
    alcSetThreadContext(context);
    ALint playing = 0;
    for (int v = 0; v < kVoices; ++v) {
      ALint sourceState = 0;
      alGetSourcei(sources[v], AL_SOURCE_STATE, &sourceState);
      playing += sourceState == AL_PLAYING ? 1 : 0;
    }
    benchmark::DoNotOptimize(playing);
    for (int s = 0; s < kVorbisVoices; ++s) {
      if (!vorbisOpen[s]) continue;
      const ALuint source = sources[kMemoryVoices + s];
      ALint processed = 0;
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        OvFill(vorbis[s], half.data(), std::uint32_t(half.size()));
        alBufferData(buffer, AL_FORMAT_STEREO16, half.data(), ALsizei(half.size()), kVorbisRate);
        alSourceQueueBuffers(source, 1, &buffer);
      }
    }
    const Clock::time_point r = Clock::now();
    alcRenderSamplesSOFT(device, out.data(), ALCsizei(kTickFrames));
    render += std::chrono::duration<double>(Clock::now() - r).count();
  }

  void Stop() {
    for (int v = 0; v < kVoices; ++v) {
      alSourceStop(sources[v]);
      alSourcei(sources[v], AL_BUFFER, 0);
    }
    for (int s = 0; s < kVorbisVoices; ++s)
      if (vorbisOpen[s]) {
        ov_clear(&vorbis[s]);
        vorbisOpen[s] = false;
      }
  }
};

void BM_SynthTick_OpenAlAnchor(benchmark::State& state) {
  AnchorRig rig;
  if (!rig.Ready()) {
    state.SkipWithError("no plain OpenAL loopback device");
    return;
  }
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    rig.Start();
    for (int t = 0; t < kTicks; ++t) rig.Tick();
    state.SetIterationTime(Seconds(start) / kTicks);
    rig.Stop();
  }
  state.counters["render_us"] = rig.render * 1e6 / double(state.iterations() * kTicks);
  alcSetThreadContext(nullptr);
}
BENCHMARK(BM_SynthTick_OpenAlAnchor)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
