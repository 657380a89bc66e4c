// Random and damaged packed streams: reading never crashes, hangs or allocates beyond the
// bytes that arrive, and damage is reported.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializerVisitor.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "tests/engine/serializerlib/SerializerTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::VectorSink;
using test::VectorSource;

// Builds an undamaged stream in one sink. The object goes in twice, once as a keyed field and once
// bare, so both forms are covered. `flags` also seeds the blob, and its lowest bit picks the
// channel: flags 5 gives channel 1.
std::vector<std::uint8_t> Valid(std::uint32_t flags, std::uint8_t swap) {
  VectorSink sink;
  test::AllFields a;
  a.Fill(flags);
  ZPackedOutput out(&sink, nullptr, flags, flags & 1, swap);
  out.BeginField(out.GetKeyId("root"), kFieldObject);
  out.SerializeObject(a);
  out.EndField(kFieldObject);
  out.SerializeObject(a);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

// Reads a stream as Valid wrote it, into a fixture object; the reader's Finish result.
bool ReadAsFixture(const std::vector<std::uint8_t>& bytes) {
  // The calls mirror those in Valid one for one. Individual results are ignored because damage can
  // show up anywhere; Finish gives the verdict for the whole read.
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  test::AllFields b;
  in.BeginField(in.GetKeyId("root"), kFieldObject);
  in.SerializeObject(b);
  in.EndField(kFieldObject);
  in.SerializeObject(b);
  return in.Finish();
}

// Reads a stream both ways: as the fixture object and as an unknown stream.
void ReadBothWays(const std::vector<std::uint8_t>& bytes) {
  // The result is dropped, since a mutated stream may still be readable; what matters is that the
  // call returns.
  ReadAsFixture(bytes);
  {
    VectorSource src(bytes);
    ZPackedInput in(&src, nullptr);
    ZSerializerVisitor_Skip skip;
    int items = 0;
    // The limit turns an endless walk into a test failure. The inputs are far smaller than 100000
    // bytes, so a walk that consumes something per item cannot reach it.
    while (in.VisitNext(skip) && ++items < 100000) {
    }
    EXPECT_LT(items, 100000) << "every item consumes bytes";
    in.Finish();
  }
}

TEST(ZPackedFuzz, TruncatedStreamsAreReportedAsDamaged) {
  test::ScopedLogCapture quiet;
  for (std::uint32_t flags = 0; flags < 16; ++flags) {
    const auto good = Valid(flags, flags % 2);
    // The step keeps the number of cuts at 97 or fewer whatever the size: 500 bytes give a step of
    // 6 and 84 cuts. The first cut is an empty stream, and the last is still shorter than the
    // whole, so failure is expected at all of them.
    for (std::size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97) {
      std::vector<std::uint8_t> bytes(good.begin(), good.begin() + cut);
      EXPECT_FALSE(ReadAsFixture(bytes)) << "flags " << flags << " cut at " << cut;
    }
  }
}

TEST(ZPackedFuzz, RandomAndMutatedStreams) {
  test::ScopedLogCapture quiet;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2024);
  std::vector<std::vector<std::uint8_t>> corpus;
  // Dividing by 8 gives swap 0 for flags 0 to 7 and swap 1 for 8 to 15, so both byte orders are in
  // the corpus.
  for (std::uint32_t flags = 0; flags < 16; ++flags) corpus.push_back(Valid(flags, flags / 8));
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::uint8_t> bytes;
    if (round % 4 == 0) {
      // A plausible header, then noise.
      bytes = test::RandomBytes(rng() % 300, static_cast<std::uint32_t>(round));
      // The header takes 23 bytes: 14 of magic, one for the byte order, four of flags and four of
      // channel. More than 23 leaves at least one byte of noise behind it; shorter inputs stay
      // pure noise.
      if (bytes.size() > 23) {
        std::memcpy(bytes.data(), ZPackedStream::kMagic, 14);
        bytes[14] = rng() % 2;
        bytes[15] = rng() % 16;
        bytes[16] = bytes[17] = bytes[18] = 0;
      }
    } else {
      bytes = corpus[rng() % corpus.size()];
      const int flips = 1 + rng() % 6;
      // A new value can equal the old one, and a position can be hit twice, so a round may leave
      // the stream intact. No verdict is therefore expected from the read.
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
      // The new length is below the old one and can be 0.
      if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
    }
    ReadBothWays(bytes);
  }
}

// Lowest byte first, matching the unswapped header that Stream writes: 0xFFFFFFF0 becomes F0 FF FF
// FF.
std::vector<std::uint8_t> Word(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// Hand-builds a stream with byte order 0 and channel 0, then appends the parts as they are. The
// caller supplies what the flags call for, such as the string table or key dictionary, before the
// object count.
std::vector<std::uint8_t> Stream(std::uint32_t flags, std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> s(ZPackedStream::kMagic, ZPackedStream::kMagic + 14);
  s.push_back(0);
  for (auto& p : std::vector<std::vector<std::uint8_t>>{Word(flags), Word(0)}) s.insert(s.end(), p.begin(), p.end());
  for (auto& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

// Declared sizes far beyond the data: refused or failed at the first missing byte, never
// allocated up front.
TEST(ZPackedFuzz, HugeDeclaredSizesAreRefused) {
  test::ScopedLogCapture quiet;
  // With flags 1 the first word is the object count and the next byte an item tag. In the string
  // id case the table holds highest id 0 and two bytes of text, so id 5 lies outside it.
  const std::vector<std::vector<std::uint8_t>> streams = {
      Stream(1, {Word(0), {13}, Word(0xFFFFFFF0u), {1, 2, 3}}),                 // blob of 4 GB
      Stream(1, {Word(0), {13}, Word(200u << 20), {1, 2, 3}}),                  // blob of 200 MB, 3 bytes there
      Stream(1, {Word(0), {12}, Word(0x7FFFFFFFu), {'a'}}),                     // string of 2 GB
      Stream(8, {Word(0x7FFFFFF0u), Word(0x7FFFFFF0u), Word(0)}),               // string table
      Stream(2, {Word(0x7FFFFFF0u), {0, 0, 0}}),                                // key dictionary
      Stream(9, {Word(0), Word(2), {'a', 0}, Word(0), {12}, Word(5)}),          // string id past M
      Stream(5, {Word(0), {15}, Word(1000000)}),                                // a flag set of a million names
      Stream(1, {Word(0x7FFFFFFF), {1}, Word(0x7FFFFFFF), {124, 127}}),         // huge object and array counts
  };
  for (const auto& bytes : streams) {
    VectorSource src(bytes);
    ZPackedInput in(&src, nullptr);
    ZSerializerVisitor_Skip skip;
    while (in.VisitNext(skip)) {
    }
    const bool ok = in.Finish();
    // The last entry is recognised by its address, so the loop must bind by reference and new
    // failing streams must go before it.
    if (&bytes == &streams.back()) {
      EXPECT_TRUE(ok) << "counts alone allocate nothing";
    } else {
      EXPECT_FALSE(ok) << "stream " << (&bytes - streams.data());
    }
  }

  // A reference list whose count runs past the data.
  auto bytes = Stream(1, {Word(0), {4}, Word(0x7FFFFFFF), {9}, Word(1), {9}, Word(2)});
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  REFTAB32 list;
  in.SerializeRefList(kNoKey, list);
  // The two ids that did arrive are kept, so the list grew with the data and not by the declared
  // count.
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(in.Finish());
}

TEST(ZPackedFuzz, DamagedFramedAndCompressedBodies) {
  test::ScopedLogCapture quiet;
  // Header and body use separate sinks so that only the body is damaged below; the intact header
  // lets the reader get as far as the body.
  VectorSink headerSink, bodySink;
  {
    ZCRCOutputStream bodyFramed(&bodySink);
    ZCompressedOutputStream bodyZ(&bodyFramed);
    test::AllFields a;
    a.Fill(9);
    ZPackedOutput out(&headerSink, &bodyZ, 15, 1, 0);
    for (int i = 0; i < 50; ++i) out.SerializeObject(a);
    EXPECT_TRUE(out.Finish());
  }
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    auto body = bodySink.bytes;
    if (round % 2) {
      body.resize(rng() % body.size());
    } else {
      // The XOR value lies between 1 and 255, so a hit changes its byte, unlike the plain
      // overwrite in the test above.
      for (int i = 0; i < 3; ++i) body[rng() % body.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    VectorSource hs(headerSink.bytes), bs(body);
    ZCRCInputStream framed(&bs);
    ZCompressedInputStream z(&framed);
    ZPackedInput in(&hs, &z);
    for (int i = 0; i < 50; ++i) {
      test::AllFields b;
      in.SerializeObject(b);
    }
    // No result is expected here: the test asks that reading 50 objects from a damaged body comes
    // to an end.
    in.Finish();
  }
}

}  // namespace
}  // namespace vq
