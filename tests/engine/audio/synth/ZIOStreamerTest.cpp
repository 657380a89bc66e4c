/*
 * Checks that a streamer delivers the right bytes of a file, in order, through rings of blocks
 * that Pump fills and Read empties. The fixture's tests use a streamer whose file is a byte
 * vector, so data arrives when the test pumps; the last test runs the platform's streamer on a
 * real file, with and without a reader thread. Stream files hold a pattern that depends on
 * position, so a lost, repeated or swapped piece shows up in the comparison. A streamer needs Init
 * and then OpenFile before it gives out slots, and closing a slot returns its blocks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/synth/ZIOStreamer.h"
#include "engine/audio/synth/_wintel/ZIOStreamerWintel.h"
#include "platform/os/OsThread.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

namespace vq {
namespace {

using tool::MemoryStreamer;
// Totals and expected block counts are worked out from this size, so it must equal the block size
// a plain Init sets up.
constexpr std::uint32_t kBlock = 16384;

// Byte i of the pattern the tests' stream files hold.
std::uint8_t PatternByte(std::uint64_t i) { return std::uint8_t((i * 7 + (i >> 8)) & 0xFF); }

// `from` gives the bytes that a stream at that file offset must deliver. Byte 0 is 0 and byte 256
// is 1, since 7 × 256 vanishes in eight bits and the shift adds one; the pattern repeats after
// 65,536 bytes, so neighbouring blocks differ.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint64_t from = 0) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = PatternByte(from + i);
  return v;
}

// Reads `size` bytes from the slot, pumping whenever it starves.
std::vector<std::uint8_t> Drain(MemoryStreamer& s, ZIOStreamer::Slot* slot, std::size_t size,
                                int* lastStatus) {
  std::vector<std::uint8_t> out;
  int status = ZIOStreamer::kOk;
  // The guard turns a streamer that never delivers into a failed comparison instead of an endless
  // loop.
  for (int guard = 0; out.size() < size && guard < 100000; ++guard) {
    const std::uint8_t* p = nullptr;
    std::uint32_t n = 0;
    // Requests of up to 5,000 bytes do not divide a block evenly, so reads meet block ends at odd
    // places. A read may give less than was asked, so n decides what is kept, and the end is
    // tested after the append to keep bytes that come with it.
    status = s.Read(slot, std::uint32_t(std::min<std::size_t>(size - out.size(), 5000)), p, n);
    out.insert(out.end(), p, p + n);
    if (status == ZIOStreamer::kEnded || status == ZIOStreamer::kEndedNow) break;
    if (status == ZIOStreamer::kStarved) s.Pump();
  }
  if (lastStatus) *lastStatus = status;
  return out;
}

struct StreamerFixture : ::testing::Test {
  MemoryStreamer s;
  // Two 4,096-byte pages per slot, so slot i's pair starts at byte i × 8,192. The streamer hands
  // out pointers into this vector, which therefore must not be resized while streams are open.
  std::vector<std::uint8_t> pages = std::vector<std::uint8_t>(ZIOStreamer::kSlotCount * 2 * 4096);
  void SetUp() override {
    ASSERT_TRUE(s.Init());
    s.SetPageArea(pages.data());
    ASSERT_TRUE(s.OpenFile("stream"));
  }
};

// The ring covers one block plus 1.2 seconds, rounded up to whole blocks: at 176,400 bytes a
// second that is 228,064 bytes, or 13.9 blocks, hence 14. A stream that does not loop takes no
// more than its total needs, so 49,153 bytes take four.
TEST_F(StreamerFixture, SlotsTakeOneBlockAndAboutOnePointTwoSecondsOfSound) {
  struct Case {
    std::uint32_t byteRate, total;
    bool loop;
    int blocks;
  } cases[] = {
      {176400, 1000, false, 1},                                // shorter than a block: exactly enough
      {176400, 3 * kBlock + 1, false, 4}, {0, 1000, true, 2},  // a looping stream holds at least two
      {176400, 100 * kBlock, false, 14},                       // 16,384 + 211,680 bytes ahead
      {44100, 100 * kBlock, true, 5},                          // 16,384 + 52,920
  };
  for (const Case& c : cases) {
    const int before = s.GetFreeBlocks();
    ZIOStreamer::Slot* slot = s.OpenStream(c.byteRate, 0, c.total, c.loop, 0, 0, 0, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->blockCount, c.blocks) << c.byteRate << " " << c.total;
    EXPECT_EQ(before - s.GetFreeBlocks(), c.blocks);
    s.CloseStream(slot);
    // Closing must return the whole ring, or the following cases would start with a smaller pool.
    EXPECT_EQ(s.GetFreeBlocks(), before);
  }
}

TEST_F(StreamerFixture, AFifthStreamIsRefusedUntilOneCloses) {
  ZIOStreamer::Slot* open[4];
  // At 5,000 bytes a stream takes a single block, far fewer than the 14 one stream may get above,
  // so the refusal comes from the number of slots and not from a lack of blocks.
  for (auto& slot : open) ASSERT_NE(slot = s.OpenStream(44100, 0, 5000, false, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(s.OpenStream(44100, 0, 5000, false, 0, 0, 0, 0), nullptr);
  s.CloseStream(open[2]);
  EXPECT_NE(s.OpenStream(44100, 0, 5000, false, 0, 0, 0, 0), nullptr);

  // Without an opened file even the first stream is refused.
  MemoryStreamer noFile;
  ASSERT_TRUE(noFile.Init());
  EXPECT_EQ(noFile.OpenStream(44100, 0, 5000, false, 0, 0, 0, 0), nullptr);
}

TEST_F(StreamerFixture, AStreamDeliversItsBytesInOrderAndThenEnds) {
  // The stream starts and ends off block boundaries, and the file goes on for 5,000 bytes after
  // it, so a read past the stream's end would bring in extra bytes.
  const std::uint32_t offset = 777, total = 5 * kBlock + 123;
  s.file = Pattern(offset + total + 5000);
  ZIOStreamer::Slot* slot = s.OpenStream(44100, offset, total, false, 0, 0, 0, 0);
  ASSERT_NE(slot, nullptr);
  int status = 0;
  // Asking for 1,000 bytes too many makes the end status stop the loop, not the size.
  const std::vector<std::uint8_t> got = Drain(s, slot, total + 1000, &status);
  EXPECT_EQ(status, ZIOStreamer::kEndedNow);
  ASSERT_EQ(got.size(), total);
  EXPECT_EQ(got, Pattern(total, offset));
  const std::uint8_t* p = nullptr;
  std::uint32_t n = 0;
  // kEndedNow is reported once, when the end is reached; later reads give kEnded and no bytes.
  EXPECT_EQ(s.Read(slot, 10, p, n), ZIOStreamer::kEnded);
  EXPECT_EQ(n, 0u);
}

TEST_F(StreamerFixture, ReadFillFillsTheRestOnTheEndAndReportsStarvation) {
  s.file = Pattern(3000);
  ZIOStreamer::Slot* slot = s.OpenStream(44100, 0, 3000, false, 0, 0, 0, 0);
  std::vector<std::uint8_t> buffer(4000, 0x55);
  // Starts at 1 so that the check for 0 proves the starved call wrote it.
  std::uint32_t served = 1;
  EXPECT_EQ(s.ReadFill(slot, buffer.data(), 4000, 0, served), ZIOStreamer::kStarved);
  EXPECT_EQ(served, 0u);
  s.PumpMany();
  // 3,000 bytes come from the stream and the other 1,000 take the fill value; `served` counts the
  // stream's bytes alone.
  EXPECT_EQ(s.ReadFill(slot, buffer.data(), 4000, 0xAB, served), ZIOStreamer::kEndedNow);
  EXPECT_EQ(served, 3000u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 3000), Pattern(3000));
  EXPECT_EQ(buffer[3000], 0xAB);
  EXPECT_EQ(buffer[3999], 0xAB);
  EXPECT_EQ(s.ReadFill(slot, buffer.data(), 10, 0, served), ZIOStreamer::kEnded);
}

TEST_F(StreamerFixture, ALoopingStreamRestartsAtItsLoopPoint) {
  const std::uint32_t offset = 100, total = 2 * kBlock + 500, restart = 300;
  s.file = Pattern(offset + total);
  ZIOStreamer::Slot* slot = s.OpenStream(44100, offset, total, true, restart, 0, 0, 0);
  ASSERT_NE(slot, nullptr);
  // One full pass of 33,268 bytes, then two of 32,968 that begin 300 bytes into the stream, at
  // file byte 400: 99,204 bytes in all.
  const std::size_t want = total + 2 * (total - restart);
  const std::vector<std::uint8_t> got = Drain(s, slot, want, nullptr);
  ASSERT_EQ(got.size(), want);
  std::vector<std::uint8_t> expected = Pattern(total, offset);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<std::uint8_t> again = Pattern(total - restart, offset + restart);
    expected.insert(expected.end(), again.begin(), again.end());
  }
  EXPECT_EQ(got, expected);
}

TEST_F(StreamerFixture, ALoopShorterThanItsRingPlaysWholeEveryPass) {
  // The ring is filled ahead of the reader, so it holds the short last block of several passes.
  for (const std::uint32_t total : {kBlock + 3000, 5000u}) {
    SCOPED_TRACE(total);
    // A fresh streamer for each total, so neither run inherits the other's open slot.
    MemoryStreamer m;
    ASSERT_TRUE(m.Init());
    ASSERT_TRUE(m.OpenFile("stream"));
    const std::uint32_t offset = 64;
    m.file = Pattern(offset + total);
    ZIOStreamer::Slot* slot = m.OpenStream(44100, offset, total, true, 0, 0, 0, 0);
    ASSERT_NE(slot, nullptr);
    // Pumping before the first read lets the ring fill up with several passes at once. With 19,384
    // bytes the second block of a pass holds 3,000; with 5,000 the single block is short.
    m.PumpMany();
    const std::size_t want = 4 * std::size_t(total);
    const std::vector<std::uint8_t> got = Drain(m, slot, want, nullptr);
    ASSERT_EQ(got.size(), want);
    std::vector<std::uint8_t> expected;
    for (int pass = 0; pass < 4; ++pass) {
      const std::vector<std::uint8_t> once = Pattern(total, offset);
      expected.insert(expected.end(), once.begin(), once.end());
    }
    EXPECT_EQ(got, expected);
  }
}

// A stream with meta pages: a 1,024-byte page before every two blocks of audio.
struct MetaStream {
  static constexpr std::uint32_t kPage = 1024, kInterval = 2 * kBlock, kAudio = 5 * kBlock + 300;
  // Rounded up, because a short last interval has its page too: 82,220 bytes of audio over
  // intervals of 32,768 need three pages, the last followed by 16,684 bytes.
  static constexpr std::uint32_t kPages = (kAudio + kInterval - 1) / kInterval;
  std::vector<std::uint8_t> file, audio;
  MetaStream() {
    audio = Pattern(kAudio, 50000);
    for (std::uint32_t a = 0, page = 0; a < kAudio;) {
      // Each page is filled with its own mark, 0xF0, 0xF1, 0xF2, so a test can tell which page
      // arrived and would see page bytes leaking into the audio.
      file.insert(file.end(), kPage, std::uint8_t(0xF0 + page++));
      const std::uint32_t n = std::min(kInterval, kAudio - a);
      file.insert(file.end(), audio.begin() + a, audio.begin() + a + n);
      a += n;
    }
  }
};

TEST_F(StreamerFixture, MetaPagesArriveInTheSlotsPagesAndTheAudioStaysWhole) {
  MetaStream m;
  s.file = m.file;
  // The total passed here counts the pages as well as the audio: 82,220 + 3 × 1,024 = 85,292
  // bytes.
  ZIOStreamer::Slot* slot = s.OpenStream(8000, 0, std::uint32_t(m.file.size()), false, 0, MetaStream::kPage,
                                         MetaStream::kInterval, MetaStream::kPages);
  ASSERT_NE(slot, nullptr);
  std::vector<std::uint8_t> got;
  std::vector<int> pageMarks;
  for (int guard = 0; guard < 10000 && got.size() < MetaStream::kAudio; ++guard) {
    s.Pump();
    if (std::uint8_t* base = s.TakePage(slot)) {
      EXPECT_EQ(base, pages.data() + slot->index * 2 * 4096);
      // TakePage returns the start of the slot's pair, and subPage says which half holds the new
      // page. The taker flips it afterwards, as the next page arrives in the other half.
      pageMarks.push_back(base[slot->subPage * 4096]);
      slot->subPage ^= 1;
    }
    const std::uint8_t* p = nullptr;
    std::uint32_t n = 0;
    // Only kEnded leaves before the append; bytes that come with kEndedNow still have to be added.
    if (s.Read(slot, 3000, p, n) == ZIOStreamer::kEnded) break;
    got.insert(got.end(), p, p + n);
  }
  EXPECT_EQ(got, m.audio);
  EXPECT_EQ(pageMarks, (std::vector<int>{0xF0, 0xF1, 0xF2}));
}

TEST_F(StreamerFixture, SeekingAMetaStreamLandsOnTheRightAudioByte) {
  MetaStream m;
  s.file = m.file;
  // Inside the first block, a block boundary, an interval boundary (a page comes next), the
  // middle of the second interval.
  for (std::uint32_t seek : {100u, kBlock, MetaStream::kInterval, MetaStream::kInterval + kBlock + 17}) {
    ZIOStreamer::Slot* slot = s.OpenStream(8000, 0, std::uint32_t(m.file.size()), false, 0, MetaStream::kPage,
                                           MetaStream::kInterval, MetaStream::kPages);
    ASSERT_NE(slot, nullptr);
    // The position counts audio bytes, without pages. The last case, 49,169, has two pages before
    // it and so lies at file byte 51,217.
    s.Seek(slot, seek, MetaStream::kInterval, MetaStream::kPage, MetaStream::kPages);
    const std::vector<std::uint8_t> got = Drain(s, slot, MetaStream::kAudio, nullptr);
    EXPECT_EQ(got, std::vector<std::uint8_t>(m.audio.begin() + seek, m.audio.end())) << "seek " << seek;
    s.CloseStream(slot);
  }
}

// In the third case three pages take 3,072 bytes of a 2,000-byte stream. The accepted one leaves
// 96,928 bytes of audio, which fills three intervals of 32,768 in part or whole.
TEST_F(StreamerFixture, MetaValuesThatCannotDescribeAStreamAreRefused) {
  EXPECT_EQ(s.OpenStream(8000, 0, 100000, false, 0, 8192, 2 * kBlock, 3), nullptr);  // page > 4,096
  EXPECT_EQ(s.OpenStream(8000, 0, 100000, false, 0, 1024, 1000, 3), nullptr);        // not whole blocks
  EXPECT_EQ(s.OpenStream(8000, 0, 2000, false, 0, 1024, kBlock, 3), nullptr);        // pages exceed total
  EXPECT_NE(s.OpenStream(8000, 0, 100000, false, 0, 1024, 2 * kBlock, 3), nullptr);
}

TEST(StreamerReaderThread, ReadsAFileAndEndsASlotWhoseReadFails) {
  const std::string path = ::testing::TempDir() + "streamer_reader.bin";
  const std::vector<std::uint8_t> bytes = Pattern(3 * kBlock);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  // With its thread, and with inline reads (a synthesiser without its own thread).
  for (const bool inlineReads : {false, true}) {
    SCOPED_TRACE(inlineReads ? "inline reads" : "reader thread");
    ZIOStreamerWintel s(inlineReads);
    ASSERT_TRUE(s.Init());
    ASSERT_TRUE(s.OpenFile(path.c_str()));
    // The second stream claims twice the file's bytes: its reads past the end fail.
    ZIOStreamer::Slot* good = s.OpenStream(44100, 0, std::uint32_t(bytes.size()), false, 0, 0, 0, 0);
    // Starting one block in, this stream has 32,768 bytes left in the file but claims 98,304.
    ZIOStreamer::Slot* bad = s.OpenStream(44100, kBlock, std::uint32_t(bytes.size()) * 2, false, 0, 0, 0, 0);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    std::vector<std::uint8_t> fromGood, fromBad;
    bool goodEnded = false, badEnded = false;
    int pumps = 0, firstBytesAt = 0;
    // Both streams are served in turn, so the failing one must not hold up the good one. The bound
    // ends the test if an end status never comes.
    for (int i = 0; i < 20000 && !(goodEnded && badEnded); ++i) {
      s.Pump();
      ++pumps;
      for (auto [slot, out, ended] :
           {std::tuple{good, &fromGood, &goodEnded}, std::tuple{bad, &fromBad, &badEnded}}) {
        const std::uint8_t* p = nullptr;
        std::uint32_t n = 0;
        const int status = s.Read(slot, 4096, p, n);
        out->insert(out->end(), p, p + n);
        if (status == ZIOStreamer::kEnded || status == ZIOStreamer::kEndedNow) *ended = true;
      }
      if (firstBytesAt == 0 && !fromGood.empty()) firstBytesAt = pumps;
      // Gives the reader thread time to finish its reads; inline reads need no waiting.
      if (!inlineReads) os::SleepMs(1);
    }
    // Inline, a read has ended when the pump that issued it returns: the first pump issues the
    // first block's read and the second hands it over.
    if (inlineReads) {
      EXPECT_EQ(firstBytesAt, 2);
    }
    EXPECT_TRUE(goodEnded);
    EXPECT_TRUE(badEnded);
    EXPECT_EQ(fromGood, bytes);
    EXPECT_TRUE(bad->failed);
    // What the bad stream delivered is the file's bytes from its offset, and less than it claimed.
    ASSERT_LE(fromBad.size(), bytes.size() - kBlock);
    // The size check above must come first: it keeps the end of this range inside `bytes`.
    EXPECT_EQ(fromBad,
              std::vector<std::uint8_t>(bytes.begin() + kBlock, bytes.begin() + kBlock + fromBad.size()));
    s.CloseStream(good);
    s.CloseStream(bad);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vq
