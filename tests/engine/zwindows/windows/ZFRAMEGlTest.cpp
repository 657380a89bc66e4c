// A frame and a picture on the OpenGL device (Mesa's llvmpipe, headless): a frame of nine pieces
// around an inner area of 20 x 10 pixels (corners, edges and centre recoloured after it is built,
// so the layout shows) and a picture of two blocks taken from picture data, placed by their own
// Draw through an orthographic view of 32 pixels per unit, their blocks drawn through the Sprites
// material with the project's Sprites effect (white texture), land on the pixels their layout
// says, and the frame matches the reference image tests/engine/zwindows/windows/data/frame_picture.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/test_zwindows_windows_gl); it then writes the image instead of
// comparing. The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel
// and a few scattered pixels, so a processor of another maker passes and a moved, missing or
// recoloured piece does not. Skips where no GL can be had.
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
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"
#include "tests/engine/zwindows/WindowsGlTest.h"
#include "tests/support/VqImageCompare.h"

namespace vq {
namespace {

using test::KeptBlocks;

class WindowsGl : public test::WindowsGlTest {
 protected:
  void TearDown() override {
    module.reset();
    WindowsGlTest::TearDown();
  }

  // Places a window object (aligned left-top) so that its left-top corner lands on target
  // pixel (x, y).
  void Place(ZWINOBJ* obj, int x, int y) {
    obj->UpdateBounds();
    obj->SetPosition(projection.centreX - kTarget / 2 + float(x) + 0.5f,
                     projection.centreY - kTarget / 2 + float(y) + 0.5f, 0.0f);
  }

  // Made in the test, after the system interface: current while it lives.
  std::unique_ptr<test::WindowPrimModule> module;
  ZPrimDataWriter writer;
};

TEST_F(WindowsGl, AFrameAndAPictureCoverThePixelsOfTheirLayout) {
  // Pictures: one sprite each for the frame's corners, edges and centre (textures 11, 12, 13),
  // and one of two blocks: red and green sprites of 8 x 8 side by side, a blue 16 x 4 one below.
  std::vector<PrimRef> pieceData;
  for (std::uint16_t t = 11; t <= 13; ++t) {
    const PrimRef sprite = writer.AddSprite(t, 5, 0);
    pieceData.push_back(writer.Add(ZPictureData::Write({{sprite, {test::Sprite2D(0, 0, 8, 8)}}})));
  }
  primsprite::ZSprite2DRecord red = test::Sprite2D(4, -4, 8, 8), green = test::Sprite2D(12, -4, 8, 8),
                              blue = test::Sprite2D(8, -10, 16, 4);
  red.colour = 0xFFFF0000u;
  green.colour = 0xFF00FF00u;
  blue.colour = 0xFF0000FFu;
  const PrimRef pictureData = writer.Add(
      ZPictureData::Write({{writer.AddSprite(5, 5, 0), {red, green}}, {writer.AddSprite(6, 5, 0), {blue}}}));
  module = std::make_unique<test::WindowPrimModule>();
  ASSERT_TRUE(module->Install(writer));

  ZGEOMREF pieces[ZFRAME::kPieces];
  for (int i = 0; i < ZFRAME::kPieces; ++i) {
    auto* piece = static_cast<ZWINPIC*>(root->CreateChildGeom("Piece", ZWINPIC::kClassConstant, 0));
    ASSERT_TRUE(piece && piece->SetPicturePrim(pieceData[i < 4 ? 0 : i < 8 ? 1 : 2]));
    piece->SetHidden(true);
    pieces[i] = Ref(piece);
  }
  auto* frame = static_cast<ZFRAME*>(root->CreateChildGeom("Frame", ZFRAME::kClassConstant, 0));
  ASSERT_TRUE(frame && frame->SetPieces(pieces, ZFRAME::kPieces));
  frame->SetSize(20, 10);
  ASSERT_EQ(frame->m_nSprites, 9);
  // Corners yellow, edges cyan, the centre magenta.
  for (int b = 0; b < frame->m_nBlocks; ++b) {
    const std::uint32_t texture = frame->GetPrimTexture(b);
    const std::uint32_t colour = texture == 11 ? 0xFFFFFF00u : texture == 12 ? 0xFF00FFFFu : 0xFFFF00FFu;
    auto* records = static_cast<primsprite::ZSprite2DRecord*>(frame->m_pBlocks[b].records);
    for (std::uint32_t i = 0; i < frame->m_pBlocks[b].count; ++i) records[i].colour = colour;
  }
  auto* picture = static_cast<ZWINPIC*>(root->CreateChildGeom("Picture", ZWINPIC::kClassConstant, 0));
  ASSERT_TRUE(picture && picture->SetPicturePrim(pictureData));
  // The frame's outer box (36 x 26) from (4, 4): x 4..39, y 4..29. The picture (16 x 12) from
  // (44, 40): red x 44..51, green x 52..59 on y 40..47, blue x 44..59 on y 48..51.
  Place(frame, 4, 4);
  Place(picture, 44, 40);
  KeptBlocks kept;
  for (ZWINOBJ* obj : {static_cast<ZWINOBJ*>(frame), static_cast<ZWINOBJ*>(picture)})
    ASSERT_TRUE(obj->CustomDraw(&kept, &view));
  ASSERT_EQ(kept.blocks.size(), 5u);
  DrawBlocks(kept.blocks);
  if (HasFatalFailure()) return;

  ExpectPixels({
      {4, 4, 0xFFFF00u, "the top-left corner's first pixel"},
      {11, 11, 0xFFFF00u, "the top-left corner's last pixel"},
      {12, 4, 0x00FFFFu, "the top edge's first pixel"},
      {31, 11, 0x00FFFFu, "the top edge's last pixel"},
      {32, 4, 0xFFFF00u, "the top-right corner"},
      {4, 12, 0x00FFFFu, "the left edge"},
      {12, 12, 0xFF00FFu, "the centre's first pixel"},
      {31, 21, 0xFF00FFu, "the centre's last pixel"},
      {39, 29, 0xFFFF00u, "the bottom-right corner's last pixel"},
      {40, 16, 0x000000u, "right of the frame"},
      {20, 30, 0x000000u, "below the frame"},
      {44, 40, 0xFF0000u, "the picture's red sprite"},
      {59, 47, 0x00FF00u, "the picture's green sprite"},
      {50, 50, 0x0000FFu, "the picture's blue sprite"},
      {50, 52, 0x000000u, "below the picture"},
  });

  ExpectFrameMatchesReference("tests/engine/zwindows/windows/data/frame_picture.png");
}

}  // namespace
}  // namespace vq
