// The sample decoders on arbitrary bytes under an arbitrary sound header, unchecked: the IMA
// ADPCM decoder from memory and from a stream (looping or not, asked for pieces of arbitrary
// sizes), the Ogg Vorbis decoder, the multi-track layout and de-interleaver, and the stereo
// low-pass. Only the bounds a caller holds are kept (the output buffers' sizes).
//
// Input: a mode byte (0 ADPCM in memory, 1 ADPCM streamed, 2 Vorbis, 3 multi-track, 4 low-pass),
// a loop byte, a 52-byte sound header, then the data.
#include <algorithm>
#include <vector>

#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/audio/synth/ZVorbisStream.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

using namespace vq;

namespace {

constexpr std::uint32_t kMaxSamples = 1u << 16;
constexpr std::uint32_t kScratchBytes = 70624;
// Blocks of the streamer's pool: enough for a slot of any rate a seed uses, small to set up.
constexpr int kPoolBlocks = 48;

std::uint32_t Sum(const std::int16_t* samples, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < n; k += 31) sum += std::uint16_t(samples[k]);
  return sum;
}

// A stream slot over `file` with the header's meta values, pumped full.
ZIOStreamer::Slot* OpenStream(tool::MemoryStreamer& streamer, std::vector<std::uint8_t>& pages, const ZSoundHeader& h,
                              bool loop) {
  if (!streamer.Init(kPoolBlocks) || !streamer.OpenFile("stream")) return nullptr;
  streamer.SetPageArea(pages.data());
  const std::uint64_t total = std::min<std::uint64_t>(h.StreamTotal(), streamer.file.size());
  ZIOStreamer::Slot* slot =
      streamer.OpenStream(std::uint32_t(h.sampleRate) * 4, 0, std::uint32_t(total), loop, 0, h.MetaPageBytes(),
                          h.MetaIntervalBytes(), h.MetaPageCount());
  if (slot) streamer.PumpMany(16);
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const int mode = in.U8() % 5;
  const bool loop = in.U8() & 1;
  // The record at offset 4 of a small bank (offset 0 names no header).
  std::uint8_t bank[4 + ZSoundHeader::kSize] = {};
  for (std::uint32_t k = 4; k < sizeof bank; ++k) bank[k] = in.U8();
  ZSoundHeader h;
  ReadSoundHeader(bank, sizeof bank, 4, h);
  const std::uint8_t* bytes = in.Rest();
  const std::size_t count = in.RestSize();
  std::vector<std::int16_t> out(kMaxSamples);
  std::uint32_t sum = 0;

  if (mode == 0 || mode == 1) {
    // What the synthesiser's voice hands the decoder, from the header's fields.
    const auto words = std::uint32_t(std::int64_t(h.blockSize) * h.channels / 4 - 1);
    const auto perBlock = std::uint32_t(h.samplesPerBlock);
    const auto samples = std::uint32_t(h.sampleCount);
    ZDecodeState state;
    tool::MemoryStreamer streamer;
    std::vector<std::uint8_t> pages(ZIOStreamer::kSlotCount * ZIOStreamer::kPagesPerSlot * ZIOStreamer::kPageSize);
    if (mode == 0) {
      state.SetMemorySource(bytes, std::uint32_t(count));
    } else {
      streamer.file.assign(bytes, bytes + count);
      ZIOStreamer::Slot* slot = OpenStream(streamer, pages, h, loop);
      if (slot == nullptr) return 0;
      state.SetStreamSource(&streamer, slot);
    }
    std::uint32_t produced = 0;
    // Pieces of the sizes the header's unread bytes give, as fills of different sizes ask.
    for (int call = 0; call < 24; ++call) {
      const std::uint32_t wanted = 1 + (std::uint32_t(h.unread[call % 8]) * 37 + std::uint32_t(call)) % 4096;
      const std::uint32_t missing = DecodeImaAdpcm(state, out.data(), mode == 1 && loop, perBlock, words, samples, wanted);
      produced += wanted - std::min(missing, wanted);
      sum += Sum(out.data(), wanted);
      if (mode == 1) streamer.PumpMany(2);
    }
    if (produced > 0) fuzz::NoteLoaded();
  } else if (mode == 2) {
    tool::MemoryStreamer streamer;
    std::vector<std::uint8_t> pages(ZIOStreamer::kSlotCount * ZIOStreamer::kPagesPerSlot * ZIOStreamer::kPageSize);
    streamer.file.assign(bytes, bytes + count);
    ZIOStreamer::Slot* slot = OpenStream(streamer, pages, h, loop);
    ZVorbisStream vorbis;
    if (slot == nullptr || !vorbis.Open(streamer, *slot)) return 0;
    fuzz::NoteLoaded();
    auto* buffer = reinterpret_cast<std::uint8_t*>(out.data());
    for (int call = 0; call < 64; ++call) {
      std::uint32_t written = 0;
      const std::uint32_t wanted = 4 + (std::uint32_t(h.unread[call % 8]) * 97) % 16384;
      vorbis.Decode(buffer, wanted, written);
      sum += Sum(out.data(), written / 2);
      streamer.PumpMany(2);
    }
  } else if (mode == 3) {
    // The group: the header's track count, its rate and channels for the first track, and
    // rates and channel counts of the others from the unread bytes.
    const int tracks = h.group & 0x7F;
    std::uint32_t rates[ZDecodeState::kMaxTracks], channels[ZDecodeState::kMaxTracks];
    for (int t = 0; t < ZDecodeState::kMaxTracks; ++t) {
      rates[t] = t == 0 ? std::uint32_t(h.sampleRate) : std::uint32_t(h.sampleRate) * (h.unread[2 * t] % 5);
      channels[t] = t == 0 ? std::uint32_t(h.channels) : h.unread[2 * t + 1] % 4;
    }
    std::vector<std::uint8_t> scratch(std::size_t(ZDecodeState::kMaxTracks) * kScratchBytes);
    std::uint8_t* buffers[ZDecodeState::kMaxTracks];
    for (int t = 0; t < ZDecodeState::kMaxTracks; ++t) buffers[t] = scratch.data() + std::size_t(t) * kScratchBytes;
    ZDecodeState state;
    if (!SetupMultiTrack(state, tracks, rates, channels, buffers, kScratchBytes)) return 0;
    fuzz::NoteLoaded();
    const std::uint32_t frames = std::min<std::uint32_t>(state.framesPerFill, std::uint32_t(count / state.frameSize));
    DeinterleaveFrames(state, bytes, frames);
    for (int t = 0; t < tracks; ++t)
      sum += Sum(reinterpret_cast<const std::int16_t*>(buffers[t]), frames * state.tracks[t].bytesPerFrame / 2);
  } else {
    const std::uint32_t frames = std::uint32_t(std::min<std::size_t>(count / 4, kMaxSamples / 2));
    std::copy(bytes, bytes + std::size_t(frames) * 4, reinterpret_cast<std::uint8_t*>(out.data()));
    std::int16_t previous[2] = {std::int16_t(h.decodedSize), std::int16_t(h.encodedSize)};
    ApplyStereoLowPass(out.data(), frames, previous, h.channels);
    fuzz::NoteLoaded();
    sum += Sum(out.data(), std::size_t(frames) * 2);
  }
  return int(sum & 0);
}
