// Sample decoding of the synthesiser: the IMA ADPCM block decoder (one channel, 4 bits a
// sample), the de-interleaving of multi-track streams into per-track buffers, and the stereo
// low-pass mix applied to streamed PCM and Vorbis fills. All run on the synthesiser's thread
// when a voice fills its device buffer; input is the sample bank in memory or a stream slot.
//
// IMA ADPCM block: one 32-bit header word {int16 first sample, uint8 step index, uint8 unused},
// then `words per block` data words of 8 samples each, nibbles from the low nibble of byte 0
// upwards; samples per block = 1 + 8 × words per block.
#pragma once

#include <cstdint>

#include "engine/audio/synth/ZIOStreamer.h"

namespace vq {

// One track of a multi-track stream: where its bytes go and where they lie in a frame.
struct ZTrackEntry {
  std::uint8_t* output = nullptr;   // one of the synthesiser's scratch buffers
  std::uint32_t bytesPerFrame = 0;  // rate ÷ smallest rate × channels × 2
  std::uint32_t offset = 0;         // of the track within a frame
};

struct ZDecodeState {
  static constexpr int kMaxTracks = 4;

  // IMA ADPCM
  int predictor = 0;
  int stepIndex = 0;                // 0..88
  int wordCounter = 0;              // words taken from the current block; 0: header next
  std::uint32_t dataWord = 0;
  int nibbleIndex = 8;              // 8: the next data word is due
  const std::uint8_t* readPointer = nullptr;
  std::uint32_t bytesLeft = 0;      // in the current input chunk
  std::uint32_t samplePosition = 0; // samples produced since the start
  std::uint64_t bytesConsumed = 0;  // of the sound's data (streams: to find the last block's end)
  std::uint32_t discardLeft = 0;    // of the last block, still to be skipped before a loop restart
  std::uint8_t pending[4] = {};     // bytes of a word split across input chunks
  int pendingCount = 0;
  ZIOStreamer* streamer = nullptr;  // with `slot`: the source of a streamed sound
  ZIOStreamer::Slot* slot = nullptr;

  // multi-track streams (the state of their stream slot)
  int trackCount = 0;
  ZTrackEntry tracks[kMaxTracks];
  std::uint32_t frameSize = 0;      // bytes of one frame, all tracks
  std::uint32_t framesPerFill = 0;  // frames in 0.2 s at the smallest rate

  // Back to the start of a sound (the source stays).
  void ResetDecoder();
  // In-memory data: decode from `data`, `size` bytes.
  void SetMemorySource(const std::uint8_t* data, std::uint32_t size);
  void SetStreamSource(ZIOStreamer* s, ZIOStreamer::Slot* sl);
};

// Decodes up to `wanted` samples into `output` and returns how many it did not produce (0
// when the request was filled; a non-looping sound's end is filled with zeros and counts as
// produced). Looping sounds wrap from `sampleCount` to sample 0 with the decoder reset. The
// state keeps everything needed to resume exactly where the call stopped.
std::uint32_t DecodeImaAdpcm(ZDecodeState& state, std::int16_t* output, bool loop, std::uint32_t samplesPerBlock,
                             std::uint32_t wordsPerBlock, std::uint32_t sampleCount, std::uint32_t wanted);

// Track layout of a multi-track group: rates and channel counts per track (at most four
// tracks). False, with a log line, when the layout cannot be served: no tracks, too many, a
// rate or channel count of 0, or 0.2 s of frames larger than `scratchBytes` per track.
bool SetupMultiTrack(ZDecodeState& state, int trackCount, const std::uint32_t* rates, const std::uint32_t* channels,
                     std::uint8_t* const* scratch, std::uint32_t scratchBytes);

// Copies each track's bytes of `frames` interleaved frames into its output buffer.
void DeinterleaveFrames(const ZDecodeState& state, const std::uint8_t* source, std::uint32_t frames);

// The stereo low-pass mix of `frames` 16-bit stereo frames in place. `previous` holds the
// filter's last outputs (left, right) and is updated; `mix` 0..127: 127 dry, 0 filtered.
void ApplyStereoLowPass(std::int16_t* samples, std::uint32_t frames, std::int16_t previous[2], int mix);

}  // namespace vq
