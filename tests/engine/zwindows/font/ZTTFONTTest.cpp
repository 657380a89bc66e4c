/*
 * Tests font geoms on top of the prim system: font blocks are written into a prim file, installed
 * in a prim control, and reached by fonts through the prim reference they are given. The fixture
 * prepares one good block, one without a space, one empty and one damaged, and the tests switch
 * fonts between them. Look-ups go through the shared font interface, so the plain and the kerning
 * font are held to the same rules. The global render module is shared state here, and it has to be
 * set before a font resolves its prim.
 */
#include "engine/zwindows/font/ZTTFONT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/font/ZFontDataWriter.h"
#include "engine/zwindows/font/ZKerningFont.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A render module whose prim control holds the test's prim data; current while it lives.
class FontPrimModule final : public ZRenderModule {
 public:
  // The old module is saved before the global is overwritten, and the destructor puts it back.
  // Instances must therefore end in the reverse order of their creation.
  FontPrimModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~FontPrimModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;

 private:
  ZRenderModule* m_pPrevious;
};

ZFontGlyph FontGlyph(std::uint32_t codePoint, std::int8_t advance) {
  ZFontGlyph g;
  g.codePoint = codePoint;
  g.texture = 40;
  g.advance = advance;
  g.width = std::uint8_t(advance);
  g.lineBase = 12;
  return g;
}

// Builds the scene and the prim data once for each test. The order matters: the window classes are
// linked before geoms are created by class constant, and the prim file is installed before a test
// calls SetFontPrim.
class FontGeomTest : public test::SceneTest {
 protected:
  FontGeomTest() {
    LinkWindowClasses();
    root = MakeRoot();
    ZFontDataDesc font;
    font.fontHeight = 18;
    font.fontMetric = 14;
    font.glyphs = {FontGlyph(' ', 4), FontGlyph('A', 10), FontGlyph('V', 9), FontGlyph(0xFB01, 8)};
    font.kerning = {{'A', 'V', 2}, {0xFB01, 'A', -1}};
    ZFontDataDesc noSpace;
    noSpace.glyphs = {FontGlyph('x', 7), FontGlyph('y', 6)};
    std::vector<std::uint8_t> good, spaceless, empty, damaged;
    std::string error;
    EXPECT_TRUE(WriteFontData(font, good, error) && WriteFontData(noSpace, spaceless, error) &&
                WriteFontData(ZFontDataDesc{}, empty, error))
        << error;
    damaged = good;
    // Three pairs would need 24 + 4 x 20 + 3 x 8 = 128 bytes, but the block has only 120, so
    // binding it must fail.
    StoreLE32(damaged.data() + 16, 3);  // three kerning pairs in the bytes of two
    ZPrimDataWriter writer;
    goodPrim = writer.Add(good);
    spacelessPrim = writer.Add(spaceless);
    emptyPrim = writer.Add(empty);
    damagedPrim = writer.Add(damaged);
    const std::vector<std::uint8_t> file = writer.Write();
    // The size passed is larger than the file by kDynamicReserve, which leaves the prim control
    // room beyond the file's own prims.
    EXPECT_TRUE(module.prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
  }

  template <class Font>
  Font* MakeFont(const char* name, std::uint32_t prim) {
    // The cast relies on the class constant naming exactly the template's class. The check is an
    // EXPECT because a function that returns a value cannot use ASSERT, so callers test the
    // pointer themselves.
    auto* font = static_cast<Font*>(root->CreateChildGeom(name, Font::kClassConstant, 0));
    EXPECT_NE(font, nullptr);
    if (font) font->SetFontPrim(prim);
    return font;
  }

  FontPrimModule module;
  ZGROUP* root = nullptr;
  PrimRef goodPrim = 0, spacelessPrim = 0, emptyPrim = 0, damagedPrim = 0;
};

TEST_F(FontGeomTest, ClassesRegisterWithTheirConstantsAndBases) {
  EXPECT_EQ(ZFONT::StaticClassEntry().classConstant, 0x20002F);
  EXPECT_TRUE(ZFONT::StaticClassEntry().abstract);
  // An abstract class registers without a create function, so it serves as a base for IsKindOf but
  // cannot be instantiated by its constant.
  EXPECT_EQ(ZFONT::StaticClassEntry().create, nullptr);
  EXPECT_TRUE(ZFONT::StaticClassEntry().IsKindOf(&ZWINOBJ::StaticClassEntry()));
  EXPECT_EQ(ZTTFONT::StaticClassEntry().classConstant, 0x20003A);
  EXPECT_TRUE(ZTTFONT::StaticClassEntry().IsKindOf(&ZFONT::StaticClassEntry()));
  EXPECT_EQ(ZKerningFont::StaticClassEntry().classConstant, 0x20004C);
  EXPECT_TRUE(ZKerningFont::StaticClassEntry().IsKindOf(&ZTTFONT::StaticClassEntry()));
  EXPECT_FALSE(ZTTFONT::StaticClassEntry().IsKindOf(&ZKerningFont::StaticClassEntry()));
}

// Look-ups through the font interface: absent code points take the space glyph, a font
// without a space its first glyph; absent pairs kern by 0, and a kerning font takes its
// tracking off every pair.
TEST_F(FontGeomTest, FontsAnswerThroughTheirPrimsTables) {
  ZTTFONT* font = MakeFont<ZTTFONT>("font", goodPrim);
  ZKerningFont* tracked = MakeFont<ZKerningFont>("tracked", goodPrim);
  ZTTFONT* spaceless = MakeFont<ZTTFONT>("spaceless", spacelessPrim);
  ASSERT_TRUE(font && tracked && spaceless);
  tracked->m_nTracking = 3;
  // Reading through the base pointer checks that the derived class's answers are reached through
  // the interface.
  const ZFONT* asFont = font;
  EXPECT_EQ(asFont->GetFontHeight(), 18u);
  EXPECT_EQ(asFont->GetFontMetric(), 14u);
  const struct {
    const ZFONT* font;
    std::uint32_t asked, answered;
  } glyphs[] = {{font, 'A', 'A'},     {font, 0xFB01, 0xFB01}, {font, 'q', ' '},      {font, 0x10FFFF, ' '},
                {tracked, 'B', ' '},  {spaceless, 'y', 'y'},  {spaceless, ' ', 'x'}, {spaceless, 'A', 'x'}};
  for (const auto& c : glyphs) {
    ASSERT_NE(c.font->GetGlyph(c.asked), nullptr) << c.asked;
    EXPECT_EQ(c.font->GetGlyph(c.asked)->codePoint, c.answered) << c.asked;
    // HasGlyph follows GetGlyph with its fallback: it is true for 'q', which the font lacks,
    // because the space stands in. It does not tell whether the font has that very character.
    EXPECT_TRUE(c.font->HasGlyph(c.asked)) << c.asked;
  }
  const struct {
    std::uint32_t first, second;
    std::int32_t plain, trackedAmount;
  } pairs[] = {{'A', 'V', 2, -1}, {0xFB01, 'A', -1, -4}, {'V', 'A', 0, -3}, {'A', 0xFB01, 0, -3}};
  for (const auto& p : pairs) {
    EXPECT_EQ(font->GetKerning(p.first, p.second), p.plain) << p.first << " " << p.second;
    EXPECT_EQ(tracked->GetKerning(p.first, p.second), p.trackedAmount) << p.first << " " << p.second;
  }
}

// A font whose prim is missing, empty or damaged has no glyph (and says why), never a read
// outside its block.
TEST_F(FontGeomTest, MissingEmptyOrDamagedPrimsLeaveTheFontWithoutGlyphs) {
  struct Case {
    const char* name;
    PrimRef prim;
    bool takes;
    const char* logged;
  };
  // An empty block is accepted without a message although it has no glyphs. Reference 0 means no
  // font, so it is refused but not logged, while an unknown reference and a damaged block are
  // refused with a message.
  const Case cases[] = {
      {"empty", emptyPrim, true, nullptr},
      {"damaged", damagedPrim, false, "too few for its 4 glyphs and 3 kerning pairs"},
      {"unknown", 999, false, "prim 999 has no font data"},
      {"none", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    // The capture lives for one case, so the check for an empty log is not upset by messages from
    // an earlier case.
    test::ScopedLogCapture log;
    ZTTFONT* font = MakeFont<ZTTFONT>(c.name, goodPrim);
    ASSERT_NE(font, nullptr);
    // The font starts with working glyphs, so the nulls below show that SetFontPrim lets go of the
    // old table even when it refuses the new prim.
    ASSERT_NE(font->GetGlyph('A'), nullptr);
    EXPECT_EQ(font->SetFontPrim(c.prim), c.takes) << c.name;
    // The reference is kept even when the prim is refused, so GetFontPrim does not tell whether
    // the font is usable.
    EXPECT_EQ(font->GetFontPrim(), c.prim) << c.name;
    for (std::uint32_t cp : {0u, 32u, 65u, 0xFB01u}) {
      EXPECT_EQ(font->GetGlyph(cp), nullptr) << c.name;
      EXPECT_FALSE(font->HasGlyph(cp)) << c.name;
    }
    EXPECT_EQ(font->GetKerning('A', 'V'), 0) << c.name;
    EXPECT_EQ(font->GetFontHeight(), 0u) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.name;
      EXPECT_TRUE(log.Contains(std::string("Font \"") + c.name + "\"")) << c.name;
    } else {
      EXPECT_TRUE(log.Lines().empty()) << c.name;
    }
  }
}

TEST_F(FontGeomTest, FontsHideThemselvesWhenTheyInitialise) {
  ZKerningFont* font = MakeFont<ZKerningFont>("font", goodPrim);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
  // The stage is called directly instead of running the scene. Hiding changes only the geom's
  // flag, and the glyph table must still answer afterwards.
  font->OnInitStage0();
  EXPECT_NE(font->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
  EXPECT_NE(font->GetGlyph('A'), nullptr);
}

}  // namespace
}  // namespace vq
