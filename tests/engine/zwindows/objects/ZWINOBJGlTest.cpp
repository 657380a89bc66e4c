// Window objects on the OpenGL device (Mesa's llvmpipe, headless): three objects of 2D sprites
// (three colours, one at half alpha, three alignments) placed by their own Draw through an
// orthographic view of 32 pixels per unit, their blocks drawn through the Sprites material
// with the project's Sprites effect, land on the pixels their placement says, and the frame
// matches the reference image tests/engine/zwindows/objects/data/winobj_sprites.png. The
// alpha rides in the vertex colour; how it blends is the material's (this one draws opaque).
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/test_zwindows_objects_gl); it then writes the image instead of
// comparing. The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel
// and a few scattered pixels, so a processor of another maker passes and a moved, missing or
// recoloured object does not. Skips where no GL can be had.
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
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/WindowsGlTest.h"
#include "tests/support/VqImageCompare.h"

namespace vq {
namespace {

using test::KeptBlocks;

class WinObjGl : public test::WindowsGlTest {
 protected:
  // A window object of `w` x `h` pixels (two sprites side by side) of the colour, placed so
  // that its position lands on target pixel (x, y).
  ZWINOBJ* MakeObject(const char* name, int x, int y, int w, int h, std::uint32_t argb, std::uint8_t alignment) {
    auto* obj = static_cast<ZWINOBJ*>(root->CreateChildGeom(name, ZWINOBJ::kClassConstant, 0));
    EXPECT_NE(obj, nullptr);
    if (!obj || !obj->AllocSprites(2, 1)) return nullptr;
    for (int i = 0; i < 2; ++i) {
      primsprite::ZSprite2DRecord& s = obj->m_pSprites[i];
      s.position = ZVec3{float(w) * (0.25f + 0.5f * float(i)), -float(h) * 0.5f, 0.0f};
      s.width = float(w) * 0.5f;
      s.height = float(h);
      primsprite::InitSprite2DTexCoords(s);
    }
    obj->m_pBlocks[0] = {2, 0, obj->m_pSprites};
    // The test draws every block through one material of its own: the prim only has to be there.
    obj->m_pPrims[0] = 1;
    obj->m_nAlignment = alignment;
    obj->SetColor(argb, true);
    obj->UpdateBounds();
    obj->SetPosition(projection.centreX - kTarget / 2 + float(x) + 0.5f,
                     projection.centreY - kTarget / 2 + float(y) + 0.5f, 0.0f);
    return obj;
  }
};

TEST_F(WinObjGl, ObjectsCoverTheirAlignedBoxesInTheirColours) {
  // Red 16 x 8, left-top on (4, 4): x 4..19, y 4..11. Green 12 x 12 centred on (40, 16):
  // x 34..45, y 10..21. Blue 20 x 6 at half alpha, right-bottom on (60, 60): its box ends one
  // pixel before the position (the shift is floored past the edge), x 39..58, y 53..58.
  ZWINOBJ* red = MakeObject("red", 4, 4, 16, 8, 0xFFFF0000u, 0x11);
  ZWINOBJ* green = MakeObject("green", 40, 16, 12, 12, 0xFF00FF00u, 0x44);
  ZWINOBJ* blue = MakeObject("blue", 60, 60, 20, 6, 0xFF0000FFu, 0x22);
  ASSERT_TRUE(red && green && blue);
  blue->SetAlpha(128);
  KeptBlocks kept;
  for (ZWINOBJ* obj : {red, green, blue}) ASSERT_TRUE(obj->CustomDraw(&kept, &view));
  ASSERT_EQ(kept.blocks.size(), 3u);
  DrawBlocks(kept.blocks);
  if (HasFatalFailure()) return;

  ExpectPixels({
      {4, 4, 0xFF0000u, "red's top-left pixel"},     {19, 11, 0xFF0000u, "red's bottom-right pixel"},
      {3, 8, 0x000000u, "left of red"},             {12, 12, 0x000000u, "below red"},
      {40, 16, 0x00FF00u, "green's centre"},        {34, 10, 0x00FF00u, "green's top-left pixel"},
      {33, 16, 0x000000u, "left of green"},         {46, 16, 0x000000u, "right of green"},
      {59, 56, 0x000000u, "blue's position column"}, {20, 30, 0x000000u, "between the objects"},
  });
  const std::uint32_t blueInside = Pixel(48, 56);
  EXPECT_GT(int(blueInside & 0xFF), 0x10) << std::hex << blueInside;
  EXPECT_EQ(blueInside & 0xFFFF00u, 0u) << std::hex << blueInside;

  ExpectFrameMatchesReference("tests/engine/zwindows/objects/data/winobj_sprites.png");
}

}  // namespace
}  // namespace vq
