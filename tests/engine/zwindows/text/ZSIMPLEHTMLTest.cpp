/*
 * Checks the tagged text object: its font list, its markup, its error messages and the pictures it
 * places. Each test sets the fonts, gives the page a tagged text, then reads the sprites and the
 * error buffer. Markup errors are not reported through the result of SetText but replace what is
 * shown, so the tests read both the buffer and the sprite count. The last test adds a window
 * group, since a page finds a picture by its name within its own window.
 */
#include "engine/zwindows/text/ZSIMPLEHTML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using testing_text::kTableFontConstant;

// Makes seven fonts, one more than a page can hold, so that the limit can be tested. The page
// starts with no font list, so a test that lays text out has to call SetFonts first.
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

  // Constructed before the constructor body makes any geom.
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

  // The font at fault stands between two good ones: the list is refused as a whole, leaving the
  // count at 0, and the message counts from 1, so index 1 is reported as no. 2.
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
  // Blanks alone give no sprites and a false result, as with the plain text object.
  EXPECT_FALSE(html->SetText(" \n "));
  EXPECT_EQ(html->m_nSprites, 0);
  // The closing tag ends the red before c, so exactly one of the three sprites may have it. Fonts
  // are numbered from 1 in the markup, so FONT 2 is the last of the two set here.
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
  // SetText still returns true, because the message itself is laid out and shown in place of the
  // page.
  EXPECT_TRUE(html->SetText("<FONT 7>ab"));
  EXPECT_EQ(html->GetErrorBuffer(), message);
  EXPECT_STREQ(html->GetText(), "<FONT 7>ab") << "the text itself stays";
  int visible = 0;
  // Counts the characters that are not spaces. The full stop, comma and apostrophe are missing
  // from the table, but the font answers them with its space glyph and not with null, and they
  // count as sprites too.
  for (char c : message) visible += c != ' ';
  EXPECT_EQ(html->m_nSprites, visible);

  EXPECT_TRUE(html->SetText("a<!-- never closed"));
  // The text before the open comment stays in front of the message, and no character is a space,
  // so all 19 count.
  EXPECT_EQ(html->m_nSprites, int(std::string("aNon-terminated<!--").size()));
}

TEST_F(SimpleHtmlTest, APictureOfItsWindowIsShownWhereTheLayoutPlacesIt) {
  // A window group holding the page and a 16 x 16 picture, disabled and hidden as a page's
  // pictures wait in the scene until a page names them.
  ZPrimDataWriter writer;
  const PrimRef spritePrim = writer.AddSprite(7, 5, 0);
  std::vector<std::uint8_t> prims = writer.Write();
  const std::size_t used = module.prims.CompactPrimData(prims, prims.size());
  // The compacted size serves as the success flag as well, and must be read before the data is
  // moved away. The reserve is added on top of the bytes in use.
  ASSERT_TRUE(used && module.prims.InstallPrimData(std::move(prims), used + primdata::kDynamicReserve));
  auto* window = static_cast<ZWINGROUP*>(root->CreateChildGeom("window", ZWINGROUP::kClassConstant, 0));
  ASSERT_NE(window, nullptr);
  auto* photo = static_cast<ZWINPIC*>(window->CreateChildGeom("photo", ZWINPIC::kClassConstant, 0));
  auto* text = static_cast<ZSIMPLEHTML*>(window->CreateChildGeom("text", ZSIMPLEHTML::kClassConstant, 0));
  ASSERT_TRUE(photo && text);
  primsprite::ZSprite2DRecord sprite{};
  primsprite::InitSprite2DTexCoords(sprite);
  sprite.width = 16.0f;
  sprite.height = 16.0f;
  sprite.colour = 0xFF804020u;
  const std::vector<std::uint8_t> bytes = ZPictureData::Write({{spritePrim, {sprite}}});
  ZPictureData data;
  std::string error;
  ASSERT_TRUE(data.Read(bytes.data(), bytes.size(), error)) << error;
  ASSERT_TRUE(photo->SetPicture(std::move(data)));
  // Both states are set so that the checks below can show that naming the picture lifts each of
  // them.
  photo->GetBaseGeom()->Disable();
  photo->SetHidden(true);
  // The colour a menu gives everything in the page's graphic, its text's.
  photo->SetColor(0xFFC8C8C8u, true);

  ASSERT_TRUE(text->SetFonts(fonts, 1));
  text->SetPosition(100.0f, 50.0f, 0.0f);
  // Sets a wrap width, names the picture and gives it a border of 1 before and 2 after.
  ASSERT_TRUE(text->SetText("<WIDT 80><IMG SRC=\"photo\" ALIGN=Left BORDER=1,2>ab"));
  EXPECT_TRUE(text->GetErrorBuffer().empty()) << text->GetErrorBuffer();
  const std::uint32_t flags = photo->GetBaseGeom()->m_Flags;
  EXPECT_FALSE(flags & kGeomDisabled);
  EXPECT_FALSE(flags & kGeomHidden);
  EXPECT_EQ(photo->m_pSprites[0].colour, 0xFF804020u) << "the picture is drawn in its own colour, not the text's";
  // Aligned left-top, 1 right of the page's origin (the first border value); the text beside
  // it starts 1 + 2 + 16 = 19 right of the margin.
  EXPECT_EQ(photo->m_nAlignment, 0x11);
  ZVec3 position;
  photo->GetBaseGeom()->GetPosition(position);
  // The page stands at x 100, and the first border value adds 1.
  EXPECT_EQ(position.x, 101.0f);
  ASSERT_EQ(text->m_nSprites, 2);
  // Starts above any real position, so the first sprite sets the minimum. A sprite's position is
  // its centre, so half the width is taken off to get the left edge.
  float left = 1e30f;
  for (int i = 0; i < text->m_nSprites; ++i)
    left = std::min(left, text->m_pSprites[i].position.x - text->m_pSprites[i].width * 0.5f);
  EXPECT_EQ(left - 1.0f, 19.0f) << "a's box starts one pixel into its cell";

  // A name that is no picture of the window leaves the text at the margin.
  ASSERT_TRUE(text->SetText("<IMG SRC=nowhere ALIGN=Left>ab"));
  left = 1e30f;
  for (int i = 0; i < text->m_nSprites; ++i)
    left = std::min(left, text->m_pSprites[i].position.x - text->m_pSprites[i].width * 0.5f);
  // With no picture placed, a's box starts at 1, its x offset alone, so its cell begins at 0.
  EXPECT_EQ(left - 1.0f, 0.0f);
}

}  // namespace
}  // namespace vq
