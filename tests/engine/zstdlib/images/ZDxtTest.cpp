/*
 * Checks the DXT1 and DXT3 block encoder and decoder against hand-computed bytes, fixed hashes, a
 * Python reference and squish. Pixels are packed into 32-bit words, encoded either directly
 * through DXTCompressColourBlock or through a bitmap's SetSize and then SetLevelFromPixels32, and
 * the resulting endpoints and two-bit indices are read straight from the block bytes. Encoder
 * input has red in the low byte, but DecodeBlock returns red in bits 16 to 23, so the two cannot
 * be compared without swapping channels. Each test that needs random data seeds its own generator,
 * so no generator state passes between tests.
 */
#include "engine/zstdlib/images/ZDxt.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zstdlib/images/ZBitmap.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Red goes in the low byte, so on a little-endian machine the word lies in memory as R, G, B, A,
// the order squish also reads.
std::uint32_t Canonical(int r, int g, int b, int a = 255) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(a) << 24;
}

// Endpoints are stored low byte first: bytes 0x26 0xCB give 0xCB26.
std::uint16_t Color0(const std::uint8_t* block) { return static_cast<std::uint16_t>(block[0] | block[1] << 8); }
std::uint16_t Color1(const std::uint8_t* block) { return static_cast<std::uint16_t>(block[2] | block[3] << 8); }
// Each row of four pixels has one byte after the endpoints, leftmost pixel in the low bits. Pixel
// 6 is row 1, column 2, so it is read from byte 5 shifted right by 4.
int IndexOf(const std::uint8_t* block, int p) { return block[4 + p / 4] >> (2 * (p % 4)) & 3; }

// A small deterministic generator so the blocks are the same on every run.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    // Unsigned overflow wraps, which makes this arithmetic modulo 2^32.
    state = state * 1664525u + 1013904223u;
    // With a power-of-two modulus the lowest bits repeat after short periods, so they are dropped
    // and 24 bits remain.
    return state >> 8;
  }
  int Byte() { return static_cast<int>(Next() & 0xFF); }
};

// A "natural" 4x4 block: a smooth gradient between two colours with a little noise.
void NaturalBlock(Lcg& rng, std::uint32_t* px) {
  int c0[3], c1[3];
  for (int c = 0; c < 3; ++c) {
    c0[c] = rng.Byte();
    // The remainder is 0 to 96, so the second end lies within 48 of the first, and the clamp keeps
    // it a valid byte.
    c1[c] = std::clamp(c0[c] + static_cast<int>(rng.Next() % 97) - 48, 0, 255);
  }
  for (int p = 0; p < 16; ++p) {
    // Runs from 0 at the top-left pixel to 1 at the bottom-right, where (3 + 3) / 6 = 1.
    double t = ((p % 4) + (p / 4)) / 6.0;
    int v[3];
    // Noise of -3 to 3 is drawn per channel, so the pixels do not lie exactly on one line through
    // colour space.
    for (int c = 0; c < 3; ++c)
      v[c] = std::clamp(static_cast<int>(c0[c] + (c1[c] - c0[c]) * t) + static_cast<int>(rng.Next() % 7) - 3, 0, 255);
    px[p] = Canonical(v[0], v[1], v[2]);
  }
}

TEST(ZDxtTest, UniformBlockUsesItsQuantisedColour) {
  std::uint32_t px[16];
  for (auto& p : px) p = Canonical(200, 100, 50);
  std::uint8_t block[8];
  DXTCompressColourBlock(false, 4, 0, 0, px, block);
  // Packs 5, 6 and 5 bits: 200 gives 0xC800, 100 gives 0x0320 and 50 drops to 48 and gives 0x0006,
  // so j is 0xCB26. Both endpoints hold it and all indices are 0, which reads color0 whichever
  // mode equal endpoints select.
  std::uint16_t j = static_cast<std::uint16_t>((200 & 0xF8) << 8 | (100 & 0xFC) << 3 | (50 & 0xF8) >> 3);
  const std::uint8_t expected[8] = {static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(j >> 8),
                                    static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(j >> 8), 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(block, expected, 8));
}

TEST(ZDxtTest, TransparentPixelSelectsThreeColourMode) {
  Lcg rng{7};
  for (int round = 0; round < 50; ++round) {
    std::uint32_t px[16];
    NaturalBlock(rng, px);
    int hole = static_cast<int>(rng.Next() % 16);
    // Clears only the alpha; the pixel's colour bits stay, so the encoder has to go by alpha to
    // find the hole.
    px[hole] &= 0x00FFFFFFu;
    ZBitmapDXT1 bitmap;
    bitmap.SetSize(4, 4, false);
    bitmap.SetLevelFromPixels32(0, 4, 4, px);
    const std::uint8_t* block = bitmap.GetLevel(0).data;
    // This endpoint order is the only mode flag a DXT1 block has: color0 above color1 would make
    // index 3 an ordinary colour.
    ASSERT_LE(Color0(block), Color1(block)) << "round " << round;
    for (int p = 0; p < 16; ++p) {
      // In three-colour mode index 3 means transparent black, so an opaque pixel given that index
      // would vanish.
      if (p == hole)
        EXPECT_EQ(IndexOf(block, p), 3);
      else
        EXPECT_NE(IndexOf(block, p), 3) << "opaque pixel " << p << " round " << round;
    }
    // And the decoder agrees: exactly that pixel is transparent black.
    std::uint32_t out[16];
    ZBitmapDXT1::DecodeBlock(out, block, 4);
    // Comparing the whole word with 0 is enough, since opaque black decodes to 0xFF000000.
    for (int p = 0; p < 16; ++p) EXPECT_EQ(out[p] == 0, p == hole);
  }
}

TEST(ZDxtTest, FourColourBlocksKeepColor0AtLeastColor1) {
  Lcg rng{11};
  for (int round = 0; round < 200; ++round) {
    std::uint32_t px[16];
    for (auto& p : px) p = Canonical(rng.Byte(), rng.Byte(), rng.Byte());
    std::uint8_t block[8];
    DXTCompressColourBlock(false, 4, 0, 0, px, block);
    // Equality is allowed because close colours can quantise to the same 5-6-5 value, as in the
    // uniform block.
    EXPECT_GE(Color0(block), Color1(block));
  }
}

TEST(ZDxtTest, DecodeWidensByShiftOnly) {
  // color0 = white, color1 = black, indices 0, 1, 2, 3 in the first row.
  const std::uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0, 0, 0};
  std::uint32_t out[16];
  // Byte 0xE4 is 11 10 01 00 in binary, so reading from the low bits gives indices 0, 1, 2, 3.
  // Full 5-bit and 6-bit channels widen to 31 << 3 = 248 and 63 << 2 = 252, not 255.
  ZBitmapDXT1::DecodeBlock(out, four, 4);
  EXPECT_EQ(out[0], 0xFFF8FCF8u);  // 248, 252, 248
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFA5A8A5u);  // (2*248)/3 = 165, (2*252)/3 = 168
  EXPECT_EQ(out[3], 0xFF525452u);  // 248/3 = 82, 252/3 = 84
  // color0 <= color1: three colours and transparent black.
  const std::uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0};
  ZBitmapDXT1::DecodeBlock(out, three, 4);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFFF8FCF8u);
  EXPECT_EQ(out[2], 0xFF7C7E7Cu);  // 124, 126, 124
  EXPECT_EQ(out[3], 0x00000000u);
  // Red lands in bits 16-23: color0 pure red (0xF800).
  const std::uint8_t red[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
  ZBitmapDXT1::DecodeBlock(out, red, 4);
  EXPECT_EQ(out[0], 0xFFF80000u);
}

TEST(ZDxtTest, Dxt3AlphaNibblesAndAlwaysFourColours) {
  std::uint8_t block[16] = {};
  // The first eight bytes hold one 4-bit alpha per pixel, low nibble first. A nibble widens by 17,
  // so 0xF becomes 255 and 0x1 becomes 17.
  block[0] = 0x1F;  // pixel 0: 0xF, pixel 1: 0x1
  // Colour half with color0 < color1 still decodes four colours.
  block[8] = 0x00;
  block[9] = 0x00;
  block[10] = 0xFF;
  block[11] = 0xFF;
  block[12] = 0xE4;
  std::uint32_t out[16];
  ZBitmapDXT3::DecodeBlock(out, block, 4);
  EXPECT_EQ(out[0] >> 24, 255u);
  EXPECT_EQ(out[1] >> 24, 17u);
  EXPECT_EQ(out[2] >> 24, 0u);
  EXPECT_EQ(out[3] & 0xFFFFFF, 0xA5A8A5u);  // (0 + 2*248)/3, not transparent black
  EXPECT_EQ(out[2] & 0xFFFFFF, 0x525452u);

  std::uint32_t px[16];
  // Alpha p * 17 is 16p + p, so its high nibble is p itself and the sixteen pixels cover all
  // nibble values. Pixel 9 has alpha 153 and must store 9.
  for (int p = 0; p < 16; ++p) px[p] = Canonical(10, 20, 30, p * 17);
  std::uint8_t encoded[16];
  DXTCompressDXT3Block(4, 0, 0, px, encoded);
  for (int p = 0; p < 16; ++p) EXPECT_EQ(encoded[p / 2] >> (4 * (p % 2)) & 15, (p * 17) >> 4) << p;
}

TEST(ZDxtTest, EdgeBlocksRepeatTheLastRowAndColumn) {
  // A 5x6 image: the blocks beyond x = 4 and y = 4 see copies of column 4 and row 5.
  Lcg rng{3};
  std::vector<std::uint32_t> image(5 * 6);
  for (auto& p : image) p = Canonical(rng.Byte(), rng.Byte(), rng.Byte());
  ZBitmapDXT1 bitmap;
  bitmap.SetSize(5, 6, false);
  bitmap.SetLevelFromPixels32(0, 5, 6, image.data());
  // Both sides round up to 8, which makes 2 x 2 blocks of 8 bytes, 32 in all.
  ASSERT_EQ(bitmap.GetLevel(0).size, 8u * 8u / 2u);
  std::uint32_t padded[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) padded[r * 4 + c] = image[std::min(4 + r, 5) * 5 + 4];
  std::uint8_t expected[8];
  DXTCompressColourBlock(false, 4, 0, 0, padded, expected);
  // Blocks are stored row by row, so the bottom-right one of the 2 x 2 grid is number 3 and starts
  // at byte 24.
  EXPECT_EQ(0, std::memcmp(bitmap.GetLevel(0).data + 3 * 8, expected, 8));
}

TEST(ZDxtTest, EncoderIsDeterministic) {
  // Golden hash of the encoder's output over mixed blocks, three-colour ones included.
  Lcg rng{12345};
  std::vector<std::uint32_t> image(32 * 32);
  for (std::size_t i = 0; i < image.size(); ++i) {
    int x = static_cast<int>(i % 32), y = static_cast<int>(i / 32);
    // The divisions by 4 pick whole blocks to receive holes. Any four neighbouring columns contain
    // a multiple of 3, so each picked block gets at least one transparent pixel and the others
    // stay fully opaque.
    image[i] = Canonical((x * 8 + rng.Byte() / 16) & 255, (y * 8) & 255, rng.Byte(),
                         (x / 4 + y / 4) % 5 == 0 && x % 3 == 0 ? 0 : 255);
  }
  ZBitmapDXT1 dxt1;
  dxt1.SetSize(32, 32, false);
  dxt1.SetLevelFromPixels32(0, 32, 32, image.data());
  ZBitmapDXT3 dxt3;
  dxt3.SetSize(32, 32, false);
  dxt3.SetLevelFromPixels32(0, 32, 32, image.data());
  auto fnv = [](const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  };
  // Any intended change to the encoder's choice of endpoints or indices needs new values here and
  // for DXT3 below.
  EXPECT_EQ(fnv(dxt1.GetLevel(0).data, dxt1.GetLevel(0).size), 0x610cf793ebcacb6full);
  EXPECT_EQ(fnv(dxt3.GetLevel(0).data, dxt3.GetLevel(0).size), 0x2d129acec11c452full);
}

// A second encoder, written separately in Python from the same rules, must produce the
// same bytes for every kind of block: each principal channel, both modes, uniform blocks,
// variance ties and transparent pixels.
TEST(ZDxtTest, EncoderMatchesTheIndependentReference) {
  // Probes for an interpreter first, so a machine without one skips the comparison instead of
  // failing it.
  if (std::system("python3 -c pass > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  struct Block {
    bool three;
    std::uint32_t px[16];
  };
  std::vector<Block> blocks;
  Lcg rng{2718};
  // Calls the pixel function once per position, 0 to 15 in order, so a pattern can depend on p or
  // draw fresh random values.
  auto add = [&](bool three, auto&& pixel) {
    Block b;
    b.three = three;
    for (int p = 0; p < 16; ++p) b.px[p] = pixel(p);
    blocks.push_back(b);
  };
  add(false, [](int p) { return Canonical(p % 2 ? 10 : 60, 100, 50); });  // red range 10-60
  add(false, [](int) { return Canonical(200, 100, 50); });                 // uniform
  add(false, [](int p) { return Canonical(10 * (p % 4), 10 * (p % 4), 77); });  // red/green tie
  add(true, [](int p) { return Canonical(40, 50, 60, p == 9 ? 0 : 255); });      // uniform colour, one hole
  for (int i = 0; i < 6; ++i) {
    add(false, [&](int) { return Canonical(90, rng.Byte(), 80); });                         // green principal
    add(true, [&](int p) { return Canonical(90, rng.Byte(), 80, p == i ? 0 : 255); });       // green, three-colour
    add(false, [&](int) { return Canonical(30, 40, 100 + rng.Byte() % 100); });              // blue principal
    add(false, [&](int) { return Canonical(rng.Byte(), rng.Byte(), rng.Byte()); });          // random
    add(true, [&](int) { return Canonical(rng.Byte(), rng.Byte(), rng.Byte(), rng.Byte()); });  // random alpha
    // The largest value is 200 and the smallest 50, so this pattern needs no clamping.
    add(false, [&](int p) { return Canonical(100 + p * 5 + i, 50 + p * 3, 200 - p * 4); });  // gradient
  }
  test::TempDir dir;
  std::string in = dir.File("blocks.txt"), out = dir.File("encoded.txt");
  {
    // The inner scope closes the stream, which flushes the file before the script reads it.
    std::ofstream f(in);
    for (const Block& b : blocks) {
      // One line per block: the mode, then sixteen pixels. std::hex stays in force on the stream,
      // so the pixels are written in hexadecimal too.
      f << std::hex << (b.three ? 1 : 0);
      for (std::uint32_t p : b.px) f << ' ' << p;
      f << '\n';
    }
  }
  std::string script = test::SourceDir() + "/tests/engine/zstdlib/images/dxt_reference.py";
  ASSERT_EQ(std::system(("python3 '" + script + "' < '" + in + "' > '" + out + "'").c_str()), 0);
  std::istringstream lines(test::ReadFileText(out));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string expected;
    // The script's output is matched by position, one line per block, so a short output stops the
    // test here.
    ASSERT_TRUE(std::getline(lines, expected)) << "block " << i;
    std::uint8_t block[8];
    DXTCompressColourBlock(blocks[i].three, 4, 0, 0, blocks[i].px, block);
    char hex[17];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[16], hence 17 chars.
    for (int k = 0; k < 8; ++k) std::snprintf(hex + 2 * k, 3, "%02x", block[k]);
    EXPECT_EQ(std::string(hex), expected) << "block " << i << (blocks[i].three ? " (three-colour)" : "");
  }
}

// squish widens endpoints by bit replication; ours by shifting. Endpoint pixels must match
// squish's after dropping the replicated low bits; interpolated ones stay within 7.
TEST(ZDxtTest, DecoderAgreesWithSquishUpToTheWidening) {
  Lcg rng{99};
  for (int round = 0; round < 3000; ++round) {
    std::uint8_t block[16];
    for (auto& b : block) b = static_cast<std::uint8_t>(rng.Byte());
    // Rounds 2, 5, 8 and so on use DXT3, which reads all 16 bytes; the DXT1 rounds use only the
    // first 8.
    bool dxt3 = round % 3 == 2;
    std::uint8_t ref[64];
    squish::Decompress(ref, block, dxt3 ? squish::kDxt3 : squish::kDxt1);
    std::uint32_t ours[16];
    if (dxt3)
      ZBitmapDXT3::DecodeBlock(ours, block, 4);
    else
      ZBitmapDXT1::DecodeBlock(ours, block, 4);
    const std::uint8_t* colour = dxt3 ? block + 8 : block;
    for (int p = 0; p < 16; ++p) {
      int r = ours[p] >> 16 & 255, g = ours[p] >> 8 & 255, b = ours[p] & 255, a = ours[p] >> 24;
      const std::uint8_t* s = ref + 4 * p;
      // Alpha must match exactly, as only the colour channels are widened differently.
      ASSERT_EQ(a, s[3]) << "round " << round << " pixel " << p;
      int index = IndexOf(colour, p);
      // DXT3 ignores the endpoint order, so its index 3 is always an interpolated colour.
      bool transparent = !dxt3 && index == 3 && Color0(colour) <= Color1(colour);
      if (transparent) {
        EXPECT_EQ(ours[p], 0u);
      } else if (index < 2) {
        // Red 31 is 248 here and 255 in squish, and 255 & 0xF8 gives 248 again. Green has six
        // bits, so only its two low bits are masked off.
        EXPECT_EQ(r, s[0] & 0xF8);
        EXPECT_EQ(g, s[1] & 0xFC);
        EXPECT_EQ(b, s[2] & 0xF8);
      } else {
        EXPECT_LE(std::abs(r - s[0]), 7);
        EXPECT_LE(std::abs(g - s[1]), 3);
        EXPECT_LE(std::abs(b - s[2]), 7);
      }
    }
  }
}

double BlockSquaredError(const std::uint32_t* px, const std::uint8_t* decoded) {
  double sum = 0;
  for (int p = 0; p < 16; ++p)
    for (int c = 0; c < 3; ++c) {
      // The channel becomes a double before the subtraction, because an unsigned difference would
      // wrap when the decoded value is larger. Channel c sits at bit 8c in the pixel and at byte c
      // in squish's output, so the two line up; alpha is left out.
      double d = static_cast<double>(px[p] >> (8 * c) & 255) - decoded[4 * p + c];
      sum += d * d;
    }
  return sum;
}

// Encode quality against squish's fast (range fit) encoder; both decoded by squish.
TEST(ZDxtTest, EncodeQualityComparesWithSquishRangeFit) {
  for (bool natural : {true, false}) {
    Lcg rng{natural ? 5u : 6u};
    double oursError = 0, squishError = 0;
    const int blocks = natural ? 400 : 150;
    for (int n = 0; n < blocks; ++n) {
      std::uint32_t px[16];
      if (natural)
        NaturalBlock(rng, px);
      else
        for (auto& p : px) p = Canonical(rng.Byte(), rng.Byte(), rng.Byte());
      std::uint8_t rgba[64];
      std::memcpy(rgba, px, 64);
      std::uint8_t ours[8], theirs[8], decoded[64];
      DXTCompressColourBlock(false, 4, 0, 0, px, ours);
      squish::Decompress(decoded, ours, squish::kDxt1);
      oursError += BlockSquaredError(px, decoded);
      squish::Compress(rgba, theirs, squish::kDxt1 | squish::kColourRangeFit);
      squish::Decompress(decoded, theirs, squish::kDxt1);
      squishError += BlockSquaredError(px, decoded);
    }
    // A block contributes 16 pixels times 3 channels, hence 48 squared differences.
    double oursRmse = std::sqrt(oursError / (blocks * 48.0));
    double squishRmse = std::sqrt(squishError / (blocks * 48.0));
    RecordProperty(natural ? "natural_rmse" : "random_rmse", std::to_string(oursRmse) + " vs " + std::to_string(squishRmse));
    std::printf("%s blocks: RMSE ours %.3f, squish range fit %.3f\n", natural ? "natural" : "random", oursRmse,
                squishRmse);
    // Leaves room for an error up to a quarter larger: if squish scores 8.0, anything to 10.0
    // passes.
    EXPECT_LE(oursRmse, squishRmse * 1.25) << (natural ? "natural" : "random");
  }
}

}  // namespace
}  // namespace vq
