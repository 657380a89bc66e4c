// A small IMA ADPCM encoder for tests: mono blocks in the layout the synthesiser decodes
// (header word {first sample, step index, 0}, then words of eight nibbles, low nibble first).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vq::test {

// Turns 16-bit samples into self-contained blocks, each opening with its first sample stored
// exactly and then coding every later sample as a 4-bit difference from a running prediction. The
// prediction is rebuilt from the coded nibbles rather than the input, so rounding errors are
// corrected by later nibbles instead of piling up. The step index adapts after each nibble and
// carries over from block to block. Empty input gives empty output.
inline std::vector<std::uint8_t> EncodeImaAdpcm(const std::vector<std::int16_t>& pcm, std::uint32_t wordsPerBlock) {
  static const int steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int indexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  // The header supplies one sample and each word eight more: 2 words give 17 samples in 12 bytes.
  const std::size_t perBlock = 1 + 8 * std::size_t(wordsPerBlock);
  std::vector<std::uint8_t> out;
  int index = 0;
  for (std::size_t start = 0; start < pcm.size(); start += perBlock) {
    int predictor = pcm[start];
    out.push_back(std::uint8_t(predictor & 0xFF));
    out.push_back(std::uint8_t((predictor >> 8) & 0xFF));
    out.push_back(std::uint8_t(index));
    out.push_back(0);
    std::uint8_t byte = 0;
    for (std::size_t k = 1; k < perBlock; ++k) {
      // A short last block is filled up with zero samples, so output is always whole blocks.
      const int sample = start + k < pcm.size() ? pcm[start + k] : 0;
      const int step = steps[index];
      int diff = sample - predictor;
      int nibble = 0;
      if (diff < 0) {
        nibble = 8;
        diff = -diff;
      }
      // With step 7 and diff 10, the nibble becomes 6, delta 0 + 7 + 3 = 10, and the index rises
      // by 6.
      int delta = step >> 3;
      if (diff >= step) { nibble |= 4; diff -= step; delta += step; }
      if (diff >= step >> 1) { nibble |= 2; diff -= step >> 1; delta += step >> 1; }
      if (diff >= step >> 2) { nibble |= 1; delta += step >> 2; }
      predictor = std::clamp(nibble & 8 ? predictor - delta : predictor + delta, -32768, 32767);
      index = std::clamp(index + indexStep[nibble & 7], 0, 88);
      // The nibble count per block is a multiple of eight, so no half-filled byte is left over.
      if ((k - 1) % 2 == 0)
        byte = std::uint8_t(nibble);
      else
        out.push_back(std::uint8_t(byte | nibble << 4));
    }
  }
  return out;
}

}  // namespace vq::test
