/*
 * Checks how a sound header is stored as a 52-byte record, read back from a bank, and judged
 * playable or not. Banks are built with SoundBank, whose first record stays empty, so the first
 * added header lies at offset 52. CheckSoundHeader returns null for an acceptable header and a
 * non-null pointer otherwise; it is given the sizes of the sample bank and the stream file to test
 * data ranges against. The refusal tests start from headers that pass and break them, and the
 * group tests look at how neighbouring records must agree.
 */
#include "engine/audio/synth/ZSoundHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/engine/audio/synth/SoundBank.h"

namespace vq {
namespace {

using test::AdpcmHeader;
using test::PcmHeader;
using test::SoundBank;
using test::StreamedPcmHeader;

// Multi-byte values have differing bytes where the order matters, so a swapped byte or field
// changes the record. 88,200 is 0x00015888 and is stored as 88 58 01 00; the interval -2 is a
// signed 16-bit value, stored as FE FF.
TEST(ZSoundHeader, RecordIsWrittenFieldByFieldLittleEndianAndReadBack) {
  ZSoundHeader h;
  for (int i = 0; i < 8; ++i) h.unread[i] = std::uint8_t(0xA0 + i);
  h.formatTag = ZSoundHeader::kFormatImaAdpcm;
  h.flags = 0x80;
  // The high bit marks the first track of a group and the low bits count its tracks, here three.
  h.group = 0x83;
  h.sampleRate = 0x00015888;  // 88,200
  h.bitsPerSample = 4;
  h.decodedSize = 0x01020304;
  h.encodedSize = 0x05060708;
  h.channels = 1;
  h.dataOffset = 0x7F000001;
  h.sampleCount = 0x11223344;
  h.blockSize = 512;
  h.samplesPerBlock = 1017;
  h.metaPageSize = 4;
  h.metaInterval = -2;

  std::uint8_t bytes[ZSoundHeader::kSize];
  // Filled with a value other than zero, so a byte the writer leaves untouched fails the
  // comparison.
  std::memset(bytes, 0xEE, sizeof bytes);
  WriteSoundHeader(h, bytes);
  const std::uint8_t expected[ZSoundHeader::kSize] = {
      0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // unread
      0x11, 0x00, 0x80, 0x83,                          // tag 17, flags, group
      0x88, 0x58, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00,  // rate, bits
      0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05,  // decoded, encoded
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x7F,  // channels, data offset
      0x44, 0x33, 0x22, 0x11, 0x00, 0x02, 0x00, 0x00,  // sample count, block size
      0xF9, 0x03, 0x00, 0x00, 0x04, 0x00, 0xFE, 0xFF,  // samples per block, meta size, interval
  };
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));

  // Read back from inside a bank, after an empty first record.
  std::uint8_t bank[2 * ZSoundHeader::kSize] = {};
  // The record goes to offset 52, since offset 0 would be read as no sound.
  std::memcpy(bank + ZSoundHeader::kSize, bytes, sizeof bytes);
  ZSoundHeader r;
  ASSERT_TRUE(ReadSoundHeader(bank, sizeof bank, ZSoundHeader::kSize, r));
  std::uint8_t again[ZSoundHeader::kSize];
  // Writing the header out again compares every stored field at once, without a check for each.
  WriteSoundHeader(r, again);
  EXPECT_EQ(0, std::memcmp(again, expected, sizeof again));
  EXPECT_EQ(r.metaInterval, -2);
  EXPECT_EQ(r.TrackCount(), 3);
  EXPECT_TRUE(r.IsStreamed());
}

// The bank is 156 bytes long: a record at 104 ends exactly there, and one at 105 would end a byte
// outside. 0xFFFFFFF0 + 52 wraps to 36 in 32 bits, which would look like a valid end if the sum
// were compared directly.
TEST(ZSoundHeader, ReadStaysInsideTheBank) {
  std::uint8_t bank[3 * ZSoundHeader::kSize] = {};
  ZSoundHeader h;
  EXPECT_FALSE(ReadSoundHeader(bank, sizeof bank, 0, h));                       // offset 0: none
  EXPECT_TRUE(ReadSoundHeader(bank, sizeof bank, 2 * ZSoundHeader::kSize, h));  // the last record
  EXPECT_FALSE(ReadSoundHeader(bank, sizeof bank, 2 * ZSoundHeader::kSize + 1, h));
  EXPECT_FALSE(ReadSoundHeader(bank, sizeof bank, 0xFFFFFFF0u, h));  // no wrap of offset + size
  EXPECT_FALSE(ReadSoundHeader(nullptr, 0, 52, h));
}

TEST(ZSoundHeader, MetaPagesAndStreamTotal) {
  ZSoundHeader h = StreamedPcmHeader(100, 40000);
  EXPECT_EQ(h.MetaPageCount(), 0u);
  EXPECT_EQ(h.StreamTotal(), 40000u);
  h.metaPageSize = 2;  // 2,048-byte pages
  EXPECT_EQ(h.MetaPageCount(), 1u);  // no interval: one page at the start
  EXPECT_EQ(h.StreamTotal(), 40000u + 2048u);
  // 40,000 bytes span 2.4 intervals of 16,384, which rounds up to three pages; the total becomes
  // 46,144.
  h.metaInterval = 16;  // a page every 16,384 bytes of audio
  EXPECT_EQ(h.MetaPageCount(), 3u);
  EXPECT_EQ(h.StreamTotal(), 40000u + 3u * 2048u);
}

// One header in a bank, mutated, checked against a 1,000-byte sample bank and a 100,000-byte
// stream file.
const char* CheckOne(const ZSoundHeader& h, ZSoundBankSizes sizes = {1000, 100000}) {
  SoundBank bank;
  const std::uint32_t at = bank.Add(h);
  // The sizes are the sample bank's first and then the stream file's; the header's streamed flag
  // decides which one its data must fit in.
  return CheckSoundHeader(bank.bytes.data(), std::uint32_t(bank.bytes.size()), at, sizes);
}

// Fixed values that pass CheckOne's default sizes: the data ends at byte 32,000 of the stream
// file, and the decoded size is larger than the encoded one.
ZSoundHeader VorbisHeader() { return test::VorbisHeader(2000, 30000, 400000); }

TEST(ZSoundHeader, CheckAcceptsPlayableHeaders) {
  EXPECT_EQ(CheckOne(PcmHeader(200, 800)), nullptr);  // ends at the bank's last byte
  EXPECT_EQ(CheckOne(AdpcmHeader(100, 1000)), nullptr);
  EXPECT_EQ(CheckOne(VorbisHeader()), nullptr);
  // With pages, 40,000 bytes of audio grow by 3 × 4,096 to 52,288, so the stream ends at byte
  // 53,288 of 100,000.
  ZSoundHeader meta = StreamedPcmHeader(1000, 40000);
  meta.metaPageSize = 4;
  meta.metaInterval = 16;
  EXPECT_EQ(CheckOne(meta), nullptr);
  EXPECT_EQ(CheckOne(PcmHeader(0, 0)), nullptr);  // no data: never played, nothing to check
}

// Values sit close to the limits where they can: offset 901 with 100 bytes ends one byte past the
// sample bank. For "meta pages past the file" the 99,000 bytes of audio would fit alone, but seven
// pages of 4,096 bytes push them out. The ADPCM block of 4 bytes with one sample agrees with the
// samples-per-block formula, so it is refused for having no data words.
TEST(ZSoundHeader, CheckRefusesWhatCannotBePlayedSafely) {
  struct Case {
    const char* name;
    std::function<void(ZSoundHeader&)> change;
    ZSoundHeader base;
  } cases[] = {
      {"unknown format", [](ZSoundHeader& h) { h.formatTag = 2; }, PcmHeader(100, 100)},
      {"rate 0", [](ZSoundHeader& h) { h.sampleRate = 0; }, PcmHeader(100, 100)},
      {"rate too high", [](ZSoundHeader& h) { h.sampleRate = 1000000; }, PcmHeader(100, 100)},
      {"no channels", [](ZSoundHeader& h) { h.channels = 0; }, PcmHeader(100, 100)},
      {"three channels", [](ZSoundHeader& h) { h.channels = 3; }, PcmHeader(100, 100)},
      {"PCM of 8 bits", [](ZSoundHeader& h) { h.bitsPerSample = 8; }, PcmHeader(100, 100)},
      {"negative size", [](ZSoundHeader& h) { h.encodedSize = -4; }, PcmHeader(100, 100)},
      {"PCM decoded larger than data", [](ZSoundHeader& h) { h.decodedSize = 200; }, PcmHeader(100, 100)},
      {"past the sample bank", [](ZSoundHeader& h) { h.dataOffset = 901; }, PcmHeader(100, 100)},
      {"size wraps the bank", [](ZSoundHeader& h) { h.encodedSize = h.decodedSize = 0x7FFFFFFF; },
       PcmHeader(100, 100)},
      {"ADPCM stereo", [](ZSoundHeader& h) { h.channels = 2; }, AdpcmHeader(100, 100)},
      {"ADPCM block size not words", [](ZSoundHeader& h) { h.blockSize = 510; }, AdpcmHeader(100, 100)},
      {"ADPCM samples per block", [](ZSoundHeader& h) { h.samplesPerBlock = 1000; }, AdpcmHeader(100, 100)},
      {"ADPCM zero samples per block", [](ZSoundHeader& h) { h.blockSize = 4; h.samplesPerBlock = 1; },
       AdpcmHeader(100, 100)},
      {"ADPCM decoded size", [](ZSoundHeader& h) { h.decodedSize += 2; }, AdpcmHeader(100, 100)},
      {"ADPCM blocks past data", [](ZSoundHeader& h) { h.sampleCount = 2000; h.decodedSize = 4000; },
       AdpcmHeader(100, 100)},
      {"Vorbis in memory", [](ZSoundHeader& h) { h.flags = 0; }, VorbisHeader()},
      {"Vorbis mono", [](ZSoundHeader& h) { h.channels = 1; }, VorbisHeader()},
      {"Vorbis decoded below encoded", [](ZSoundHeader& h) { h.decodedSize = 100; }, VorbisHeader()},
      {"past the stream file", [](ZSoundHeader& h) { h.dataOffset = 80000; }, VorbisHeader()},
      {"meta page past a stream page", [](ZSoundHeader& h) { h.metaPageSize = 5; }, StreamedPcmHeader(100, 100)},
      {"meta interval not whole blocks", [](ZSoundHeader& h) { h.metaPageSize = 1; h.metaInterval = 8; },
       StreamedPcmHeader(100, 100)},
      {"meta pages past the file", [](ZSoundHeader& h) { h.metaPageSize = 4; h.metaInterval = 16; },
       StreamedPcmHeader(100, 99000)},
      {"meta on a sound in memory", [](ZSoundHeader& h) { h.metaPageSize = 1; }, PcmHeader(100, 100)},
      {"negative meta", [](ZSoundHeader& h) { h.metaPageSize = -1; }, StreamedPcmHeader(100, 100)},
  };
  for (const Case& c : cases) {
    ZSoundHeader h = c.base;
    // Without this check a base header that is refused anyway would make its case pass for the
    // wrong reason.
    ASSERT_EQ(CheckOne(h), nullptr) << c.name << ": the unchanged header must pass";
    c.change(h);
    EXPECT_NE(CheckOne(h), nullptr) << c.name;
  }
  // The same header passes when the stream file has 100,000 bytes, so the size of 0 is what
  // refuses it.
  EXPECT_NE(CheckOne(StreamedPcmHeader(100, 100), {1000, 0}), nullptr) << "streamed without a stream file";
}

TEST(ZSoundHeader, GroupByteMustAgreeWithTheHeadersAround) {
  // The sample bank has size 0, so tracks with data must be streamed to pass.
  const ZSoundBankSizes sizes{0, 1000000};
  auto check = [&](const SoundBank& b, std::uint32_t at) {
    return CheckSoundHeader(b.bytes.data(), std::uint32_t(b.bytes.size()), at, sizes);
  };
  const ZSoundHeader track = StreamedPcmHeader(100, 8000);

  SoundBank good;
  // Tracks of one group may differ in rate and channels. Each record is checked in turn, because a
  // later track has to find its group's first one by stepping back.
  const std::uint32_t first = good.AddGroup({track, track, StreamedPcmHeader(100, 8000, 44100, 2)});
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(check(good, first + i * ZSoundHeader::kSize), nullptr) << i;

  struct Case {
    const char* name;
    std::function<void(SoundBank&)> build;
    // Record 0 here lies at offset 52, hence the + 1 in the check below.
    std::uint32_t header;  // which record to check, counted from the first added
  } cases[] = {
      {"track count past the bank", [&](SoundBank& b) { ZSoundHeader t = track; t.group = 0x83; b.Add(t); b.Add(track); }, 0},
      {"five tracks", [&](SoundBank& b) { b.AddGroup({track, track, track, track, track}); }, 0},
      {"first with no tracks", [&](SoundBank& b) { ZSoundHeader t = track; t.group = 0x80; b.Add(t); }, 0},
      {"later track out of place", [&](SoundBank& b) { b.AddGroup({track, track, track}); ZSoundHeader t = track;
         // Overwrites the group's third record, whose byte was 2, so the sequence reads first, 1,
         // 1.
         t.group = 1; WriteSoundHeader(t, b.bytes.data() + 3 * ZSoundHeader::kSize); }, 0},
      {"later track without a first", [&](SoundBank& b) { ZSoundHeader t = track; b.Add(t); t.group = 1; b.Add(t); }, 1},
      {"later track before the bank", [&](SoundBank& b) { ZSoundHeader t = track; t.group = 9; b.Add(t); }, 0},
      {"later track beyond its group", [&](SoundBank& b) { b.AddGroup({track, track}); ZSoundHeader t = track;
         // The group announces two tracks, with places 0 and 1, so a record claiming place 2 lies
         // outside it.
         t.group = 2; b.Add(t); }, 2},
      {"tracks of different formats", [&](SoundBank& b) { b.AddGroup({track, PcmHeader(100, 8000)}); }, 0},
      {"a bad track spoils the group", [&](SoundBank& b) { ZSoundHeader bad = track; bad.sampleRate = 5;
         // The fault is in the second track, while the check starts from the first.
         b.AddGroup({track, bad}); }, 0},
      {"group data past the file", [&](SoundBank& b) { b.AddGroup({StreamedPcmHeader(100, 600000),
         StreamedPcmHeader(100, 600000)}); }, 1},
  };
  // In the last case each track's 600,000 bytes would fit in the file alone, but the two together
  // need 1,200,000 of 1,000,000; the sum is refused from the second track as well.
  for (const Case& c : cases) {
    SoundBank b;
    c.build(b);
    EXPECT_NE(check(b, ZSoundHeader::kSize * (c.header + 1)), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace vq
