/*
 * Checks ZPICOBJ's bilinear sampling of 32-bit, 8-bit and 4-bit pictures, its handling of bad data
 * and its mapping from world points to UV. Words and Picture build little-endian palette and
 * picture blocks, which go in through SetPaletteBlock and SetPictureBlock before any sampling.
 * Pictures without a palette are read as 32-bit colours, others as palette indices. Bad data must
 * yield colour 0, never a read beyond the block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/kinds/ZPICOBJ.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A picture class that notes where SampleAtWorldPoint lands.
class NotingPicture : public ZPICOBJ {
  VQ_GEOM_CLASS(NotingPicture)

 public:
  // Replaces the real sampling, so the test sees the UV that SampleAtWorldPoint computed. The
  // result 42 shows that the return value is passed through.
  std::uint32_t SamplePicture(float u, float v, std::uint32_t*) override {
    lastU = u;
    lastV = v;
    return 42;
  }
  float lastU = -1, lastV = -1;
};

constexpr std::int32_t kNotingPicture = 0x7E200031;
// Registering the class here lets MakeGeomOf create it by number. The same constant has to appear
// in the entry and in its class info.
ZGeomClassEntry s_NotingPicture(kNotingPicture,
                                ZGeomClassInfo("TestNotingPicture", sizeof(NotingPicture), "ZPICOBJ",
                                               kNotingPicture),
                                &CreateGeomOfClass<NotingPicture>);
ZGeomClassEntry& NotingPicture::StaticClassEntry() { return s_NotingPicture; }

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words) {
    std::uint8_t b[4];
    StoreLE32(b, w);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

// The pixel data is not checked against width and height, which lets tests build pictures that
// claim more texels than they hold.
std::vector<std::uint8_t> Picture(std::uint16_t w, std::uint16_t h, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> out(4 + pixels.size());
  StoreLE16(out.data(), w);
  StoreLE16(out.data() + 2, h);
  for (std::size_t i = 0; i < pixels.size(); ++i) out[4 + i] = pixels[i];
  return out;
}

class ZPICOBJTest : public test::SceneTest {
 protected:
  ZPICOBJ* Pic() { return static_cast<ZPICOBJ*>(MakeGeomOf(geomclass::ZPICOBJ.classConstant, "pic")); }
};

// Each byte is blended on its own and the fraction dropped: 0x00 to 0xFF at 0.5 is 127.5, giving
// 0x7F. In the second case the top byte is 255 - 63.75 = 191.25, giving 0xBF.
TEST(ZPICOBJLerp, EachChannelIsInterpolatedAndTruncated) {
  const struct {
    std::uint32_t a, b;
    float t;
    std::uint32_t expected;
  } cases[] = {
      {0x00000000u, 0xFFFFFFFFu, 0.5f, 0x7F7F7F7Fu},   {0xFF102030u, 0x00305070u, 0.25f, 0xBF182C40u},
      {0x12345678u, 0x9ABCDEF0u, 0.0f, 0x12345678u},   {0x12345678u, 0x9ABCDEF0u, 1.0f, 0x9ABCDEF0u},
      {0xFFFFFFFFu, 0x00000000u, 0.999f, 0x00000000u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZPICOBJ::LerpColor(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST_F(ZPICOBJTest, ThirtyTwoBitPicturesBlendTheirFourTexels) {
  ZPICOBJ* pic = Pic();
  // (0,0) black, (1,0) blue 255, (0,1) green 255, (1,1) red 255.
  const auto block = Picture(2, 2, Words({0x00000000u, 0x000000FFu, 0x0000FF00u, 0x00FF0000u}));
  ASSERT_TRUE(pic->SetPictureBlock(0, block.data(), block.size()));
  // Position is u times the width, so u = 0.25 lands on x = 0.5. The left texel may be at most
  // width - 2, as its right neighbour is read too. UV 1.0 is already outside, while 0.0 is inside.
  const struct {
    float u, v;
    std::uint32_t expected;
  } cases[] = {
      {0.25f, 0.25f, 0x003F3F3Fu},  // the middle of the four: x = y = 0.5
      {0.0f, 0.0f, 0x00000000u},
      {0.25f, 0.0f, 0x0000007Fu},
      {0.0f, 0.25f, 0x00007F00u},
      {0.5f, 0.5f, 0x00000000u},   // integer part 1 clamps to 0 and keeps fraction 0
      {0.75f, 0.0f, 0x0000007Fu},  // clamped to 0 with fraction 0.5
      {1.0f, 0.5f, 0u},            // off the picture
      {-0.1f, 0.5f, 0u},
      {0.5f, 1.5f, 0u},
  };
  std::uint32_t second[2] = {7, 7};
  for (const auto& c : cases) {
    EXPECT_EQ(pic->SampleBilinear(c.u, c.v, 0, nullptr), c.expected) << c.u << "," << c.v;
    EXPECT_EQ(pic->SampleBilinear(c.u, c.v, 0, second), c.expected);
  }
  EXPECT_EQ(second[0], 7u) << "a 32-bit picture has no second output";
  EXPECT_EQ(pic->SampleBilinear(0.25f, 0.25f, 1, nullptr), 0u) << "no picture 1";
}

TEST_F(ZPICOBJTest, PalettePicturesLookUpBothTables) {
  ZPICOBJ* pic = Pic();
  pic->m_lPictureColors = 4;
  // Colours 0-3, filler, then the second table from word 12: entries for indices 0-3 and 4-7.
  const auto palette = Words(
      {0x00000000u, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0, 0, 0, 0, 0, 0, 0, 0, 0x00000010u, 0x00000020u});
  ASSERT_TRUE(pic->SetPaletteBlock(palette.data(), palette.size()));
  const auto eightBit = Picture(2, 2, {0, 1, 2, 3});
  ASSERT_TRUE(pic->SetPictureBlock(0, eightBit.data(), eightBit.size()));
  std::uint32_t second[2] = {};
  // The second table has one entry for every four indices, so texels 0-3 all use entry 0 and their
  // blend is 0x10 unchanged. The first output repeats the returned colour.
  EXPECT_EQ(pic->SampleBilinear(0.25f, 0.25f, 0, second), 0x003F3F3Fu);
  EXPECT_EQ(second[0], 0x003F3F3Fu);
  EXPECT_EQ(second[1], 0x00000010u);

  // 4-bit pixels: rows of width / 2 bytes, the even x in the high nibble.
  pic->m_b4BitPixels = 1;
  const auto fourBit = Picture(4, 2, {0x12, 0x30, 0x01, 0x23});
  ASSERT_TRUE(pic->SetPictureBlock(1, fourBit.data(), fourBit.size()));
  std::uint8_t t[4];
  // Adding 4 skips the width and height. Texels come back as left and right of row y, then left
  // and right of row y + 1; row 0 holds 1, 2, 3, 0 and row 1 holds 0, 1, 2, 3.
  pic->GetFourTexels(fourBit.data() + 4, 1, 0, 4, t);
  EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{2, 3, 1, 2}));
  pic->GetFourTexels(fourBit.data() + 4, 2, 0, 4, t);
  EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{3, 0, 2, 3}));
  // x = 0.5 * 4 = 2 → texels 3 and 0 on row 0, 2 and 3 on row 1, fraction 0 on both axes.
  EXPECT_EQ(pic->SampleBilinear(0.5f, 0.0f, 1, nullptr), 0x00FF0000u);
}

TEST_F(ZPICOBJTest, ShortPicturesAndIndicesBeyondThePaletteSampleAsZero) {
  ZPICOBJ* pic = Pic();
  // Four 32-bit texels need 16 bytes and this has 12. Setting the block still succeeds, because
  // the length is judged later, at init and when sampling.
  const auto shortPicture = Picture(2, 2, Words({0x11111111u, 0x22222222u, 0x33333333u}));  // one texel short
  ASSERT_TRUE(pic->SetPictureBlock(0, shortPicture.data(), shortPicture.size()));
  // 65535 * 65535 * 4 bytes does not fit in 32 bits, so the length check must use a wider type to
  // see that this picture is too short.
  const auto lying = Picture(0xFFFF, 0xFFFF, Words({1, 2, 3, 4}));
  ASSERT_TRUE(pic->SetPictureBlock(2, lying.data(), lying.size()));
  // Three bytes cannot hold the 4-byte header, so this is refused at once, unlike a picture that
  // merely lacks pixels.
  const std::uint8_t cut[3] = {2, 0, 2};
  {
    test::ScopedLogCapture log;
    EXPECT_FALSE(pic->SetPictureBlock(3, cut, sizeof cut));
    EXPECT_FALSE(pic->SetPictureBlock(ZPICOBJ::kMaxPictures, shortPicture.data(), shortPicture.size()));
    const std::uint8_t odd[3] = {};
    EXPECT_FALSE(pic->SetPaletteBlock(odd, sizeof odd));
    EXPECT_EQ(log.Lines().size(), 3u);
  }
  {
    test::ScopedLogCapture log;
    pic->OnInitStage0();
    EXPECT_TRUE(log.Contains("picture 0 is too short"));
    EXPECT_TRUE(log.Contains("picture 2 is too short"));
  }
  // The count is the highest number set plus one, so the unset picture 1 is included and the
  // refused picture 3 is not.
  EXPECT_EQ(pic->GetPictureCount(), 3);
  EXPECT_FALSE(pic->PictureFits(1)) << "a number the scene skipped";
  for (int n = 0; n < 4; ++n) EXPECT_EQ(pic->SampleBilinear(0.25f, 0.25f, n, nullptr), 0u) << n;

  // A palette picture whose index lies beyond a four-colour palette.
  ZPICOBJ* indexed = Pic();
  indexed->m_lPictureColors = 4;
  const auto palette = Words({1, 2, 3, 4});
  ASSERT_TRUE(indexed->SetPaletteBlock(palette.data(), palette.size()));
  const auto beyond = Picture(2, 2, {0, 1, 2, 200});
  ASSERT_TRUE(indexed->SetPictureBlock(0, beyond.data(), beyond.size()));
  // One index out of range makes the whole sample 0, even though the other three have colours.
  EXPECT_EQ(indexed->SampleBilinear(0.25f, 0.25f, 0, nullptr), 0u);
  std::uint32_t second[2] = {9, 9};
  const auto inside = Picture(2, 2, {0, 1, 2, 3});
  ASSERT_TRUE(indexed->SetPictureBlock(1, inside.data(), inside.size()));
  EXPECT_NE(indexed->SampleBilinear(0.25f, 0.25f, 1, nullptr), 0u);
  // The palette ends after four words while the second table would start at word 12. Asking for
  // the second output therefore turns a sample that works without it into 0.
  EXPECT_EQ(indexed->SampleBilinear(0.25f, 0.25f, 1, second), 0u) << "no second table in this palette";
}

// There is no neighbour to blend with along the one-texel axis, so the same texel serves twice and
// a read past the edge is avoided. The other axis still blends: halfway between 0x10 and 0x30 is
// 0x20.
TEST_F(ZPICOBJTest, APictureOneTexelWideRepeatsItsOnlyColumn) {
  ZPICOBJ* pic = Pic();
  const auto column = Picture(1, 2, Words({0x00000010u, 0x00000030u}));
  ASSERT_TRUE(pic->SetPictureBlock(0, column.data(), column.size()));
  EXPECT_EQ(pic->SampleBilinear(0.5f, 0.25f, 0, nullptr), 0x00000020u);
  const auto row = Picture(2, 1, Words({0x00000010u, 0x00000030u}));
  ASSERT_TRUE(pic->SetPictureBlock(1, row.data(), row.size()));
  EXPECT_EQ(pic->SampleBilinear(0.25f, 0.5f, 1, nullptr), 0x00000020u);
}

TEST_F(ZPICOBJTest, WorldPointsMapOntoTheBoxAsUV) {
  ZGROUP* root = MakeRoot();
  auto* pic = static_cast<NotingPicture*>(MakeGeomOf(kNotingPicture, "noting"));
  ASSERT_TRUE(root->AddChild(pic->GetBaseGeom(), 0));
  pic->SetPosition(ZVec3{100, 0, 0});
  // The size is a half extent, so the box spans x 90 to 110 and y -20 to 20. The point (95, 10)
  // then gives u = 5 / 20 = 0.25 and v = 30 / 40 = 0.75.
  pic->GetBaseGeom()->SetSize(ZVec3{10, 20, 1});
  EXPECT_EQ(pic->SampleAtWorldPoint(ZVec3{95, 10, 0}, nullptr), 42u);
  EXPECT_FLOAT_EQ(pic->lastU, 0.25f);
  EXPECT_FLOAT_EQ(pic->lastV, 0.75f);
  ZPICOBJ* plain = Pic();
  EXPECT_EQ(plain->SampleAtWorldPoint(ZVec3{0, 0, 0}, nullptr), 0u);
}

}  // namespace
}  // namespace vq
