/*
 * Checks the byte layout of command and reply records by writing them with ZSynthRecordWriter into
 * plain buffers, then looking at raw offsets and walking the same bytes with ZSynthRecordReader. A
 * record opens with its opcode at +0 and its whole size in bytes at +4; the reader steps by that
 * size until it meets the end record or something it cannot follow. Some tests patch bytes by hand
 * to reach states the writer does not produce. Next checks sizes and counts, while ReadLoadCommand
 * checks the text inside a record that Next has already accepted.
 */
#include "engine/audio/synth/ZSynthCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace {

using namespace synthrec;

// Offsets count bytes from p. Loading through the little-endian helpers keeps the expected layout
// independent of the host's own byte order.
std::uint32_t Word(const std::uint8_t* p, std::uint32_t at) { return LoadLE32(p + at); }
float Float(const std::uint8_t* p, std::uint32_t at) { return LoadLEFloat(p + at); }

// Writes a 3D, a plain and a positioned play back to back. They take 204, 128 and 140 bytes, so
// they begin at 0, 204 and 332, and the end record lies at 472. The raw offsets are checked first,
// because a round trip alone would miss a mistake that writer and reader share.
TEST(ZSynthCommands, PlayRecordsLieWhereTheEngineWritesThem) {
  std::vector<std::uint8_t> area(kCommandAreaSize);
  ZSynthRecordWriter w(area.data(), kCommandAreaSize);
  ZPlayCommand c;
  c.opcode = SYNTHCMD_PLAY3D;
  c.lowPass = 1;
  c.flags = kPlayStartRequest | kPlayReleaseHold;
  c.chain = 5;
  c.priority = -7;
  c.loop = 1;
  c.instanceId = 0xABCD0001;
  c.headerOffset = 104;
  c.kind = kKind3D;
  c.pitch = -1200;
  c.voiceHint = 9;
  c.startOffset = 512;
  c.volume = 55.5f;
  c.coneOrientation[2] = 1.0f;
  c.position[0] = 10.0f;
  c.velocity[1] = -2.0f;
  c.minDistance = 100.0f;
  c.maxDistance = 5000.0f;
  c.coneInside = 90.0f;
  c.coneOutside = 180.0f;
  c.coneOutsideVolume = -600.0f;
  ASSERT_TRUE(w.Play(c));
  ZPlayCommand plain;
  plain.pan = -3000;
  ASSERT_TRUE(w.Play(plain));
  ZPlayCommand positioned;
  positioned.opcode = SYNTHCMD_PLAYPOSITIONED;
  positioned.attenuationDb = 6.0f;
  positioned.x = 0.5f;
  positioned.y = -0.25f;
  positioned.fourth = 3.0f;
  ASSERT_TRUE(w.Play(positioned));
  w.End();

  const std::uint8_t* p = area.data();
  EXPECT_EQ(Word(p, 0), 2u);
  EXPECT_EQ(Word(p, 4), 204u);
  EXPECT_EQ(Word(p, 8), 1u);
  EXPECT_EQ(Word(p, 12), 3u);
  EXPECT_EQ(Word(p, 16), 0u);
  EXPECT_EQ(Word(p, 20), 5u);
  // Signed fields are stored as their two's complement word: -7 is expected as 0xFFFFFFF9.
  EXPECT_EQ(Word(p, 24), std::uint32_t(-7));
  EXPECT_EQ(Word(p, 32), 0xABCD0001u);
  EXPECT_EQ(Word(p, 36), 104u);
  EXPECT_EQ(Word(p, 44), std::uint32_t(-1200));
  EXPECT_EQ(Word(p, 48), 9u);
  EXPECT_EQ(Word(p, 52), 512u);
  EXPECT_EQ(Float(p, 88), 55.5f);
  // Arrays lie as consecutive 4-byte floats: coneOrientation begins at 124, so its element 2 is at
  // 124 + 2 × 4 = 132. Likewise velocity begins at 172 and its element 1 is at 176.
  EXPECT_EQ(Float(p, 132), 1.0f);
  EXPECT_EQ(Float(p, 160), 10.0f);
  EXPECT_EQ(Float(p, 176), -2.0f);
  EXPECT_EQ(Float(p, 184), 100.0f);
  EXPECT_EQ(Float(p, 200), -600.0f);
  EXPECT_EQ(Word(p + 204, 4), 128u);
  // The meaning of +124 depends on the opcode: pan here, the start of coneOrientation in a 3D
  // play. A reader must therefore settle the opcode before it touches the bytes behind the common
  // head.
  EXPECT_EQ(Word(p + 204, 124), std::uint32_t(-3000));
  EXPECT_EQ(Word(p + 332, 0), 9u);
  EXPECT_EQ(Float(p + 332, 128), 0.5f);
  EXPECT_EQ(Word(p + 472, 0), SYNTHCMD_END);
  EXPECT_EQ(Word(p + 472, 4), 8u);

  // Read back through the checked reader.
  ZSynthRecordReader r(area.data(), kCommandAreaSize, ZSynthRecordReader::kCommands);
  ZSynthRecord rec;
  ZPlayCommand back;
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  ASSERT_TRUE(ReadPlayCommand(rec, back));
  EXPECT_EQ(back.priority, -7);
  EXPECT_EQ(back.instanceId, 0xABCD0001u);
  EXPECT_EQ(back.coneOutside, 180.0f);
  EXPECT_EQ(back.velocity[1], -2.0f);
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  ASSERT_TRUE(ReadPlayCommand(rec, back));
  EXPECT_EQ(back.pan, -3000);
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  ASSERT_TRUE(ReadPlayCommand(rec, back));
  EXPECT_EQ(back.y, -0.25f);
  EXPECT_EQ(back.fourth, 3.0f);
  EXPECT_EQ(r.Next(rec), ZSynthRecordReader::kEnd);
}

// A batch whose second record is broken as given; the first record is always read, nothing after
// the broken one is.
TEST(ZSynthCommands, ReaderRefusesRecordsItCannotFollow) {
  // The broken record starts at 12, behind a 12-byte pause. A size of 0xFFFFFFF8 added to 12 wraps
  // to 4, so a test of the sum alone would let it pass. A group needs 12 + 8 × count bytes: count
  // 3 needs 36 and has 28. In the last case the area is 12 bytes long, which the pause fills
  // exactly, leaving no room for another head.
  struct Case {
    const char* name;
    std::uint32_t opcode, size;
    std::int32_t count;  // written at +8
    std::uint32_t areaSize;
  } cases[] = {
      {"size 0", SYNTHCMD_PAUSE, 0, 0, kCommandAreaSize},
      {"size below the head", SYNTHCMD_PAUSE, 4, 0, kCommandAreaSize},
      {"runs past the area", SYNTHCMD_PAUSE, kCommandAreaSize, 0, kCommandAreaSize},
      {"size wraps the cursor", SYNTHCMD_PAUSE, 0xFFFFFFF8u, 0, kCommandAreaSize},
      {"play shorter than its head", SYNTHCMD_PLAY, 92, 0, kCommandAreaSize},
      {"3D play with a plain play's size", SYNTHCMD_PLAY3D, 128, 0, kCommandAreaSize},
      {"load without its name", SYNTHCMD_LOADHEADERS, 12, 0, kCommandAreaSize},
      {"group count past its record", SYNTHCMD_GROUPBEGIN, 28, 3, kCommandAreaSize},
      {"group count negative", SYNTHCMD_GROUPBEGIN, 12, -1, kCommandAreaSize},
      {"path count past its record", SYNTHCMD_REMOVEPATHS, 16, 2, kCommandAreaSize},
      {"no end record before the area ends", SYNTHCMD_STOPALL, 8, 0, 12},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> area(kCommandAreaSize, 0);
    ZSynthRecordWriter w(area.data(), kCommandAreaSize);
    ASSERT_TRUE(w.Pause(42));
    std::uint8_t* p = area.data() + 12;
    StoreLE32(p, c.opcode);
    StoreLE32(p + 4, c.size);
    StoreLE32(p + 8, std::uint32_t(c.count));
    // Puts a valid end record where the given size leads. Without it, a reader that wrongly
    // accepted the record could still report kBad on the zeros behind it and the case would pass
    // for the wrong reason. The bounds skip sizes too small for a head and those leading out of
    // the buffer.
    if (c.size >= 8 && c.size < 1000) {
      StoreLE32(p + c.size, SYNTHCMD_END);
      StoreLE32(p + c.size + 4, 8);
    }
    ZSynthRecordReader r(area.data(), c.areaSize, ZSynthRecordReader::kCommands);
    ZSynthRecord rec;
    ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord) << c.name;
    EXPECT_EQ(RecordWord(rec, 8), 42u);
    EXPECT_EQ(r.Next(rec), ZSynthRecordReader::kBad) << c.name;
    EXPECT_NE(r.Error(), nullptr) << c.name;
    EXPECT_EQ(r.Next(rec), ZSynthRecordReader::kBad) << c.name << ": the walk stays ended";
  }
}

TEST(ZSynthCommands, CountedRecordsThatFitAreRead) {
  std::vector<std::uint8_t> area(kCommandAreaSize);
  ZSynthRecordWriter w(area.data(), kCommandAreaSize);
  const std::uint32_t ids[3] = {7, 8, 9};
  const std::int32_t indexes[3] = {1, -1, 3};
  // Ids and indexes are interleaved after the count: 7, 1 at 12 and 16, then 8, -1 at 20 and 24,
  // then 9, 3 at 28 and 32. That makes 12 + 3 × 8 = 36 bytes, the smallest size that holds a count
  // of 3.
  ASSERT_TRUE(w.GroupBegin(ids, indexes, 3));
  w.End();
  ZSynthRecordReader r(area.data(), kCommandAreaSize, ZSynthRecordReader::kCommands);
  ZSynthRecord rec;
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  EXPECT_EQ(rec.size, 36u);
  EXPECT_EQ(RecordInt(rec, 8), 3);
  EXPECT_EQ(RecordWord(rec, 28), 9u);
  EXPECT_EQ(RecordInt(rec, 24), -1);
  EXPECT_EQ(r.Next(rec), ZSynthRecordReader::kEnd);
}

TEST(ZSynthCommands, FileNamesAreBoundedBothWays) {
  std::vector<std::uint8_t> area(kCommandAreaSize);
  ZSynthRecordWriter w(area.data(), kCommandAreaSize);
  // 127 characters and the terminating zero fill the 128-byte field exactly. The refused name must
  // leave nothing behind, since the first record read below is the one with 'b'.
  EXPECT_FALSE(w.Load(SYNTHCMD_LOADSAMPLES, 10, std::string(128, 'a').c_str()));  // no room for its end
  ASSERT_TRUE(w.Load(SYNTHCMD_LOADSAMPLES, 10, std::string(127, 'b').c_str()));
  ASSERT_TRUE(w.Load(SYNTHCMD_LOADHEADERS, -1, "level.whd"));
  w.End();
  // A name filling all 128 characters, as a faulty writer might leave it.
  std::memset(area.data() + 2 * kLoadSize + 12, 'c', kFileNameSize);
  // The forged record takes the place of the end record that End() wrote after two loads, so a new
  // end record has to follow it.
  StoreLE32(area.data() + 2 * kLoadSize, SYNTHCMD_OPENSTREAMFILE);
  StoreLE32(area.data() + 2 * kLoadSize + 4, kLoadSize);
  StoreLE32(area.data() + 3 * kLoadSize, SYNTHCMD_END);
  StoreLE32(area.data() + 3 * kLoadSize + 4, 8);

  ZSynthRecordReader r(area.data(), kCommandAreaSize, ZSynthRecordReader::kCommands);
  ZSynthRecord rec;
  std::int32_t size = 0;
  char name[kFileNameSize];
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  ASSERT_TRUE(ReadLoadCommand(rec, size, name));
  EXPECT_EQ(std::string(name), std::string(127, 'b'));
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  ASSERT_TRUE(ReadLoadCommand(rec, size, name));
  EXPECT_EQ(size, -1);
  EXPECT_STREQ(name, "level.whd");
  // Next accepts the forged record because its size is right; only ReadLoadCommand sees that the
  // name has no terminator. On that failure it leaves name empty, not holding the text of the
  // record before.
  ASSERT_EQ(r.Next(rec), ZSynthRecordReader::kRecord);
  EXPECT_FALSE(ReadLoadCommand(rec, size, name));
  EXPECT_STREQ(name, "");
}

TEST(ZSynthCommands, WriterAlwaysKeepsRoomForTheEndRecord) {
  // The writer is told of kReplyBlockSize bytes only; the 16 extra bytes filled with 0xEE make a
  // write past the end visible.
  std::vector<std::uint8_t> block(kReplyBlockSize + 16, 0xEE);
  ZSynthRecordWriter w(block.data(), kReplyBlockSize);
  int written = 0;
  while (w.ReplyPair(SYNTHREPLY_VOICEINDEX, 1, 2)) ++written;
  // The end record's room is taken off before dividing, so a pair that would fit only by using
  // that room is refused and End() can still close the list.
  EXPECT_EQ(written, int((kReplyBlockSize - kEndSize) / kReplyPairSize));
  EXPECT_LE(w.Used() + kEndSize, kReplyBlockSize);
  EXPECT_FALSE(w.ReplyId(SYNTHREPLY_ENDED, 3)) << "12 bytes do not fit the 8 left";
  w.End();
  EXPECT_EQ(block[kReplyBlockSize], 0xEE) << "nothing written past the block";

  ZSynthRecordReader r(block.data(), kReplyBlockSize, ZSynthRecordReader::kReplies);
  ZSynthRecord rec;
  int read = 0;
  ZSynthRecordReader::Result res;
  while ((res = r.Next(rec)) == ZSynthRecordReader::kRecord) ++read;
  EXPECT_EQ(res, ZSynthRecordReader::kEnd);
  EXPECT_EQ(read, written);
}

TEST(ZSynthCommands, ReplyListLongerThanItsBlockIsRefused) {
  std::vector<std::uint8_t> block(kReplyBlockSize, 0);
  // Fills the block with well-formed 12-byte replies and no end record. The reader must stop at
  // the block's edge after the last whole reply and report kBad, not kEnd.
  for (std::uint32_t at = 0; at + kReplyIdSize <= kReplyBlockSize; at += kReplyIdSize) {
    StoreLE32(block.data() + at, SYNTHREPLY_STARTED);
    StoreLE32(block.data() + at + 4, kReplyIdSize);
  }
  ZSynthRecordReader r(block.data(), kReplyBlockSize, ZSynthRecordReader::kReplies);
  ZSynthRecord rec;
  ZSynthRecordReader::Result res;
  int n = 0;
  while ((res = r.Next(rec)) == ZSynthRecordReader::kRecord) ++n;
  EXPECT_EQ(res, ZSynthRecordReader::kBad);
  EXPECT_EQ(n, int(kReplyBlockSize / kReplyIdSize));
  // A pair reply whose size leaves out its second word.
  std::vector<std::uint8_t> shortPair(kReplyBlockSize, 0);
  // 12 bytes hold the head and one word, enough for an id reply but not for a pair, which needs
  // 16. The least size thus depends on the opcode.
  StoreLE32(shortPair.data(), SYNTHREPLY_VOICEINDEX);
  StoreLE32(shortPair.data() + 4, 12);
  ZSynthRecordReader r2(shortPair.data(), kReplyBlockSize, ZSynthRecordReader::kReplies);
  EXPECT_EQ(r2.Next(rec), ZSynthRecordReader::kBad);
}

}  // namespace
}  // namespace vq
