/*
 * Exercises the bitmap classes through their public calls: sizing, level storage, the serialized
 * blob, pixel reads, mask-driven conversion, level building, copying between kinds and swizzling.
 * Inputs are deterministic, built by small helpers, and results are checked against hand-computed
 * words or against a second path through the same classes. A bitmap is sized first, since that
 * creates its level records, and then given level data; reads before that are expected to fail.
 * Canonical 32-bit pixels hold red in the low byte and alpha in the top byte, while decoded DXT
 * words hold blue in the low byte, so several tests exist to catch red and blue being swapped.
 */
#include "engine/zstdlib/images/ZBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZMemory.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Bitmaps handed out by CreateBitmapForTag are released with ZDelete, so BitmapPtr needs this
// deleter; the default one would use plain delete.
struct BitmapDeleter {
  void operator()(ZBitmap* b) const { ZDelete(b); }
};
using BitmapPtr = std::unique_ptr<ZBitmap, BitmapDeleter>;

// Packs channels into the canonical word, red lowest: (1, 2, 3, 4) gives 0x04030201. Each argument
// must be 0 to 255, because nothing is masked and a larger value would spill into the next
// channel. The casts come before the shifts so that an alpha of 128 or more does not overflow a
// signed int.
std::uint32_t PixelWord(int r, int g, int b, int a) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(a) << 24;
}

// Fills w * h words from a linear congruential sequence that wraps modulo 2^32. The same seed
// gives the same pixels on each run, so a failure can be repeated. Alpha varies along with the
// colours; tests that need opaque pixels must set it themselves.
std::vector<std::uint32_t> Pattern(int w, int h, std::uint32_t seed = 1) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < px.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Low bits of such a sequence repeat with short periods, so higher bits are mixed in to vary
    // the low byte too.
    px[i] = seed ^ (seed >> 13);
  }
  return px;
}

// Sizes the buffer from GetSerializedSize and expects Serialize to return the exact end of it, so
// each use also checks that the two agree. The check is non-fatal: on a mismatch the buffer is
// still returned.
std::vector<std::uint8_t> SerializeAll(const ZBitmap& b) {
  std::vector<std::uint8_t> out(b.GetSerializedSize());
  std::uint8_t* end = b.Serialize(out.data(), out.size());
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

// The tags that the round-trip and rejection tests loop over. A kind added here must also be
// handled by MakeBitmap, which treats a tag outside the two palette ones as buildable from 32-bit
// pixels.
const std::uint32_t kTags[] = {kBitmapTagPal,  kBitmapTagPalOpac, kBitmapTag32, kBitmapTagU8V8,
                               kBitmapTagI8,   kBitmapTagDXT1,    kBitmapTagDXT3};

// A bitmap of the kind with a mip chain built from pixels; palette kinds get their levels,
// palette and opacity plane set directly.
BitmapPtr MakeBitmap(std::uint32_t tag, int w, int h, const char* name) {
  BitmapPtr b(CreateBitmapForTag(tag));
  b->SetName(name);
  // The header fields get distinctive values so that a field lost or swapped in a round trip shows
  // up as a mismatch.
  b->SetFlags(kBitmapFlagWordList);
  b->SetUserWord(0xA5A5F00Du);
  b->SetFloatParam(2.5f);
  b->SetTextureIndex(17);
  b->SetSize(w, h, true);
  if (tag == kBitmapTagPal || tag == kBitmapTagPalOpac) {
    auto* pal = static_cast<ZBitmapPal*>(b.get());
    std::vector<std::uint32_t> entries = Pattern(16, 1, 5);
    // The entries, index and plane buffers are locals that die before the bitmap is used, so the
    // bitmap must own its bytes; the final true asks for that.
    pal->SetPalette(entries.data(), 16, true);
    for (int i = 0; i < b->GetLevelCount(); ++i) {
      // Sides halve rounding down and stop at 1, so 6x5 gives 6x5, 3x2 and 1x1. The sizes passed
      // here must match what the bitmap expects for each level.
      int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
      std::vector<std::uint8_t> idx(static_cast<std::size_t>(lw) * lh);
      // Indices stay below the 16 palette entries, and adding the level number makes the levels
      // start differently, so mixed-up levels are noticed.
      for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<std::uint8_t>((k * 7 + i) % 16);
      b->SetLevel(idx.data(), static_cast<std::uint32_t>(idx.size()), lw, lh, i, true);
    }
    if (tag == kBitmapTagPalOpac) {
      // The opacity plane has one byte per pixel of level 0 only; the smaller levels get none.
      std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
      for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = static_cast<std::uint8_t>(k * 31);
      static_cast<ZBitmapPalOpac*>(b.get())->SetOpacityPlane(plane.data(), true);
    }
  } else {
    std::vector<std::uint32_t> px = Pattern(w, h);
    b->BuildLevels(0, w, h, px.data());
  }
  return b;
}

// The chain ends at the first level where either side is 1, not when both are. 256x64 halves to
// 4x1 after six steps, which makes 7 levels, while 8x1 already has a side of 1 and keeps a single
// level. Odd sides round down: 5, 2, 1.
TEST(ZBitmapTest, LevelCounts) {
  struct Case {
    int w, h;
    bool mips;
    int levels;
  } cases[] = {
      {256, 64, true, 7}, {64, 256, true, 7}, {1, 8, true, 1}, {8, 8, false, 1},
      {8, 8, true, 4},    {5, 5, true, 3},    {8, 1, true, 1}, {2, 2, true, 2},
  };
  for (const Case& c : cases) {
    ZBitmap32 b;
    b.SetSize(c.w, c.h, c.mips);
    EXPECT_EQ(b.GetLevelCount(), c.levels) << c.w << "x" << c.h << " mips " << c.mips;
    EXPECT_EQ(b.GetWidth(), c.w);
  }
}

// Pins the stored format byte by byte, which a round trip cannot do, since a reader and writer
// changed together would still agree with each other.
TEST(ZBitmapTest, BlobLayoutIsByteExact) {
  ZBitmap32 b;
  b.SetName("ab");
  b.SetTextureIndex(0x01020304);
  // The float parameter is left alone, so the expected bytes also pin its default of 1.0.
  b.SetFlags(kBitmapFlagCubeFace);
  b.SetUserWord(0xCAFEBABE);
  b.SetSize(2, 2, false);
  const std::uint32_t px[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  b.SetLevelFromPixels32(0, 2, 2, px);
  // 28 header bytes, 3 for the name with its terminator, 4 for the level size and 2 * 2 * 4 = 16
  // for the pixels make 51. It is a fatal check because the comparison below reads 51 bytes.
  ASSERT_EQ(b.GetSerializedSize(), 51u);
  std::vector<std::uint8_t> blob = SerializeAll(b);
  const std::uint8_t expected[51] = {
      0x41, 0x42, 0x47, 0x52,  // "RGBA" tag as a little-endian word
      0x04, 0x03, 0x02, 0x01,  // texture index
      0x02, 0x00, 0x02, 0x00,  // height (low 16 bits), width (high 16 bits)
      0x01, 0x00, 0x00, 0x00,  // level count
      0x00, 0x04, 0x00, 0x00,  // flags
      0x00, 0x00, 0x80, 0x3F,  // float parameter 1.0
      0xBE, 0xBA, 0xFE, 0xCA,  // user word
      'a',  'b',  0x00,        // name
      0x10, 0x00, 0x00, 0x00,  // level 0 size
      0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD,
  };
  EXPECT_EQ(0, std::memcmp(blob.data(), expected, sizeof(expected)));
}

TEST(ZBitmapTest, EveryKindRoundTripsThroughItsBlob) {
  for (std::uint32_t tag : kTags) {
    SCOPED_TRACE(testing::Message() << std::hex << tag);
    // 6x5 is not a multiple of 4 on either side, so the DXT kinds must store partly filled blocks,
    // and the mip chain passes through odd sizes.
    BitmapPtr original = MakeBitmap(tag, 6, 5, "tex/wall");
    std::vector<std::uint8_t> blob = SerializeAll(*original);
    ASSERT_EQ(blob.size(), original->GetSerializedSize());
    // Two blobs back to back, as cube faces follow one another in texture data.
    std::vector<std::uint8_t> both = blob;
    both.insert(both.end(), blob.begin(), blob.end());

    BitmapPtr copy(CreateBitmapForTag(tag));
    // Deserialize gets more bytes than one blob needs and must return the first byte after its own
    // blob. That pointer is where the next blob starts.
    std::uint8_t* end = copy->Deserialize(both.data(), both.size());
    ASSERT_EQ(end, both.data() + blob.size());
    BitmapPtr second(CreateBitmapForTag(tag));
    ASSERT_EQ(second->Deserialize(end, both.size() - blob.size()), both.data() + both.size());

    EXPECT_STREQ(copy->GetName(), "tex/wall");
    EXPECT_EQ(copy->GetWidth(), 6);
    EXPECT_EQ(copy->GetHeight(), 5);
    EXPECT_EQ(copy->GetLevelCount(), original->GetLevelCount());
    EXPECT_EQ(copy->GetFlags(), kBitmapFlagWordList);
    EXPECT_EQ(copy->GetUserWord(), 0xA5A5F00Du);
    EXPECT_EQ(copy->GetFloatParam(), 2.5f);
    EXPECT_EQ(copy->GetTextureIndex(), 17);
    // Serializing the copy again and comparing bytes covers palettes, opacity planes and stored
    // level sizes, which the getters above do not look at.
    EXPECT_EQ(SerializeAll(*copy), blob);

    for (int level = 0; level < original->GetLevelCount(); ++level) {
      const ZBitmapLevel& l = original->GetLevel(level);
      EXPECT_EQ(copy->GetLevel(level).width, l.width);
      EXPECT_EQ(copy->GetLevel(level).height, l.height);
      // 64 words leave room for 8x8 pixels, which is 6x5 rounded up to whole 4x4 blocks. The
      // unused tail stays zero in both vectors, so comparing them whole is valid. The pitch is in
      // bytes, hence width * 4.
      std::vector<std::uint32_t> a(64), b(64);
      ASSERT_TRUE(original->GetPixels32(a.data(), 0, 0, l.width, l.height, l.width * 4, level));
      ASSERT_TRUE(copy->GetPixels32(b.data(), 0, 0, l.width, l.height, l.width * 4, level));
      EXPECT_EQ(a, b) << "level " << level;
    }
  }
}

// Damages a valid blob in one place at a time and expects a null return. Sizes and counts come
// from the blob itself, so each has to be compared with the bytes that are left before it is used.
TEST(ZBitmapTest, DeserializeChecksEverySizeAgainstTheBlob) {
  for (std::uint32_t tag : kTags) {
    SCOPED_TRACE(testing::Message() << std::hex << tag);
    BitmapPtr original = MakeBitmap(tag, 8, 4, "n");
    std::vector<std::uint8_t> blob = SerializeAll(*original);
    // Captures the log while the rejections happen, so the message can be checked at the end of
    // the loop body.
    test::ScopedLogCapture log;
    // Every strict prefix is refused.
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
      std::vector<std::uint8_t> prefix(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(cut));
      BitmapPtr b(CreateBitmapForTag(tag));
      EXPECT_EQ(b->Deserialize(prefix.data(), prefix.size()), nullptr) << "cut at " << cut;
      // A refused blob must leave no levels behind, even when the cut falls after some levels had
      // been read in full.
      EXPECT_EQ(b->GetLevelCount(), 0);
    }
    // Overwrites one little-endian word in a fresh copy of the blob and tells whether the result
    // is still accepted. Working on a copy keeps the patches from adding up.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
      std::vector<std::uint8_t> bad = blob;
      for (int i = 0; i < 4; ++i) bad[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
      BitmapPtr b(CreateBitmapForTag(tag));
      return b->Deserialize(bad.data(), bad.size()) != nullptr;
    };
    // The name "n" and its terminator take 2 bytes after the fixed header, so the size word of
    // level 0 starts here. A longer name in MakeBitmap would move it.
    const std::size_t firstLevel = kBitmapBlobHeaderSize + 2;
    EXPECT_FALSE(patched(0, kBitmapTag32 == tag ? kBitmapTagI8 : kBitmapTag32)) << "foreign tag";
    EXPECT_FALSE(patched(12, 0x7FFFFFFF)) << "level count";
    EXPECT_FALSE(patched(12, 0xFFFFFFFF)) << "negative level count";
    // A size this close to 2^32 would wrap if added to an offset in 32 bits, so the check has to
    // compare against the bytes remaining.
    EXPECT_FALSE(patched(firstLevel, 0xFFFFFFF0)) << "level size past the end";
    EXPECT_FALSE(patched(firstLevel, 1)) << "level smaller than its pixels";
    // Offset 8 packs height in the low half and width in the high half, so this claims 256x256
    // while the level still holds the data of 8x4.
    EXPECT_FALSE(patched(8, 0x01000100)) << "sides larger than the level data";
    // The name must end inside the blob.
    std::vector<std::uint8_t> noNul(blob.begin(), blob.begin() + kBitmapBlobHeaderSize);
    noNul.push_back('x');
    BitmapPtr b(CreateBitmapForTag(tag));
    EXPECT_EQ(b->Deserialize(noNul.data(), noNul.size()), nullptr);
    EXPECT_TRUE(log.Contains("Bitmap blob rejected"));
  }
  // A palette count past the end.
  BitmapPtr pal = MakeBitmap(kBitmapTagPal, 4, 4, "");
  std::vector<std::uint8_t> blob = SerializeAll(*pal);
  // The palette comes last: a 4-byte count, then sixteen 4-byte entries. Setting the top byte of
  // the count turns 16 into 0x10000010, far more entries than the blob has bytes for.
  std::size_t countAt = blob.size() - 4 - 16 * 4;
  blob[countAt + 3] = 0x10;
  test::ScopedLogCapture log;
  BitmapPtr b(CreateBitmapForTag(kBitmapTagPal));
  EXPECT_EQ(b->Deserialize(blob.data(), blob.size()), nullptr);
}

TEST(ZBitmapTest, PixelsOfEachKind) {
  ZBitmapI8 i8;
  i8.SetSize(1, 1, false);
  const std::uint8_t intensity = 0x80;
  i8.SetLevel(&intensity, 1, 1, 1, 0, true);
  std::uint32_t out = 0;
  ASSERT_TRUE(i8.GetPixels32(&out, 0, 0, 1, 1, 4, 0));
  // Reading spreads the single intensity over all four channels, alpha included. Writing goes the
  // other way by keeping only the blue byte, which is why the next pixel has a different value in
  // each channel.
  EXPECT_EQ(out, 0x80808080u);
  const std::uint32_t fromBlue = PixelWord(1, 2, 0x77, 4);
  i8.SetLevelFromPixels32(0, 1, 1, &fromBlue);
  EXPECT_EQ(i8.GetLevel(0).data[0], 0x77);

  ZBitmapU8V8 uv;
  uv.SetSize(1, 1, false);
  const std::uint8_t word[2] = {0x12, 0x34};
  uv.SetLevel(word, 2, 1, 1, 0, true);
  ASSERT_TRUE(uv.GetPixels32(&out, 0, 0, 1, 1, 4, 0));
  // Reading puts U in green and V in blue with red and alpha at 255, but writing takes V from
  // alpha. A pixel read and written back would therefore store V as 255.
  EXPECT_EQ(out, PixelWord(255, 0x12, 0x34, 255));
  const std::uint32_t uvPixel = PixelWord(9, 0x56, 8, 0x78);  // U from green, V from alpha
  uv.SetLevelFromPixels32(0, 1, 1, &uvPixel);
  EXPECT_EQ(uv.GetLevel(0).data[0], 0x56);
  EXPECT_EQ(uv.GetLevel(0).data[1], 0x78);

  ZBitmapPalOpac po;
  po.SetSize(2, 1, false);
  const std::uint32_t palette[2] = {PixelWord(1, 2, 3, 4), PixelWord(5, 6, 7, 8)};
  po.SetPalette(palette, 2, true);
  const std::uint8_t idx[2] = {1, 7};  // 7 is past the palette: reads as 0
  po.SetLevel(idx, 2, 2, 1, 0, true);
  const std::uint8_t plane[2] = {0x99, 0x42};
  po.SetOpacityPlane(plane, true);
  std::uint32_t two[2];
  ASSERT_TRUE(po.GetPixels32(two, 0, 0, 2, 1, 8, 0));
  // Alpha comes from the opacity plane and replaces the palette's own alpha of 8. An index past
  // the palette loses its colour but still gets its plane value, so the second pixel keeps 0x42.
  EXPECT_EQ(two[0], PixelWord(5, 6, 7, 0x99));
  EXPECT_EQ(two[1], PixelWord(0, 0, 0, 0x42));
}

TEST(ZBitmapTest, MissingOrShortLevelDataIsRefused) {
  ZBitmap32 b;
  b.SetSize(4, 4, true);
  std::uint32_t out[16];
  // SetSize made the level records but no pixels, so the read must fail instead of returning
  // whatever out holds.
  EXPECT_FALSE(b.GetPixels32(out, 0, 0, 4, 4, 16, 0)) << "no data yet";
  std::vector<std::uint8_t> out8(b.GetSerializedSize());
  // The record states 64 bytes but has no pointer, so a check of the size alone would not catch
  // it.
  b.SetLevel(nullptr, 64, 4, 4, 0, false);
  EXPECT_EQ(b.Serialize(out8.data(), 1024), nullptr) << "a level without its bytes";
  ZBitmapPalOpac noPlane;
  noPlane.SetSize(1, 1, false);
  const std::uint8_t index = 0;
  noPlane.SetLevel(&index, 1, 1, 1, 0, true);
  std::vector<std::uint8_t> blob(noPlane.GetSerializedSize());
  EXPECT_EQ(noPlane.Serialize(blob.data(), blob.size()), nullptr) << "no opacity plane";
  ZBitmapPalOpac po;
  po.SetSize(1, 1, false);
  po.SetLevel(&index, 1, 1, 1, 0, true);
  EXPECT_FALSE(po.GetPixels32(out, 0, 0, 1, 1, 4, 0)) << "no opacity plane";
  std::vector<std::uint32_t> px = Pattern(4, 4);
  // 4x4 pixels of 4 bytes need 64 bytes; 60 is one pixel short. The same read succeeds once 64 are
  // given, which shows that the size was the reason for the refusal.
  b.SetLevel(px.data(), 60, 4, 4, 0, false);
  EXPECT_FALSE(b.GetPixels32(out, 0, 0, 4, 4, 16, 0)) << "fewer bytes than pixels";
  b.SetLevel(px.data(), 64, 4, 4, 0, false);
  EXPECT_TRUE(b.GetPixels32(out, 0, 0, 4, 4, 16, 0));
  // x = 1 plus a width of 4 reaches column 5 of a level 4 wide.
  EXPECT_FALSE(b.GetPixels32(out, 1, 0, 4, 4, 16, 0)) << "rectangle leaves the level";
  EXPECT_FALSE(b.GetPixels32(out, 0, 0, 1, 1, 4, 5)) << "no such level";
  ZBitmapConvertRequest req;
  req.width = req.height = 1;
  req.dest = out;
  req.redMask = 0xFF;
  EXPECT_FALSE(b.ConvertRect(req, 1)) << "level 1 has no data";
  // Level 0 has its data by now, so the pixel size is what gets this request refused.
  req.pixelBits = 24;
  EXPECT_FALSE(b.ConvertRect(req, 0)) << "only 16 and 32 bits";
}

// A channel moves into its mask by shifting alone: right when the mask is narrower than 8 bits,
// left with zero fill when it is wider. For 565, 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10
// combine to 0x11AA. In the 10-bit case red becomes 0x12 << 2 = 0x48. A zero mask drops its
// channel, and inverted alpha is 0xFF - 0x78 = 0x87.
TEST(ZBitmapTest, ConvertRectChannelMasks) {
  const std::uint32_t px = PixelWord(0x12, 0x34, 0x56, 0x78);
  struct Case {
    const char* name;
    std::uint32_t r, g, b, a;
    int bits;
    bool invert;
    std::uint32_t expected;
  } cases[] = {
      {"565", 0xF800, 0x07E0, 0x001F, 0, 16, false, 0x11AA},
      {"1555", 0x7C00, 0x03E0, 0x001F, 0x8000, 16, false, 0x08CA},
      {"4444", 0x0F00, 0x00F0, 0x000F, 0xF000, 16, false, 0x7135},
      {"8888 ARGB", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, false, 0x78123456},
      {"8888 ABGR", 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32, false, 0x78563412},
      {"invert alpha", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, true, 0x87123456},
      {"2101010 (wider than 8 bits)", 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 32, false, 0x44834158},
      {"zero masks", 0xFF, 0, 0, 0, 32, false, 0x12},
      {"16-bit red mask", 0xFFFF0000, 0, 0, 0, 32, false, 0x12000000},
  };
  ZBitmap32 b;
  b.SetSize(1, 1, false);
  b.SetLevelFromPixels32(0, 1, 1, &px);
  for (const Case& c : cases) {
    // The filler shows how much was written: on a little-endian machine a 16-bit pixel lands in
    // the low half and 0xDEAD must survive above it.
    std::uint32_t out = 0xDEADBEEF;
    ZBitmapConvertRequest req;
    req.width = req.height = 1;
    req.pitch = 4;
    req.redMask = c.r;
    req.greenMask = c.g;
    req.blueMask = c.b;
    req.alphaMask = c.a;
    req.pixelBits = c.bits;
    req.invertAlpha = c.invert;
    req.dest = &out;
    ASSERT_TRUE(b.ConvertRect(req, 0)) << c.name;
    std::uint32_t got = c.bits == 16 ? (out & 0xFFFF) : out;
    EXPECT_EQ(got, c.expected) << c.name;
    if (c.bits == 16) {
      EXPECT_EQ(out >> 16, 0xDEADu) << c.name << ": wrote past a 16-bit pixel";
    }
  }
  // The worked example: opaque pure red to 565.
  const std::uint32_t red = PixelWord(255, 0, 0, 255);
  b.SetLevelFromPixels32(0, 1, 1, &red);
  std::uint16_t out16 = 0;
  ZBitmapConvertRequest req;
  req.width = req.height = 1;
  req.redMask = 0xF800;
  req.greenMask = 0x07E0;
  req.blueMask = 0x001F;
  req.pixelBits = 16;
  req.dest = &out16;
  ASSERT_TRUE(b.ConvertRect(req, 0));
  EXPECT_EQ(out16, 0xF800);
}

// Rows long enough for the eight-pixel steps, with a remainder, give what each pixel converted
// on its own gives, and write nothing past the row.
TEST(ZBitmapTest, ConvertRectWideRowsMatchSinglePixels) {
  // 21 is two steps of eight plus five left over, so both the wide path and the remainder run in
  // each row.
  constexpr int kWidth = 21;
  const std::vector<std::uint32_t> px = Pattern(kWidth, 2, 9);
  ZBitmap32 wide, one;
  wide.SetSize(kWidth, 2, false);
  wide.SetLevelFromPixels32(0, kWidth, 2, px.data());
  one.SetSize(1, 1, false);
  struct Case {
    const char* name;
    std::uint32_t r, g, b, a;
    int bits;
    bool invert;
  } cases[] = {
      {"565", 0xF800, 0x07E0, 0x001F, 0, 16, false},
      {"1555", 0x7C00, 0x03E0, 0x001F, 0x8000, 16, false},
      {"4444 inverted alpha", 0x0F00, 0x00F0, 0x000F, 0xF000, 16, true},
      {"8888 ARGB", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, false},
      {"8888 ABGR inverted alpha", 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32, true},
  };
  for (const Case& c : cases) {
    ZBitmapConvertRequest req;
    req.redMask = c.r;
    req.greenMask = c.g;
    req.blueMask = c.b;
    req.alphaMask = c.a;
    req.pixelBits = c.bits;
    req.invertAlpha = c.invert;
    const int bytes = c.bits / 8;
    // Four extra bytes of 0xAB sit after the last row and must still be there after the
    // conversion.
    std::vector<std::uint8_t> rows(std::size_t(2 * kWidth * bytes + 4), 0xAB);
    req.width = kWidth;
    req.height = 2;
    // Rows are packed without gaps, so pixel i of both rows together starts at byte i * bytes,
    // which the comparison loop relies on.
    req.pitch = kWidth * bytes;
    req.dest = rows.data();
    ASSERT_TRUE(wide.ConvertRect(req, 0)) << c.name;
    for (int i = 0; i < 2 * kWidth; ++i) {
      // Converts the same source pixel through a 1x1 bitmap, which is too short for an eight-pixel
      // step, and uses that as the expected value.
      one.SetLevelFromPixels32(0, 1, 1, &px[std::size_t(i)]);
      std::uint8_t single[4] = {};
      req.width = req.height = 1;
      req.pitch = bytes;
      req.dest = single;
      ASSERT_TRUE(one.ConvertRect(req, 0)) << c.name;
      EXPECT_EQ(0, std::memcmp(single, &rows[std::size_t(i * bytes)], std::size_t(bytes))) << c.name << " pixel " << i;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[rows.size() - 1 - std::size_t(k)], 0xAB) << c.name << ": wrote past the rows";
  }
}

TEST(ZBitmapTest, ConvertRectSourceLayoutsAndRectangles) {
  ZBitmapConvertRequest argb;
  argb.redMask = 0xFF0000;
  argb.greenMask = 0xFF00;
  argb.blueMask = 0xFF;
  argb.alphaMask = 0xFF000000;
  argb.pixelBits = 32;
  argb.width = argb.height = 1;
  argb.pitch = 4;
  std::uint32_t out = 0;
  argb.dest = &out;

  ZBitmapI8 i8;
  i8.SetSize(1, 1, false);
  const std::uint8_t v = 0x80;
  i8.SetLevel(&v, 1, 1, 1, 0, true);
  ASSERT_TRUE(i8.ConvertRect(argb, 0));
  // Conversion gives intensity pixels an opaque alpha, unlike GetPixels32, which repeats the
  // intensity there and would give 0x80.
  EXPECT_EQ(out, 0xFF808080u);

  ZBitmapU8V8 uv;
  uv.SetSize(1, 1, false);
  const std::uint8_t word[2] = {0x12, 0x34};
  uv.SetLevel(word, 2, 1, 1, 0, true);
  ASSERT_TRUE(uv.ConvertRect(argb, 0));
  EXPECT_EQ(out, 0x00123400u);  // U as red, V as green, no blue or alpha

  // DXT: the decoded 0xAARRGGBB words convert to ARGB unchanged.
  ZBitmapDXT1 dxt;
  dxt.SetSize(6, 6, false);
  std::vector<std::uint32_t> px = Pattern(6, 6);
  // Opaque alpha keeps the one-bit transparency of DXT1 out of this comparison.
  for (auto& p : px) p |= 0xFF000000u;
  dxt.SetLevelFromPixels32(0, 6, 6, px.data());
  // Decoding fills whole blocks, so a 6x6 level needs 8x8 words and its rows are 8 apart, not 6.
  std::vector<std::uint32_t> decoded(8 * 8);
  ASSERT_TRUE(dxt.DecodeLevel(decoded.data(), 0));
  std::vector<std::uint32_t> rect(3 * 2, 0);
  // Columns 3 to 5 cross the block edge at 4, and rows 4 and 5 lie in the second row of blocks, so
  // the source offset must be right in both directions.
  argb.x = 3;
  argb.y = 4;
  argb.width = 3;
  argb.height = 2;
  argb.pitch = 12;
  argb.dest = rect.data();
  ASSERT_TRUE(dxt.ConvertRect(argb, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rect[y * 3 + x], decoded[(4 + y) * 8 + 3 + x]);
  // 4 + 3 = 7 is past the width of 6. The padded block does hold that column, but the limit is the
  // level's own size.
  argb.x = 4;
  EXPECT_FALSE(dxt.ConvertRect(argb, 0)) << "rectangle leaves the level";

  // A sub-rectangle into a wider destination leaves the rest of each row alone.
  ZBitmap32 b;
  std::vector<std::uint32_t> src = Pattern(4, 4);
  b.SetSize(4, 4, false);
  b.SetLevelFromPixels32(0, 4, 4, src.data());
  std::vector<std::uint32_t> dest(4 * 2, 0x5A5A5A5A);
  // Swapping the red and blue masks gives the canonical layout, so pixels should come through
  // unchanged and can be compared with the source directly.
  ZBitmapConvertRequest same = argb;
  same.redMask = 0xFF;
  same.blueMask = 0xFF0000;
  same.x = 1;
  same.y = 2;
  same.width = 2;
  same.height = 2;
  // 16 bytes is four words per row while only two are written, so words 2 and 3 of each row must
  // keep the filler and the second row starts at dest[4].
  same.pitch = 16;
  same.dest = dest.data();
  ASSERT_TRUE(b.ConvertRect(same, 0));
  EXPECT_EQ(dest[0], src[2 * 4 + 1]);
  EXPECT_EQ(dest[1], src[2 * 4 + 2]);
  EXPECT_EQ(dest[2], 0x5A5A5A5Au);
  EXPECT_EQ(dest[4], src[3 * 4 + 1]);
  EXPECT_EQ(dest[7], 0x5A5A5A5Au);
}

TEST(ZBitmapTest, ForeignPixelConstructor) {
  // 0xAARRGGBB words, alpha stored inverted.
  const std::uint32_t px[2] = {0x10203040u, 0xFF000000u};
  ZBitmap32 b(px, 2, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, true);
  std::uint32_t out[2];
  ASSERT_TRUE(b.GetPixels32(out, 0, 0, 2, 1, 8, 0));
  // Stored alpha 0x10 comes out as 0xFF - 0x10 = 0xEF, and the second pixel's 0xFF comes out as 0.
  EXPECT_EQ(out[0], PixelWord(0x20, 0x30, 0x40, 0xEF));
  EXPECT_EQ(out[1], PixelWord(0, 0, 0, 0));
  // 565 words widen by shifting alone.
  const std::uint32_t w565 = 0xFFFF;
  ZBitmap32 c(&w565, 1, 1, 0xF800, 0x07E0, 0x001F, 0, false);
  ASSERT_TRUE(c.GetPixels32(out, 0, 0, 1, 1, 4, 0));
  // Red 31 << 3 is 0xF8 and green 63 << 2 is 0xFC; the low bits are not filled in, so full white
  // does not reach 255. With no alpha mask the alpha is 0, not opaque.
  EXPECT_EQ(out[0], PixelWord(0xF8, 0xFC, 0xF8, 0));
}

TEST(ZBitmapTest, BuildLevelsTakesTruncatedMeans) {
  ZBitmap32 b;
  b.SetSize(2, 2, true);
  ASSERT_EQ(b.GetLevelCount(), 2);
  const std::uint32_t px[4] = {0x00000000u, 0x01010101u, 0x02020202u, 0x03030303u};
  b.BuildLevels(0, 2, 2, px);
  std::uint32_t out = 0;
  ASSERT_TRUE(b.GetPixels32(&out, 0, 0, 1, 1, 4, 1));
  // Each byte is averaged on its own and rounded down: (0 + 1 + 2 + 3) / 4 = 1.5 becomes 1.
  EXPECT_EQ(out, 0x01010101u);

  // A 4x2 chain: the last level averages a 2x1 pair.
  ZBitmap32 wide;
  wide.SetSize(4, 2, true);
  ASSERT_EQ(wide.GetLevelCount(), 2);
  // Sizing stops at 2x1 because a side has reached 1. The extra level makes BuildLevels reduce a
  // single row, where there are only two pixels to average.
  wide.SetLevelCount(3);  // force a level below 2x1
  const std::uint32_t row[8] = {0, 10, 20, 30, 40, 50, 60, 70};
  wide.BuildLevels(0, 4, 2, row);
  ASSERT_EQ(wide.GetLevel(1).width, 2);
  ASSERT_EQ(wide.GetLevel(1).height, 1);
  std::uint32_t l1[2], l2 = 0;
  ASSERT_TRUE(wide.GetPixels32(l1, 0, 0, 2, 1, 8, 1));
  EXPECT_EQ(l1[0], (0u + 10 + 40 + 50) / 4);
  EXPECT_EQ(l1[1], (20u + 30 + 60 + 70) / 4);
  ASSERT_TRUE(wide.GetPixels32(&l2, 0, 0, 1, 1, 4, 2));
  // The first level is 25 and 45, so the last is 35. It is computed from the level above it, not
  // from the original pixels.
  EXPECT_EQ(l2, (l1[0] + l1[1]) / 2);
}

TEST(ZBitmapTest, CopyFromUsesEachSourceLevelsOwnSize) {
  // 5x5 gives levels 5, 2, 1: halving as (n + 1) / 2 would ask for 3x3 of the 2x2 level.
  ZBitmap32 source;
  source.SetSize(5, 5, true);
  ASSERT_EQ(source.GetLevelCount(), 3);
  std::vector<std::uint32_t> px = Pattern(5, 5);
  source.BuildLevels(0, 5, 5, px.data());
  ZBitmap32 copy;
  ASSERT_TRUE(copy.CopyFrom(source, true));
  ASSERT_EQ(copy.GetLevelCount(), 3);
  for (int level = 0; level < 3; ++level) {
    const ZBitmapLevel& l = source.GetLevel(level);
    EXPECT_EQ(copy.GetLevel(level).width, l.width);
    EXPECT_EQ(copy.GetLevel(level).size, l.size);
    EXPECT_EQ(0, std::memcmp(copy.GetLevel(level).data, l.data, l.size)) << "level " << level;
  }
  // Without mips only level 0 is taken.
  ZBitmapI8 single;
  ASSERT_TRUE(single.CopyFrom(source, false));
  EXPECT_EQ(single.GetLevelCount(), 1);
  // Intensity is taken from blue, bits 16 to 23 of the canonical word.
  EXPECT_EQ(single.GetLevel(0).data[7], static_cast<std::uint8_t>(px[7] >> 16));
  // DXT from 32: the encoder builds every level.
  ZBitmapDXT3 dxt;
  ASSERT_TRUE(dxt.CopyFrom(source, true));
  EXPECT_EQ(dxt.GetLevel(0).size, 64u);  // 5x5 rounds up to 2x2 blocks
  // Level 2 is 1x1 but still takes one whole 16-byte block.
  EXPECT_EQ(dxt.GetLevel(2).size, 16u);
  // A DXT source decodes to 0xAARRGGBB words; the copy keeps red as red.
  ZBitmap32 red;
  red.SetSize(4, 4, false);
  const std::vector<std::uint32_t> redPixels(16, 0xFF0000FFu);  // canonical red 255
  red.SetLevelFromPixels32(0, 4, 4, redPixels.data());
  ZBitmapDXT1 redDxt;
  ASSERT_TRUE(redDxt.CopyFrom(red, false));
  ZBitmap32 back;
  ASSERT_TRUE(back.CopyFrom(redDxt, false));
  std::uint32_t first = 0;
  ASSERT_TRUE(back.GetPixels32(&first, 0, 0, 1, 1, 4, 0));
  // Red 255 is stored as 31 in five bits and widens to 31 << 3 = 248. If the decoded words were
  // copied without reordering, this would read 0xFFF80000, which is blue.
  EXPECT_EQ(first, 0xFF0000F8u);  // canonical red 248 (shift-only widening)
  ZBitmapDXT1 again;
  ASSERT_TRUE(again.CopyFrom(redDxt, false));
  // A 4x4 DXT1 level is one 8-byte block, and a copy between DXT bitmaps must reproduce it
  // exactly.
  EXPECT_EQ(0, std::memcmp(again.GetLevel(0).data, redDxt.GetLevel(0).data, 8));
  // Palette kinds cannot be built from pixels.
  ZBitmapPal pal;
  EXPECT_FALSE(pal.CopyFrom(source, true));
  // A source without pixels fails.
  ZBitmap32 empty;
  empty.SetSize(4, 4, false);
  EXPECT_FALSE(copy.CopyFrom(empty, false));
}

// Each byte starts as its own row-order index, so the expected lists show which source pixel lands
// at each position. Position bits alternate between x and y, x first, and the longer side's
// leftover bits go on top. In 4x2, position 2 means x = 0, y = 1, which is source pixel 4. In 2x4
// the interleaving happens to match row order, so nothing moves.
TEST(ZBitmapTest, SwizzleMortonOrder) {
  struct Case {
    int w, h;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {4, 2, {0, 1, 4, 5, 2, 3, 6, 7}},
      {2, 4, {0, 1, 2, 3, 4, 5, 6, 7}},
      {4, 4, {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15}},
  };
  for (const Case& c : cases) {
    ZBitmapI8 b;
    b.SetSize(c.w, c.h, false);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(c.w) * c.h);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i);
    b.SetLevel(rows.data(), static_cast<std::uint32_t>(rows.size()), c.w, c.h, 0, true);
    ASSERT_TRUE(b.Swizzle());
    std::vector<std::uint8_t> got(b.GetLevel(0).data, b.GetLevel(0).data + rows.size());
    EXPECT_EQ(got, c.expected) << c.w << "x" << c.h;
  }
  // Two-byte pixels move whole.
  ZBitmapU8V8 uv;
  uv.SetSize(4, 2, false);
  std::vector<std::uint8_t> words(16);
  for (int i = 0; i < 8; ++i) {
    // The second byte is the first plus 0x80, so a pair split during the move would be visible.
    // Position 2 receives pixel 4, giving bytes 4 and 0x84.
    words[2 * i] = static_cast<std::uint8_t>(i);
    words[2 * i + 1] = static_cast<std::uint8_t>(0x80 + i);
  }
  uv.SetLevel(words.data(), 16, 4, 2, 0, true);
  ASSERT_TRUE(uv.Swizzle());
  const std::uint8_t* d = uv.GetLevel(0).data;
  EXPECT_EQ(d[4], 4);
  EXPECT_EQ(d[5], 0x84);
  // Refused: compressed kinds and sides that are not powers of two.
  ZBitmapDXT1 dxt;
  dxt.SetSize(4, 4, false);
  std::vector<std::uint32_t> px = Pattern(4, 4);
  dxt.SetLevelFromPixels32(0, 4, 4, px.data());
  // A refusal must also leave the block untouched, so its 8 bytes are saved first.
  std::vector<std::uint8_t> before(dxt.GetLevel(0).data, dxt.GetLevel(0).data + 8);
  EXPECT_FALSE(dxt.Swizzle());
  EXPECT_EQ(0, std::memcmp(before.data(), dxt.GetLevel(0).data, 8));
  ZBitmapI8 odd;
  odd.SetSize(3, 3, false);
  std::uint8_t nine[9] = {};
  odd.SetLevel(nine, 9, 3, 3, 0, true);
  EXPECT_FALSE(odd.Swizzle());
}

TEST(ZBitmapTest, NamesAreCopiedOrShared) {
  ZBitmap32 b;
  EXPECT_STREQ(b.GetName(), "");
  EXPECT_EQ(b.GetFloatParam(), 1.0f);
  char text[] = "stone";
  b.SetName(text);
  // Changing the caller's buffer afterwards shows that the bitmap does not still point at it. A
  // null name reads back as an empty string, so GetName can be used without a null check.
  text[0] = 'X';
  EXPECT_STREQ(b.GetName(), "stone");
  b.SetName(nullptr);
  EXPECT_STREQ(b.GetName(), "");
}

}  // namespace
}  // namespace vq
