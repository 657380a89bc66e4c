/*
 * Checks a one-call inflate against streams that zlib itself produced. The caller states the exact
 * output size, and the result tells apart a full decode, a stream that yields less or more than
 * that, and damaged input.
 */
#include "engine/zstdlib/streams/ZInflateWhole.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace vq {
namespace {

// Raw deflate through the system zlib, the oracle: level and window as given.
std::vector<std::uint8_t> Deflate(const std::string& text, int level) {
  z_stream z = {};
  // Negative window bits select raw deflate, without the zlib header and checksum.
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is large enough for a single call with Z_FINISH to complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, uLong(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Text(std::size_t n, unsigned seed, bool compressible) {
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (char& c : s) c = compressible ? "mesh vertex light\n"[rng() % 18] : char(rng());
  return s;
}

TEST(InflateWholeTest, DecodesWhatZlibWrote) {
  struct Case {
    std::size_t size;
    bool compressible;
    int level;
  };
  // Level 0 stores the bytes without compressing them, and 70000 bytes exceed both the 32 KiB
  // window and the largest stored block of 65535.
  const Case cases[] = {{0, true, 6}, {1, false, 1}, {1000, true, 0}, {70000, true, 9},
                        {70000, false, 6}, {3 << 20, true, 6}};
  for (const Case& c : cases) {
    const std::string text = Text(c.size, unsigned(c.size), c.compressible);
    std::vector<std::uint8_t> packed = Deflate(text, c.level);
    packed.insert(packed.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // a trailer after the stream is ignored
    std::string out(text.size(), '\0');
    ASSERT_EQ(InflateWhole(packed.data(), packed.size(), out.data(), out.size()), ZInflateWholeResult::kOk)
        << c.size;
    EXPECT_EQ(out, text) << c.size;
  }
}

TEST(InflateWholeTest, RefusesWrongSizesAndDamage) {
  const std::string text = Text(50000, 7, true);
  const std::vector<std::uint8_t> packed = Deflate(text, 6);
  // The spare byte gives the first call room for the larger size it asks for.
  std::string out(text.size() + 1, '\0');
  EXPECT_EQ(InflateWhole(packed.data(), packed.size(), out.data(), text.size() + 1), ZInflateWholeResult::kShort);
  EXPECT_EQ(InflateWhole(packed.data(), packed.size(), out.data(), text.size() - 1), ZInflateWholeResult::kLong);
  // Input that runs out before the stream ends counts as damaged, not as short.
  EXPECT_EQ(InflateWhole(packed.data(), packed.size() / 2, out.data(), text.size()), ZInflateWholeResult::kDamaged);
  // The low three bits of 0xFF announce a final block of the reserved type 3, so decoding fails at
  // once.
  std::vector<std::uint8_t> garbage(packed.size(), 0xFF);
  EXPECT_EQ(InflateWhole(garbage.data(), garbage.size(), out.data(), text.size()), ZInflateWholeResult::kDamaged);
  EXPECT_EQ(InflateWhole(packed.data(), 0, out.data(), text.size()), ZInflateWholeResult::kDamaged);
}

}  // namespace
}  // namespace vq
