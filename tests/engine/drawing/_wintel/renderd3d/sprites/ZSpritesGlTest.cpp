// The Sprites material on the OpenGL device (Mesa's llvmpipe, headless): a particle of the
// scene's layout, and a light overlay's flare element placed as the camera pass places it,
// drawn through the material instance and the project's Sprites effect cover the pixels of
// their quads in view space, in their colour, and nothing else. Skips where no GL can
// be had.
#include <gtest/gtest.h>

#include <cstring>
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
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using namespace spritevertex;

constexpr int kSpriteTarget = 64;

class SpritesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kSpriteTarget, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    shared = ZD3DSharedResources::CreateSharedResources();
    shared->Create(*gl.manager);
  }
  void TearDown() override {
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    gl.Close();
    sys.reset();
    CGlobalCom::Global().Clear();
  }

  std::uint32_t Pixel(int x, int y) { return gl.Pixel(x, y, kSpriteTarget); }

  ZSysFileWintel files;
  test::GlTestDevice gl;
  std::unique_ptr<ZSysInterface> sys;
  ZD3DSharedResources* shared = nullptr;
};

// Draws `block`, a block of records of `kind`, through a material instance of the Sprites
// class with the project's Sprites effect (identity projection: view x and y are the target's
// -1..1) into the target cleared black.
void DrawBlock(test::GlTestDevice& gl, ZD3DSharedResources* shared, std::uint32_t kind,
               const primsprite::ZSpriteBlock* block, ZMaterialDrawContext context) {
  ZRenderMaterialResourceD3DFX resource(shared);
  resource.SetDevice(gl.manager);
  resource.SetShaderFolder(test::ProjectEffectFolder());
  resource.SetCacheFolder("");
  ZEffectEntryD3DFX* effect = resource.FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}});
  ASSERT_NE(effect, nullptr);
  d3dx9::Effect& fx = *effect->effect;
  ASSERT_EQ(fx.SetTechnique(fx.GetTechniqueByName("Sprites")), d3d9::kOk);
  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  fx.SetMatrix(fx.GetParameterByName("m44Proj"), identity);

  std::uint8_t prim[20] = {1, 1};
  StoreLE16(prim + primdata::kType, primdata::kTypeSprite);
  StoreLE32(prim + primdata::sprite::kKind, kind);
  StoreLE32(prim + primdata::sprite::kFlags, 1u << 20);  // no fog
  const PrimRef ref = AddDirectPrimRef(prim, sizeof prim);

  const ZMaterialClassRegistration* registration = GetMaterialFactoryRegistry().Find("Sprites");
  ASSERT_NE(registration, nullptr);
  ZRenderMaterialClassSpritesD3D sprites(*registration, gl.manager, shared, nullptr);
  std::unique_ptr<ZRenderMaterialSubClassD3D> sub(sprites.CreateSubClass("S", 2, std::uint16_t(kind), 0));
  ASSERT_NE(sub, nullptr);
  ZRenderMaterialRecord record;
  ZRenderMaterialInstanceD3D material("M", sub.get(), record);
  auto pair = std::make_unique<ZRenderBinderListPair>();
  std::vector<std::unique_ptr<ZRenderBinder>> binders;
  binders.push_back(
      std::make_unique<ZRenderMaterialBinderSpriteD3DFX>(&fx, shared->Textures().white));
  pair->material.Assign(std::move(binders));
  material.SetBinderPair(0, std::move(pair));
  std::unique_ptr<ZRenderObject> object(sub->CreateRenderObject(ref, material));
  std::unique_ptr<ZRenderObjectInstance> instance(object->CreateInstance(0));
  ZRenderEntryRequest request;
  request.m_lKey = ref;
  ZRenderEntrySprite entry(request);
  instance->SetEntry(&entry);
  entry.SetSpriteBlock(block);

  d3d9::Device* device = gl.device;
  ASSERT_EQ(device->Clear(0, nullptr, d3d9::clear::kTarget, 0xFF000000u, 1.0f, 0), d3d9::kOk);
  device->BeginScene();
  ASSERT_EQ(sub->BeginLayer(0, 0), 0) << "the test material has no layer objects; the effect is begun by hand";
  gl.manager->SetVertexDeclaration(static_cast<ZRenderMaterialSubClassSpritesD3D&>(*sub).GetDeclaration());
  std::uint32_t passes = 0;
  ASSERT_EQ(fx.Begin(&passes), d3d9::kOk);
  ASSERT_EQ(fx.BeginPass(0), d3d9::kOk);
  context.m_Projection = identity;
  instance->Draw(context);
  fx.EndPass();
  fx.End();
  device->EndScene();

  instance.reset();
  object.reset();
  ReleaseDirectPrimRef(ref);
}

// A particle at the view's centre, 0.5 wide, coloured from its table (red): the pixels inside
// its quad take that red at its full strength (the writer halves it, the effect doubles it
// back), the pixels outside stay as cleared.
TEST_F(SpritesGl, AParticleQuadCoversItsSquareInItsColour) {
  std::vector<std::uint32_t> table(128, 0xFFFF0000u);
  ZSpriteParticleRecord particle{};
  particle.p0 = ZVec3{0.0f, 0.0f, 0.5f};
  particle.death = 1e6f;
  particle.startSize = 0.5f;
  ZSpriteParticleBlock block{};
  block.header = {1, 0, &particle};
  block.colourCycles = 1;
  block.colourTable = table.data();
  DrawBlock(gl, shared, kKindParticle, &block.header, ZMaterialDrawContext{});
  if (HasFatalFailure()) return;

  // The quad spans x and y from -0.25 to 0.25: pixels 24 to 40 of 64.
  const std::uint32_t centre = Pixel(kSpriteTarget / 2, kSpriteTarget / 2);
  EXPECT_NEAR(int((centre >> 16) & 0xFF), 0xFF, 2) << std::hex << centre;
  EXPECT_LE(int((centre >> 8) & 0xFF), 2) << std::hex << centre;
  EXPECT_NEAR(int((Pixel(26, 38) >> 16) & 0xFF), 0xFF, 2) << "inside, near a corner";
  EXPECT_EQ(Pixel(20, kSpriteTarget / 2) & 0xFFFFFF, 0u) << "left of the quad";
  EXPECT_EQ(Pixel(kSpriteTarget / 2, 44) & 0xFFFFFF, 0u) << "below the quad";
  EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0u);
}

// A light overlay's flare element (white, extent 0.25) at camera-space (0.25, 0, 0.5), placed
// for a turned and moved camera as the camera pass places it: its quad covers x 0.125 to 0.375
// and y -0.125 to 0.125 of the view (pixels 36 to 44 across, 28 to 36 down) in white, right of
// the centre and nowhere else.
TEST_F(SpritesGl, AFlareElementCoversItsSquareAtItsCameraSpacePoint) {
  vq::ZSpriteBlock element;
  element.count = 1;
  element.sprite.SetExtent(0.25f);
  element.sprite.SetColour(0xFFFFFFFFu);
  ZScreenSprite screen;
  const primsprite::ZSpriteBlock* block = screen.Build(element);
  ASSERT_NE(block, nullptr);
  ZMatPos camera;
  ZMat3::SetAxisAngleDeg(camera.rot, 75.0f, ZVec3{0.0f, 1.0f, 0.0f});
  camera.pos = ZVec3{3.0f, -1.0f, 8.0f};
  ZMat3 unturned;
  ZMat3::SetIdentity(unturned);
  ZMaterialDrawContext context;
  context.m_ObjectTransform = ZScreenSprite::WorldPlacement(unturned, ZVec3{0.25f, 0.0f, 0.5f}, camera);
  context.m_ViewTransform = camerapass::ViewTransform(camera);
  DrawBlock(gl, shared, kKindQuad, block, context);
  if (HasFatalFailure()) return;

  const std::uint32_t inside = Pixel(40, 32);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int((inside >> shift) & 0xFF), 0xFF, 2) << std::hex << inside;
  EXPECT_NEAR(int((Pixel(37, 29) >> 16) & 0xFF), 0xFF, 2) << "inside, near a corner";
  EXPECT_EQ(Pixel(kSpriteTarget / 2, kSpriteTarget / 2) & 0xFFFFFF, 0u) << "the centre";
  EXPECT_EQ(Pixel(46, 32) & 0xFFFFFF, 0u) << "right of the quad";
  EXPECT_EQ(Pixel(40, 25) & 0xFFFFFF, 0u) << "above the quad";
  EXPECT_EQ(Pixel(40, 39) & 0xFFFFFF, 0u) << "below the quad";
}

}  // namespace
}  // namespace vq
