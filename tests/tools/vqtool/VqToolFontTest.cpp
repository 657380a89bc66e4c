// vqtool font build and dump, the font builder under them and the scene description's fonts,
// on the DejaVu Sans face the build installs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/zwindows/font/ZFontData.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/font/VqFontBuild.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/font/ZKerningFont.h"
#include "tests/tools/DemoScenePackage.h"

namespace vq {
namespace {

// Standard error is folded into the returned text, so a test can match a refusal's wording as well
// as normal output. The arguments pass through a shell, which is why callers put paths in single
// quotes.
std::string Tool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

const std::string kFace = VQ_TEST_FONT;

TEST(VqToolFontTest, BuildWritesAFontTheEngineReadsBack) {
  test::TempDir dir;
  const std::string out = dir.File("fonts/sans16.font");
  int status = -1;
  const std::string said = Tool("font build '" + kFace + "' 16 '" + out + "' --texture 40", &status);
  ASSERT_EQ(status, 0) << said;

  ZFontData font;
  std::string error;
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(out);
  ASSERT_TRUE(font.Bind(bytes.data(), std::uint32_t(bytes.size()), error)) << error;
  // The second header word is taken as the number of pages, so the ids the glyphs may carry run
  // from 40 to 40 + pages - 1. The first word carries the pixel size the font was built at.
  const std::uint32_t pages = font.HeaderWord1();
  EXPECT_EQ(font.HeaderWord0(), 16u);
  EXPECT_GE(pages, 1u);
  // The tool's printed count must agree with the count read back from the file.
  EXPECT_NE(said.find(std::to_string(font.GlyphCount()) + " glyphs"), std::string::npos) << said;
  EXPECT_GT(font.FontHeight(), 16u);
  EXPECT_GT(font.FontMetric(), 10u);
  EXPECT_LT(font.FontMetric(), font.FontHeight());

  // Every code point of the default set is in the face, those above 0x8000 too.
  const std::vector<std::uint32_t> codes = tool::DefaultFontCodePoints();
  // With the lookup of each code below, an equal count means the font holds the default set and
  // nothing besides.
  EXPECT_EQ(font.GlyphCount(), codes.size());
  for (std::uint32_t c : codes) {
    const ZFontGlyph* g = font.FindGlyph(c);
    // This one is an assertion because the checks after it read through the pointer.
    ASSERT_NE(g, nullptr) << c;
    EXPECT_GE(g->texture, 40u);
    EXPECT_LT(g->texture, 40u + pages);
    // Rectangles are in whole texels and as large as the glyph's image. The v axis runs from
    // vBottom, the smaller value, up to vTop, so the height is vTop - vBottom.
    EXPECT_EQ(g->uRight - g->uLeft, g->width) << c;
    EXPECT_EQ(g->vTop - g->vBottom, g->height) << c;
    EXPECT_GE(g->uLeft, 0);
    EXPECT_GE(g->vBottom, 0);
    EXPECT_GT(g->advance, 0) << c;
    // The font height is one and a half times the line base, rounded down by the integer division:
    // a line base of 13 gives 39 / 2 = 19. The relation holds for each glyph, so the glyphs of one
    // font agree on their line base.
    EXPECT_EQ(3 * g->lineBase / 2, std::int32_t(font.FontHeight())) << c;
  }
  // A width above zero shows that the two ligatures and the replacement character have an image,
  // not just an entry in the table.
  for (std::uint32_t c : {0xFB01u, 0xFB02u, 0xFFFDu}) EXPECT_GT(font.FindGlyph(c)->width, 0) << c;
  // The space has no image, so its width is zero, yet it is a valid glyph. Code that walks the
  // glyphs must not take zero width for a missing one.
  EXPECT_EQ(font.FindGlyph(' ')->width, 0);
  EXPECT_EQ(font.FindGlyph('l')->width < font.FindGlyph('W')->width, true);
  // A code point not asked for draws as the space.
  EXPECT_EQ(font.GetGlyph(0x4E00)->codePoint, 32u);

  // The face's kerning: "AV" and "To" close up; "HH" does not.
  std::int32_t amount = 0;
  // A positive amount means that the pair moves closer together.
  EXPECT_TRUE(font.FindKerning('A', 'V', amount));
  EXPECT_GT(amount, 0);
  EXPECT_TRUE(font.FindKerning('T', 'o', amount));
  EXPECT_GT(amount, 0);
  // A pair without kerning is reported as not found, which is different from being found with an
  // amount of zero.
  EXPECT_FALSE(font.FindKerning('H', 'H', amount));
  ASSERT_GT(font.KerningCount(), 100u);
  // A key packs the left code point into the upper 16 bits and the right one into the lower 16, so
  // 'A' followed by 'V' is 0x00410056. Looking up each stored key must lead back to its own
  // amount, which fails if the search and the order of the table disagree.
  for (std::size_t i = 0; i < font.KerningKeys().size(); ++i) {
    const std::uint32_t key = font.KerningKeys()[i];
    ASSERT_TRUE(font.FindKerning(key >> 16, key & 0xFFFF, amount));
    EXPECT_EQ(amount, font.KerningAmounts()[i]);
  }

  // The pages load through the texture manager, with the page ids.
  const std::string tex = Tool("tex dump '" + out + ".tex'", &status);
  EXPECT_EQ(status, 0) << tex;
  // Page names carry the texture id and not the page index: the first page is FontPage40, the next
  // FontPage41.
  for (std::uint32_t k = 0; k < pages; ++k)
    EXPECT_NE(tex.find("FontPage" + std::to_string(40 + k)), std::string::npos) << tex.substr(0, 400);
}

// Calls the builder in this process instead of through the tool, because the check needs the
// pages' pixels next to the glyph table.
TEST(VqToolFontTest, PagesHoldEachGlyphsCoverageInsideItsRectangle) {
  const std::vector<std::uint8_t> face = test::ReadFileBytes(kFace);
  tool::VqFontBuildOptions options;
  options.pixelSize = 24;
  options.firstTexture = 7;
  tool::VqFontBuildResult result;
  std::string error;
  ASSERT_TRUE(tool::BuildFont(face, options, result, error)) << error;
  ASSERT_GE(result.pages.size(), 2u);  // 24 pixels: the default set takes more than one page
  ZFontData font;
  ASSERT_TRUE(font.Bind(result.fontData.data(), std::uint32_t(result.fontData.size()), error)) << error;
  // Every texel with coverage lies in exactly one glyph's rectangle, each visible glyph has
  // coverage, and no rectangle reaches the 128th row or column.
  std::vector<std::vector<int>> owner(result.pages.size(), std::vector<int>(128 * 128, -1));
  // The owner table has one entry for each texel of each page: -1 while unclaimed, then the index
  // of the glyph whose rectangle covers it. A second glyph claiming the same texel fails at once
  // and both indices are printed.
  for (std::size_t i = 0; i < font.Glyphs().size(); ++i) {
    const ZFontGlyph& g = font.Glyphs()[i];
    // The right and top edges are exclusive, as the loops below use them. An edge of 127 therefore
    // means that the last texel used is 126, and index 127 stays empty.
    ASSERT_LE(g.uRight, 127);
    ASSERT_LE(g.vTop, 127);
    // The subtraction turns a texture id into a page index, so id 7 is page 0. An id below 7
    // becomes a huge unsigned value, which the next assertion catches before it is used as an
    // index.
    const std::size_t page = g.texture - 7;
    ASSERT_LT(page, result.pages.size());
    int covered = 0;
    for (int y = g.vBottom; y < g.vTop; ++y)
      for (int x = g.uLeft; x < g.uRight; ++x) {
        int& o = owner[page][std::size_t(y) * 128 + std::size_t(x)];
        ASSERT_EQ(o, -1) << "glyphs " << o << " and " << i << " overlap";
        o = int(i);
        // Coverage sits in the top byte of a pixel. Only whether it is non-zero counts here, since
        // edge texels may be partly covered.
        covered += (result.pages[page].pixels[std::size_t(y) * 128 + std::size_t(x)] >> 24) != 0;
      }
    // Glyphs without an image, such as the space, have no texels to count and are left out.
    if (g.width > 0) {
      EXPECT_GT(covered, 0) << g.codePoint;
    }
  }
  for (std::size_t p = 0; p < result.pages.size(); ++p)
    for (std::size_t t = 0; t < 128 * 128; ++t) {
      // The colour is white in every texel, covered or not, so the shape of a glyph is carried by
      // the top byte alone. Blending neighbouring texels then changes the coverage and never
      // darkens the colour.
      EXPECT_EQ(result.pages[p].pixels[t] & 0xFFFFFFu, 0xFFFFFFu);
      // Texels outside the rectangles must be wholly transparent, otherwise coverage has spilled
      // out of a glyph's rectangle.
      if (owner[p][t] < 0) {
        ASSERT_EQ(result.pages[p].pixels[t] >> 24, 0u) << "page " << p << " texel " << t;
      }
    }

  // The build above took at least two pages, so starting at 2047 would need id 2048 as well. The
  // whole range of pages has to fit, not just the first id.
  options.firstTexture = 2047;
  EXPECT_FALSE(tool::BuildFont(face, options, result, error));
  EXPECT_NE(error.find("past texture id 2047"), std::string::npos) << error;
}

TEST(VqToolFontTest, DumpPrintsTheTablesAsJson) {
  test::TempDir dir;
  const std::string out = dir.File("small.font");
  int status = -1;
  // The list mixes a hexadecimal code, a decimal range and another single code: 1 + 26 + 1 = 28
  // glyphs.
  const std::string said = Tool("font build '" + kFace + "' 12 '" + out + "' --codes 0x20,65-90,0xFB01", &status);
  ASSERT_EQ(status, 0) << said;
  const std::string dump = Tool("font dump '" + out + "'", &status);
  ASSERT_EQ(status, 0) << dump;
  // The dump includes anything the tool wrote to standard error, so a stray message there would
  // make the JSON unreadable and fail the test.
  const std::string json = dir.Write("dump.json", dump);
  const std::string summary = test::RunCommand(
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); g=d['glyphs']; "
      "print(len(g), g[0]['codePoint'], g[-1]['codePoint'], d['headerWords'][0], "
      "all(k['amount'] != 0 for k in d['kerning']), len(d['kerning']) > 0)\" '" + json + "'",
      &status);
  ASSERT_EQ(status, 0) << summary;
  // The 28 glyphs come in code point order, from 32 to 64257, which is 0xFB01. The 12 is the pixel
  // size in the first header word, and the last two values say that no stored kerning amount is
  // zero and that there is kerning at all.
  EXPECT_EQ(summary, "28 32 64257 12 True True\n");
}

TEST(VqToolFontTest, RefusalsSayWhy) {
  test::TempDir dir;
  const std::string notAFont = dir.Write("notafont.ttf", "hello");
  const std::string damaged = dir.File("damaged.font");
  int status = -1;
  // The comma expression runs the tool first and then yields the status it stored, so one
  // assertion covers both.
  ASSERT_EQ((Tool("font build '" + kFace + "' 10 '" + damaged + "'", &status), status), 0);
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(damaged);
  // Raising the little-endian word at byte 8 by one makes the file claim more than its bytes hold.
  // The rest stays as built, so the dump's refusal comes from this word alone.
  StoreLE32(bytes.data() + 8, LoadLE32(bytes.data() + 8) + 1);
  dir.Write("damaged.font", std::string(bytes.begin(), bytes.end()));
  struct Case {
    std::string args;
    // The exit status is 1 when the input cannot be built or dumped, 2 when the command line
    // itself is wrong, and 0 for requested help.
    int status;
    const char* says;
  };
  // Sizes 5 and 65 lie just outside the accepted range. The codes 0x4E00 to 0x4E0F are valid but
  // absent from the face, hence status 1, while 0x110000 is one past the last Unicode code point,
  // hence status 2.
  const Case cases[] = {
      {"font build '" + kFace + "' 5 '" + dir.File("a") + "'", 1, "not within 6 to 64"},
      {"font build '" + kFace + "' 65 '" + dir.File("a") + "'", 1, "not within 6 to 64"},
      {"font build '" + notAFont + "' 16 '" + dir.File("a") + "'", 1, "no font FreeType reads"},
      {"font build '" + kFace + "' 16 '" + dir.File("a") + "' --codes 0x4E00-0x4E0F", 1, "no glyph for any"},
      {"font build '" + kFace + "' 16 '" + dir.File("a") + "' --codes 0x110000", 2, "no code point"},
      {"font build '" + dir.File("none.ttf") + "' 16 '" + dir.File("a") + "'", 1, "cannot read"},
      {"font dump '" + damaged + "'", 1, "too few for its"},
      {"font frobnicate", 2, "usage: vqtool font build"},
      {"font --help", 0, "usage: vqtool font build"},
  };
  for (const Case& c : cases) {
    const std::string said = Tool(c.args, &status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.args << "\n" << said;
  }
  // The refused builds all name the same output path, so this one check shows that none of them
  // left a file with content.
  EXPECT_TRUE(test::ReadFileBytes(dir.File("a")).empty());
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The blocks of the prim data that read as font data.
std::vector<ZFontData> FontsOf(const std::vector<std::uint8_t>& prm) {
  std::vector<ZFontData> fonts;
  if (prm.size() < 8) return fonts;
  // The data opens with the offset of a table and its number of entries. Each entry takes 16 bytes
  // and starts with the offset and size of its block.
  const std::uint32_t table = LoadLE32(prm.data()), count = LoadLE32(prm.data() + 4);
  // Entry 0 is skipped. The sum is made in 64 bits so that a large table offset cannot wrap and
  // pass: with the table at 8, entry 1 needs 8 + 32 = 40 bytes.
  for (std::uint32_t h = 1; h < count && std::uint64_t(table) + 16 * (h + 1) <= prm.size(); ++h) {
    const std::uint32_t at = LoadLE32(prm.data() + table + 16 * h), size = LoadLE32(prm.data() + table + 16 * h + 4);
    if (std::uint64_t(at) + size > prm.size()) continue;
    ZFontData font;
    std::string error;
    // Binding alone is not taken as proof of a font. The block must also have glyphs and a first
    // header word within 6 to 64, the sizes the builder accepts.
    if (font.Bind(prm.data() + at, size, error) && font.GlyphCount() > 0 && font.HeaderWord0() >= 6 &&
        font.HeaderWord0() <= 64)
      fonts.push_back(font);
  }
  return fonts;
}

// The tag of the texture data's entry in `slot`; 0 when the slot is empty.
std::uint32_t TextureTag(const std::vector<std::uint8_t>& tex, std::uint32_t slot) {
  // The table holds one 4-byte offset per slot, so slot 50 is read 200 bytes into it. The tag is
  // the second word of the entry the offset leads to.
  const std::uint32_t table = LoadLE32(tex.data());
  const std::uint32_t at = LoadLE32(tex.data() + table + 4 * slot);
  return at == 0 ? 0 : LoadLE32(tex.data() + at + 4);
}

// The scene description's "font": a prim of font data, its pages joining the scene's textures
// whether "textures" stands before or after it.
TEST(VqToolFontTest, SceneFontsArePrimsWithTheirPagesAmongTheTextures) {
  test::TempDir dir;
  const std::string tga = dir.File("grey.tga");
  // A complete TGA image: an 18-byte header for uncompressed true colour, 1 by 1 pixel at 24 bits,
  // then the three bytes of its one grey pixel.
  std::vector<std::uint8_t> image = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
  dir.Write("grey.tga", std::string(image.begin(), image.end()));
  dir.Write("scene.texdesc", "texture 1 \"Grey\" RGBA \"grey.tga\"\n");
  for (const bool texturesFirst : {true, false}) {
    const std::string font = "font Sans \"" + kFace + "\" size 12 texture 50 codes 32,65-90,0xFB01\n";
    const std::string textures = "textures \"scene.texdesc\"\n";
    const std::string path = dir.Write("scene.scene", texturesFirst ? textures + font : font + textures);
    ZSceneDesc desc;
    std::string error;
    ASSERT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
    const std::vector<ZFontData> fonts = FontsOf(desc.primitives);
    // Exactly one block may read as a font, so this also shows that FontsOf takes no other prim
    // for one.
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].GlyphCount(), 28u);
    EXPECT_EQ(fonts[0].HeaderWord0(), 12u);
    EXPECT_NE(fonts[0].FindGlyph(0xFB01), nullptr);
    EXPECT_EQ(fonts[0].FindGlyph(0xFB01)->texture, 50u);
    // The tag spells RGBA from its highest byte to its lowest. Slot 1 comes from the texture
    // description and slot 50 from the font; the 28 small glyphs fill a single page, so slot 51
    // stays empty.
    EXPECT_EQ(TextureTag(desc.textures, 1), 0x52474241u);
    EXPECT_EQ(TextureTag(desc.textures, 50), 0x52474241u);
    EXPECT_EQ(TextureTag(desc.textures, 51), 0u);
  }
  // Without "textures" the pages are the scene's textures.
  const std::string alone = dir.Write("alone.scene", "font Sans \"" + kFace + "\" size 8 texture 9\n");
  ZSceneDesc desc;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(test::ReadFileText(alone), alone, desc, error)) << error;
  EXPECT_EQ(TextureTag(desc.textures, 9), 0x52474241u);
  EXPECT_EQ(FontsOf(desc.primitives).size(), 1u);

  // The number in a message is the line of the statement at fault, counted from 1. Two texts clash
  // over a texture id, one with a described texture and one with another font's page, and each
  // clash has its own wording.
  const struct {
    std::string text;
    const char* says;
  } refusals[] = {
      {"textures \"scene.texdesc\"\nfont Sans \"" + kFace + "\" size 12 texture 1\n", ":2: the font's page 1: texture slot 1 is taken"},
      {"font A \"" + kFace + "\" size 12 texture 5\nfont B \"" + kFace + "\" size 12 texture 5\n", ":2: the font's page 5 is a page of the font on line 1"},
      {"font A \"" + kFace + "\" size 12 texture 5\nfont A \"" + kFace + "\" size 12 texture 9\n", ":2: the prim \"A\" is declared twice"},
      {"font A \"" + kFace + "\" size 65 texture 5\n", ":1: a font's size is 6 to 64 pixels"},
      {"font A \"" + kFace + "\" size 12 texture 0\n", ":1: a font's first texture id is 1 to 2047"},
      {"font A \"nowhere.ttf\" size 12 texture 5\n", ":1: no font face"},
      {"font A \"grey.tga\" size 12 texture 5\n", "no font FreeType reads"},
      {"font A \"" + kFace + "\" size 12\n", "expected: font NAME"},
      {"group G {\nfont A \"" + kFace + "\" size 12 texture 5\n}\n", ":2: \"font\" belongs at the top level"},
  };
  for (const auto& r : refusals) {
    // The texture description and the TGA image written earlier are still in this directory, so
    // the texts can name them. That makes grey.tga a file that exists but is no font, unlike
    // nowhere.ttf.
    const std::string path = dir.Write("bad.scene", r.text);
    EXPECT_FALSE(tool::ParseSceneDescription(r.text, path, desc, error)) << r.text;
    EXPECT_NE(error.find(r.says), std::string::npos) << r.text << "\n" << error;
  }
}

// The demo carries DejaVu Sans at 16 pixels, its pages the textures 40 and 41, and the menus'
// heading font, DejaVu Sans Bold at 20 pixels, its pages the textures 42 to 45.
TEST(VqToolFontTest, TheDemoCarriesAFont) {
  ZSceneDesc desc;
  std::string error;
  const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
  ASSERT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
  const std::vector<ZFontData> fonts = FontsOf(desc.primitives);
  ASSERT_EQ(fonts.size(), 2u);
  // The fonts are told apart by their order in the prim data: the 16 pixel font comes first.
  const ZFontData& font = fonts[0];
  EXPECT_EQ(font.HeaderWord0(), 16u);
  // Two pages starting at 40 end at 41, which is why the second font's four pages can start at 42.
  EXPECT_EQ(font.HeaderWord1(), 2u);
  EXPECT_EQ(font.GetGlyph('W')->codePoint, std::uint32_t('W'));
  EXPECT_EQ(font.GetGlyph(0x4E00)->codePoint, 32u);
  std::int32_t amount = 0;
  EXPECT_TRUE(font.FindKerning('A', 'V', amount));
  for (std::uint32_t slot : {40u, 41u}) EXPECT_EQ(TextureTag(desc.textures, slot), 0x52474241u) << slot;
  EXPECT_EQ(fonts[1].HeaderWord0(), 20u);
  EXPECT_EQ(fonts[1].HeaderWord1(), 4u);
  for (std::uint32_t slot : {42u, 43u, 44u, 45u}) EXPECT_EQ(TextureTag(desc.textures, slot), 0x52474241u) << slot;
}

// The demo's font prim as a scene's font geom takes it (here a kerning font added to the
// demo's description): loaded with the package on the null device, hidden after its
// initialisation, and answering glyphs and kerning from the prim.
TEST(VqToolFontTest, TheDemosFontLoadsThroughAFontGeom) {
  // The geom classes must be in place before the session loads a scene that names them.
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  // The callback edits the scene's text before the package is made from it, so the added geom goes
  // through the same parsing as the demo's own.
  ZScenePackageFiles files = test::DemoScenePackageFiles([](std::string& text) {
    text += "\ngroup Fonts {\n  geom ZKerningFont Sans {\n    prim FontPrim DemoFont\n    int m_nTracking 1\n  }\n}\n";
  });
  // Declared before the session, so it is destroyed after it, and opened before the scene is
  // loaded.
  tool::VqHeadlessRender renderer;
  std::string error;
  ASSERT_TRUE(renderer.Open("null", 320, 240, error)) << error;
  tool::VqSceneSession session;
  ASSERT_TRUE(session.Load("Demo", files, error)) << error;
  // The cast gives null when the path leads nowhere or to another class, and the assertion stops
  // the test in both cases. The session owns the geom, so the pointer is good only until the scene
  // is unloaded.
  auto* font = dynamic_cast<ZKerningFont*>(session.FindGeom("Fonts/Sans"));
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
  EXPECT_EQ(font->m_nTracking, 1);
  ASSERT_EQ(font->FontData().GlyphCount(), tool::DefaultFontCodePoints().size());
  EXPECT_EQ(font->FontData().HeaderWord0(), 16u);
  EXPECT_GT(font->GetFontHeight(), 16u);
  // The samples reach from ASCII over Latin-1 and the euro sign to a ligature, so a lookup that
  // breaks at higher codes is noticed.
  for (std::uint32_t c : {std::uint32_t('A'), std::uint32_t('g'), 0xE9u, 0x20ACu, 0xFB01u}) {
    // Presence is checked first because GetGlyph answers an absent code with the space instead of
    // null.
    ASSERT_TRUE(font->HasGlyph(c)) << c;
    EXPECT_EQ(font->GetGlyph(c)->codePoint, c);
    EXPECT_GE(font->GetGlyph(c)->texture, 40u);
    EXPECT_LE(font->GetGlyph(c)->texture, 41u);
  }
  EXPECT_EQ(font->GetGlyph(0x4E00)->codePoint, 32u);
  std::int32_t amount = 0;
  ASSERT_TRUE(font->FontData().FindKerning('A', 'V', amount));
  // The geom subtracts its tracking from the stored amount, so an amount of 2 would come out as 1.
  // A pair without kerning counts as 0, which leaves 0 - 1 = -1.
  EXPECT_EQ(font->GetKerning('A', 'V'), amount - 1);
  EXPECT_EQ(font->GetKerning('H', 'H'), -1);
  session.Unload();
}

}  // namespace
}  // namespace vq
