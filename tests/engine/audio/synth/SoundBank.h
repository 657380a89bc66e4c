// Builds sound header banks for tests: headers are appended after an empty first record (offset
// 0 means no sound), so the n-th added header lies at 52 × (n + 1).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/synth/ZSoundHeader.h"

namespace vq::test {

inline ZSoundHeader PcmHeader(std::int32_t dataOffset, std::int32_t bytes, std::int32_t rate = 22050,
                              std::int32_t channels = 1) {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatPcm;
  h.sampleRate = rate;
  h.bitsPerSample = 16;
  h.decodedSize = h.encodedSize = bytes;
  h.channels = channels;
  h.dataOffset = dataOffset;
  return h;
}

inline ZSoundHeader StreamedPcmHeader(std::int32_t dataOffset, std::int32_t bytes, std::int32_t rate = 22050,
                                      std::int32_t channels = 1) {
  ZSoundHeader h = PcmHeader(dataOffset, bytes, rate, channels);
  h.flags = ZSoundHeader::kFlagStreamed;
  return h;
}

inline ZSoundHeader AdpcmHeader(std::int32_t dataOffset, std::int32_t samples, std::int32_t blockSize = 512) {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatImaAdpcm;
  h.sampleRate = 22050;
  h.bitsPerSample = 4;
  h.channels = 1;
  h.blockSize = blockSize;
  h.samplesPerBlock = 1 + 8 * (blockSize / 4 - 1);
  h.sampleCount = samples;
  h.decodedSize = samples * 2;
  h.encodedSize = (samples + h.samplesPerBlock - 1) / h.samplesPerBlock * blockSize;
  h.dataOffset = dataOffset;
  return h;
}

// A streamed stereo Ogg Vorbis sound.
inline ZSoundHeader VorbisHeader(std::int32_t dataOffset, std::int32_t encodedBytes, std::int32_t decodedBytes,
                                 std::int32_t rate = 44100) {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatVorbis;
  h.flags = ZSoundHeader::kFlagStreamed;
  h.sampleRate = rate;
  h.bitsPerSample = 16;
  h.channels = 2;
  h.decodedSize = decodedBytes;
  h.encodedSize = encodedBytes;
  h.dataOffset = dataOffset;
  return h;
}

class SoundBank {
 public:
  SoundBank() : bytes(ZSoundHeader::kSize, 0) {}
  // Appends a header and returns its offset.
  std::uint32_t Add(const ZSoundHeader& h) {
    const std::uint32_t at = std::uint32_t(bytes.size());
    bytes.resize(bytes.size() + ZSoundHeader::kSize);
    WriteSoundHeader(h, bytes.data() + at);
    return at;
  }
  // Appends a multi-track group of the given tracks (group bytes set here); returns the first.
  std::uint32_t AddGroup(std::vector<ZSoundHeader> tracks) {
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      tracks[i].group = i == 0 ? std::uint8_t(ZSoundHeader::kGroupFirst | tracks.size()) : std::uint8_t(i);
      const std::uint32_t at = Add(tracks[i]);
      if (i == 0) first = at;
    }
    return first;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace vq::test
