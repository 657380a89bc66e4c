#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZExtCharObj.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using test::SpritePrimModule;

using testing_text::kDigits;
using testing_text::kIcon;
using testing_text::kLetters;
using testing_text::kTableFontConstant;

// Members are constructed before the constructor body runs, so the prim module and the level
// values already exist when the first geom is made. They are destroyed before the base class gives
// up the scene, which is why the destructor has to unhook the level values first.
class CharObjTest : public test::SceneTest {
 protected:
  CharObjTest() {
    LinkWindowClasses();
    scene->SetLevelValues(&levelValues);
    // The lookup counts as a success only when exactly four bytes were copied, the size of the
    // integer it fills.
    scene->SetLevelIntLookup(
        [this](const char* name, std::int32_t& value) { return levelValues.CopyValue(&value, 4, name, 0) == 4; });
    root = MakeRoot();
    scene->SetInitStageCount(1);
    root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0);
    font = MakeFont();
  }
  // The scene's geoms outlive this fixture's members: they must not look the level values up.
  ~CharObjTest() override {
    scene->SetLevelIntLookup(nullptr);
    scene->SetLevelValues(nullptr);
  }

  ZFONT* MakeFont() {
    return static_cast<ZFONT*>(root->CreateChildGeom("font", kTableFontConstant, 0));
  }

  // Makes a text object that is ready to lay out, with the shared font set. The cast is unchecked,
  // so T::kClassConstant must be the constant T is registered under; the registration test checks
  // this for the three text classes.
  template <class T>
  T* Make(const char* name) {
    auto* obj = static_cast<T*>(root->CreateChildGeom(name, T::kClassConstant, 0));
    obj->SetFont(font);
    return obj;
  }

  // The textures of the object's blocks, in block order.
  static std::vector<std::uint32_t> BlockTextures(const ZWINOBJ* obj) {
    std::vector<std::uint32_t> textures;
    for (int i = 0; i < obj->m_nBlocks; ++i) textures.push_back(obj->GetPrimTexture(i));
    return textures;
  }
  static std::vector<std::uint32_t> Colours(const ZWINOBJ* obj) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < obj->m_nSprites; ++i) colours.push_back(obj->m_pSprites[i].colour);
    return colours;
  }

  // Filled by no test here; it only gives the scene something to look names up in.
  CCom levelValues;
  SpritePrimModule module;
  ZGROUP* root = nullptr;
  ZFONT* font = nullptr;
};

TEST_F(CharObjTest, ClassesRegisterWithTheirConstantsAndBases) {
  const struct {
    const ZGeomClassEntry* entry;
    std::int32_t constant;
    const ZGeomClassEntry* base;
  } kCases[] = {
      {&ZCHAROBJ::StaticClassEntry(), 0x20002D, &ZWINOBJ::StaticClassEntry()},
      {&ZExtCharObj::StaticClassEntry(), 0x200039, &ZCHAROBJ::StaticClassEntry()},
      {&ZLINEOBJ::StaticClassEntry(), 0x200038, &ZExtCharObj::StaticClassEntry()},
  };
  // Each class is made through its constant as well as looked up, so a class that is described but
  // cannot be created fails too.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.entry->classConstant, c.constant);
    EXPECT_TRUE(c.entry->IsKindOf(c.base));
    ZGEOM* made = root->CreateChildGeom("made", c.constant, 0);
    ASSERT_NE(made, nullptr) << std::hex << c.constant;
    EXPECT_TRUE(made->IsKindOf(c.entry));
  }
}

// The space takes up room but gets no sprite, so six characters leave five sprites. The pens run a
// 0, 1 at 8, b 16, 2 at 24, the space 32 and c 37.
TEST_F(CharObjTest, SetTextLaysOutOneBlockPerGlyphPage) {
  auto* text = Make<ZCHAROBJ>("text");
  EXPECT_TRUE(text->SetText("a1b2 c"));
  EXPECT_STREQ(text->GetText(), "a1b2 c");
  ASSERT_EQ(text->m_nSprites, 5);
  ASSERT_EQ(text->m_nBlocks, 2);
  EXPECT_EQ(BlockTextures(text), (std::vector<std::uint32_t>{kLetters, kDigits}));
  EXPECT_EQ(text->m_pBlocks[0].count, 3u);
  // The blocks are runs within the one sprite array and own no records: the digits start at index
  // 3, right after the three letters.
  EXPECT_EQ(text->m_pBlocks[0].records, text->m_pSprites);
  EXPECT_EQ(text->m_pBlocks[1].count, 2u);
  EXPECT_EQ(text->m_pBlocks[1].records, text->m_pSprites + 3);
  // Letters first, in text order: a, b, c at pens 0, 16, 37.
  EXPECT_EQ(text->m_pSprites[0].position.x, 4.0f);
  // A sprite's position is its centre: pen 16, plus x offset 1, plus half the width of 6, gives
  // 20.
  EXPECT_EQ(text->m_pSprites[1].position.x, 20.0f);
  EXPECT_EQ(text->m_pSprites[2].position.x, 41.0f);
  // -1 means that no block holds icons.
  EXPECT_EQ(text->m_nIconPrim, -1);
  EXPECT_NE(text->m_nPrimFlags & 0xC000u, 0u);

  // A new text of the same pages takes the prims the old one gave back.
  const std::uint32_t prims[2] = {text->m_pPrims[0], text->m_pPrims[1]};
  EXPECT_TRUE(text->SetText("9z"));
  ASSERT_EQ(text->m_nBlocks, 2);
  // Either order passes, because "9z" meets the digits before the letters; what matters is that no
  // new prim is taken.
  EXPECT_TRUE((text->m_pPrims[0] == prims[0] && text->m_pPrims[1] == prims[1]) ||
              (text->m_pPrims[0] == prims[1] && text->m_pPrims[1] == prims[0]));
}

// The results differ by input. Null returns false and keeps the old text and sprites; blanks and
// newlines return false but remove the sprites; an empty string removes them too, yet returns true
// and drops the text key. Without a font SetText fails.
TEST_F(CharObjTest, TextsWithoutGlyphsOrFontShowNothing) {
  auto* text = Make<ZCHAROBJ>("text");
  EXPECT_TRUE(text->SetText("ab"));
  EXPECT_FALSE(text->SetText(nullptr));
  EXPECT_STREQ(text->GetText(), "ab") << "a null text changes nothing";
  EXPECT_EQ(text->m_nSprites, 2);

  EXPECT_FALSE(text->SetText(" \n  \n"));
  EXPECT_EQ(text->m_nSprites, 0);
  EXPECT_EQ(text->m_nBlocks, 0);

  text->m_TextKey.Assign("Key");
  EXPECT_TRUE(text->SetText(""));
  EXPECT_EQ(text->m_nSprites, 0);
  EXPECT_EQ(text->GetTextKey(), nullptr) << "the key is cleared";

  auto* fontless = Make<ZCHAROBJ>("fontless");
  fontless->SetFont(nullptr);
  EXPECT_FALSE(fontless->SetText("ab"));
  EXPECT_EQ(fontless->m_nSprites, 0);
}

TEST_F(CharObjTest, IconGlyphsKeepTheirColourAndFollowTheAlpha) {
  auto* text = Make<ZCHAROBJ>("text");
  // These three bytes are the UTF-8 form of U+E000, which is kIcon. The literal is split because
  // the hex escape would otherwise take the b as another digit.
  const std::string withIcon = "a\xEE\x80\x80" "b";
  ASSERT_TRUE(text->SetText(withIcon.c_str()));
  ASSERT_EQ(text->m_nBlocks, 2);
  // Compared as a signed 64-bit value, so a prim handle cannot be mistaken for the -1 that means
  // none.
  EXPECT_EQ(text->m_nIconPrim, std::int64_t(text->m_pPrims[1]));
  EXPECT_EQ(Colours(text), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  text->SetRGB(0x0000FF00);
  // The sprites are in block order, so the icon comes last although it stands between a and b in
  // the text. SetRGB passes it over, while SetAlpha reaches all three.
  EXPECT_EQ(Colours(text), (std::vector<std::uint32_t>{0xFF00FF00, 0xFF00FF00, 0xFFFFFFFF}));
  text->SetAlpha(0x80);
  EXPECT_EQ(Colours(text), (std::vector<std::uint32_t>{0x8000FF00, 0x8000FF00, 0x80FFFFFF}));
  text->SetColor(0x40102030, true);
  EXPECT_EQ(Colours(text)[0], 0x40102030u);
  // A later layout gives the letters the object's colour and the icon white.
  ASSERT_TRUE(text->SetText(withIcon.c_str()));
  EXPECT_EQ(Colours(text), (std::vector<std::uint32_t>{0x40102030, 0x40102030, 0xFFFFFFFF}));
}

TEST_F(CharObjTest, TheThirdInitStageShowsTheStoredTextOrKey) {
  auto* stored = Make<ZCHAROBJ>("stored");
  // Assigned straight to the member, so nothing is laid out until the init stage runs.
  stored->m_Text.Assign("abc");
  stored->OnInitStage3();
  EXPECT_EQ(stored->m_nSprites, 3);

  auto* literal = Make<ZCHAROBJ>("literal");
  // A leading % marks the rest of the key as the text itself, so it is dropped and four glyphs
  // remain.
  literal->m_TextKey.Assign("%word");
  literal->OnInitStage3();
  EXPECT_STREQ(literal->GetText(), "word");
  EXPECT_EQ(literal->m_nSprites, 4);

  // Without localised texts a key stands for itself.
  auto* keyed = Make<ZCHAROBJ>("keyed");
  keyed->m_TextKey.Assign("Start");
  keyed->OnInitStage3();
  EXPECT_STREQ(keyed->GetText(), "Start");
}

TEST_F(CharObjTest, SetTextPrefixOnlyReadsTheBuffer) {
  auto* text = Make<ZCHAROBJ>("text");
  static const char kReadOnly[] = "abcdef";  // in read-only memory: a write would fault
  text->SetTextPrefix(kReadOnly, 3);
  EXPECT_STREQ(text->GetText(), "abc");
  EXPECT_EQ(text->m_nSprites, 3);
  // The length is an upper limit: the terminator after six characters ends the copy before 20.
  text->SetTextPrefix(kReadOnly, 20);
  EXPECT_STREQ(text->GetText(), "abcdef") << "never past the buffer's end";
}

TEST_F(CharObjTest, MeasuresThroughItsFont) {
  auto* text = Make<ZCHAROBJ>("text");
  text->SetText("av a");
  // The pair (a, v) is kerned by 2, so "av" measures 14 and not 16.
  EXPECT_EQ(text->MeasurePrefix(2), 8 + 8 - 2);
  EXPECT_EQ(text->MeasurePrefix(4), 8 + 8 - 2 + 5 + 8);
  auto* line = Make<ZLINEOBJ>("line");
  EXPECT_EQ(line->GetLineHeight(), 15);
  line->TakeLineSpacing(4);
  EXPECT_EQ(line->GetLineHeight(), 19);
  const char* cursor = "a9";
  // Returns the advance of one glyph and moves the cursor past it.
  EXPECT_EQ(line->GlyphAdvance(cursor), 8);
  EXPECT_STREQ(cursor, "9");
  // A plain sum of advances, 8 + 8 + 5 + 8 = 29, where MeasurePrefix gives 27 because it takes the
  // kerning off.
  EXPECT_EQ(line->MeasureAdvances("av a", 4), 29);
}

TEST_F(CharObjTest, LineObjectsWrapTheirTextToTheWidth) {
  auto* line = Make<ZLINEOBJ>("line");
  EXPECT_TRUE(line->SetText("abc def ghij"));
  EXPECT_STREQ(line->GetText(), "abc def ghij") << "no width: not wrapped";
  // "abc def" measures 24 + 5 + 24 = 53 and fits in 60; another space and a g would make 66, so
  // the break falls there and replaces the space. The raw text is kept unwrapped, so that each new
  // width wraps from the original.
  line->SetWrapWidth(60);
  EXPECT_STREQ(line->GetRawText(), "abc def ghij");
  EXPECT_STREQ(line->GetText(), "abc def\nghij");
  EXPECT_EQ(line->m_nLines, 2);
  EXPECT_EQ(line->m_nSprites, 10);
  EXPECT_EQ(line->GetWrapWidth(), 60.0f);

  // Two letters take 16 and a third would make 24. "c d" needs 21, so c stays alone on its line.
  line->SetWrapWidth(20);  // two letters; "ghij" is cut hard
  EXPECT_STREQ(line->GetText(), "ab\nc\nde\nf\ngh\nij");
  EXPECT_EQ(line->m_nLines, 6);

  line->SetWrapWidth(5);  // not one letter fits: nothing shown
  EXPECT_EQ(line->m_nSprites, 0);
  EXPECT_STREQ(line->GetRawText(), "abc def ghij");

  line->ClearText();
  EXPECT_EQ(line->GetRawText(), nullptr);
  EXPECT_EQ(line->m_nSprites, 0);

  // The window manager's width scale shrinks or widens every wrap width.
  auto* windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
  ASSERT_NE(windows, nullptr);
  // Half of 120 is 60, so the lines break as they did at that width.
  windows->m_fWidthScale = 0.5f;
  line->SetText("abc def ghij");
  line->SetWrapWidth(120);
  EXPECT_STREQ(line->GetText(), "abc def\nghij");
}

}  // namespace

}  // namespace vq
