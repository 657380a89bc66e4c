// The Sprites material on the recorded null device: which sub-class a description gets, and
// what a sprite batch asks of the device (vertex locks, index lists, draws) for plain sprites
// and for snow and rain in their weather volumes.
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using namespace spritevertex;

const ZMaterialClassRegistration& SpritesRegistration() {
  const ZMaterialClassRegistration* r = GetMaterialFactoryRegistry().Find("Sprites");
  EXPECT_NE(r, nullptr) << "the Sprites class registers itself";
  return *r;
}

TEST(SpritesMaterial, SubClassesFollowTheRecordKind) {
  ZRenderMaterialClassSpritesD3D sprites(SpritesRegistration(), nullptr, nullptr, nullptr);
  struct Case {
    std::uint16_t objectType, subType;
    const char* kind;  // null: no sub-class
  } cases[] = {{2, 1, "array"}, {2, 5, "array"}, {2, 6, "array"}, {2, 7, "array"}, {2, 3, "snow"},
               {2, 4, "rain"},  {2, 0, nullptr}, {2, 2, nullptr}, {2, 8, nullptr}, {8, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.objectType) + "/" + std::to_string(c.subType));
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(sprites.CreateSubClass("S", c.objectType, c.subType, 0));
    if (!c.kind) {
      EXPECT_EQ(sub, nullptr);
      continue;
    }
    ASSERT_NE(sub, nullptr);
    const std::string kind = dynamic_cast<ZRenderMaterialSubClassSpritesArrayD3D*>(sub.get())       ? "array"
                             : dynamic_cast<ZRenderMaterialSubClassSpritesArraySnowD3D*>(sub.get()) ? "snow"
                             : dynamic_cast<ZRenderMaterialSubClassSpritesArrayRainD3D*>(sub.get()) ? "rain"
                                                                                                    : "?";
    EXPECT_EQ(kind, c.kind);
  }
}

// One sprite prim of `kind` drawn through the material: class, sub-class, a material instance
// whose layer 0 holds the sprite binder of the project's Sprites effect, the render object
// and its instance on a sprite entry.
struct SpritesDraw : test::EffectTest {
  std::unique_ptr<ZRenderMaterialResourceD3DFX> resource;
  std::unique_ptr<ZRenderMaterialClassSpritesD3D> sprites;
  std::unique_ptr<ZRenderMaterialSubClassD3D> sub;
  std::unique_ptr<ZRenderMaterialInstanceD3D> material;
  std::unique_ptr<ZRenderObject> object;
  std::unique_ptr<ZRenderObjectInstance> instance;
  std::unique_ptr<ZRenderEntrySprite> entry;
  std::uint8_t prim[20] = {};
  PrimRef ref = 0;
  ZMaterialDrawContext context;

  void Make(std::uint32_t kind) {
    shared->Create(*manager);
    resource = MakeResource(true);
    ZEffectEntryD3DFX* effect = resource->FindOrCompileEffect("Sprites00.fx", {});
    ASSERT_NE(effect, nullptr);
    prim[0] = prim[1] = 1;
    StoreLE16(prim + primdata::kType, primdata::kTypeSprite);
    StoreLE32(prim + primdata::sprite::kKind, kind);
    ref = AddDirectPrimRef(prim, sizeof prim);
    sprites = std::make_unique<ZRenderMaterialClassSpritesD3D>(SpritesRegistration(), manager, shared, nullptr);
    sub.reset(sprites->CreateSubClass("S", 2, std::uint16_t(kind), 0));
    ASSERT_NE(sub, nullptr);
    ZRenderMaterialRecord record;
    record.objectType = 2;
    record.subType = kind;
    material = std::make_unique<ZRenderMaterialInstanceD3D>("M", sub.get(), record);
    auto pair = std::make_unique<ZRenderBinderListPair>();
    std::vector<std::unique_ptr<ZRenderBinder>> binders;
    binders.push_back(std::make_unique<ZRenderMaterialBinderSpriteD3DFX>(effect->effect.get(), nullptr));
    pair->material.Assign(std::move(binders));
    material->SetBinderPair(0, std::move(pair));
    object.reset(sub->CreateRenderObject(ref, *material));
    ASSERT_NE(object, nullptr);
    instance.reset(object->CreateInstance(0));
    ZRenderEntryRequest request;
    request.m_lKey = ref;
    entry = std::make_unique<ZRenderEntrySprite>(request);
    instance->SetEntry(entry.get());
  }
  void TearDown() override {
    instance.reset();
    object.reset();
    material.reset();
    sub.reset();
    sprites.reset();
    resource.reset();
    entry.reset();
    if (ref) ReleaseDirectPrimRef(ref);
    test::EffectTest::TearDown();
  }
  // The primitive counts of the draws since the log was cleared.
  std::vector<std::uint32_t> Draws() const {
    std::vector<std::uint32_t> counts;
    for (const d3d9::RecordedCall& call : log->Calls())
      if (call.name == "DrawIndexedPrimitive") counts.push_back(std::uint32_t(std::stoul(call.args.back())));
    return counts;
  }
};

TEST_F(SpritesDraw, FiveThousandQuadsDrawInBatchesOfTwoThousandAndFortyEight) {
  Make(kKindQuad);
  std::vector<primsprite::ZSpriteQuadRecord> records(5000, primsprite::ZSpriteQuadRecord{{0, 0, 10}, 1, 0, ~0u});
  primsprite::ZSpriteBlock block{5000, 0, records.data()};
  entry->SetSpriteBlock(&block);
  log->Clear();
  instance->Draw(context);
  EXPECT_EQ(Draws(), (std::vector<std::uint32_t>{2 * 2048, 2 * 2048, 2 * 904}));
  EXPECT_EQ(log->Count("SetStreamSource"), 3u);

  // An empty block and a missing one draw nothing.
  block.count = 0;
  log->Clear();
  instance->Draw(context);
  entry->SetSpriteBlock(nullptr);
  instance->Draw(context);
  EXPECT_TRUE(Draws().empty());
}

// A light overlay's flare element, made into a quad block and placed in front of a turned
// camera as the camera pass does, draws as one quad of four 24-byte vertices.
TEST_F(SpritesDraw, AFlareElementDrawsAsOneQuad) {
  Make(kKindQuad);
  vq::ZSpriteBlock element;
  element.count = 1;
  element.sprite.SetExtent(0.3f);
  element.sprite.SetColour(0xC0FFFFFFu);
  ZScreenSprite screen;
  const primsprite::ZSpriteBlock* block = screen.Build(element);
  ASSERT_NE(block, nullptr);
  entry->SetSpriteBlock(block);
  ZMatPos camera;
  ZMat3::SetAxisAngleDeg(camera.rot, 30.0f, ZVec3{0.0f, 1.0f, 0.0f});
  camera.pos = ZVec3{2.0f, 0.0f, 5.0f};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  context.m_ObjectTransform = ZScreenSprite::WorldPlacement(identity, ZVec3{0.5f, 0.5f, 6.0f}, camera);
  context.m_ViewTransform = camerapass::ViewTransform(camera);
  log->Clear();
  instance->Draw(context);
  EXPECT_EQ(Draws(), (std::vector<std::uint32_t>{2}));
  int quadLocks = 0;
  for (const std::string& lock : log->Texts("Lock")) quadLocks += lock.find(", 96, ") != std::string::npos;
  EXPECT_EQ(quadLocks, 1) << "four vertices of 24 bytes";

  // An overlay element with no record queues nothing the material could draw.
  element.count = 0;
  EXPECT_EQ(screen.Build(element), nullptr);
}

TEST_F(SpritesDraw, OnlyLiveParticlesTakeQuadsInTheDraw) {
  Make(kKindParticle);
  std::vector<std::uint32_t> table(128, 0xFFFFFFFFu);
  ZSpriteParticleRecord particles[3] = {};
  particles[0].death = 1e6f;
  particles[1].death = -1.0f;  // long dead
  particles[2].death = 1e6f;
  ZSpriteParticleBlock block{};
  block.header = {3, 0, particles};
  block.colourCycles = 1;
  block.colourTable = table.data();
  entry->SetSpriteBlock(&block.header);
  log->Clear();
  instance->Draw(context);
  EXPECT_EQ(Draws(), (std::vector<std::uint32_t>{4}));
}

TEST_F(SpritesDraw, FullVolumesShareOneListAndPartialVolumesFilterTheirFlakes) {
  Make(kKindSnow);
  ZSnowFlakeRecord flakes[4] = {};
  const std::uint32_t cells[4] = {0u, 1u, 3u, 0x10u};
  for (int i = 0; i < 4; ++i) flakes[i].cellMask = cells[i];
  ZSpriteWeatherVolume full{}, one{}, none{}, againFull{};
  full.mask = againFull.mask = kFullVolumeMask;
  one.mask = 1u;
  none.mask = 0x100u;  // selects only flakes of cell mask 0 and 0x100
  ZSpriteWeatherBlock block{};
  block.header = {4, 0, flakes};
  block.volumeCount = 4;
  block.volumes[0] = &one;
  block.volumes[1] = &full;
  block.volumes[2] = &none;
  block.volumes[3] = &againFull;
  entry->SetSpriteBlock(&block.header);
  log->Clear();
  instance->Draw(context);
  // Both full volumes first, from the one full list; then the mask-1 volume's two flakes and
  // the last volume's one.
  EXPECT_EQ(Draws(), (std::vector<std::uint32_t>{8, 8, 4, 2}));
}

TEST_F(SpritesDraw, ALargeRainBlockDrawsInBatchesThatFitTheBuffers) {
  Make(kKindRain);
  // 3,300 drops of 160 bytes would pass the 512 KiB dynamic vertex buffer in one lock.
  std::vector<ZRainDropRecord> drops(3300, ZRainDropRecord{});
  ZSpriteWeatherVolume full{};
  full.mask = kFullVolumeMask;
  ZSpriteWeatherBlock block{};
  block.header = {3300, 0, drops.data()};
  block.volumeCount = 1;
  block.volumes[0] = &full;
  entry->SetSpriteBlock(&block.header);
  log->Clear();
  instance->Draw(context);
  EXPECT_EQ(Draws(), (std::vector<std::uint32_t>{2 * 2048, 2 * 1252}));
}

}  // namespace
}  // namespace vq
