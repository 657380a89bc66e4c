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
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqImageCompare.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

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

// A render module whose prim control makes sprite prims; current while it lives.
class SpritePrimModule final : public ZRenderModule {
 public:
  SpritePrimModule() : m_pPrevious(g_pRenderModule) {
    g_pRenderModule = this;
    const std::vector<std::uint8_t> empty = ZPrimDataWriter().Write();
    prims.InstallPrimData(empty, empty.size() + primdata::kDynamicReserve);
  }
  ~SpritePrimModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;

 private:
  ZRenderModule* m_pPrevious;
};

class TextGl : public test::SceneTest {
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
    module = std::make_unique<SpritePrimModule>();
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
    module.reset();
    sys.reset();
    CGlobalCom::Global().Clear();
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
  std::unique_ptr<SpritePrimModule> module;  // made after the system interface
  test::GlTestDevice gl;
  std::unique_ptr<ZSysInterface> sys;
  ZD3DSharedResources* shared = nullptr;
  ZGROUP* root = nullptr;
  ZCameraView view{};
  winsprites::Projection projection;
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
  // Vertex colours are halved by the sprite writer: yellow shows as 0x7F7F00.
  const struct {
    int x, y;
    std::uint32_t rgb;
    const char* what;
  } kPixels[] = {
      {6, 8, 0x7F7F00u, "a"},          {14, 8, 0x7F7F00u, "b"},          {27, 8, 0x7F7F00u, "1"},
      {10, 8, 0x000000u, "between a and b"}, {21, 8, 0x000000u, "the space"}, {6, 15, 0x000000u, "between the lines"},
      {6, 23, 0x7F7F00u, "d"},         {14, 23, 0x000000u, "the tab"},   {40, 8, 0x000000u, "after 1"},
  };
  for (const auto& p : kPixels) {
    SCOPED_TRACE(p.what);
    const std::uint32_t got = Pixel(p.x, p.y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), 2) << std::hex << got;
  }

  const char* source = std::getenv("VQ_SOURCE_DIR");
  const std::string reference =
      std::string(source ? source : "..") + "/tests/engine/zwindows/text/data/text_line.png";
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
