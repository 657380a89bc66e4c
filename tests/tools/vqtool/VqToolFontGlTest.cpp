// A line of the demo's font on the OpenGL device (Mesa's llvmpipe, headless): the font built
// from DejaVu Sans at 16 pixels with its pages as textures 40 and 41, as the demo's description
// builds it, its pages loaded by the renderer's texture manager from the texture data the
// builder writes, the line laid out by a text object over a font geom reading the font block,
// and drawn through the Sprites material with the project's Sprites effect, blended by the
// pages' coverage. Glyphs must stand upright: a "T" has its bar at the top of its box and an
// "L" its foot at the bottom. The frame is compared with tests/tools/data/demo_font_line.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/tools/test_tools_font_gl); it then writes the image instead of comparing. The
// comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel and a few
// scattered pixels. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zwindows/font/ZTTFONT.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "tests/engine/zwindows/WindowsGlTest.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/font/VqFontBuild.h"

namespace vq {
namespace {

constexpr std::uint32_t kFirstPage = 40;

// A render module whose prim control holds the font's block and makes sprite prims.
class FontPrimModule final : public ZRenderModule {
 public:
  FontPrimModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~FontPrimModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;

 private:
  ZRenderModule* m_pPrevious;
};

class DemoFontGl : public test::WindowsGlTest {
 protected:
  void SetUp() override {
    WindowsGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    tool::VqFontBuildOptions options;
    options.pixelSize = 16;
    options.firstTexture = kFirstPage;
    ASSERT_TRUE(tool::BuildFont(test::ReadFileBytes(VQ_TEST_FONT), options, built, error)) << error;
    ASSERT_EQ(built.pages.size(), 2u);

    // After the system interface, which sets its own render module.
    module = std::make_unique<FontPrimModule>();
    ZPrimDataWriter writer;
    fontPrim = writer.Add(built.fontData);
    const std::vector<std::uint8_t> file = writer.Write();
    ASSERT_TRUE(module->prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));

    textures = std::make_unique<ZTextureManagerD3D>(gl.manager, gl.d3d);
    textures->DetectFormats(d3d9::Format::X8R8G8B8);
    const ZTextureLoadReport report = textures->LoadTextures(built.textures.data(), built.textures.size());
    ASSERT_TRUE(report.Clean()) << report.Describe();
  }
  void TearDown() override {
    textures.reset();
    module.reset();
    WindowsGlTest::TearDown();
  }

  // Whether the pixel shows some of the glyph's coverage (the white text on black: a fully
  // covered texel shows about 255, a stem between two pixels about half that on each).
  bool Lit(int x, int y) { return (Pixel(x, y) & 0xFF) > 30; }

  std::unique_ptr<FontPrimModule> module;
  tool::VqFontBuildResult built;
  PrimRef fontPrim = 0;
  std::unique_ptr<ZTextureManagerD3D> textures;
};

TEST_F(DemoFontGl, ALineOfTheDemoFontStandsUpright) {
  auto* font = static_cast<ZTTFONT*>(root->CreateChildGeom("font", ZTTFONT::kClassConstant, 0));
  auto* text = static_cast<ZCHAROBJ*>(root->CreateChildGeom("text", ZCHAROBJ::kClassConstant, 0));
  ASSERT_TRUE(font && text);
  ASSERT_TRUE(font->SetFontPrim(fontPrim));
  text->SetFont(font);
  text->SetColor(0xFFFFFFFFu, true);
  ASSERT_TRUE(text->SetText("TLyb"));
  ASSERT_EQ(text->m_nBlocks, 1) << "the line's glyphs lie on the first page";
  ASSERT_EQ(text->GetPrimTexture(0), kFirstPage);
  // The line's box has its left-top corner on target pixel (4, 4).
  text->SetPosition(projection.centreX - kTarget / 2 + 4.5f, projection.centreY - kTarget / 2 + 4.5f, 0.0f);
  test::KeptBlocks kept;
  ASSERT_TRUE(text->CustomDraw(&kept, &view));
  ASSERT_EQ(kept.blocks.size(), 1u);
  DrawBlocks(kept.blocks, textures.get(), std::uint16_t(kFirstPage));
  if (HasFatalFailure()) return;

  // Each glyph's box on the target, from its sprite (centre, y up) and the line's box.
  const auto* sprites = static_cast<const primsprite::ZSprite2DRecord*>(text->m_pBlocks[0].records);
  const int count = int(text->m_pBlocks[0].count);
  ASSERT_EQ(count, 4);
  float left = 1e9f, top = -1e9f;
  for (int i = 0; i < count; ++i) {
    left = std::min(left, sprites[i].position.x - sprites[i].width / 2);
    top = std::max(top, sprites[i].position.y + sprites[i].height / 2);
  }
  struct Box {
    int x, y, w, h;
  };
  auto boxOf = [&](int i) {
    const primsprite::ZSprite2DRecord& s = sprites[i];
    return Box{4 + int(s.position.x - s.width / 2 - left), 4 + int(top - (s.position.y + s.height / 2)), int(s.width),
               int(s.height)};
  };
  // The share of lit pixels on one row of a box.
  auto rowLit = [&](const Box& b, int row) {
    int lit = 0;
    for (int x = b.x; x < b.x + b.w; ++x) lit += Lit(x, b.y + row);
    return float(lit) / float(b.w);
  };
  const Box t = boxOf(0), l = boxOf(1);
  ASSERT_GE(t.h, 8);
  ASSERT_GE(l.h, 8);
  EXPECT_GE(rowLit(t, 0), 0.6f) << "the T's bar is at its top";
  EXPECT_LE(rowLit(t, t.h - 1), 0.4f) << "only the T's stem reaches its bottom";
  EXPECT_GE(rowLit(l, l.h - 1), 0.6f) << "the L's foot is at its bottom";
  EXPECT_LE(rowLit(l, 0), 0.4f) << "only the L's stem reaches its top";
  // The descender of the "y" hangs below the line's other glyphs; the "b"'s bowl sits low.
  const Box y = boxOf(2), b = boxOf(3);
  EXPECT_GT(y.y + y.h, t.y + t.h);
  int bowl = 0, ascender = 0;
  for (int row = 0; row < b.h; ++row) (row < b.h / 2 ? ascender : bowl) += int(rowLit(b, row) * float(b.w) + 0.5f);
  EXPECT_GT(bowl, ascender) << "the b's bowl is in its lower half";

  ExpectFrameMatchesReference("tests/tools/data/demo_font_line.png");
}

}  // namespace
}  // namespace vq
