#include "engine/audio/synth/ZSampleDecode.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"

namespace vq {

namespace {

constexpr std::int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// Bytes of the sound's data that cover its samples up to `endSample` (exclusive), whole words.
std::uint64_t BytesThrough(std::uint32_t endSample, std::uint32_t samplesPerBlock, std::uint32_t blockBytes) {
  if (endSample == 0) return 0;
  const std::uint32_t last = endSample - 1;
  const std::uint64_t block = last / samplesPerBlock;
  const std::uint32_t inBlock = last % samplesPerBlock;
  const std::uint32_t words = inBlock == 0 ? 1 : 2 + (inBlock - 1) / 8;
  return block * blockBytes + std::uint64_t(words) * 4;
}

// Per step index and nibble magnitude (its low three bits): the difference the nibble makes
// (the sum of the step's truncated fractions) and the step index that follows.
struct NibbleTables {
  std::int32_t diff[89][8] = {};
  std::uint8_t next[89][8] = {};
};

constexpr NibbleTables MakeNibbleTables() {
  NibbleTables t;
  for (int index = 0; index < 89; ++index) {
    const int step = kStepTable[index];
    for (int m = 0; m < 8; ++m) {
      int diff = step >> 3;
      if (m & 4) diff += step;
      if (m & 2) diff += step >> 1;
      if (m & 1) diff += step >> 2;
      t.diff[index][m] = diff;
      const int next = index + kIndexTable[m];
      t.next[index][m] = std::uint8_t(next < 0 ? 0 : (next > 88 ? 88 : next));
    }
  }
  return t;
}

constexpr NibbleTables kNibble = MakeNibbleTables();

// One nibble: the predictor and step index move on; the new sample is the predictor.
inline void DecodeNibble(int nibble, int& predictor, int& index) {
  const int m = nibble & 7;
  const int diff = kNibble.diff[index][m];
  predictor = Clamp16(nibble & 8 ? predictor - diff : predictor + diff);
  index = kNibble.next[index][m];
}

// Decodes the next nibble of the data word in hand and returns the new sample.
std::int16_t NextNibbleSample(ZDecodeState& s) {
  const int nibble = int(s.dataWord >> (4 * s.nibbleIndex)) & 0xF;
  ++s.nibbleIndex;
  DecodeNibble(nibble, s.predictor, s.stepIndex);
  return std::int16_t(s.predictor);
}

// Whole data words of the current block straight from the bytes in hand, as many as the
// block, the request, the sound and those bytes allow; returns the samples made. Called
// between words (nibbleIndex 8, no word split across chunks waiting).
std::uint32_t DecodeWholeWords(ZDecodeState& s, std::int16_t* output, std::uint32_t wordsPerBlock,
                               std::uint32_t sampleCount, std::uint32_t wanted) {
  std::uint32_t words = wordsPerBlock + 1 - std::uint32_t(s.wordCounter);
  words = std::min(words, wanted / 8);
  words = std::min(words, (sampleCount - s.samplePosition) / 8);
  words = std::min(words, s.bytesLeft / 4);
  if (words == 0) return 0;
  int predictor = s.predictor, index = s.stepIndex;
  const std::uint8_t* in = s.readPointer;
  std::uint32_t word = 0;
  for (std::uint32_t w = 0; w < words; ++w, in += 4) {
    word = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
    for (int k = 0; k < 8; ++k) {
      DecodeNibble(int(word >> (4 * k)) & 0xF, predictor, index);
      *output++ = std::int16_t(predictor);
    }
  }
  s.predictor = predictor;
  s.stepIndex = index;
  s.dataWord = word;
  s.readPointer = in;
  s.bytesLeft -= 4 * words;
  s.bytesConsumed += 4 * words;
  s.wordCounter += int(words);
  s.samplePosition += 8 * words;
  return 8 * words;
}

// Makes at least one byte available in the state's input chunk; false when none comes.
bool Refill(ZDecodeState& s, std::uint64_t wantedBytes) {
  if (s.bytesLeft > 0) return true;
  if (s.streamer == nullptr || s.slot == nullptr || wantedBytes == 0) return false;
  const std::uint8_t* data = nullptr;
  std::uint32_t n = 0;
  s.streamer->Read(s.slot, std::uint32_t(std::min<std::uint64_t>(wantedBytes, 0x7FFFFFFF)), data, n);
  if (n == 0) return false;
  s.readPointer = data;
  s.bytesLeft = n;
  return true;
}

// The next 32-bit word of the input, assembled across chunks; false when the input ran dry
// (the bytes taken so far wait in the state, so a later call resumes cleanly).
struct WordReader {
  ZDecodeState& s;
  std::uint64_t endByte;  // the stream is not read past this offset of the sound's data
  bool Next(std::uint32_t& word) {
    if (s.pendingCount == 0 && s.bytesLeft >= 4) {
      const std::uint8_t* b = s.readPointer;
      word = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
      s.readPointer += 4;
      s.bytesLeft -= 4;
      s.bytesConsumed += 4;
      return true;
    }
    while (s.pendingCount < 4) {
      const std::uint64_t want = endByte > s.bytesConsumed ? endByte - s.bytesConsumed : 4 - s.pendingCount;
      // A starved input keeps the bytes taken so far for the next call.
      if (!Refill(s, want)) return false;
      s.pending[s.pendingCount++] = *s.readPointer++;
      --s.bytesLeft;
      ++s.bytesConsumed;
    }
    s.pendingCount = 0;
    word = std::uint32_t(s.pending[0]) | std::uint32_t(s.pending[1]) << 8 | std::uint32_t(s.pending[2]) << 16 |
           std::uint32_t(s.pending[3]) << 24;
    return true;
  }
};

}  // namespace

void ZDecodeState::ResetDecoder() {
  predictor = 0;
  stepIndex = 0;
  wordCounter = 0;
  dataWord = 0;
  nibbleIndex = 8;
  samplePosition = 0;
  bytesConsumed = 0;
  discardLeft = 0;
  pendingCount = 0;
}

void ZDecodeState::SetMemorySource(const std::uint8_t* data, std::uint32_t size) {
  streamer = nullptr;
  slot = nullptr;
  readPointer = data;
  bytesLeft = data ? size : 0;
}

void ZDecodeState::SetStreamSource(ZIOStreamer* s, ZIOStreamer::Slot* sl) {
  streamer = s;
  slot = sl;
  readPointer = nullptr;
  bytesLeft = 0;
}

std::uint32_t DecodeImaAdpcm(ZDecodeState& s, std::int16_t* output, bool loop, std::uint32_t samplesPerBlock,
                             std::uint32_t wordsPerBlock, std::uint32_t sampleCount, std::uint32_t wanted) {
  if (wordsPerBlock == 0 || samplesPerBlock != 1 + 8 * wordsPerBlock || sampleCount == 0) return wanted;
  const std::uint32_t blockBytes = (wordsPerBlock + 1) * 4;
  std::uint32_t produced = 0;

  // The rest of the last block before a loop restart, left over from a starved call.
  while (s.discardLeft > 0) {
    if (!Refill(s, s.discardLeft)) return wanted;
    const std::uint32_t n = std::min(s.discardLeft, s.bytesLeft);
    s.readPointer += n;
    s.bytesLeft -= n;
    s.discardLeft -= n;
  }

  while (produced < wanted) {
    if (s.samplePosition >= sampleCount) {
      if (!loop) {
        // The word in hand is finished, the rest of the request is silence.
        while (s.nibbleIndex < 8 && produced < wanted) {
          output[produced++] = NextNibbleSample(s);
        }
        std::fill(output + produced, output + wanted, std::int16_t(0));
        return 0;
      }
      // Wrap: skip what is left of the last block in the stream, then start again at sample 0.
      const std::uint64_t blocks = (std::uint64_t(sampleCount) + samplesPerBlock - 1) / samplesPerBlock;
      const std::uint64_t end = blocks * blockBytes;
      const bool streamed = s.streamer != nullptr;
      std::uint64_t rest = end > s.bytesConsumed ? end - s.bytesConsumed : 0;
      s.ResetDecoder();
      if (streamed) {
        const std::uint32_t inChunk = std::uint32_t(std::min<std::uint64_t>(rest, s.bytesLeft));
        s.readPointer += inChunk;
        s.bytesLeft -= inChunk;
        rest -= inChunk;
        s.discardLeft = std::uint32_t(rest);
        while (s.discardLeft > 0) {
          if (!Refill(s, s.discardLeft)) return wanted - produced;
          const std::uint32_t n = std::min(s.discardLeft, s.bytesLeft);
          s.readPointer += n;
          s.bytesLeft -= n;
          s.discardLeft -= n;
        }
      } else {
        // In-memory data is decoded from its start in one call; there is nothing to wrap to.
        return wanted - produced;
      }
      continue;
    }
    const std::uint32_t target = std::min<std::uint64_t>(std::uint64_t(s.samplePosition) + (wanted - produced), sampleCount);
    WordReader reader{s, BytesThrough(target, samplesPerBlock, blockBytes)};
    if (s.wordCounter == 0 || (s.nibbleIndex >= 8 && s.wordCounter > int(wordsPerBlock))) {
      std::uint32_t header = 0;
      if (!reader.Next(header)) return wanted - produced;
      s.predictor = std::int16_t(header & 0xFFFF);
      s.stepIndex = std::min<int>((header >> 16) & 0xFF, 88);
      s.wordCounter = 1;
      s.nibbleIndex = 8;
      output[produced++] = std::int16_t(s.predictor);
      ++s.samplePosition;
      continue;
    }
    if (s.nibbleIndex >= 8 && s.pendingCount == 0) {
      const std::uint32_t made =
          DecodeWholeWords(s, output + produced, wordsPerBlock, sampleCount, wanted - produced);
      if (made > 0) {
        produced += made;
        if (s.wordCounter > int(wordsPerBlock)) s.wordCounter = 0;
        continue;
      }
    }
    if (s.nibbleIndex >= 8) {
      if (!reader.Next(s.dataWord)) return wanted - produced;
      ++s.wordCounter;
      s.nibbleIndex = 0;
    }
    // The nibbles of the word in hand, as many as the request and the sound take.
    while (s.nibbleIndex < 8 && produced < wanted && s.samplePosition < sampleCount) {
      output[produced++] = NextNibbleSample(s);
      ++s.samplePosition;
    }
    if (s.nibbleIndex >= 8 && s.wordCounter > int(wordsPerBlock)) s.wordCounter = 0;
  }
  return 0;
}

bool SetupMultiTrack(ZDecodeState& state, int trackCount, const std::uint32_t* rates, const std::uint32_t* channels,
                     std::uint8_t* const* scratch, std::uint32_t scratchBytes) {
  if (trackCount < 1 || trackCount > ZDecodeState::kMaxTracks) {
    Log("Multi-track stream of %d tracks refused: 1 to %d are played", trackCount, ZDecodeState::kMaxTracks);
    return false;
  }
  std::uint32_t smallest = 0;
  for (int t = 0; t < trackCount; ++t) {
    if (rates[t] == 0 || channels[t] == 0 || channels[t] > 2) {
      Log("Multi-track stream refused: track %d has rate %u and %u channels", t, rates[t], channels[t]);
      return false;
    }
    if (smallest == 0 || rates[t] < smallest) smallest = rates[t];
  }
  const std::uint32_t frames = smallest / 10 * 2;
  std::uint32_t offset = 0;
  for (int t = 0; t < trackCount; ++t) {
    const std::uint64_t perFrame = std::uint64_t(rates[t] / smallest) * channels[t] * 2;
    if (perFrame == 0 || perFrame * frames > scratchBytes) {
      Log("Multi-track stream refused: track %d needs %llu bytes for 0.2 s, its buffer holds %u", t,
          static_cast<unsigned long long>(perFrame * frames), scratchBytes);
      return false;
    }
    state.tracks[t] = ZTrackEntry{scratch[t], std::uint32_t(perFrame), offset};
    offset += std::uint32_t(perFrame);
  }
  state.trackCount = trackCount;
  state.frameSize = offset;
  state.framesPerFill = frames;
  return true;
}

namespace {
template <std::uint32_t N>
void CopyTrack(std::uint8_t* out, const std::uint8_t* in, std::uint32_t frames, std::uint32_t frameSize) {
  for (std::uint32_t f = 0; f < frames; ++f, out += N, in += frameSize) std::memcpy(out, in, N);
}
}  // namespace

void DeinterleaveFrames(const ZDecodeState& state, const std::uint8_t* source, std::uint32_t frames) {
  for (int t = 0; t < state.trackCount; ++t) {
    const ZTrackEntry& track = state.tracks[t];
    const std::uint8_t* in = source + track.offset;
    switch (track.bytesPerFrame) {
      case 2: CopyTrack<2>(track.output, in, frames, state.frameSize); break;
      case 4: CopyTrack<4>(track.output, in, frames, state.frameSize); break;
      case 6: CopyTrack<6>(track.output, in, frames, state.frameSize); break;
      case 8: CopyTrack<8>(track.output, in, frames, state.frameSize); break;
      case 16: CopyTrack<16>(track.output, in, frames, state.frameSize); break;
      default:
        for (std::uint32_t f = 0; f < frames; ++f)
          std::memcpy(track.output + std::size_t(f) * track.bytesPerFrame, in + std::size_t(f) * state.frameSize,
                      track.bytesPerFrame);
    }
  }
}

void ApplyStereoLowPass(std::int16_t* samples, std::uint32_t frames, std::int16_t previous[2], int mix) {
  mix = std::clamp(mix, 0, 127);
  const std::int64_t h = std::int64_t(mix) * 32767 / 128;
  const std::int64_t g = (4161409 - std::int64_t(mix) * 32767) / 128;
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      const std::int64_t x = samples[2 * f + c];
      const std::int64_t y = Clamp16(int(x * 1456 / 65536 + std::int64_t(previous[c]) * 64079 / 65536));
      previous[c] = std::int16_t(y);
      samples[2 * f + c] = std::int16_t(Clamp16(int(h * x / 65536 + g * y / 65536)));
    }
  }
}

}  // namespace vq
