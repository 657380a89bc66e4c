// ZSoundHeader: one 52-byte record of a level's sound header bank (the "whd" file). The bank is
// addressed by byte offset (offset 0 means no sound); each header describes one sound whose
// data lies in the sample bank (in memory) or in the stream file (streamed). A multi-track
// group is a run of consecutive headers, one per track: the first carries bit 7 and the track
// count in its group byte, each later track its distance in headers back to the first.
//
// Record layout, little-endian:
//   0  8 bytes   not read by the synthesiser (kept as they are)
//   8  int16     format tag: 1 PCM, 17 IMA ADPCM, 4096 Ogg Vorbis
//  10  uint8     flags: bit 7 streamed
//  11  uint8     group byte
//  12  int32     sample rate (Hz)          16 int32 bits per sample (PCM 16, IMA ADPCM 4, Vorbis 16)
//  20  int32     decoded size (bytes of 16-bit PCM)
//  24  int32     encoded size (bytes in the bank or stream, meta pages excluded)
//  28  int32     channels                  32 int32 data offset (0: no data)
//  36  int32     sample count (IMA ADPCM)  40 int32 block size (IMA ADPCM)
//  44  int32     samples per block (IMA ADPCM)
//  48  int16     meta page size in KiB (0 none)
//  50  int16     meta interval in KiB of audio (0: one meta page at the start)
//
// The bank comes from a file: nothing read here is trusted until CheckSoundHeader has passed it.
#pragma once

#include <cstdint>

namespace vq {

struct ZSoundHeader {
  static constexpr std::uint32_t kSize = 52;
  static constexpr std::int16_t kFormatPcm = 1;
  static constexpr std::int16_t kFormatImaAdpcm = 17;
  static constexpr std::int16_t kFormatVorbis = 4096;
  static constexpr std::uint8_t kFlagStreamed = 0x80;
  static constexpr std::uint8_t kGroupFirst = 0x80;
  static constexpr int kMaxTracks = 4;             // tracks the de-interleaver serves
  static constexpr std::uint32_t kMetaUnit = 1024;
  static constexpr std::uint32_t kMaxMetaPage = 4096;   // a meta page lands in one stream page
  static constexpr std::uint32_t kStreamBlock = 16384;  // meta intervals are whole stream blocks
  static constexpr std::int32_t kMinRate = 1000;
  static constexpr std::int32_t kMaxRate = 192000;

  std::uint8_t unread[8] = {};
  std::int16_t formatTag = 0;
  std::uint8_t flags = 0;
  std::uint8_t group = 0;
  std::int32_t sampleRate = 0;
  std::int32_t bitsPerSample = 0;
  std::int32_t decodedSize = 0;
  std::int32_t encodedSize = 0;
  std::int32_t channels = 0;
  std::int32_t dataOffset = 0;
  std::int32_t sampleCount = 0;
  std::int32_t blockSize = 0;
  std::int32_t samplesPerBlock = 0;
  std::int16_t metaPageSize = 0;
  std::int16_t metaInterval = 0;

  bool IsStreamed() const { return (flags & kFlagStreamed) != 0; }
  bool HasMeta() const { return metaPageSize != 0; }
  bool InGroup() const { return group != 0; }
  bool IsGroupFirst() const { return (group & kGroupFirst) != 0; }
  // Tracks of the group this header starts (1 for a plain header or a later track).
  int TrackCount() const { return IsGroupFirst() ? (group & 0x7F) : 1; }
  // Headers back to the group's first track (0 for a plain header or the first track).
  int DistanceToFirst() const { return IsGroupFirst() ? 0 : group; }

  std::uint32_t MetaPageBytes() const { return std::uint32_t(std::uint16_t(metaPageSize)) * kMetaUnit; }
  std::uint32_t MetaIntervalBytes() const { return std::uint32_t(std::uint16_t(metaInterval)) * kMetaUnit; }
  // Meta pages of the stream: one per interval of audio, or one at the start without an interval.
  std::uint32_t MetaPageCount() const;
  // Bytes the stream occupies in the stream file: the audio and its meta pages.
  std::uint64_t StreamTotal() const;
};

// Sizes of what a header's data may lie in. A streamed header needs a stream file (0: none).
struct ZSoundBankSizes {
  std::uint64_t sampleBank = 0;
  std::uint64_t streamFile = 0;
};

// Reads the header at `offset` of a bank of `bankSize` bytes, field by field. False when the
// offset is 0 or the record does not lie wholly inside the bank.
bool ReadSoundHeader(const std::uint8_t* bank, std::uint32_t bankSize, std::uint32_t offset, ZSoundHeader& out);

// Writes the 52-byte record, field by field.
void WriteSoundHeader(const ZSoundHeader& header, std::uint8_t* out);

// Checks the header at `offset` against the bank that holds it and the banks its data lies in:
// a known format with a sane rate, channel count and sample size; sizes and data offset inside
// the sample bank or stream file; IMA ADPCM blocks consistent with the sample count; meta
// pages that fit a stream page every whole number of stream blocks; a group byte that agrees
// with the headers around it (the first track also checks every track of its group). Null
// when the header can be played, else the reason.
const char* CheckSoundHeader(const std::uint8_t* bank, std::uint32_t bankSize, std::uint32_t offset,
                             const ZSoundBankSizes& sizes);

}  // namespace vq
