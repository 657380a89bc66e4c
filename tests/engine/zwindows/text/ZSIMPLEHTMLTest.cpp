#include "engine/zwindows/text/ZSIMPLEHTML.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using testing_text::kTableFontConstant;

class SimpleHtmlTest : public test::SceneTest {
 protected:
  SimpleHtmlTest() {
    LinkWindowClasses();
    root = MakeRoot();
    scene->SetInitStageCount(1);
    root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0);
    for (int i = 0; i < 7; ++i) {
      fonts[i] = root->CreateChildGeom(("font" + std::to_string(i)).c_str(), kTableFontConstant, 0);
    }
    html = static_cast<ZSIMPLEHTML*>(root->CreateChildGeom("page", ZSIMPLEHTML::kClassConstant, 0));
  }

  test::SpritePrimModule module;
  ZGROUP* root = nullptr;
  ZGEOM* fonts[7] = {};
  ZSIMPLEHTML* html = nullptr;
};

TEST_F(SimpleHtmlTest, RegistersAsATextObject) {
  EXPECT_EQ(ZSIMPLEHTML::StaticClassEntry().classConstant, 0x20004A);
  EXPECT_TRUE(ZSIMPLEHTML::StaticClassEntry().IsKindOf(&ZCHAROBJ::StaticClassEntry()));
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(html->IsKindOf<ZSIMPLEHTML>());
}

TEST_F(SimpleHtmlTest, TheFontListRefusesTooManyFontsAndNonFonts) {
  EXPECT_FALSE(html->SetFonts(fonts, 7));
  EXPECT_EQ(html->GetErrorBuffer(), "Too many fonts. Can only handle 6");
  EXPECT_EQ(html->GetFontCount(), 0);

  ZGEOM* mixed[3] = {fonts[0], html, fonts[1]};
  EXPECT_FALSE(html->SetFonts(mixed, 3));
  EXPECT_EQ(html->GetErrorBuffer(), "Font no. 2 is not a ZFONT");
  EXPECT_EQ(html->GetFontCount(), 0);

  EXPECT_TRUE(html->SetFonts(fonts, 6));
  EXPECT_EQ(html->GetFontCount(), 6);
  EXPECT_EQ(html->m_Fonts[5], fonts[5]);
}

TEST_F(SimpleHtmlTest, LaysTaggedTextOutIntoSprites) {
  ASSERT_TRUE(html->SetFonts(fonts, 2));
  EXPECT_FALSE(html->SetText(" \n "));
  EXPECT_EQ(html->m_nSprites, 0);
  EXPECT_TRUE(html->SetText("a<COLO FF0000>b</COL> <FONT 2>c"));
  ASSERT_EQ(html->m_nSprites, 3);
  EXPECT_TRUE(html->GetErrorBuffer().empty());
  std::uint32_t red = 0;
  for (int i = 0; i < html->m_nSprites; ++i) {
    if (html->m_pSprites[i].colour == 0xFFFF0000u) ++red;
  }
  EXPECT_EQ(red, 1u);
}

TEST_F(SimpleHtmlTest, AMarkupErrorShowsItsMessageAsTheText) {
  ASSERT_TRUE(html->SetFonts(fonts, 2));
  const std::string message = "Trying to use font no. 7, which doesn't exist";
  EXPECT_TRUE(html->SetText("<FONT 7>ab"));
  EXPECT_EQ(html->GetErrorBuffer(), message);
  EXPECT_STREQ(html->GetText(), "<FONT 7>ab") << "the text itself stays";
  int visible = 0;
  for (char c : message) visible += c != ' ';
  EXPECT_EQ(html->m_nSprites, visible);

  EXPECT_TRUE(html->SetText("a<!-- never closed"));
  EXPECT_EQ(html->m_nSprites, int(std::string("aNon-terminated<!--").size()));
}

}  // namespace
}  // namespace vq
