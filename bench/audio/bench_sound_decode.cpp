// Sample decoding and streaming, each against a common library doing the same work on the
// same bytes, on one thread:
//  - IMA ADPCM: 10 s of a mono tone at 22,050 Hz in 512-byte blocks, decoded whole from
//    memory by the engine's decoder, against libsndfile reading the same blocks from a WAV
//    in memory (its virtual I/O) into 16-bit samples. The two outputs must be equal.
//  - Ogg Vorbis: 10 s of a stereo tone at 44,100 Hz (quality 0.4), decoded to 16-bit stereo
//    by the engine's stream decoder from a stream slot, against libvorbisfile's ov_read over
//    callbacks that hand it the same stream 8,192 bytes a read (the size the engine's decoder
//    reads). The outputs must have the same length and differ by at most 1 in a sample (the
//    engine truncates the decoder's floats, ov_read rounds them).
//  - The streamer: four streams of 1.5 MB each from one file in the page cache, read by the
//    streamer's reader thread in 16 KB blocks and consumed as they arrive, against the same
//    ranges read in 16 KB pread calls in order on the calling thread. The sums of the bytes
//    must agree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "bench/support/BenchSndfileMemory.h"
#include "bench/support/BenchVorbisMemory.h"
#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZVorbisStream.h"
#include "engine/audio/synth/_wintel/ZIOStreamerWintel.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"
#include "tools/vqtool/sound/VqSoundEncode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kAdpcmRate = 22050, kAdpcmBlock = 512;
constexpr std::uint32_t kAdpcmWords = kAdpcmBlock / 4 - 1, kAdpcmPerBlock = 1 + 8 * kAdpcmWords;
constexpr std::uint32_t kAdpcmSamples = kAdpcmRate * 10;

std::vector<std::int16_t> Tone(std::size_t frames, int channels, int rate) {
  std::vector<std::int16_t> pcm(frames * std::size_t(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    const double v = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t + 0.3);
    for (int c = 0; c < channels; ++c) pcm[f * std::size_t(channels) + std::size_t(c)] = std::int16_t(v * 32767);
  }
  return pcm;
}

const Bytes& AdpcmData() {
  static const Bytes data = vq::tool::EncodeImaAdpcm(Tone(kAdpcmSamples, 1, kAdpcmRate), kAdpcmWords);
  return data;
}

// The same blocks in a WAV file: format 0x11, one channel, the block size, 4 bits a sample
// and the samples a block, then the fact chunk with the sample count.
const Bytes& AdpcmWav() {
  static const Bytes wav = [] {
    const Bytes& data = AdpcmData();
    Bytes w(60 + data.size());
    std::uint8_t* p = w.data();
    std::memcpy(p, "RIFF", 4);
    vq::StoreLE32(p + 4, std::uint32_t(w.size() - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    vq::StoreLE32(p + 16, 20);
    vq::StoreLE16(p + 20, 0x11);
    vq::StoreLE16(p + 22, 1);
    vq::StoreLE32(p + 24, kAdpcmRate);
    vq::StoreLE32(p + 28, kAdpcmRate * kAdpcmBlock / kAdpcmPerBlock);
    vq::StoreLE16(p + 32, kAdpcmBlock);
    vq::StoreLE16(p + 34, 4);
    vq::StoreLE16(p + 36, 2);
    vq::StoreLE16(p + 38, kAdpcmPerBlock);
    std::memcpy(p + 40, "fact", 4);
    vq::StoreLE32(p + 44, 4);
    vq::StoreLE32(p + 48, kAdpcmSamples);  // libsndfile counts whole blocks; both sides read this many
    std::memcpy(p + 52, "data", 4);
    vq::StoreLE32(p + 56, std::uint32_t(data.size()));
    std::memcpy(p + 60, data.data(), data.size());
    return w;
  }();
  return wav;
}

std::vector<std::int16_t> EngineAdpcm() {
  std::vector<std::int16_t> out(kAdpcmSamples);
  vq::ZDecodeState state;
  state.SetMemorySource(AdpcmData().data(), std::uint32_t(AdpcmData().size()));
  vq::DecodeImaAdpcm(state, out.data(), false, kAdpcmPerBlock, kAdpcmWords, kAdpcmSamples, kAdpcmSamples);
  return out;
}


std::vector<std::int16_t> SndfileAdpcm(SNDFILE* file, sf_count_t frames) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
  sf_seek(file, 0, SEEK_SET);
  out.resize(std::size_t(sf_readf_short(file, out.data(), frames)));
  return out;
}

// The anchor: libsndfile reading the same ADPCM as a WAV in memory.
struct Sndfile : vq::bench::SndfileMemory {
  Sndfile() : SndfileMemory(&AdpcmWav()) {}
};

void BM_ImaAdpcm_Engine(benchmark::State& state) {
  std::vector<std::int16_t> out(kAdpcmSamples);
  {
    Sndfile anchor;
    if (!anchor.file || EngineAdpcm() != SndfileAdpcm(anchor.file, kAdpcmSamples)) {
      state.SkipWithError("the engine's samples differ from libsndfile's");
      return;
    }
  }
  for (auto _ : state) {
    vq::ZDecodeState decode;
    decode.SetMemorySource(AdpcmData().data(), std::uint32_t(AdpcmData().size()));
    vq::DecodeImaAdpcm(decode, out.data(), false, kAdpcmPerBlock, kAdpcmWords, kAdpcmSamples, kAdpcmSamples);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kAdpcmSamples);
}
BENCHMARK(BM_ImaAdpcm_Engine)->Unit(benchmark::kMicrosecond);

void BM_ImaAdpcm_Libsndfile(benchmark::State& state) {
  Sndfile anchor;
  if (!anchor.file || anchor.info.frames < kAdpcmSamples) {
    state.SkipWithError("libsndfile does not open the WAV");
    return;
  }
  std::vector<std::int16_t> out(kAdpcmSamples);
  for (auto _ : state) {
    sf_seek(anchor.file, 0, SEEK_SET);
    benchmark::DoNotOptimize(sf_readf_short(anchor.file, out.data(), kAdpcmSamples));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kAdpcmSamples);
}
BENCHMARK(BM_ImaAdpcm_Libsndfile)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------

constexpr int kVorbisRate = 44100;

const Bytes& VorbisData() {
  static const Bytes data = [] {
    const std::vector<std::int16_t> pcm = Tone(std::size_t(kVorbisRate) * 10, 2, kVorbisRate);
    std::vector<float> floats(pcm.size());
    for (std::size_t k = 0; k < pcm.size(); ++k) floats[k] = float(pcm[k]) / 32768.0f;
    return vq::tool::EncodeVorbis(floats, 2, kVorbisRate);
  }();
  return data;
}

// The whole stream through the engine's decoder: a stream slot over the bytes, pumped as the
// synthesiser pumps it, decoded 8,192 output bytes a call.
std::size_t EngineVorbis(vq::tool::MemoryStreamer& streamer, std::vector<std::uint8_t>& out) {
  vq::ZIOStreamer::Slot* slot = streamer.OpenStream(kVorbisRate * 4, 0, std::uint32_t(streamer.file.size()), false, 0,
                                                    0, 0, 0);
  streamer.PumpMany(4);
  vq::ZVorbisStream vorbis;
  std::size_t at = 0;
  if (vorbis.Open(streamer, *slot)) {
    for (;;) {
      if (out.size() < at + 8192) out.resize(at + 8192);
      std::uint32_t written = 0;
      const int result = vorbis.Decode(out.data() + at, 8192, written);
      at += written;
      if (result == vq::ZVorbisStream::kDataEnded && written == 0 && slot->audioLeft <= 0) break;
      streamer.Pump();
    }
  }
  streamer.CloseStream(slot);
  return at;
}

using VorbisSource = vq::bench::VorbisMemory;

std::size_t VorbisfileDecode(std::vector<std::uint8_t>& out) {
  VorbisSource source{&VorbisData()};
  OggVorbis_File file;
  const ov_callbacks callbacks = VorbisSource::kCallbacks;
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return 0;
  std::size_t at = 0;
  for (;;) {
    if (out.size() < at + 8192) out.resize(at + 8192);
    int bitstream = 0;
    const long n = ov_read(&file, reinterpret_cast<char*>(out.data() + at), 8192, 0, 2, 1, &bitstream);
    if (n <= 0) break;
    at += std::size_t(n);
  }
  ov_clear(&file);
  return at;
}

vq::tool::MemoryStreamer* VorbisStreamer() {
  static vq::tool::MemoryStreamer streamer;
  static std::vector<std::uint8_t> pages(std::size_t(vq::ZIOStreamer::kSlotCount) * vq::ZIOStreamer::kPagesPerSlot *
                                         vq::ZIOStreamer::kPageSize);
  static const bool ready = [] {
    streamer.file = VorbisData();
    streamer.SetPageArea(pages.data());
    return streamer.Init() && streamer.OpenFile("stream");
  }();
  return ready ? &streamer : nullptr;
}

void BM_VorbisStream_Engine(benchmark::State& state) {
  vq::tool::MemoryStreamer* streamer = VorbisStreamer();
  std::vector<std::uint8_t> ours, theirs;
  const std::size_t n = streamer ? EngineVorbis(*streamer, ours) : 0;
  if (n == 0 || n != VorbisfileDecode(theirs)) {
    state.SkipWithError("the engine's output differs in length from ov_read's");
    return;
  }
  for (std::size_t k = 0; k + 1 < n; k += 2) {
    const int a = std::int16_t(vq::LoadLE16(ours.data() + k)), b = std::int16_t(vq::LoadLE16(theirs.data() + k));
    if (std::abs(a - b) > 1) {
      state.SkipWithError("the engine's samples differ from ov_read's by more than 1");
      return;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(EngineVorbis(*streamer, ours));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(BM_VorbisStream_Engine)->Unit(benchmark::kMillisecond);

void BM_VorbisStream_OvRead(benchmark::State& state) {
  std::vector<std::uint8_t> out;
  const std::size_t n = VorbisfileDecode(out);
  for (auto _ : state) benchmark::DoNotOptimize(VorbisfileDecode(out));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(BM_VorbisStream_OvRead)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------

constexpr int kStreams = 4;
constexpr std::uint32_t kStreamBytes = 1536 * 1024;
constexpr std::uint32_t kBlock = 16384;

// A file of four streams in the temporary folder, read once so its pages are cached.
const std::string& StreamFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/vq_bench_streams_" + std::to_string(getpid());
    Bytes bytes(std::size_t(kStreams) * kStreamBytes + 16);
    std::uint32_t seed = 7;
    for (std::uint8_t& b : bytes) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::atexit([] { std::remove(StreamFile().c_str()); });
    return p;
  }();
  return path;
}

std::uint64_t Sum(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < n; k += 64) sum += bytes[k];
  return sum;
}

// The four streams through the streamer: opened together, pumped, each slot's bytes consumed
// (summed) as they arrive until every stream has ended.
std::uint64_t StreamerFill(vq::ZIOStreamerWintel& streamer) {
  vq::ZIOStreamer::Slot* slots[kStreams];
  for (int s = 0; s < kStreams; ++s)
    slots[s] = streamer.OpenStream(176400, 16 + std::uint64_t(s) * kStreamBytes, kStreamBytes, false, 0, 0, 0, 0);
  std::uint64_t sum = 0;
  int open = kStreams;
  while (open > 0) {
    // The reader is busy until its read is in place: give it the core meanwhile.
    streamer.Pump();
    bool consumed = false;
    for (vq::ZIOStreamer::Slot*& slot : slots) {
      if (slot == nullptr) continue;
      for (;;) {
        const std::uint8_t* data = nullptr;
        std::uint32_t n = 0;
        const int status = streamer.Read(slot, kBlock, data, n);
        sum += Sum(data, n);
        consumed = consumed || n > 0;
        if (status == vq::ZIOStreamer::kEndedNow || status == vq::ZIOStreamer::kEnded) {
          streamer.CloseStream(slot);
          slot = nullptr;
          --open;
          break;
        }
        if (n == 0) break;
      }
    }
    if (!consumed) std::this_thread::yield();
  }
  return sum;
}

std::uint64_t PreadFill(int fd, std::vector<std::uint8_t>& block) {
  std::uint64_t sum = 0;
  for (int s = 0; s < kStreams; ++s)
    for (std::uint32_t at = 0; at < kStreamBytes; at += kBlock) {
      const ssize_t n = pread(fd, block.data(), kBlock, off_t(16 + std::uint64_t(s) * kStreamBytes + at));
      if (n > 0) sum += Sum(block.data(), std::size_t(n));
    }
  return sum;
}

void BM_Streamer_FourStreams(benchmark::State& state) {
  vq::ZIOStreamerWintel streamer;
  std::vector<std::uint8_t> pages(std::size_t(vq::ZIOStreamer::kSlotCount) * vq::ZIOStreamer::kPagesPerSlot *
                                  vq::ZIOStreamer::kPageSize);
  streamer.SetPageArea(pages.data());
  if (!streamer.Init() || !streamer.OpenFile(StreamFile().c_str())) {
    state.SkipWithError("the streamer does not open the file");
    return;
  }
  const int fd = open(StreamFile().c_str(), O_RDONLY);
  std::vector<std::uint8_t> block(kBlock);
  const std::uint64_t expected = PreadFill(fd, block);
  close(fd);
  if (StreamerFill(streamer) != expected) {
    state.SkipWithError("the streamer's bytes differ from pread's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(StreamerFill(streamer));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kStreams * kStreamBytes);
}
BENCHMARK(BM_Streamer_FourStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Streamer_SequentialPread(benchmark::State& state) {
  const int fd = open(StreamFile().c_str(), O_RDONLY);
  std::vector<std::uint8_t> block(kBlock);
  PreadFill(fd, block);
  for (auto _ : state) benchmark::DoNotOptimize(PreadFill(fd, block));
  close(fd);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kStreams * kStreamBytes);
}
BENCHMARK(BM_Streamer_SequentialPread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
