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
#include "tests/support/VqImageCompare.h"

namespace vq {
namespace {

constexpr int kTarget = 64;
constexpr float kPixelsPerUnit = kTarget / 2.0f;  // the target spans view -1..1

// What an object's Draw hands over: each block with its placement.
class KeptBlocks final : public ZDrawBufferSimple {
 public:
  struct Block {
    const primsprite::ZSpriteBlock* block;
    ZMatPos placement;
  };
  void AddBatch(std::uint32_t, const void* batch, const ZMat3& rotation, const ZVec3& position, int, int,
                int) override {
    blocks.push_back({static_cast<const primsprite::ZSpriteBlock*>(batch), ZMatPos{rotation, position}});
  }
  std::vector<Block> blocks;
};

class WinObjGl : public test::SceneTest {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kTarget, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    LinkWindowClasses();
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    shared = ZD3DSharedResources::CreateSharedResources();
    shared->Create(*gl.manager);
    root = MakeRoot();
    // An orthographic camera at the origin whose view covers the whole screen.
    ZMat3::SetIdentity(view.rotation);
    view.position = ZVec3{0.0f, 0.0f, 0.0f};
    view.viewport[2] = 1.0f;
    view.viewport[3] = 1.0f;
    view.flags[0] = 1;
    projection = winsprites::ProjectionOf(nullptr, &view);
    view.scaleX = kPixelsPerUnit / projection.screenWidth;
    projection = winsprites::ProjectionOf(nullptr, &view);
  }
  void TearDown() override {
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    gl.Close();
    sys.reset();
    CGlobalCom::Global().Clear();
  }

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

  // Draws every kept block through a Sprites material instance of 2D sprites with the project's
  // effect, into the target cleared black.
  void DrawBlocks(const std::vector<KeptBlocks::Block>& blocks) {
    ZRenderMaterialResourceD3DFX resource(shared);
    resource.SetDevice(gl.manager);
    resource.SetShaderFolder(test::ProjectEffectFolder());
    resource.SetCacheFolder("");
    ZEffectEntryD3DFX* effect = resource.FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}});
    ASSERT_NE(effect, nullptr);
    d3dx9::Effect& fx = *effect->effect;
    ASSERT_EQ(fx.SetTechnique(fx.GetTechniqueByName("Sprites")), d3d9::kOk);
    // x and y as the view has them; depth 0..12 into the clip range.
    d3d9::Matrix projectionMatrix;
    projectionMatrix.m[0][0] = 1.0f;
    projectionMatrix.m[1][1] = 1.0f;
    projectionMatrix.m[2][2] = 1.0f / 12.0f;
    projectionMatrix.m[3][3] = 1.0f;
    fx.SetMatrix(fx.GetParameterByName("m44Proj"), projectionMatrix);

    std::uint8_t prim[20] = {1, 1};
    StoreLE16(prim + primdata::kType, primdata::kTypeSprite);
    StoreLE32(prim + primdata::sprite::kKind, spritevertex::kKind2D);
    StoreLE32(prim + primdata::sprite::kFlags, 1u << 20);  // no fog
    const PrimRef ref = AddDirectPrimRef(prim, sizeof prim);

    const ZMaterialClassRegistration* registration = GetMaterialFactoryRegistry().Find("Sprites");
    ASSERT_NE(registration, nullptr);
    ZRenderMaterialClassSpritesD3D sprites(*registration, gl.manager, shared, nullptr);
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(
        sprites.CreateSubClass("S", 2, std::uint16_t(spritevertex::kKind2D), 0));
    ASSERT_NE(sub, nullptr);
    ZRenderMaterialRecord record;
    ZRenderMaterialInstanceD3D material("M", sub.get(), record);
    auto pair = std::make_unique<ZRenderBinderListPair>();
    std::vector<std::unique_ptr<ZRenderBinder>> binders;
    binders.push_back(std::make_unique<ZRenderMaterialBinderSpriteD3DFX>(&fx, shared->Textures().white));
    pair->material.Assign(std::move(binders));
    material.SetBinderPair(0, std::move(pair));
    std::unique_ptr<ZRenderObject> object(sub->CreateRenderObject(ref, material));
    std::unique_ptr<ZRenderObjectInstance> instance(object->CreateInstance(0));
    ZRenderEntryRequest request;
    request.m_lKey = ref;
    ZRenderEntrySprite entry(request);
    instance->SetEntry(&entry);

    d3d9::Device* device = gl.device;
    ASSERT_EQ(device->Clear(0, nullptr, d3d9::clear::kTarget, 0xFF000000u, 1.0f, 0), d3d9::kOk);
    device->BeginScene();
    ASSERT_EQ(sub->BeginLayer(0, 0), 0);
    gl.manager->SetVertexDeclaration(static_cast<ZRenderMaterialSubClassSpritesD3D&>(*sub).GetDeclaration());
    std::uint32_t passes = 0;
    ASSERT_EQ(fx.Begin(&passes), d3d9::kOk);
    ASSERT_EQ(fx.BeginPass(0), d3d9::kOk);
    for (const KeptBlocks::Block& b : blocks) {
      entry.SetSpriteBlock(b.block);
      ZMaterialDrawContext context;
      context.m_ObjectTransform = b.placement;
      context.m_Projection = projectionMatrix;
      instance->Draw(context);
    }
    fx.EndPass();
    fx.End();
    device->EndScene();
    instance.reset();
    object.reset();
    ReleaseDirectPrimRef(ref);
  }

  test::RgbImage Frame() {
    test::RgbImage image;
    image.width = kTarget;
    image.height = kTarget;
    image.rgb.resize(std::size_t(kTarget * kTarget * 3));
    for (int y = 0; y < kTarget; ++y) {
      for (int x = 0; x < kTarget; ++x) {
        const std::uint32_t argb = gl.Pixel(x, y, kTarget);
        std::uint8_t* p = image.At(x, y);
        p[0] = std::uint8_t(argb >> 16);
        p[1] = std::uint8_t(argb >> 8);
        p[2] = std::uint8_t(argb);
      }
    }
    return image;
  }
  std::uint32_t Pixel(int x, int y) { return gl.Pixel(x, y, kTarget) & 0xFFFFFFu; }

  ZSysFileWintel files;
  test::GlTestDevice gl;
  std::unique_ptr<ZSysInterface> sys;
  ZD3DSharedResources* shared = nullptr;
  ZGROUP* root = nullptr;
  ZCameraView view{};
  winsprites::Projection projection;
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

  // Vertex colours are halved by the sprite writer: full red shows as 0x7F.
  const struct {
    int x, y;
    std::uint32_t rgb;
    const char* what;
  } kPixels[] = {
      {4, 4, 0x7F0000u, "red's top-left pixel"},     {19, 11, 0x7F0000u, "red's bottom-right pixel"},
      {3, 8, 0x000000u, "left of red"},             {12, 12, 0x000000u, "below red"},
      {40, 16, 0x007F00u, "green's centre"},        {34, 10, 0x007F00u, "green's top-left pixel"},
      {33, 16, 0x000000u, "left of green"},         {46, 16, 0x000000u, "right of green"},
      {59, 56, 0x000000u, "blue's position column"}, {20, 30, 0x000000u, "between the objects"},
  };
  for (const auto& p : kPixels) {
    SCOPED_TRACE(p.what);
    const std::uint32_t got = Pixel(p.x, p.y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), 2) << std::hex << got;
  }
  const std::uint32_t blueInside = Pixel(48, 56);
  EXPECT_GT(int(blueInside & 0xFF), 0x10) << std::hex << blueInside;
  EXPECT_EQ(blueInside & 0xFFFF00u, 0u) << std::hex << blueInside;

  const char* source = std::getenv("VQ_SOURCE_DIR");
  const std::string reference =
      std::string(source ? source : "..") + "/tests/engine/zwindows/objects/data/winobj_sprites.png";
  const test::RgbImage frame = Frame();
  if (std::getenv("VQ_WRITE_REFERENCE")) {
    ASSERT_TRUE(test::WriteRgbImage(reference, frame));
    GTEST_SKIP() << "wrote " << reference;
  }
  test::RgbImage expected;
  std::string error;
  ASSERT_TRUE(test::ReadRgbImage(reference, &expected, &error)) << error;
  const test::ImageComparison comparison = test::CompareImages(expected, frame);
  EXPECT_TRUE(comparison.Matches()) << comparison.Describe();
}

}  // namespace
}  // namespace vq
