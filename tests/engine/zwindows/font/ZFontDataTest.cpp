/*
 * Checks the binary font block from both ends: WriteFontData turns a description into bytes, and
 * ZFontData binds those bytes and answers glyph and kerning look-ups from them. The tests go from
 * a single record's exact layout, through the fallback rules, to the sorted-key searches, which
 * are compared with std::lower_bound as the reference. The last tests cover refusal, where the
 * reader must reject blocks whose counts or order are wrong and the writer must reject
 * descriptions with ambiguous keys. A block has to be written before it can be bound, so the small
 * helpers at the top do both steps for the tests.
 */
#include "engine/zwindows/font/ZFontData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/zwindows/font/ZFontDataWriter.h"

namespace vq {
namespace {

// Makes a glyph whose fields depend on its code point, so records can be told apart: 'a' (97) gets
// texture 40 + 97 % 3 = 41 and the space (32) gets 42. The remaining fields keep their defaults.
ZFontGlyph Glyph(std::uint32_t codePoint, std::int8_t advance) {
  ZFontGlyph g;
  g.codePoint = codePoint;
  g.texture = 40 + codePoint % 3;
  g.advance = advance;
  g.width = std::uint8_t(advance);
  return g;
}

std::vector<std::uint8_t> Block(const ZFontDataDesc& desc) {
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteFontData(desc, out, error)) << error;
  return out;
}

// Binds a copy of exactly the block's size, so that a read past it shows under the sanitizers.
bool BindCopy(ZFontData& font, const std::vector<std::uint8_t>& block, std::string& error) {
  std::vector<std::uint8_t> copy(block);
  // An empty block is passed as null with size 0, which Bind must refuse by its size before it
  // reads the header.
  return font.Bind(copy.empty() ? nullptr : copy.data(), std::uint32_t(copy.size()), error);
}

TEST(FontDataTest, EveryFieldReadsBackAsWritten) {
  ZFontGlyph g;
  g.codePoint = 0x20AC;
  g.texture = 0x01020304;
  g.uLeft = -3;
  g.vBottom = 127;
  g.uRight = -128;
  g.vTop = 5;
  g.width = 200;
  g.height = 17;
  g.xOffset = -2;
  g.yOffset = 3;
  g.advance = -7;
  g.lineBase = 11;
  g.icon = 1;
  g.reserved = 0xEE;
  ZFontDataDesc desc;
  desc.headerWords[0] = 0xA1B2C3D4;
  desc.headerWords[1] = 7;
  desc.fontHeight = 19;
  desc.fontMetric = 0x80000001;
  desc.glyphs = {g};
  desc.kerning = {{65, 86, -2}};
  const std::vector<std::uint8_t> block = Block(desc);
  // The header takes 24 bytes, a glyph record 20 and a kerning pair 8, so this block is 52 bytes
  // long. The offsets below follow from that: glyphs start at 24 and the pair at 24 + 20 = 44.
  ASSERT_EQ(block.size(), 24u + 20u + 8u);
  // The stored layout itself, for files written by other writers.
  EXPECT_EQ(LoadLE32(block.data() + 8), 1u);
  EXPECT_EQ(LoadLE32(block.data() + 16), 1u);
  EXPECT_EQ(LoadLE32(block.data() + 24), 0x20ACu);
  // Within the record the code point and the texture take four bytes each and uLeft sits at 8, so
  // byte 9 is vBottom.
  EXPECT_EQ(block[24 + 9], 127);
  // A pair's key is the first code point rotated left by 16 bits, xor the second: 65 and 86 give
  // 0x00410056. Changing this formula in the reader or the writer alone would make stored pairs
  // unfindable.
  EXPECT_EQ(LoadLE32(block.data() + 44), (65u << 16) ^ 86u);

  ZFontData font;
  std::string error;
  ASSERT_TRUE(BindCopy(font, block, error)) << error;
  EXPECT_EQ(font.HeaderWord0(), 0xA1B2C3D4u);
  EXPECT_EQ(font.HeaderWord1(), 7u);
  EXPECT_EQ(font.FontHeight(), 19u);
  EXPECT_EQ(font.FontMetric(), 0x80000001u);
  const ZFontGlyph* r = font.FindGlyph(0x20AC);
  ASSERT_NE(r, nullptr);
  // The byte comparison includes the reserved byte 0xEE, so writer and reader must carry it
  // through unchanged.
  EXPECT_EQ(std::memcmp(r, &g, sizeof g), 0);
  std::int32_t amount = 0;
  EXPECT_TRUE(font.FindKerning(65, 86, amount));
  EXPECT_EQ(amount, -2);
}

// The look-up falls back to the space, then to the first record; an empty font has no glyph.
TEST(FontDataTest, GlyphLookUpFallsBackToSpaceThenFirstRecord) {
  // The glyphs are listed out of order on purpose, since the writer has to sort them. In the font
  // without a space the first record is therefore 'k', although 'z' is listed first.
  const ZFontDataDesc withSpace{{0, 0}, 16, 12, {Glyph('b', 6), Glyph(' ', 4), Glyph('a', 5), Glyph(0xFFFD, 9)}, {}};
  const ZFontDataDesc withoutSpace{{0, 0}, 16, 12, {Glyph('z', 7), Glyph('k', 8)}, {}};
  struct Case {
    const ZFontDataDesc* desc;
    std::uint32_t asked;
    std::uint32_t found;  // code point of the record answered
  };
  const Case cases[] = {
      {&withSpace, 'a', 'a'},       {&withSpace, 0xFFFD, 0xFFFD}, {&withSpace, 'q', ' '},
      {&withSpace, 0x10FFFF, ' '},  {&withSpace, 0, ' '},         {&withoutSpace, 'z', 'z'},
      {&withoutSpace, ' ', 'k'},    {&withoutSpace, 'a', 'k'},    {&withoutSpace, 0xFFFFFFFF, 'k'},
  };
  for (const Case& c : cases) {
    ZFontData font;
    std::string error;
    ASSERT_TRUE(BindCopy(font, Block(*c.desc), error)) << error;
    const ZFontGlyph* g = font.GetGlyph(c.asked);
    ASSERT_NE(g, nullptr) << c.asked;
    EXPECT_EQ(g->codePoint, c.found) << c.asked;
    // FindGlyph has no fallback, so it finds a record exactly when GetGlyph answered with the code
    // point asked for.
    EXPECT_EQ(font.FindGlyph(c.asked) != nullptr, c.asked == c.found) << c.asked;
  }

  ZFontData empty;
  std::string error;
  // This block has a kerning pair but no glyphs. It is valid and binds, and GetGlyph must answer
  // null instead of falling back to a first record that does not exist.
  ASSERT_TRUE(BindCopy(empty, Block(ZFontDataDesc{{0, 0}, 16, 12, {}, {{1, 2, 3}}}), error)) << error;
  EXPECT_EQ(empty.GlyphCount(), 0u);
  for (std::uint32_t cp : {0u, 32u, 65u, 0xFFFFFFFFu}) {
    EXPECT_EQ(empty.GetGlyph(cp), nullptr);
    EXPECT_EQ(empty.FindGlyph(cp), nullptr);
  }
}

// Keys of code points at or above 0x8000 have the top bit set: a search comparing the keys'
// signed difference loses them when the table also holds keys far below.
TEST(FontDataTest, KerningFindsPairsWhoseKeysLieFarApart) {
  // Three keys below 2^31 and three above it, the middle of the table already far from the
  // low ones.
  const ZFontKerningPair pairs[] = {
      {'A', 'V', -3}, {'T', 'o', -2}, {'V', 0xFB02, -1}, {0xE000, 0x20, 6}, {0xFB01, 0x41, -5}, {0xFFFD, 0xFFFD, 9},
  };
  ZFontDataDesc desc;
  desc.glyphs = {Glyph(' ', 4)};
  // The keys run from 0x00410056 to 0xFFFDFFFD. Taken as a signed 32-bit difference, 0x00410056 -
  // 0xE0000020 is 0x20410036, which is positive, so the low key would seem to lie above the high
  // one and the search would turn the wrong way.
  desc.kerning.assign(std::begin(pairs), std::end(pairs));
  ZFontData font;
  std::string error;
  ASSERT_TRUE(BindCopy(font, Block(desc), error)) << error;
  ASSERT_EQ(font.KerningCount(), 6u);
  for (const ZFontKerningPair& k : pairs) {
    std::int32_t amount = 0;
    EXPECT_TRUE(font.FindKerning(k.first, k.second, amount)) << std::hex << k.first << " " << k.second;
    EXPECT_EQ(amount, k.amount);
  }
  // The misses are chosen close to real entries: the first is an existing pair reversed, the
  // second has a key one above an existing key.
  for (const ZFontKerningPair& absent : {ZFontKerningPair{'V', 'A'}, ZFontKerningPair{0xFB01, 0x42},
                                         ZFontKerningPair{0x8001, 'A'}, ZFontKerningPair{0, 0}}) {
    // Starting at 77 shows that a miss writes 0 and does not leave the caller's old value in
    // place.
    std::int32_t amount = 77;
    EXPECT_FALSE(font.FindKerning(absent.first, absent.second, amount));
    EXPECT_EQ(amount, 0);
  }
}

TEST(FontDataTest, BisectionAgreesWithLowerBoundOverTheWholeKeyRange) {
  // The fixed seed gives the same keys and probes on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (std::uint32_t count : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    std::vector<std::uint32_t> keys;
    while (keys.size() < count) keys.push_back(random());
    std::sort(keys.begin(), keys.end());
    // Among equal keys lower_bound gives the first while a bisection may stop at another, so
    // indices can be compared only when the keys are unique.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (int probe = 0; probe < 2000; ++probe) {
      // Odd probes take a key from the table and must hit. Even ones take a random 32-bit value,
      // which mostly misses.
      const std::uint32_t key = probe % 2 ? keys[random() % keys.size()] : std::uint32_t(random());
      const auto it = std::lower_bound(keys.begin(), keys.end(), key);
      const int expected = it != keys.end() && *it == key ? int(it - keys.begin()) : -1;
      ASSERT_EQ(FindSortedKey(keys.data(), std::uint32_t(keys.size()), key), expected) << count << " " << key;
    }
  }
  EXPECT_EQ(FindSortedKey(nullptr, 0, 5), -1);
}

// Keys in the first buckets are searched within their bucket only: every answer must still be
// the whole array's, for keys on both sides of every bucket edge and beyond the buckets.
TEST(FontDataTest, BucketedLookUpsAgreeWithLowerBound) {
  std::mt19937 random(777);
  for (unsigned shift : {0u, 16u}) {
    const std::uint32_t end = ZSortedKeyBuckets::kBuckets << shift;  // the first key beyond them
    // With shift 16 a bucket spans 65536 keys, so the edges include 65535 and 65536. With shift 0
    // a bucket is a single key and some edges coincide, which the unique step below removes.
    const std::vector<std::uint32_t> edges = {0, 1, (1u << shift) - 1, 1u << shift, end - 1, end, end + 1,
                                              0xFFFFFFFFu};
    for (std::uint32_t count : {0u, 1u, 5u, 300u, 3000u}) {
      std::vector<std::uint32_t> keys;
      // The counts 1 and 5 still get the eight edges, as the loop only fills up to larger counts.
      // Count 0 stays empty and tests a build over no keys.
      if (count > 0) keys = edges;
      while (keys.size() < count) keys.push_back(std::uint32_t(random() % (2 * std::uint64_t(end))));
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      ZSortedKeyBuckets buckets;
      buckets.Build(keys.data(), std::uint32_t(keys.size()), shift);
      std::vector<std::uint32_t> probes = edges;
      // Neighbours wrap at the ends: 0 - 1 becomes 0xFFFFFFFF and 0xFFFFFFFF + 1 becomes 0. Both
      // are valid unsigned probes.
      for (std::uint32_t k : keys) probes.insert(probes.end(), {k - 1, k, k + 1});
      // The range is twice the span of the buckets, so about half of the probes lie beyond them.
      // The 64-bit product keeps the doubling from overflowing.
      for (int i = 0; i < 2000; ++i) probes.push_back(std::uint32_t(random() % (2 * std::uint64_t(end))));
      for (std::uint32_t key : probes) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key);
        const int expected = it != keys.end() && *it == key ? int(it - keys.begin()) : -1;
        ASSERT_EQ(buckets.Find(keys.data(), std::uint32_t(keys.size()), key), expected)
            << "shift " << shift << ", " << keys.size() << " keys, key " << key;
      }
    }
  }
}

// Counts come from scene data: a block too short for them, or with its tables out of order,
// is refused with a message and leaves the font empty.
TEST(FontDataTest, DamagedBlocksAreRefusedWithAMessage) {
  ZFontDataDesc desc;
  desc.glyphs = {Glyph(' ', 4), Glyph('a', 5), Glyph('b', 6)};
  desc.kerning = {{'a', 'b', -1}, {'b', 'a', 1}};
  const std::vector<std::uint8_t> good = Block(desc);
  ASSERT_EQ(good.size(), 24u + 60u + 16u);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  // Each case changes one thing in the good 100-byte block, where the glyph count is at 8, the
  // kerning count at 16, the glyphs at 24 and the pairs at 84. The wrapping counts would pass a
  // 32-bit size check: 8 x 0x20000001 wraps to 8, so 24 + 60 + 8 = 92 would seem to fit. Giving
  // glyph 2 the code point of glyph 1 shows that equal neighbours count as out of order too.
  const Case cases[] = {
      {"no header", [](std::vector<std::uint8_t>& b) { b.resize(23); }, "less than its 24-byte header"},
      {"nothing", [](std::vector<std::uint8_t>& b) { b.clear(); }, "less than its 24-byte header"},
      {"one byte short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }, "too few for its 3 glyphs and 2"},
      {"glyph count + 1", [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 8, 4); }, "too few for its 4"},
      {"kerning count + 1", [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 16, 3); }, "and 3 kerning"},
      // 20 x G wraps to 4 in 32 bits.
      {"glyph count wraps", [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 8, 0x0CCCCCCD); }, "too few"},
      {"kerning count wraps", [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 16, 0x20000001); }, "too few"},
      {"glyphs out of order", [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 24 + 40, 'a'); },
       "glyph 2 (code point 97) is out of code point order"},
      {"kerning out of order",
       [](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 84, 0xFFFFFFFF); }, "kerning pair 1 is out of key order"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> block = good;
    c.damage(block);
    ZFontData font;
    std::string error;
    // The font is first bound to the good block, so the checks below prove that a refused Bind
    // also drops the earlier binding.
    ASSERT_TRUE(BindCopy(font, good, error)) << error;
    EXPECT_FALSE(BindCopy(font, block, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(font.IsBound()) << c.what;
    EXPECT_EQ(font.GlyphCount(), 0u) << c.what;
    EXPECT_EQ(font.GetGlyph('a'), nullptr) << c.what;
  }
  // Trailing bytes behind the tables are no damage.
  std::vector<std::uint8_t> longer = good;
  longer.resize(good.size() + 13, 0xAB);
  ZFontData font;
  std::string error;
  EXPECT_TRUE(BindCopy(font, longer, error)) << error;
  EXPECT_EQ(font.GlyphCount(), 3u);
}

TEST(FontDataTest, WriterRefusesTwoGlyphsOfACodePointAndPairsSharingAKey) {
  std::vector<std::uint8_t> out;
  std::string error;
  ZFontDataDesc twice;
  twice.glyphs = {Glyph('a', 1), Glyph('a', 2)};
  EXPECT_FALSE(WriteFontData(twice, out, error));
  EXPECT_NE(error.find("97 has two glyphs"), std::string::npos) << error;
  // rotl(0x10000, 16) ^ 0 == rotl(0, 16) ^ 1.
  ZFontDataDesc clash;
  // Two code points are folded into one 32-bit key, so pairs with a code point above 0xFFFF can
  // collide. A look-up could not tell such pairs apart, which is why the writer must refuse them.
  clash.kerning = {{0x10000, 0, 1}, {0, 1, 2}};
  EXPECT_FALSE(WriteFontData(clash, out, error));
  EXPECT_NE(error.find("share the key 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace vq
