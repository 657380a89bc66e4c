// A text object on the OpenGL device (Mesa's llvmpipe, headless): two lines of a generated
// font laid out into glyph sprites, placed by the object's own Draw through an orthographic
// view of 32 pixels per unit and drawn through the Sprites material with the project's Sprites
// effect on a white page, so every glyph shows as a box of the text's colour where the layout
// put it. The frame is compared with tests/engine/zwindows/text/data/text_line.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/test_zwindows_text_gl); it then writes the image instead of comparing.
// The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel and a few
// scattered pixels, so a processor of another maker passes and a moved or missing glyph does
// not. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/WindowsGlTest.h"
#include "tests/support/VqImageCompare.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using test::KeptBlocks;

using test::SpritePrimModule;

class TextGl : public test::WindowsGlTest {
 protected:
  void SetUp() override {
    WindowsGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    module = std::make_unique<SpritePrimModule>();
  }
  void TearDown() override {
    module.reset();
    WindowsGlTest::TearDown();
  }

  std::unique_ptr<SpritePrimModule> module;
};

TEST_F(TextGl, GlyphsLandWhereTheLayoutPutsThem) {
  auto* font = static_cast<ZFONT*>(root->CreateChildGeom("font", testing_text::kTableFontConstant, 0));
  auto* text = static_cast<ZCHAROBJ*>(root->CreateChildGeom("text", ZCHAROBJ::kClassConstant, 0));
  ASSERT_TRUE(font && text);
  text->SetFont(font);
  text->SetColor(0xFFFFFF00u, true);
  ASSERT_TRUE(text->SetText("ab 1\nd\te"));
  ASSERT_EQ(text->m_nBlocks, 2);
  ASSERT_NE(text->m_pPrims[0], 0u) << "no sprite prim";
  // The box's left-top corner (a's) on target pixel (4, 4).
  text->SetPosition(projection.centreX - kTarget / 2 + 4.5f, projection.centreY - kTarget / 2 + 4.5f, 0.0f);
  KeptBlocks kept;
  ASSERT_TRUE(text->CustomDraw(&kept, &view));
  ASSERT_EQ(kept.blocks.size(), 2u) << "letters and digits pages";
  DrawBlocks(kept.blocks);
  if (HasFatalFailure()) return;

  // Glyphs are 6 x 10 at pens 0, 8, 21 on the first line and 0, 64 on the second (15 lower):
  // a x 4..9, b 12..17, 1 25..30, y 4..13; d x 4..9, e 68.. (off the target), y 19..28.
  ExpectPixels({
      {6, 8, 0xFFFF00u, "a"},          {14, 8, 0xFFFF00u, "b"},          {27, 8, 0xFFFF00u, "1"},
      {10, 8, 0x000000u, "between a and b"}, {21, 8, 0x000000u, "the space"}, {6, 15, 0x000000u, "between the lines"},
      {6, 23, 0xFFFF00u, "d"},         {14, 23, 0x000000u, "the tab"},   {40, 8, 0x000000u, "after 1"},
  });

  ExpectFrameMatchesReference("tests/engine/zwindows/text/data/text_line.png");
}

}  // namespace
}  // namespace vq
