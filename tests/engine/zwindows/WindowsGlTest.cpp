/*
 * Draws 2D sprite blocks into a square render target and checks the result, either at single
 * pixels or against a stored image. SetUp opens the device, creates the shared render resources on
 * it, makes the scene root, and ends with the view and projection that tests use to place and draw
 * window objects. A test collects blocks from those objects, hands them to DrawBlocks, and then
 * reads the target back through the pixel or frame checks. DrawBlocks relies on the device and
 * shared resources, so it needs a SetUp that ran to its end.
 */
#include "tests/engine/zwindows/WindowsGlTest.h"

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

namespace vq::test {

// A skip or fatal failure returns from this function alone, so a fixture that extends SetUp must
// test IsSkipped() and HasFatalFailure() before it goes on. TearDown still runs in both cases.
void WindowsGlTest::SetUp() {
  std::string noGl;
  if (!gl.Open(std::uint32_t(target), noGl)) {
    // Without a d3d object the machine counts as having no GL and the test skips. If the object is
    // there but Open still failed, the test fails, so a broken device does not pass as a skip.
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
  // The scale is derived from screenWidth, which is read from a projection, hence the two calls:
  // the first supplies the width, the second takes in the new scale. For a 64 pixel target, scaleX
  // times screenWidth is 32, half the side.
  projection = winsprites::ProjectionOf(nullptr, &view);
  view.scaleX = float(target) / 2.0f / projection.screenWidth;
  projection = winsprites::ProjectionOf(nullptr, &view);
}

void WindowsGlTest::TearDown() {
  // SetUp may have ended before the shared resources existed, hence the check. They go before
  // gl.Close() because they were created on its manager.
  if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
  gl.Close();
  sys.reset();
  CGlobalCom::Global().Clear();
}

// The blocks hold plain pointers to sprite data, so the window objects they came from must still
// be alive here. The ASSERTs leave only this function; callers check HasFatalFailure() before they
// read the target.
void WindowsGlTest::DrawBlocks(const std::vector<KeptBlocks::Block>& blocks, ZTextureManagerD3D* textures,
                               std::uint16_t textureId, bool clear) {
  ZRenderMaterialResourceD3DFX resource(shared);
  resource.SetDevice(gl.manager);
  resource.SetShaderFolder(test::ProjectEffectFolder());
  resource.SetCacheFolder("");
  ZEffectEntryD3DFX* effect = resource.FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}});
  ASSERT_NE(effect, nullptr);
  d3dx9::Effect& fx = *effect->effect;
  ASSERT_EQ(fx.SetTechnique(fx.GetTechniqueByName("Sprites")), d3d9::kOk);
  // x and y as the view has them; depth 0..64 into the clip range (menu parts stand up to 36 deep).
  d3d9::Matrix projectionMatrix;
  projectionMatrix.m[0][0] = 1.0f;
  projectionMatrix.m[1][1] = 1.0f;
  // A part at depth 36 lands at 36 / 64 = 0.5625.
  projectionMatrix.m[2][2] = 1.0f / 64.0f;
  projectionMatrix.m[3][3] = 1.0f;
  fx.SetMatrix(fx.GetParameterByName("m44Proj"), projectionMatrix);

  // The bytes not set here or by the stores below stay zero.
  std::uint8_t prim[20] = {1, 1};
  StoreLE16(prim + primdata::kType, primdata::kTypeSprite);
  StoreLE32(prim + primdata::sprite::kKind, spritevertex::kKind2D);
  // No fog; translucent (blended by the texture's alpha) with a texture of a manager.
  StoreLE32(prim + primdata::sprite::kFlags, (1u << 20) | (textures ? 1u : 0u));
  StoreLE16(prim + primdata::sprite::kTextureId, textures ? textureId : 0);
  const PrimRef ref = AddDirectPrimRef(prim, sizeof prim);

  const ZMaterialClassRegistration* registration = GetMaterialFactoryRegistry().Find("Sprites");
  ASSERT_NE(registration, nullptr);
  ZRenderMaterialClassSpritesD3D sprites(*registration, gl.manager, shared, textures);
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
  if (clear) {
    // Opaque black, colour target only. Without `clear` the new blocks go over the picture of an
    // earlier call.
    ASSERT_EQ(device->Clear(0, nullptr, d3d9::clear::kTarget, 0xFF000000u, 1.0f, 0), d3d9::kOk);
  }
  device->BeginScene();
  ASSERT_EQ(sub->BeginLayer(0, 0), 0);
  gl.manager->SetVertexDeclaration(static_cast<ZRenderMaterialSubClassSpritesD3D&>(*sub).GetDeclaration());
  std::uint32_t passes = 0;
  ASSERT_EQ(fx.Begin(&passes), d3d9::kOk);
  ASSERT_EQ(fx.BeginPass(0), d3d9::kOk);
  for (const KeptBlocks::Block& b : blocks) {
    // One entry and one instance serve all blocks: the entry is pointed at the next block before
    // each Draw, and the context carries that block's placement. Blocks are drawn in list order,
    // so later ones land over earlier ones.
    entry.SetSpriteBlock(b.block);
    ZMaterialDrawContext context;
    context.m_ObjectTransform = b.placement;
    context.m_Projection = projectionMatrix;
    instance->Draw(context);
  }
  fx.EndPass();
  fx.End();
  device->EndScene();
  // The instance holds a pointer to `entry`, which was declared later and would be destroyed first
  // at the end of the scope, so the instance is dropped by hand. The object follows, and the prim
  // reference it was made from is released last.
  instance.reset();
  object.reset();
  ReleaseDirectPrimRef(ref);
}

RgbImage WindowsGlTest::Frame() {
  RgbImage image;
  image.width = target;
  image.height = target;
  image.rgb.resize(std::size_t(target * target * 3));
  const std::vector<std::uint32_t> pixels = gl.Pixels(std::uint32_t(target));
  for (int y = 0; y < target; ++y) {
    for (int x = 0; x < target; ++x) {
      const std::uint32_t argb = pixels[std::size_t(y * target + x)];
      std::uint8_t* p = image.At(x, y);
      // The pixel is ARGB with alpha in the top byte, which is dropped: 0xFFFF0000 becomes 255, 0,
      // 0.
      p[0] = std::uint8_t(argb >> 16);
      p[1] = std::uint8_t(argb >> 8);
      p[2] = std::uint8_t(argb);
    }
  }
  return image;
}

void WindowsGlTest::ExpectFrameMatchesReference(const char* path) {
  const char* source = std::getenv("VQ_SOURCE_DIR");
  // Without VQ_SOURCE_DIR the path starts at the parent of the working directory, which suits a
  // run from a build folder directly inside the source folder.
  const std::string reference = std::string(source ? source : "..") + "/" + path;
  const RgbImage frame = Frame();
  if (std::getenv("VQ_WRITE_REFERENCE")) {
    ASSERT_TRUE(WriteRgbImage(reference, frame));
    // The skip returns here, so a freshly written image is not compared with itself.
    GTEST_SKIP() << "wrote " << reference;
  }
  RgbImage expected;
  std::string error;
  ASSERT_TRUE(ReadRgbImage(reference, &expected, &error)) << error;
  const ImageComparison comparison = CompareImages(expected, frame);
  EXPECT_TRUE(comparison.Matches()) << comparison.Describe();
}

void WindowsGlTest::ExpectPixels(std::initializer_list<ExpectedPixel> pixels, int dx, int dy) {
  for (const ExpectedPixel& p : pixels) {
    // `what` may be null; the trace is then empty.
    SCOPED_TRACE(p.what ? p.what : "");
    const std::uint32_t got = Pixel(p.x + dx, p.y + dy);
    // Blue, green and red are checked separately, so one pixel can report several channels. An
    // expected 0x80 (128) accepts 126 to 130. The message gives the place as listed, before `dx`
    // and `dy` are added.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), 2)
          << "at " << p.x << "," << p.y << std::hex << " got " << got;
  }
}

}  // namespace vq::test
