/*
 * Drives the output and input streams against in-memory sinks and sources, real files and a zip
 * archive, and compares bytes, block layouts and error states. Streams are stacked by pointer,
 * each writing to or reading from the one below it, so data moves down on output and back up on
 * input. Output may sit in a buffer until a stream is flushed, closed or destroyed; that is why
 * writers often live in an inner block that ends before the sink is examined. Reads return a byte
 * count, and HasError tells a failure from a plain end of data. Several tests write through one
 * stack and read the result through its mirror image.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "engine/zstdlib/streams/ZFileStreamWintel.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/streams/ZIOInputStream.h"
#include "engine/zstdlib/streams/ZMemoryOutputStream.h"
#include "engine/zstdlib/streams/ZStream.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::LeWord;
using test::RandomBytes;
using test::VectorSink;
using test::VectorSource;

const std::uint8_t kEight[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// One swap mask with the byte order it must give: output byte i is input byte i ^ mask. With mask
// 3, output byte 0 is kEight[3] = 4 and output byte 4 is kEight[7] = 8, so each group of four is
// reversed.
struct SwapCase {
  unsigned mask;
  std::vector<std::uint8_t> expected;
};
const SwapCase kSwapCases[] = {
    {0, {1, 2, 3, 4, 5, 6, 7, 8}},
    {1, {2, 1, 4, 3, 6, 5, 8, 7}},
    {3, {4, 3, 2, 1, 8, 7, 6, 5}},
    {7, {8, 7, 6, 5, 4, 3, 2, 1}},
};

TEST(ZStreamSwap, WriteAndReadFollowTheXorRule) {
  for (const SwapCase& c : kSwapCases) {
    SCOPED_TRACE(c.mask);
    VectorSink sink;
    {
      // Eight bytes stay in the buffer, so the block has to end, and the destructor flush them,
      // before sink.bytes is compared.
      ZOutputStream out(&sink);
      out.WriteSwapped(kEight, 8, c.mask);
    }
    EXPECT_EQ(sink.bytes, c.expected);

    // The memory stream must give the same order in its own blocks. It needs no closing here,
    // because WriteTo copies out what it holds so far.
    ZMemoryOutputStream mem;
    mem.WriteSwapped(kEight, 8, c.mask);
    VectorSink copy;
    mem.WriteTo(&copy);
    EXPECT_EQ(copy.bytes, c.expected);

    VectorSource src(std::vector<std::uint8_t>(kEight, kEight + 8));
    ZInputStream in(&src);
    std::uint8_t back[8] = {};
    EXPECT_EQ(in.ReadSwapped(back, 8, c.mask), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 8), c.expected);
  }
}

// Swapped values that straddle the 4,096-byte output buffer and the 16,384-byte input buffer
// (a 3-byte lead puts every boundary inside a value) keep the XOR rule.
TEST(ZStreamSwap, ValuesAcrossBufferBoundaries) {
  for (unsigned mask : {1u, 3u, 7u}) {
    SCOPED_TRACE(mask);
    const std::size_t width = mask + 1;
    // The size is a whole number of values, which keeps data[i ^ mask] inside the vector for the
    // last value too.
    const auto data = RandomBytes(40000 / width * width, mask);
    VectorSink sink;
    {
      ZOutputStream out(&sink);
      // Values start at 3 + k * width. For width 8, 4096 - 3 = 4093 = 511 * 8 + 5, so value 511
      // has five bytes before the output buffer's edge and three after it.
      out.Write("abc", 3);
      for (std::size_t at = 0; at < data.size(); at += width) out.WriteSwapped(data.data() + at, width, mask);
    }
    ASSERT_EQ(sink.bytes.size(), data.size() + 3);
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(sink.bytes[3 + i], data[i ^ mask]) << i;

    VectorSource src(sink.bytes, 5000);
    ZInputStream in(&src);
    std::uint8_t lead[3];
    ASSERT_EQ(in.Read(lead, 3), 3);
    std::vector<std::uint8_t> back(data.size());
    for (std::size_t at = 0; at < back.size(); at += width)
      ASSERT_EQ(in.ReadSwapped(back.data() + at, width, mask), static_cast<std::int64_t>(width));
    // Swapping twice restores the order: back[i] comes from written byte i ^ mask, which held
    // data[i ^ mask ^ mask], that is data[i].
    EXPECT_EQ(back, data);
    std::uint8_t more[8];
    EXPECT_EQ(in.ReadSwapped(more, 8, 7), 0) << "nothing past the end";
  }
}

TEST(ZOutputStream, SmallWritesGatherAndLargeWritesGoStraightThrough) {
  VectorSink sink;
  const auto data = RandomBytes(20000, 1);
  {
    ZOutputStream out(&sink);
    // 1,023 bytes is the largest write that is gathered in the buffer; from 1,024 bytes a write
    // goes to the sink directly. The buffered bytes must be sent first, or the output would be out
    // of order.
    out.Write(data.data(), 1023);          // buffered
    EXPECT_TRUE(sink.calls.empty());
    out.Write(data.data() + 1023, 1024);   // flushes 1023, then 1024 direct
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0], 1023u);
    EXPECT_EQ(sink.calls[1], 1024u);
    std::size_t pos = 2047;
    while (pos + 1000 <= data.size()) {    // 1000-byte writes fill 4,096-byte buffers
      out.Write(data.data() + pos, 1000);
      pos += 1000;
    }
    // The loop makes 17 writes and stops at 19,047, leaving 953 bytes. Together that is 17,953
    // bytes: four full buffers of 4,096 and a rest of 1,569, which the destructor sends.
    out.Write(data.data() + pos, data.size() - pos);
  }
  EXPECT_EQ(sink.bytes, data);
  // Skips the first two calls, checked above, and the last one, which carries the partial buffer.
  for (std::size_t i = 2; i + 1 < sink.calls.size(); ++i) EXPECT_EQ(sink.calls[i], 4096u);
}

TEST(ZMemoryOutputStream, BlocksOf16352Bytes) {
  ZMemoryOutputStream mem;
  // One byte more than a block holds. The first write fills a block exactly and must not open an
  // empty second one; the next byte does.
  const auto data = RandomBytes(16353, 2);
  mem.Write(data.data(), 16352);
  EXPECT_EQ(mem.BlockCount(), 1u);
  EXPECT_EQ(mem.Size(), 16352u);
  mem.Write(data.data() + 16352, 1);
  EXPECT_EQ(mem.BlockCount(), 2u);
  VectorSink sink;
  mem.WriteTo(&sink);
  EXPECT_EQ(sink.bytes, data);
}

// Returns the framed form of data, written in pieces of step bytes. The step must be above 0 or
// the loop would not advance. Empty data causes no Write at all, yet closing in the destructor
// still yields one block. The result is copied only after that block has been written.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& data, std::size_t step) {
  VectorSink sink;
  {
    ZCRCOutputStream framed(&sink);
    for (std::size_t pos = 0; pos < data.size(); pos += step)
      framed.Write(data.data() + pos, std::min(step, data.size() - pos));
  }
  return sink.bytes;
}

TEST(ZCRCStream, FramingIsByteExact) {
  // A payload size and the count expected in each block. A block takes 16,392 bytes: 4 leading
  // bytes, 16,384 of data, then a 4-byte little-endian count at offset 16,388. For 40,000 bytes
  // the counts are 16,384, 16,384 and 7,232. A payload that fills its last block, such as 32,768,
  // is followed by another block with count 0, so the final count is below 16,384 in each case.
  struct Case {
    std::size_t size;
    std::vector<std::uint32_t> counts;
  };
  const Case cases[] = {
      {0, {0}},
      {40000, {16384, 16384, 7232}},
      {32768, {16384, 16384, 0}},
      {16383, {16383}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const auto data = RandomBytes(c.size, 3);
    const auto framed = Frame(data, 1023);
    ASSERT_EQ(framed.size(), c.counts.size() * 16392);
    std::vector<std::uint8_t> payload;
    for (std::size_t b = 0; b < c.counts.size(); ++b) {
      const std::size_t at = b * 16392;
      EXPECT_EQ(LeWord(framed, at + 16388), c.counts[b]);
      // Takes just the counted bytes, so the zero padding of a short block does not enter the
      // payload.
      payload.insert(payload.end(), framed.begin() + at + 4, framed.begin() + at + 4 + c.counts[b]);
      for (std::size_t i = c.counts[b]; i < 16384; ++i) ASSERT_EQ(framed[at + 4 + i], 0) << "tail is zeroed";
    }
    EXPECT_EQ(payload, data);
    EXPECT_EQ(Frame(data, 1024), framed) << "framing does not depend on write sizes";
  }
}

// Reads until the stream returns 0 for the end or a negative number for an error, and returns what
// arrived before that. An error sets *failed if the caller passed it. A stream that reports
// failure by returning 0 leaves *failed alone, so its callers must ask HasError.
std::vector<std::uint8_t> ReadAll(IInputStream& in, std::size_t step, bool* failed = nullptr) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(step);
  for (;;) {
    const std::int64_t n = in.Read(buf.data(), step);
    if (n < 0) {
      if (failed) *failed = true;
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

TEST(ZCRCStream, ReadBackWithVariousReadSizes) {
  for (std::size_t size : {0u, 1u, 16384u, 40000u, 50000u}) {
    const auto data = RandomBytes(size, 4);
    // The steps run from single bytes to 16,385, one more than a block's data, so a single read
    // may have to continue in the next block.
    for (std::size_t step : {1u, 1023u, 1024u, 16385u}) {
      SCOPED_TRACE(size * 100000 + step);
      VectorSource src(Frame(data, 777), 999);
      ZCRCInputStream in(&src);
      bool failed = false;
      EXPECT_EQ(ReadAll(in, step, &failed), data);
      EXPECT_FALSE(failed);
      EXPECT_FALSE(in.HasError());
      EXPECT_TRUE(in.AtEnd());
    }
  }
}

TEST(ZCRCStream, DamagedFramingIsRefused) {
  test::ScopedLogCapture quiet;
  const auto data = RandomBytes(20000, 5);
  const auto good = Frame(data, 4096);

  auto oversized = good;
  // Little-endian 0x4001 is 16,385, one more than the data area holds. Accepting it would take a
  // byte of the count itself for data.
  oversized[16388] = 0x01;  // count 16,385 in the first block
  oversized[16389] = 0x40;
  auto truncatedData = good;
  truncatedData.resize(16392 + 100);  // second block cut inside its data
  auto truncatedCount = good;
  truncatedCount.resize(good.size() - 2);  // last count cut short
  auto huge = good;
  // All bits set reads as -1 if the count is signed and as 4,294,967,295 if not. It has to be
  // refused either way, so an upper limit on a signed value would not be enough.
  huge[16388] = huge[16389] = huge[16390] = huge[16391] = 0xFF;

  for (const auto* bad : {&oversized, &truncatedData, &truncatedCount, &huge}) {
    VectorSource src(*bad);
    ZCRCInputStream in(&src);
    bool failed = false;
    const auto got = ReadAll(in, 5000, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(in.HasError());
    // Data from before the damage may still be delivered, but never more than was written.
    EXPECT_LE(got.size(), data.size());
    std::uint8_t b;
    EXPECT_EQ(in.Read(&b, 1), -1) << "stays failed";
  }

  // A buffered reader over a damaged framing reports the error instead of a short file.
  VectorSource src(truncatedData);
  ZCRCInputStream framed(&src);
  ZInputStream in(&framed);
  std::vector<std::uint8_t> buf(data.size());
  // Less-than accepts both a short count and -1. What matters is the error flag, which the
  // buffered reader has to pass on from the framed stream under it.
  EXPECT_LT(in.Read(buf.data(), buf.size()), static_cast<std::int64_t>(data.size()));
  EXPECT_TRUE(in.HasError());
}

// Inflates z with the system library. The buffer has one byte to spare, so output that is one byte
// too long shows up as a wrong size, and so that an empty result still has a valid buffer.
// uncompress replaces len with the real length.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& z, std::size_t expected) {
  std::vector<std::uint8_t> out(expected + 1);
  uLongf len = out.size();
  EXPECT_EQ(uncompress(out.data(), &len, z.data(), z.size()), Z_OK);
  out.resize(len);
  return out;
}

TEST(ZCompressedStream, OutputInflatesWithSystemZlib) {
  for (std::size_t size : {0u, 1u, 5000u, 100000u}) {
    SCOPED_TRACE(size);
    const auto data = RandomBytes(size, 6, 16);
    VectorSink sink;
    {
      ZCompressedOutputStream z(&sink);
      // Size 0 never enters this loop. The destructor must still finish a valid zlib stream,
      // header included, that inflates to nothing.
      for (std::size_t pos = 0; pos < size; pos += 1023) z.Write(data.data() + pos, std::min<std::size_t>(1023, size - pos));
    }
    ASSERT_GE(sink.bytes.size(), 2u);
    EXPECT_EQ(sink.bytes[0], 0x78) << "zlib header";
    EXPECT_EQ(Inflate(sink.bytes, size), data);
  }
}

TEST(ZCompressedStream, ReadsSystemZlibOutput) {
  const auto data = RandomBytes(70000, 7, 8);
  // compressBound gives the worst-case size, so compress2 cannot run out of room; len goes in as
  // capacity and comes out as the length used.
  std::vector<std::uint8_t> z(compressBound(data.size()));
  uLongf len = z.size();
  ASSERT_EQ(compress2(z.data(), &len, data.data(), data.size(), 6), Z_OK);
  z.resize(len);
  for (std::size_t step : {1u, 1024u, 100000u}) {
    VectorSource src(z, 333);
    ZCompressedInputStream in(&src);
    EXPECT_EQ(ReadAll(in, step), data);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(in.Ended());
  }
}

TEST(ZCompressedStream, DamagedOrTruncatedInputSetsTheError) {
  test::ScopedLogCapture quiet;
  const auto data = RandomBytes(50000, 8, 8);
  std::vector<std::uint8_t> z(compressBound(data.size()));
  uLongf len = z.size();
  ASSERT_EQ(compress2(z.data(), &len, data.data(), data.size(), 9), Z_OK);
  z.resize(len);

  auto corrupt = z;
  // Starting at byte 10 leaves the two-byte zlib header intact, so the damage is met while
  // inflating and not at the header check.
  for (std::size_t i = 10; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
  auto truncated = z;
  truncated.resize(z.size() / 2);
  auto badTrailer = z;
  // The checksum comes last in a zlib stream, so all the data inflates correctly and the error can
  // only appear at the very end.
  badTrailer.back() ^= 1;  // Adler-32 mismatch

  for (const auto* bad : {&corrupt, &truncated, &badTrailer}) {
    VectorSource src(*bad);
    ZCompressedInputStream in(&src);
    const auto got = ReadAll(in, 4096);
    EXPECT_TRUE(in.HasError());
    EXPECT_LE(got.size(), data.size());
    std::uint8_t b;
    // Unlike the framed reader, which keeps returning -1, this one returns 0 after a failure. Only
    // HasError tells that from a normal end.
    EXPECT_EQ(in.Read(&b, 1), 0) << "nothing more after the failure";
  }
}

// The scene state's stacking: compressed over framed over a sink, read back the same way.
TEST(ZStreamStack, CompressedOverFramedRoundTrip) {
  for (std::size_t size : {0u, 1023u, 1024u, 16384u, 100000u}) {
    // The steps lie around 1,024, where the buffered stream changes from gathering to direct
    // writes, so both routes and the switch between them feed the compressor.
    for (std::size_t step : {1u, 1023u, 1024u, 1025u, 4096u}) {
      SCOPED_TRACE(size * 10000 + step);
      const auto data = RandomBytes(size, static_cast<std::uint32_t>(size + step), 32);
      VectorSink sink;
      {
        ZCRCOutputStream framed(&sink);
        ZCompressedOutputStream z(&framed);
        ZOutputStream out(&z);
        for (std::size_t pos = 0; pos < size; pos += step) out.Write(data.data() + pos, std::min(step, size - pos));
        // The order runs from top to bottom: Flush hands the buffered bytes to z, z.Close writes
        // the end of the compressed data into framed, and framed.Close writes the last block.
        // Closing a lower stream first would lose what those above still hold.
        out.Flush();
        z.Close();
        framed.Close();
        EXPECT_FALSE(out.HasError());
      }
      EXPECT_EQ(sink.bytes.size() % 16392, 0u);
      VectorSource src(sink.bytes, 5000);
      ZCRCInputStream framed(&src);
      ZCompressedInputStream z(&framed);
      ZInputStream in(&z);
      // Asking for 10 bytes more than were written makes the returned count prove that the data
      // ends where it should.
      std::vector<std::uint8_t> back(size + 10);
      EXPECT_EQ(in.Read(back.data(), back.size()), static_cast<std::int64_t>(size));
      back.resize(size);
      EXPECT_EQ(back, data);
      EXPECT_FALSE(in.HasError());
    }
  }
}

TEST(ZStreamStack, SinkFailureReachesTheTop) {
  VectorSink sink;
  sink.failAfter = 100;
  ZCRCOutputStream framed(&sink);
  ZCompressedOutputStream z(&framed);
  ZOutputStream out(&z);
  const auto data = RandomBytes(50000, 9);
  // The data passes through the compressor and the framing before it reaches the sink, so the
  // failure happens two streams below out and must be carried back up through both.
  out.Write(data.data(), data.size());
  out.Flush();
  z.Close();
  framed.Close();
  EXPECT_TRUE(out.HasError());
  z.Write(data.data(), 1);  // a write after closing is lost and says so
  EXPECT_TRUE(z.HasError());
}

// Passes requests on to malloc and free and counts the calls, so that a block not given back shows
// as a difference between the two counts.
class CountingManager final : public ISaveMemoryManager {
 public:
  void* Alloc(std::size_t size) override {
    ++allocs;
    return std::malloc(size);
  }
  void Free(void* block) override {
    ++frees;
    std::free(block);
  }
  int allocs = 0;
  int frees = 0;
};

TEST(ZCompressedStream, MemoryComesFromTheSaveMemoryManager) {
  CountingManager manager;
  // The manager is a local object installed globally. The block below destroys both zlib streams
  // first, so their frees are counted and nothing uses the manager once the previous one is back.
  ISaveMemoryManager* previous = SetSaveMemoryManager(&manager);
  {
    VectorSink sink;
    {
      ZCompressedOutputStream z(&sink);
      z.Write("hello", 5);
    }
    VectorSource src(sink.bytes);
    ZCompressedInputStream in(&src);
    char buf[8] = {};
    EXPECT_EQ(in.Read(buf, 8), 5);
  }
  SetSaveMemoryManager(previous);
  EXPECT_GT(manager.allocs, 0);
  EXPECT_EQ(manager.allocs, manager.frees);
}

TEST(ZFileStream, RoundTripAndFailures) {
  test::ScopedLogCapture quiet;
  test::TempDir dir;
  const std::string path = dir.File("state.bin");
  const auto data = RandomBytes(30000, 10);
  {
    ZFileOutputStreamWintel file(path.c_str());
    {
      // The buffered stream ends before file.Close, since its destructor still has bytes to write
      // to the file.
      ZOutputStream out(&file);
      out.Write(data.data(), data.size());
    }
    EXPECT_TRUE(file.Close());
  }
  ZFileInputStreamWintel in(path.c_str());
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(ReadAll(in, 7000), data);
  EXPECT_FALSE(in.HasError());

  ZFileOutputStreamWintel bad(dir.File("missing/dir/x.bin").c_str());
  bad.Write(data.data(), 10);
  EXPECT_TRUE(bad.HasError());
  EXPECT_FALSE(bad.Close());

  ZFileInputStreamWintel none(dir.File("nothing.bin").c_str());
  std::uint8_t b;
  // A file that could not be opened reads as 0 bytes, just like an empty one; HasError makes the
  // difference.
  EXPECT_EQ(none.Read(&b, 1), 0);
  EXPECT_TRUE(none.HasError());
}

// A save through the file output replaces the previous file only when it is complete and
// closed: not while it is being written, not after a write failed, not when the output is
// given up without Close, and never through a planted link.
TEST(ZFileStream, OutputReplacesThePreviousFileOnlyWhenComplete) {
  test::ScopedLogCapture quiet;
  test::TempDir dir;
  const std::string path = dir.Write("state.bin", "previous state");
  const std::string victim = dir.Write("victim.bin", "not yours");
  // The link sits at the output path plus ".tmp~" and points to victim.bin. Output that opened
  // this name and followed it would overwrite the victim, which is compared at the end.
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp~").c_str()), 0);
  const auto data = RandomBytes(30000, 11);
  {
    ZFileOutputStreamWintel file(path.c_str());
    file.Write(data.data(), 100);
    EXPECT_EQ(test::ReadFileText(path), "previous state");
    {
      // The first 100 bytes are within the limit, the other 29,900 go far past it, so the write
      // fails midway. The limit is lifted before Close, which must still return false because of
      // the earlier failure.
      test::ScopedFileSizeLimit limit(1000);
      file.Write(data.data() + 100, data.size() - 100);
    }
    EXPECT_TRUE(file.HasError());
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(test::ReadFileText(path), "previous state");
  {
    test::ScopedLogCapture log;
    {
      ZFileOutputStreamWintel file(path.c_str());
      file.Write(data.data(), data.size());
    }  // destroyed without Close: given up, whatever it holds
    EXPECT_TRUE(log.Contains("state.bin"));
  }
  EXPECT_EQ(test::ReadFileText(path), "previous state");
  {
    ZFileOutputStreamWintel file(path.c_str());
    file.Write(data.data(), data.size());
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(test::ReadFileBytes(path), data);
  EXPECT_EQ(test::ReadFileText(victim), "not yours");
  // The three entries are state.bin, victim.bin and the link: neither the failed output nor the
  // abandoned one may leave a file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 3);
}

TEST(ZIOInputStream, ReadsAnArchiveEntryAndClosesIt) {
  test::TempDir dir;
  const std::string path = dir.File("pack.zip");
  const auto data = RandomBytes(70000, 12, 8);
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), 1));
    ASSERT_EQ(zip.AddFile("Scene/state.bin", nullptr, data.data(), static_cast<std::uint32_t>(data.size())), 0);
    // The archive must be closed before it is opened again for reading.
    zip.Close();
  }
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 2));
  {
    // The entry stream and its reader end with this block, before the archive they read from is
    // closed.
    ZIOInputStream entry(&zip, zip.OpenStream("Scene/state.bin", 3));
    ZInputStream in(&entry);
    std::vector<std::uint8_t> back(data.size() + 1);
    EXPECT_EQ(in.Read(back.data(), back.size()), static_cast<std::int64_t>(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_FALSE(in.HasError());
  }
  // The wrapper accepts the result of opening an absent entry and turns it into a read of 0 bytes
  // with the error set.
  ZIOInputStream missing(&zip, zip.OpenStream("Scene/none.bin", 3));
  std::uint8_t b;
  EXPECT_EQ(missing.Read(&b, 1), 0);
  EXPECT_TRUE(missing.HasError());
  zip.Close();
}

}  // namespace
}  // namespace vq
