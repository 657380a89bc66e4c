/*
 * Exercises a picture object from its data to its sprites: a prim's bytes, or picture data handed
 * over directly, become sprites grouped in blocks, one sprite prim and texture to a block. On top
 * of that the tests change colours, flip and override texture coordinates, save and load, and
 * copy. They read the object's sprite and block arrays directly, so they see what each call really
 * wrote. Prims go into the writer first, and the module must have it installed before a picture is
 * set from one.
 */
#include "engine/zwindows/windows/ZWINPIC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

using primsprite::ZSprite2DRecord;

// SetUp fills the writer but leaves module.Install to each test, because several still have
// picture data to add.
class PictureTest : public test::WindowsTest {
 protected:
  // Sprite prims of textures 5 and 6, a box, and pictures written after them.
  void SetUp() override {
    frame = writer.AddSprite(5, 5, 0);
    icons = writer.AddSprite(6, 5, 0);
    const float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
    box = writer.AddBox(centre, half);
  }
  // Sprites 0 and 1 belong to the first block, sprite 2 to the second. Each has one field off the
  // usual value, so swapped sprites or lost fields are noticed.
  std::vector<ZPictureData::BlockDesc> TwoBlocks() const {
    ZSprite2DRecord a = test::Sprite2D(0, 0, 32, 16), b = test::Sprite2D(32, 0, 8, 16), c = test::Sprite2D(-4, 8, 4, 4);
    a.uLeft = 0.25f;
    c.colour = 0xFF00FF00u;
    b.vTop = 0.75f;
    return {{frame, {a, b}}, {icons, {c}}};
  }
  ZWINPIC* MakePicture(const char* name = "Picture") {
    ZGEOM* geom = MakeGeomOf(ZWINPIC::kClassConstant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<ZWINPIC>());
    return static_cast<ZWINPIC*>(geom);
  }
  // Four floats per sprite, in the order left, right, top, bottom; SetUV takes its arguments and
  // m_vUV keeps its values in the same order.
  static std::vector<float> UVs(const ZWINPIC& p) {
    std::vector<float> out;
    for (int i = 0; i < p.m_nSprites; ++i) {
      const ZSprite2DRecord& s = p.m_pSprites[i];
      out.insert(out.end(), {s.uLeft, s.uRight, s.vTop, s.vBottom});
    }
    return out;
  }

  ZPrimDataWriter writer;
  PrimRef frame = 0, icons = 0, box = 0;
};

TEST_F(PictureTest, TakesItsSpritesFromThePictureDataOfAPrim) {
  const PrimRef data = writer.Add(ZPictureData::Write(TwoBlocks()));
  ASSERT_TRUE(module.Install(writer));
  ZWINPIC* picture = MakePicture();
  ASSERT_TRUE(picture->SetPicturePrim(data));
  EXPECT_TRUE(picture->HasStaticSprites());
  ASSERT_EQ(picture->m_nSprites, 3);
  ASSERT_EQ(picture->m_nBlocks, 2);
  EXPECT_EQ(picture->m_pPrims[0], frame);
  EXPECT_EQ(picture->m_pPrims[1], icons);
  EXPECT_EQ(picture->GetPrimTexture(0), 5u);
  EXPECT_EQ(picture->GetPrimTexture(1), 6u);
  EXPECT_EQ(picture->m_pBlocks[0].count, 2u);
  // Both blocks share one sprite array: block 0 takes the first two, so block 1 starts at index 2.
  EXPECT_EQ(picture->m_pBlocks[1].records, picture->m_pSprites + 2);
  EXPECT_EQ(picture->m_pSprites[0].uLeft, 0.25f);
  // The sprites keep the colours the data gives them until the object's colour changes.
  EXPECT_EQ(picture->m_pSprites[2].colour, 0xFF00FF00u);
  picture->SetColor(0x80102030u, true);
  for (int i = 0; i < picture->m_nSprites; ++i) EXPECT_EQ(picture->m_pSprites[i].colour, 0x80102030u);
}

// A picture shown in its own colours (as a text page shows the pictures its text names) keeps
// its sprites' colours through the colours it is given, fading only with its alpha; a copy
// keeps them too, and turned off it takes the object's colour again.
TEST_F(PictureTest, APictureInItsOwnColoursKeepsThemThroughColourChanges) {
  const PrimRef data = writer.Add(ZPictureData::Write(TwoBlocks()));
  ASSERT_TRUE(module.Install(writer));
  ZWINPIC* picture = MakePicture();
  ASSERT_TRUE(picture->SetPicturePrim(data));
  const auto colours = [](const ZWINPIC& p) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < p.m_nSprites; ++i) out.push_back(p.m_pSprites[i].colour);
    return out;
  };
  using Colours = std::vector<std::uint32_t>;
  picture->SetColor(0xFFE0E0E0u, true);
  ASSERT_EQ(colours(*picture), (Colours{0xFFE0E0E0u, 0xFFE0E0E0u, 0xFFE0E0E0u})) << "flattened, as any window object";
  // The sprites were just flattened to one colour, so the data's colours must come back from
  // somewhere other than the sprites themselves.
  picture->KeepOwnColours(true);
  EXPECT_EQ(colours(*picture), (Colours{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF00FF00u}));
  picture->SetRGB(0x00102030u);
  picture->SetColor(0xFF405060u, true);
  EXPECT_EQ(colours(*picture), (Colours{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF00FF00u})) << "tinted by the colours it is given";
  // Only the top byte changes: an opaque 0xFF becomes 0x80 while each sprite keeps its own red,
  // green and blue.
  picture->SetAlpha(0x80);
  EXPECT_EQ(colours(*picture), (Colours{0x80FFFFFFu, 0x80FFFFFFu, 0x8000FF00u})) << "its alpha does not scale theirs";
  ZWINPIC* copy = MakePicture("Copy");
  copy->CopyFrom(picture);
  EXPECT_TRUE(copy->KeepsOwnColours());
  EXPECT_EQ(colours(*copy), colours(*picture));
  // The colours set in the meantime were remembered though not shown: 0x405060 from the last
  // SetColor joined with the later alpha 0x80 gives 0x80405060.
  picture->KeepOwnColours(false);
  EXPECT_EQ(colours(*picture), (Colours{0x80405060u, 0x80405060u, 0x80405060u}));
}

TEST_F(PictureTest, DamagedPictureDataLeavesThePictureEmpty) {
  const std::vector<std::uint8_t> good = ZPictureData::Write(TwoBlocks());
  // With 3 sprites the data is 4 + 120 + 4 + 8 + 24 = 160 bytes, so this record starts at 148 and
  // its first-sprite index lies at 156.
  const std::size_t block1 = good.size() - 12;  // the second block record {count, reserved, first}
  std::vector<std::uint8_t> past = good, beyond = good, cut(good.begin(), good.end() - 6);
  StoreLE32(past.data() + block1 + 8, 2);       // first sprite 2 ...
  StoreLE32(past.data() + block1, 2);           // ... and 2 of them: past the 3 sprites
  StoreLE16(beyond.data(), 40);                 // 40 sprites in the bytes of 3
  std::vector<ZPictureData::BlockDesc> notSprite = TwoBlocks();
  // These bytes are well formed; the picture has to be refused because a block's prim is not a
  // sprite.
  notSprite[1].prim = box;
  struct Case {
    const char* what;
    PrimRef prim;
  } const cases[] = {
      {"a block past the sprites", writer.Add(past)},
      {"a sprite count beyond the data", writer.Add(beyond)},
      {"block records cut short", writer.Add(cut)},
      {"a block drawn through a box", writer.Add(ZPictureData::Write(notSprite))},
      {"a handle beyond the data", 999},
  };
  // Added before the install like the damaged ones, so that both kinds can be reached through the
  // module.
  const PrimRef good1 = writer.Add(good);
  ASSERT_TRUE(module.Install(writer));
  for (const Case& c : cases) {
    ZWINPIC* picture = MakePicture(c.what);
    // Starting from a good picture shows that a refused one clears the old sprites and blocks
    // instead of leaving them on show.
    ASSERT_TRUE(picture->SetPicturePrim(good1)) << c.what;
    EXPECT_FALSE(picture->SetPicturePrim(c.prim)) << c.what;
    EXPECT_EQ(picture->m_nSprites, 0) << c.what;
    EXPECT_EQ(picture->m_nBlocks, 0) << c.what;
    EXPECT_EQ(picture->m_pBlocks, nullptr) << c.what;
  }
}

TEST_F(PictureTest, FlippingTwiceRestoresTheTextureCoordinates) {
  ASSERT_TRUE(module.Install(writer));
  ZPictureData data;
  std::string error;
  const std::vector<std::uint8_t> bytes = ZPictureData::Write(TwoBlocks());
  ASSERT_TRUE(data.Read(bytes.data(), bytes.size(), error));
  ZWINPIC* picture = MakePicture();
  // The data is moved in without being a prim of its own; the module is installed for the sprite
  // prims its blocks name.
  ASSERT_TRUE(picture->SetPicture(std::move(data)));
  const std::vector<float> before = UVs(*picture);
  for (bool vertical : {false, true}) {
    picture->Flip(vertical);
    // Either direction sets the same flag and a second flip clears it, so the flag alone does not
    // tell which way the picture was turned.
    EXPECT_TRUE(picture->m_nPicFlags & kPicFlipped);
    const ZSprite2DRecord& s = picture->m_pSprites[0];
    if (vertical) {
      EXPECT_EQ(s.vTop, 0.0f);
      EXPECT_EQ(s.vBottom, 1.0f);
    } else {
      // A flip swaps the two ends: sprite 0 ran from 0.25 to 1 and now runs from 1 to 0.25.
      EXPECT_EQ(s.uLeft, 1.0f);
      EXPECT_EQ(s.uRight, 0.25f);
    }
    picture->Flip(vertical);
    EXPECT_FALSE(picture->m_nPicFlags & kPicFlipped);
    EXPECT_EQ(UVs(*picture), before) << (vertical ? "vertical" : "horizontal");
  }
  // Overriding coordinates writes them into every sprite.
  picture->SetUV(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_TRUE(picture->m_nPicFlags & kPicUVOverridden);
  const std::vector<float> overridden = UVs(*picture);
  for (std::size_t i = 0; i < overridden.size(); i += 4)
    EXPECT_EQ(std::vector<float>(overridden.begin() + i, overridden.begin() + i + 4),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

// No picture is set here, so the state under test is the object's own fields, not sprites.
TEST_F(PictureTest, ASavedGameKeepsTheFlagsAndOverridingCoordinates) {
  ASSERT_TRUE(module.Install(writer));
  ZWINPIC* saved = MakePicture("Saved");
  saved->SetUV(0.1f, 0.2f, 0.3f, 0.4f);
  // Flipping after the override leaves the stored coordinates as given: 0.3 and 0.4 come back
  // below in their old order, with the flip kept in the flags.
  saved->Flip(true);
  saved->m_nPicWord0 = 5;  // scene data only: not in a saved game
  ZWINPIC* loaded = MakePicture("Loaded");
  ASSERT_TRUE(test::LoadObjectState(*loaded, test::SaveObjectState(*saved)));
  EXPECT_EQ(loaded->m_nPicFlags, kPicFlipped | kPicUVOverridden);
  EXPECT_EQ(std::vector<float>(loaded->m_vUV, loaded->m_vUV + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(loaded->m_nPicWord0, 0u);
}

TEST_F(PictureTest, ACopyDrawsFromSpritesOfItsOwn) {
  const PrimRef data = writer.Add(ZPictureData::Write(TwoBlocks()));
  ASSERT_TRUE(module.Install(writer));
  ZWINPIC* source = MakePicture("Source");
  ASSERT_TRUE(source->SetPicturePrim(data));
  source->m_nPicWord0 = 12;
  // Flipped before the copy is made, so the copy has to bring over the turned coordinates as well
  // as the flag.
  source->Flip(false);
  ZWINPIC* copy = MakePicture("Copy");
  copy->CopyFrom(source);
  ASSERT_EQ(copy->m_nBlocks, 2);
  EXPECT_NE(copy->m_pSprites, source->m_pSprites);
  EXPECT_EQ(copy->m_pBlocks[1].records, copy->m_pSprites + 2);
  // Unlike a saved game, a copy does carry this word.
  EXPECT_EQ(copy->m_nPicWord0, 12u);
  EXPECT_EQ(UVs(*copy), UVs(*source));
  EXPECT_TRUE(copy->m_nPicFlags & kPicFlipped);
  // The source going leaves the copy whole (the sanitizers watch the reads).
  ZGEOM::DeleteGeom(source);
  // The copy's flag and coordinates came over together, so one more flip turns it back and sprite
  // 0 starts at 0.25 again.
  copy->Flip(false);
  EXPECT_EQ(copy->m_pSprites[0].uLeft, 0.25f);
}

}  // namespace
}  // namespace vq
