/*
 * Turns the little-endian sound records of a header bank into ZSoundHeader values and back, and
 * decides whether a record can be played. ReadSoundHeader checks only that the record lies in the
 * bank; CheckSoundHeader builds on it, testing the fields first and then the extent of the data
 * against the bank sizes. For a grouped sound it walks every track from the first one and measures
 * their data together. The checks return null for an acceptable header, otherwise a literal naming
 * the first rule broken.
 */
#include "engine/audio/synth/ZSoundHeader.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

std::uint32_t ZSoundHeader::MetaPageCount() const {
  if (!HasMeta()) return 0;
  const std::uint32_t interval = MetaIntervalBytes();
  // With no interval there is a single page at the start, which also keeps the division below from
  // dividing by zero.
  if (interval == 0) return 1;
  const std::uint32_t audio = encodedSize > 0 ? std::uint32_t(encodedSize) : 0;
  // Rounds up, because a page precedes each stretch of audio, even a short last one: 100,000 bytes
  // at an interval of 32,768 need 4 pages. No audio gives 0 pages.
  return (audio + interval - 1) / interval;
}

std::uint64_t ZSoundHeader::StreamTotal() const {
  const std::uint64_t audio = encodedSize > 0 ? std::uint64_t(encodedSize) : 0;
  return audio + std::uint64_t(MetaPageCount()) * MetaPageBytes();
}

bool ReadSoundHeader(const std::uint8_t* bank, std::uint32_t bankSize, std::uint32_t offset, ZSoundHeader& out) {
  // Offset 0 counts as no header. The offset is compared with the bank size before the
  // subtraction, which would otherwise wrap. On failure `out` is left untouched.
  if (bank == nullptr || offset == 0 || offset > bankSize || bankSize - offset < ZSoundHeader::kSize) return false;
  const std::uint8_t* p = bank + offset;
  // Carried as raw bytes, so WriteSoundHeader can put them back unchanged.
  std::memcpy(out.unread, p, sizeof out.unread);
  out.formatTag = std::int16_t(LoadLE16(p + 8));
  out.flags = p[10];
  out.group = p[11];
  out.sampleRate = std::int32_t(LoadLE32(p + 12));
  out.bitsPerSample = std::int32_t(LoadLE32(p + 16));
  out.decodedSize = std::int32_t(LoadLE32(p + 20));
  out.encodedSize = std::int32_t(LoadLE32(p + 24));
  out.channels = std::int32_t(LoadLE32(p + 28));
  out.dataOffset = std::int32_t(LoadLE32(p + 32));
  out.sampleCount = std::int32_t(LoadLE32(p + 36));
  out.blockSize = std::int32_t(LoadLE32(p + 40));
  out.samplesPerBlock = std::int32_t(LoadLE32(p + 44));
  out.metaPageSize = std::int16_t(LoadLE16(p + 48));
  out.metaInterval = std::int16_t(LoadLE16(p + 50));
  return true;
}

// Mirrors ReadSoundHeader offset for offset, so a layout change must be made in both. The caller
// provides room for at least 52 bytes.
void WriteSoundHeader(const ZSoundHeader& h, std::uint8_t* out) {
  std::memcpy(out, h.unread, sizeof h.unread);
  StoreLE16(out + 8, std::uint16_t(h.formatTag));
  out[10] = h.flags;
  out[11] = h.group;
  StoreLE32(out + 12, std::uint32_t(h.sampleRate));
  StoreLE32(out + 16, std::uint32_t(h.bitsPerSample));
  StoreLE32(out + 20, std::uint32_t(h.decodedSize));
  StoreLE32(out + 24, std::uint32_t(h.encodedSize));
  StoreLE32(out + 28, std::uint32_t(h.channels));
  StoreLE32(out + 32, std::uint32_t(h.dataOffset));
  StoreLE32(out + 36, std::uint32_t(h.sampleCount));
  StoreLE32(out + 40, std::uint32_t(h.blockSize));
  StoreLE32(out + 44, std::uint32_t(h.samplesPerBlock));
  StoreLE16(out + 48, std::uint16_t(h.metaPageSize));
  StoreLE16(out + 50, std::uint16_t(h.metaInterval));
}

// The fields of one header on their own: format, rate, channels, sizes, ADPCM blocks, meta.
static const char* CheckFields(const ZSoundHeader& h) {
  if (h.formatTag != ZSoundHeader::kFormatPcm && h.formatTag != ZSoundHeader::kFormatImaAdpcm &&
      h.formatTag != ZSoundHeader::kFormatVorbis)
    return "unknown format tag";
  if (h.sampleRate < ZSoundHeader::kMinRate || h.sampleRate > ZSoundHeader::kMaxRate) return "sample rate out of range";
  if (h.channels < 1 || h.channels > 2) return "channel count out of range";
  // Later code casts these to unsigned, where a negative value would become a huge size. A data
  // offset of 0 passes and means no data in CheckData.
  if (h.decodedSize < 0 || h.encodedSize < 0 || h.dataOffset < 0) return "negative size or offset";
  if (h.metaPageSize < 0 || h.metaInterval < 0) return "negative meta page size or interval";
  if (h.HasMeta()) {
    if (!h.IsStreamed()) return "meta pages on a sound that is not streamed";
    if (h.MetaPageBytes() > ZSoundHeader::kMaxMetaPage) return "meta page larger than a stream page";
    // The streamer delivers pages between whole blocks. An interval of 0 passes and stands for the
    // single page at the start.
    if (h.MetaIntervalBytes() % ZSoundHeader::kStreamBlock != 0) return "meta interval not a whole number of stream blocks";
  }
  switch (h.formatTag) {
    case ZSoundHeader::kFormatPcm:
      if (h.bitsPerSample != 16) return "PCM sample size is not 16 bits";
      if (h.decodedSize > h.encodedSize) return "PCM decoded size larger than its data";
      break;
    case ZSoundHeader::kFormatImaAdpcm: {
      if (h.bitsPerSample != 4) return "IMA ADPCM sample size is not 4 bits";
      if (h.channels != 1) return "IMA ADPCM sound is not mono";
      // The smallest block is one header word and one data word, which also keeps samplesPerBlock
      // above zero for the division below.
      if (h.blockSize < 8 || h.blockSize % 4 != 0) return "IMA ADPCM block size";
      const std::int64_t words = std::int64_t(h.blockSize) * h.channels / 4 - 1;
      // DecodeImaAdpcm decodes nothing unless this relation holds. A 36-byte block has 8 data
      // words and so 65 samples.
      if (h.samplesPerBlock != 1 + 8 * words) return "IMA ADPCM samples per block disagree with the block size";
      if (h.sampleCount < 0 || std::int64_t(h.decodedSize) != std::int64_t(h.sampleCount) * 2 * h.channels)
        return "IMA ADPCM decoded size disagrees with the sample count";
      // The last block must be present in full, since a looping stream skips to its end before
      // restarting. 1,000 samples at 65 a block take 16 blocks, or 576 bytes at 36 each.
      const std::int64_t blocks = (std::int64_t(h.sampleCount) + h.samplesPerBlock - 1) / h.samplesPerBlock;
      if (blocks * h.blockSize > h.encodedSize) return "IMA ADPCM blocks run past the data";
      break;
    }
    case ZSoundHeader::kFormatVorbis:
      if (h.bitsPerSample != 16) return "Ogg Vorbis sample size is not 16 bits";
      if (h.channels != 2) return "Ogg Vorbis sound is not stereo";
      if (!h.IsStreamed()) return "Ogg Vorbis sound is not streamed";
      if (h.encodedSize == 0 || h.decodedSize < h.encodedSize) return "Ogg Vorbis sizes";
      break;
    default:
      break;
  }
  return nullptr;
}

// The data of one header (or of a whole group, from its first track) in the bank it lies in.
static const char* CheckData(const ZSoundHeader& h, std::uint64_t bytes, const ZSoundBankSizes& sizes) {
  if (h.dataOffset == 0) return nullptr;  // no data: the sound is never played
  // Summed in 64 bits so a large offset plus size cannot wrap past the test. Data may end exactly
  // at the end of its bank.
  const std::uint64_t end = std::uint64_t(h.dataOffset) + bytes;
  if (h.IsStreamed()) {
    if (sizes.streamFile == 0) return "streamed sound without a stream file";
    if (end > sizes.streamFile) return "stream data runs past the stream file";
  } else if (end > sizes.sampleBank) {
    return "sample data runs past the sample bank";
  }
  return nullptr;
}

const char* CheckSoundHeader(const std::uint8_t* bank, std::uint32_t bankSize, std::uint32_t offset,
                             const ZSoundBankSizes& sizes) {
  ZSoundHeader h;
  if (!ReadSoundHeader(bank, bankSize, offset, h)) return "header outside the header bank";
  if (const char* why = CheckFields(h)) return why;
  // A streamed sound occupies its meta pages as well as its audio; one in memory only its encoded
  // bytes.
  if (!h.InGroup()) return CheckData(h, h.IsStreamed() ? h.StreamTotal() : std::uint64_t(h.encodedSize), sizes);

  // A later track: its first track lies `distance` headers back and counts it among its tracks.
  std::uint32_t firstOffset = offset;
  if (!h.IsGroupFirst()) {
    const std::uint64_t back = std::uint64_t(h.DistanceToFirst()) * ZSoundHeader::kSize;
    // Equality is refused too, as it would put the first track at offset 0, which is no header.
    if (back >= offset) return "group track points before the header bank";
    firstOffset = std::uint32_t(offset - back);
  }
  ZSoundHeader first;
  if (!ReadSoundHeader(bank, bankSize, firstOffset, first) || !first.IsGroupFirst())
    return "group track without its first track";
  const int tracks = first.TrackCount();
  if (tracks < 1 || tracks > ZSoundHeader::kMaxTracks) return "group track count out of range";
  // Distances count from 0, so a group of three accepts 0, 1 and 2.
  if (h.DistanceToFirst() >= tracks) return "group track beyond its group";

  // Every track of the group: consecutive, numbered by distance, playable, stored alike.
  std::uint64_t audio = 0;
  ZSoundHeader meta;
  for (int i = 0; i < tracks; ++i) {
    ZSoundHeader t;
    if (!ReadSoundHeader(bank, bankSize, firstOffset + std::uint32_t(i) * ZSoundHeader::kSize, t))
      return "group runs past the header bank";
    if (i > 0 && t.group != i) return "group byte disagrees with the track's place";
    if (const char* why = CheckFields(t)) return why;
    if (t.formatTag != first.formatTag || t.IsStreamed() != first.IsStreamed())
      return "group tracks of different formats";
    // Tracks in memory are checked at their own offsets. Streamed tracks are measured together
    // from the first track's offset after the loop.
    if (!t.IsStreamed())
      if (const char* why = CheckData(t, std::uint64_t(t.encodedSize), sizes)) return why;
    // The first track that has meta values supplies them for the whole group.
    if (!meta.HasMeta() && t.HasMeta()) meta = t;
    audio += std::uint64_t(t.encodedSize);
  }
  // The sum has to fit the signed 32-bit encodedSize it is stored in next.
  if (audio > 0x7FFFFFFFu) return "group data too large";
  // Pages are counted over the group's combined audio, not per track. Two tracks of 100,000 bytes
  // at an interval of 32,768 need 7 pages, where separate counts would give 8.
  meta.encodedSize = std::int32_t(audio);
  const std::uint64_t total = first.IsStreamed() ? meta.StreamTotal() : audio;
  return CheckData(first, total, sizes);
}

}  // namespace vq
