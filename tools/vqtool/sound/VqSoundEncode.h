// Encoders of the synthesiser's sample formats, shared by `vqtool snd`, the tests and the fuzz
// seed writer: mono IMA ADPCM blocks in the layout the synthesiser decodes, and Ogg Vorbis
// streams through libvorbisenc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::tool {

// Mono IMA ADPCM: per block a header word {first sample, step index, 0}, then `wordsPerBlock`
// words of eight nibbles, low nibble first (1 + 8 × wordsPerBlock samples a block). The last
// block is padded with silence; the step index runs on from block to block.
std::vector<std::uint8_t> EncodeImaAdpcm(const std::vector<std::int16_t>& pcm, std::uint32_t wordsPerBlock);

// An Ogg Vorbis stream of `interleaved` samples (−1..1, `channels` a frame) at `quality`
// (−0.1..1). `commentBytes` pads the comment header (to push the header packets past a
// size). Empty when the encoder refuses the rate or channel count.
std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate,
                                       std::size_t commentBytes = 0, float quality = 0.4f);

}  // namespace vq::tool
