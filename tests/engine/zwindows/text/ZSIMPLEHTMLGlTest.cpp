// A page of tagged text in a window scene on the OpenGL device (Mesa's llvmpipe, headless): a
// ZSIMPLEHTML and the picture it names (a ZWINPIC of the same window group) laid out together,
// two fonts, three colours and a picture with a border the text flows around, drawn by their
// own Draw through an orthographic view of 32 pixels per unit and the Sprites material with the
// project's Sprites effect on a white page, so every glyph shows as a box of its colour. The
// frame is compared with tests/engine/zwindows/text/data/tagged_page.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/test_zwindows_text_gl); it then writes the image instead of comparing.
// The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel and a few
// scattered pixels. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/text/ZSIMPLEHTML.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/zwindows/WindowsGlTest.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using test::KeptBlocks;

class TaggedPageGl : public test::WindowsGlTest {
 protected:
  void TearDown() override {
    module.reset();
    WindowsGlTest::TearDown();
  }

  std::unique_ptr<test::SpritePrimModule> module;
};

TEST_F(TaggedPageGl, TextFlowsAroundItsPictureInFontsAndColours) {
  // A sprite prim for the picture's one block: a blue 16 x 16 sprite centred on its origin.
  ZPrimDataWriter writer;
  const PrimRef spritePrim = writer.AddSprite(7, 5, 0);
  module = std::make_unique<test::SpritePrimModule>();
  std::vector<std::uint8_t> prims = writer.Write();
  const std::size_t used = module->prims.CompactPrimData(prims, prims.size());
  ASSERT_TRUE(used && module->prims.InstallPrimData(std::move(prims), used + primdata::kDynamicReserve));

  // The second font draws e to h wider and taller (8 x 12, advancing 10).
  auto* plain = static_cast<testing_text::TableFontGeom*>(
      root->CreateChildGeom("plain", testing_text::kTableFontConstant, 0));
  auto* large = static_cast<testing_text::TableFontGeom*>(
      root->CreateChildGeom("large", testing_text::kTableFontConstant, 0));
  ASSERT_TRUE(plain && large);
  for (std::uint32_t c = 'e'; c <= 'h'; ++c)
    large->table.Add(c, testing_text::ZTableFont::ZGlyph(8, 12, 10, testing_text::kLetters));

  auto* window = static_cast<ZWINGROUP*>(root->CreateChildGeom("window", ZWINGROUP::kClassConstant, 0));
  ASSERT_NE(window, nullptr);
  auto* photo = static_cast<ZWINPIC*>(window->CreateChildGeom("photo", ZWINPIC::kClassConstant, 0));
  auto* page = static_cast<ZSIMPLEHTML*>(window->CreateChildGeom("page", ZSIMPLEHTML::kClassConstant, 0));
  ASSERT_TRUE(photo && page);
  primsprite::ZSprite2DRecord blue{};
  primsprite::InitSprite2DTexCoords(blue);
  blue.width = 16.0f;
  blue.height = 16.0f;
  blue.colour = 0xFF0000FFu;
  const std::vector<std::uint8_t> bytes = ZPictureData::Write({{spritePrim, {blue}}});
  ZPictureData data;
  std::string error;
  ASSERT_TRUE(data.Read(bytes.data(), bytes.size(), error)) << error;
  ASSERT_TRUE(photo->SetPicture(std::move(data)));
  photo->SetHidden(true);

  ZGEOM* fonts[2] = {plain, large};
  ASSERT_TRUE(page->SetFonts(fonts, 2));
  page->SetPosition(projection.centreX - kTarget / 2 + 2.5f, projection.centreY - kTarget / 2 + 2.5f, 0.0f);
  ASSERT_TRUE(page->SetText(
      "<COLO FFFFFF><LINE 0><WIDT 60><IMG SRC=photo ALIGN=Left BORDER=1,2,0,0>ab <COLO FF0000>cd</COL> "
      "<FONT 2>ef</FON> gh<BR><COLO 00FF00>ij kl mn</COL>"));
  EXPECT_TRUE(page->GetErrorBuffer().empty()) << page->GetErrorBuffer();
  EXPECT_FALSE(photo->GetBaseGeom()->m_Flags & kGeomHidden) << "the page shows its picture";

  KeptBlocks kept;
  ASSERT_TRUE(photo->CustomDraw(&kept, &view));
  ASSERT_TRUE(page->CustomDraw(&kept, &view));
  DrawBlocks(kept.blocks);
  if (HasFatalFailure()) return;

  // The page's left-top at pixel (2, 2). The picture's left edge lies 1 (the first border value)
  // right of the margin and its top on the first line's glyph tops: x 3..18, y 2..17. The
  // lines beside it start 1 + 2 + 16 = 19 right of the margin (x 21); glyphs are 6 x 10 boxes
  // advancing 8 (the second font's 8 x 12 advancing 10), spaces 5, lines 15 apart. The third
  // line lies below the picture and starts at the margin again.
  ExpectPixels({
      {3, 2, 0x0000FFu, "the picture's first pixel"},
      {18, 17, 0x0000FFu, "the picture's last pixel"},
      {2, 8, 0x000000u, "the border left of the picture"},
      {19, 8, 0x000000u, "the border right of the picture"},
      {20, 8, 0x000000u, "the border right of the picture"},
      {21, 2, 0xFFFFFFu, "a, the first glyph beside the picture"},
      {26, 11, 0xFFFFFFu, "a's last pixel"},
      {42, 4, 0xFF0000u, "c, red"},
      {21, 17, 0xFFFFFFu, "e of the second font, wrapped beside the picture"},
      {28, 28, 0xFFFFFFu, "e's last pixel (8 x 12)"},
      {10, 25, 0x000000u, "below the picture, left of the second line"},
      {2, 32, 0x00FF00u, "i, green, on the line below the picture"},
  });
  ExpectFrameMatchesReference("tests/engine/zwindows/text/data/tagged_page.png");
}

}  // namespace
}  // namespace vq
