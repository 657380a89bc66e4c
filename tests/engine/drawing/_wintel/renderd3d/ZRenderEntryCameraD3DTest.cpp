/*
 * Records a camera's render pass against a small test scene and checks what comes out. Most tests
 * set the camera's mode or flags, call RecordPass and compare the command list, turned into text,
 * line by line, so both the commands and their order matter. The sprite tests instead let
 * SpriteDrawer hand a batch to the pass, then search the entry table for the sprite entries made
 * from it. SpriteDrawer is set up through static members that outlive a test, so a test that
 * points them at its own locals or changes the flag puts them back at its end.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"

#include <gtest/gtest.h>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/prim/ZPrimSprites.h"

#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZSpriteBlock.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/drawing/draw/ZDrawBuffer.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScenePassTest.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// A filter whose answers are plain fields, so a test can keep its pointer and change them between
// two recordings of the pass. With the defaults it asks for neither a glow nor a depth pass.
class GlowFilter final : public test::EmptyPostFilter {
 public:
  float GetGlowBrightness() const override { return brightness; }
  float GetGlowBlur() const override { return blur; }
  bool WantsOpaqueDepthPass() const override { return opaqueDepth; }
  float brightness = 0.0f;
  float blur = 0.0f;
  bool opaqueDepth = false;
};

// A geom that hands the pass one sprite batch of its own.
constexpr std::int32_t kSpriteDrawerConstant = 0x7E2003B1;  // base ZSTDOBJ

// The geom is created through its class constant and the tests never hold a typed pointer to it,
// so its inputs and its call counter are static. They are shared by every instance and by all
// tests in the program.
class SpriteDrawer : public ZGEOM {
  VQ_GEOM_CLASS(SpriteDrawer)
 public:
  void UpdateBounds() override {}
  bool HasCustomDraw() const override { return true; }
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView*) override {
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    // With `batch` null the address of the static `block` is passed, which lets a test recognise
    // its batch by pointer. The tests speak of a pair of flags: `flag` is the first, and the
    // second is the fixed 0 here.
    draw->AddBatch(sprite, batch ? batch : &block, rotation, position, renderKind, flag, 0);
    // Counts the calls so that a test expecting no entry can tell a batch that was refused from a
    // geom that was never asked to draw.
    ++calls;
    return true;
  }
  static inline PrimRef sprite = 0;
  static inline int renderKind = 0;
  static inline int flag = 0;
  static inline const void* batch = nullptr;  // none: `block`
  static inline ZVec3 position{0.0f, 0.0f, 0.0f};
  static inline primsprite::ZSpriteBlock block{};
  static inline int calls = 0;
};

// Registers the class under its constant, which is what lets CreateChildGeom build a SpriteDrawer
// from kSpriteDrawerConstant. The constant is given both to the entry and to the class info, and
// the two must agree.
ZGeomClassEntry s_SpriteDrawer(kSpriteDrawerConstant,
                               ZGeomClassInfo("SpriteDrawer", sizeof(SpriteDrawer), "ZSTDOBJ", kSpriteDrawerConstant),
                               &CreateGeomOfClass<SpriteDrawer>);
ZGeomClassEntry& SpriteDrawer::StaticClassEntry() { return s_SpriteDrawer; }

constexpr std::uint32_t kSeparateForeground = camerapass::kFlagSeparateForeground;
constexpr std::uint32_t kPostFilterOn = camerapass::kFlagPostFilter;

class CameraPassTest : public test::ScenePassTest {
 protected:
  CameraPassTest() : ScenePassTest(geomclass::ZGROUP, {1, 7}) {}

  // An object of the root group whose one mesh draws in the given view layers.
  // An object of the root group whose one mesh draws in the given view layers; `modelFlags`
  // is the model's flag byte.
  ZGEOM* AddObject(const char* name, std::uint8_t viewLayers, std::uint32_t modelFlags = 0) {
    // The view layers sit on the mesh, while `modelFlags` goes to the model that wraps it. The
    // geom reaches both through the render prim of its base geom. In the expected lines such an
    // object adds one item to list 1 and one to the first list 7 of the main passes.
    const PrimRef mesh = prims.AddMesh({.levels = 0xFF, .layers = viewLayers});
    ResolvePrimRef(mesh)[primdata::kMaterialId] = 1;
    ZGEOM* geom = root->CreateChildGeom(name, geomclass::ZSTDOBJ.classConstant, 0);
    geom->GetBaseGeom()->m_RenderPrim = prims.AddModel({mesh}, nullptr, modelFlags);
    return geom;
  }

  // Records the camera's pass; its commands as text, one line each.
  std::vector<std::string> RecordPass() { return RecordPassLines(); }
};

using Lines = std::vector<std::string>;

// The main passes of an empty scene: ambient, then opaque 6, 7, 8, then transparent 1, 7, 8.
const Lines kEmptyScene = {"View",          "DrawList 1 0", "DrawList 6 0", "DrawList 7 0",
                           "DrawList 8 0", "DrawList 1 0", "DrawList 7 0", "DrawList 8 0"};

// Takes `a` by value, so the shared expectations such as kEmptyScene stay unchanged and calls can
// be nested to chain several passes.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first number of a Clear line is the Direct3D clear mask: 1 is colour, 2 is depth and 3 is
// both. Black in mode 4 needs one clear of the whole screen, since bands and picture have the same
// colour. Any other colour needs each band cleared black and the picture cleared on its own. In
// both cases the camera's viewport is the last one set, so the scene draws inside it.
TEST_F(CameraPassTest, TheClearFollowsTheCamerasModeAndFlags) {
  const struct {
    const char* name;
    int mode;
    std::uint32_t flags;
    std::uint32_t clear, border;
    bool noLetterbox;
    Lines clears;
  } cases[] = {
      {"mode 0: colour with alpha 0", 0, 0, 0x123456, 0, false, {"Clear 3 00123456"}},
      {"mode 2: colour with alpha 255", 2, 0, 0x123456, 0, false, {"Clear 3 ff123456"}},
      {"mode 5: depth only", 5, 0, 0x123456, 0, false, {"Clear 2 00000000"}},
      {"mode 4, black: the whole screen, then the camera's viewport",
       4,
       0,
       0,
       0,
       false,
       {"Viewport 0 0 320 240", "Clear 3 00000000", "Viewport 0 30 320 180"}},
      {"mode 4, coloured: the bands, then the picture",
       4,
       0,
       0x0000ff,
       0,
       false,
       {"Viewport 0 0 320 30", "Clear 3 00000000", "Viewport 0 210 320 30", "Clear 3 00000000",
        "Viewport 0 30 320 180", "Clear 3 000000ff"}},
      {"mode 4 on a device without letterbox: as mode 0", 4, 0, 0x0000ff, 0, true, {"Clear 3 000000ff"}},
      {"bit 23 forces mode 0", 5, 1u << 23, 0x0000ff, 0, false, {"Clear 3 000000ff"}},
      {"bit 15: no clear", 0, 1u << 15, 0x0000ff, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera->m_lViewMode = c.mode;
    camera->m_lCameraFlags = kCameraActive | c.flags;
    // For 0x123456 the camera holds 0xAB123456, yet the expected clears are 00123456 in mode 0 and
    // ff123456 in mode 2, so the alpha comes from the mode. The black case holds 0xAB000000 and
    // must still count as black.
    camera->m_lClearColor = c.clear | 0xAB000000u;  // the top byte is not a colour
    // On the 320 by 240 screen the top edge is 0.125 * 240 = 30 and the height is 0.75 * 240 =
    // 180. The picture ends at 210, which leaves two bands of 30 rows, at 0 and at 210.
    camera->SetViewRect(0.0f, 0.125f, 1.0f, 0.75f);
    render->m_bNoLetterbox = c.noLetterbox;
    const Lines expected =
        Join(Join({"DefaultStates", "ColourWrite 7", "Target", "Viewport 0 30 320 180"}, c.clears), kEmptyScene);
    EXPECT_EQ(RecordPass(), expected);
  }
}

// The second number of a DrawList line is the count of items in that list. Drawn together, crate
// and hands give lists 1 and 7 two items each. Drawn apart, each list keeps one, and the hands
// come after the whole scene. That later pass clears depth but not colour, so the scene's depth
// cannot hide the hands, and it brackets its own projection with a push and a pop.
TEST_F(CameraPassTest, ForegroundItemsJoinTheSceneUnlessTheCameraDrawsThemApart) {
  AddObject("crate", viewlayer::kMain);
  AddObject("hands", viewlayer::kForeground);
  const Lines head = {"DefaultStates", "ColourWrite 7", "Target", "Viewport 0 0 320 240", "Clear 3 00000000", "View"};
  const Lines foregroundPass = {"Foreground 1", "Clear 2 00000000", "PushProjection", "Projection", "DrawList 1 1",
                                "DrawList 7 1",  "PopProjection",    "Foreground 0"};
  const struct {
    const char* name;
    std::uint32_t flags;
    Lines expected;
  } cases[] = {
      {"together: the main passes draw both",
       0,
       Join(head, {"DrawList 1 2", "DrawList 6 0", "DrawList 7 2", "DrawList 8 0", "DrawList 1 0", "DrawList 7 0",
                   "DrawList 8 0"})},
      {"apart: the main passes leave the hands for the foreground pass",
       kSeparateForeground,
       Join(Join(head, {"DrawList 1 1", "DrawList 6 0", "DrawList 7 1", "DrawList 8 0", "DrawList 1 0",
                        "DrawList 7 0", "DrawList 8 0"}),
            foregroundPass)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // kSeeTheWholeGroup is needed for the camera to find the objects under the root group. With
    // kCameraActive alone its walk finds none of them, and the lists would be empty.
    camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup | c.flags;
    EXPECT_EQ(RecordPass(), c.expected);
  }
}

// The glow pass needs both a brightness and a blur above zero: 0 and 1 give none, 1 and 0 give
// none, 1 and 1 give one. The depth pass needs both a filter that asks for it and an item in layer
// 9. If either is lacking, not even its target push is recorded. The number after PostFilter is 1
// only when the depth pass ran.
TEST_F(CameraPassTest, PostFilterPrePassesAndAnEmptyDepthPassLeavesNoTrace) {
  AddObject("crate", viewlayer::kMain);
  auto* filter = ZNEW GlowFilter();
  // The test goes on writing to the filter through its own pointer after handing it to the view,
  // so the filter has to stay alive for the whole loop.
  view->GiveFilter(filter);
  const Lines scene = {"DefaultStates", "ColourWrite 7", "Target",       "Viewport 0 0 320 240", "Clear 3 00000000",
                       "View",          "DrawList 1 1", "DrawList 6 0",         "DrawList 7 1",
                       "DrawList 8 0",  "DrawList 1 0", "DrawList 7 0",         "DrawList 8 0"};
  const Lines glowPass = {"PushTarget", "Target",       "ColourWrite 7", "Clear 1 ff000000", "Viewport 0 0 320 240",
                          "View",       "DrawList 1 0", "DrawList 4 0",  "PopTarget"};
  const Lines depthPass = {"PushTarget", "Target",       "Viewport 0 0 320 240", "Clear 1 ffffffff",
                           "View",       "DrawList 9 1", "DrawList 10 0",        "PopTarget"};
  const struct {
    const char* name;
    std::uint32_t flags;
    float brightness, blur;
    bool opaqueDepth;
    bool depthLayer;  // the material draws in the opaque depth layer (9)
    Lines expected;
  } cases[] = {
      {"the camera's filter switch off: no filter passes", 0, 1.0f, 1.0f, true, true, scene},
      {"no glow, no depth items: only the filter, told it has no depth image", kPostFilterOn, 0.0f, 1.0f, true,
       false, Join(scene, {"PostFilter 0"})},
      {"depth items the filter does not want: only the filter", kPostFilterOn, 0.0f, 0.0f, false, true,
       Join(scene, {"PostFilter 0"})},
      {"a glow without blur runs no glow pass; the depth pass stays", kPostFilterOn, 1.0f, 0.0f, true, true,
       Join(Join(scene, depthPass), {"PostFilter 1"})},
      {"glow pre-pass", kPostFilterOn, 1.0f, 1.0f, false, false, Join(Join(scene, glowPass), {"PostFilter 0"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup | c.flags;
    filter->brightness = c.brightness;
    filter->blur = c.blur;
    filter->opaqueDepth = c.opaqueDepth;
    // Sets or removes the layer in every round, because the material is shared by all cases and
    // would otherwise keep the layer from the round before.
    material.SetBinderPair(9, c.depthLayer ? std::make_unique<ZRenderBinderListPair>() : nullptr);
    EXPECT_EQ(RecordPass(), c.expected);
  }
}

// The colour write masks are Direct3D channel bits: 7 is red, green and blue, 8 is alpha alone and
// 15 is all four. The mask is therefore built in the target's alpha: a fill sets alpha to 0, then
// list 13 draws with only alpha enabled. The mask must be finished and the full write mask
// restored before StretchRect copies the scene and the remaining lists draw. The stencil work
// comes earlier, between its own target push and pop.
TEST_F(CameraPassTest, RefractiveEntriesMaskTheirAreaAndCopyTheScene) {
  AddObject("crate", viewlayer::kMain);
  // The model flag 0x20 is the only difference from the crate, so the extra commands in the
  // expected list come from it.
  AddObject("glass", viewlayer::kMain, 0x20);
  camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
  // The glass draws in the ambient and transparent lists with the crate; its mask layer (13)
  // is not one of its material's.
  // As a reflector without the planar bit it has its stencil mark (its material has no ZFill
  // layer: an empty list) and no reflection.
  EXPECT_EQ(RecordPass(), (Lines{"DefaultStates", "ColourWrite 7", "PushTarget", "Target", "Clear 3 ff000000", "Viewport 0 0 320 240",
                                 "View", "StencilMark", "StencilRef 1", "DrawList 0 0", "ClearDepth",
                                 "InvertCulling 1", "InvertCulling 0", "EndStencil", "PopTarget", "Target",
                                 "Viewport 0 0 320 240", "Clear 3 00000000", "View",
                                 "DrawList 1 2", "Fill 00000000 writes 8", "ColourWrite 8", "DrawList 13 0",
                                 "ColourWrite 15", "StretchRect", "DrawList 6 0", "DrawList 7 2", "DrawList 8 0",
                                 "DrawList 1 0", "DrawList 7 0", "DrawList 8 0"}));
}

// Custom draws are called with the batch interface geoms write into; a particle batch whose
// material is a particle sprite prim becomes a keyed sprite entry holding the batch; a batch of
// another render kind (another record layout) none.
TEST_F(CameraPassTest, ParticleBatchesOfCustomDrawsBecomeSpriteEntries) {
  SpriteDrawer::sprite = prims.AddSprite();
  StoreLE32(ResolvePrimRef(SpriteDrawer::sprite) + primdata::sprite::kKind, 7);
  root->CreateChildGeom("sparks", kSpriteDrawerConstant, 0);
  camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
  // Compares addresses, so it counts only entries that hold the caller's own block and not a copy
  // of it. The kind is tested first because the cast to a sprite entry is valid only for that
  // kind.
  const auto entriesHolding = [this](const void* block) {
    int n = 0;
    ZRenderEntryTable& table = draw->GetEntryTable();
    for (std::uint32_t i = 0; i < table.GetEntryCount(); ++i) {
      const ZRenderEntry* entry = table.GetListedEntry(i);
      if (entry->GetKind() == kRenderEntrySprite && static_cast<const ZRenderEntrySprite*>(entry)->GetSpriteBlock() == block)
        ++n;
    }
    return n;
  };
  for (const int kind : {9, 7}) {
    SCOPED_TRACE(kind);
    SpriteDrawer::renderKind = kind;
    SpriteDrawer::calls = 0;
    RecordPass();
    // The geom must have been asked to draw for both render kinds. Only then does a count of 0 for
    // kind 9 mean that the batch was turned down.
    EXPECT_EQ(SpriteDrawer::calls, 1);
    EXPECT_EQ(entriesHolding(&SpriteDrawer::block), kind == 7 ? 1 : 0);
  }
}

// A window object's block of 2D sprites (flags 1 and 0, its layer in the render-kind slot) under
// a 2D sprite prim becomes a keyed sprite entry holding the block itself; with other flags, a
// layer outside 1..16 or under a sprite prim of another kind none.
TEST_F(CameraPassTest, SpriteBlocksOfWindowObjectsBecomeSpriteEntries) {
  SpriteDrawer::sprite = prims.AddSprite();
  root->CreateChildGeom("window", kSpriteDrawerConstant, 0);
  camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
  const auto entriesHolding = [this](const void* block) {
    int n = 0;
    ZRenderEntryTable& table = draw->GetEntryTable();
    for (std::uint32_t i = 0; i < table.GetEntryCount(); ++i) {
      const ZRenderEntry* entry = table.GetListedEntry(i);
      if (entry->GetKind() == kRenderEntrySprite && static_cast<const ZRenderEntrySprite*>(entry)->GetSpriteBlock() == block)
        ++n;
    }
    return n;
  };
  // Layers 1 and 16 are the two ends of the accepted range, and 0 and 17 lie just outside it. Each
  // refused case breaks a single condition and keeps the others valid, so a failure points at the
  // check that went wrong.
  const struct {
    std::uint32_t kind;
    int layer, flag;
    bool drawn;
  } cases[] = {{spritevertex::kKind2D, 16, 1, true}, {spritevertex::kKind2D, 1, 1, true},
               {spritevertex::kKind2D, 3, 0, false}, {spritevertex::kKind2D, 0, 1, false},
               {spritevertex::kKind2D, 17, 1, false}, {spritevertex::kKindQuad, 3, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.layer << " " << c.flag);
    StoreLE32(ResolvePrimRef(SpriteDrawer::sprite) + primdata::sprite::kKind, c.kind);
    SpriteDrawer::renderKind = c.layer;
    SpriteDrawer::flag = c.flag;
    SpriteDrawer::calls = 0;
    // Empties the table first, so that the count below is of this pass alone and not of entries
    // made by an earlier accepted case.
    draw->ReleaseAllEntries();
    RecordPass();
    EXPECT_EQ(SpriteDrawer::calls, 1);
    EXPECT_EQ(entriesHolding(&SpriteDrawer::block), c.drawn ? 1 : 0);
  }
  // The flag is static, and the particle batch test never sets it itself, so it has to go back to
  // 0 here.
  SpriteDrawer::flag = 0;
}

// A particle box's draw record (render kind 9, flags 1 and 0) whose material is a snow sprite
// prim becomes a keyed sprite entry holding a weather block made from it; the same record with
// flags 0 and 0 (a light overlay's) or under a material of another sprite kind none.
TEST_F(CameraPassTest, ParticleBoxDrawsOfCustomDrawsBecomeWeatherEntries) {
  SpriteDrawer::sprite = prims.AddSprite();
  root->CreateChildGeom("snow", kSpriteDrawerConstant, 0);
  camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
  // Each particle takes eight 32-bit words, so two particles take 16 and the second one starts at
  // word 8. The words are unsigned integers, so a float is stored by its bit pattern and not by
  // its value.
  std::vector<std::uint32_t> particles(2 * 8, 0);
  particles[8] = std::bit_cast<std::uint32_t>(0.5f);  // the second particle's x
  ZParticleBoxFaces faces{};
  ZParticleBoxDraw record{};
  record.count = 2;
  record.particles = particles.data();
  record.colour = -1;
  record.entries = 1;
  record.entry[0] = &faces;
  // The record, its particles and its faces are all locals of this test, reached through a static
  // pointer. They must live through every RecordPass below, and the pointer must be cleared before
  // they go.
  SpriteDrawer::batch = &record;
  SpriteDrawer::renderKind = kParticleBoxRenderKind;
  // Treats the block of every sprite entry as a weather block. That holds because the scene's one
  // sprite source is the SpriteDrawer and the table is emptied before each pass.
  const auto weatherEntries = [this]() {
    std::vector<const spritevertex::ZSpriteWeatherBlock*> blocks;
    ZRenderEntryTable& table = draw->GetEntryTable();
    for (std::uint32_t i = 0; i < table.GetEntryCount(); ++i) {
      const ZRenderEntry* entry = table.GetListedEntry(i);
      if (entry->GetKind() != kRenderEntrySprite) continue;
      const void* block = static_cast<const ZRenderEntrySprite*>(entry)->GetSpriteBlock();
      if (block) blocks.push_back(static_cast<const spritevertex::ZSpriteWeatherBlock*>(block));
    }
    return blocks;
  };
  // Rain is accepted as well as snow. The second case differs from the first only in the flag, and
  // the last only in the sprite kind.
  const struct {
    std::uint32_t kind;
    int flag;
    bool drawn;
  } cases[] = {{spritevertex::kKindSnow, 1, true}, {spritevertex::kKindSnow, 0, false},
               {spritevertex::kKindRain, 1, true}, {spritevertex::kKindParticle, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.flag);
    StoreLE32(ResolvePrimRef(SpriteDrawer::sprite) + primdata::sprite::kKind, c.kind);
    SpriteDrawer::flag = c.flag;
    SpriteDrawer::calls = 0;
    draw->ReleaseAllEntries();
    RecordPass();
    EXPECT_EQ(SpriteDrawer::calls, 1);
    const auto blocks = weatherEntries();
    // Has to be an assertion that stops the test, since the lines below read blocks[0].
    ASSERT_EQ(blocks.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_NE(static_cast<const void*>(blocks[0]), static_cast<const void*>(&record)) << "a block of its own";
    EXPECT_EQ(blocks[0]->header.count, 2u);
    EXPECT_EQ(blocks[0]->volumeCount, 1u);
    // Snow and rain blocks use different record types, so the pointer must be cast to the right
    // one before it is indexed. Record 1 is read because the first particle is all zeros, while
    // the second carries the one value set above, 0.5.
    const float x = c.kind == spritevertex::kKindSnow
                        ? static_cast<const spritevertex::ZSnowFlakeRecord*>(blocks[0]->header.records)[1].position.x
                        : static_cast<const spritevertex::ZRainDropRecord*>(blocks[0]->header.records)[1].position.x;
    EXPECT_FLOAT_EQ(x, 0.5f);
  }
  // Clears the pointer to the local record. The flag must also return to 0, because the screen
  // sprite test relies on that value without setting it.
  SpriteDrawer::batch = nullptr;
  SpriteDrawer::flag = 0;
}

// A screen sprite batch (render kind 9, flags 0 and 0: a light overlay's flare element) whose
// material is a quad sprite prim becomes a keyed sprite entry holding a quad block made from its
// record, placed where its camera-space point lies for the turned and moved camera; under a
// material of another sprite kind, or holding no record, none.
TEST_F(CameraPassTest, ScreenSpriteBatchesOfCustomDrawsBecomeQuadEntriesAtTheirCameraSpacePoint) {
  SpriteDrawer::sprite = prims.AddSprite();
  root->CreateChildGeom("flare", kSpriteDrawerConstant, 0);
  camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
  ZMat3 turn;
  // The camera is both turned and moved, so that leaving out either the rotation or the
  // translation would put the entry in the wrong place.
  ZMat3::SetAxisAngleDeg(turn, 60.0f, ZVec3{0.0f, 1.0f, 0.0f});
  camera->SetWorldTransform(turn, ZVec3{4.0f, 1.0f, -2.0f});
  ZSpriteBlock element;
  element.count = 1;
  element.sprite.SetExtent(0.5f);
  element.sprite.SetColour(0x40FFFFFFu);
  SpriteDrawer::batch = &element;
  // The same render kind as a particle box draw. With the static flag at 0, the batch is taken as
  // a screen sprite and not as a box record.
  SpriteDrawer::renderKind = kParticleBoxRenderKind;
  // This point is in the camera's frame, not in the world. The turn about the y axis leaves y
  // alone, so the entry should lie at world height 1 + (-2) = -1.
  SpriteDrawer::position = ZVec3{1.0f, -2.0f, 6.0f};
  // Returns the entries and not just their blocks, because the test also checks where each entry
  // was placed and how it is turned.
  const auto quadEntries = [this]() {
    std::vector<const ZRenderEntrySprite*> found;
    ZRenderEntryTable& table = draw->GetEntryTable();
    for (std::uint32_t i = 0; i < table.GetEntryCount(); ++i) {
      const ZRenderEntry* entry = table.GetListedEntry(i);
      if (entry->GetKind() == kRenderEntrySprite && static_cast<const ZRenderEntrySprite*>(entry)->GetSpriteBlock())
        found.push_back(static_cast<const ZRenderEntrySprite*>(entry));
    }
    return found;
  };
  const struct {
    std::uint32_t kind;
    int count;
    bool drawn;
  } cases[] = {{spritevertex::kKindQuad, 1, true}, {spritevertex::kKindQuad, 0, false},
               {spritevertex::kKindSnow, 1, false}, {spritevertex::kKindParticle, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.count);
    StoreLE32(ResolvePrimRef(SpriteDrawer::sprite) + primdata::sprite::kKind, c.kind);
    element.count = c.count;
    SpriteDrawer::calls = 0;
    draw->ReleaseAllEntries();
    RecordPass();
    EXPECT_EQ(SpriteDrawer::calls, 1);
    const auto entries = quadEntries();
    ASSERT_EQ(entries.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const auto* block = static_cast<const primsprite::ZSpriteBlock*>(entries[0]->GetSpriteBlock());
    EXPECT_NE(static_cast<const void*>(block), static_cast<const void*>(&element)) << "a block of its own";
    ASSERT_EQ(block->count, 1u);
    const auto& quad = *static_cast<const primsprite::ZSpriteQuadRecord*>(block->records);
    EXPECT_EQ(quad.size, 0.5f);
    EXPECT_EQ(quad.colour, 0x40FFFFFFu);
    // The entry's point, taken back into the camera's frame, is the batch's.
    ZVec3 relative, local;
    // Undoes the placement in reverse order: first the camera's position is taken off, then the
    // rotation is inverted. The result should be the batch's point again, (1, -2, 6), within the
    // rounding error of the matrix work.
    ZVec3::Sub(relative, entries[0]->GetTransform().pos, ZVec3{4.0f, 1.0f, -2.0f});
    ZMat3::InvRotateVec(local, relative, turn);
    EXPECT_NEAR(local.x, 1.0f, 1e-4f);
    EXPECT_NEAR(local.y, -2.0f, 1e-4f);
    EXPECT_NEAR(local.z, 6.0f, 1e-4f);
    // For a turn of 60 degrees about y, both elements compared here are cos 60 = 0.5. An entry
    // left unturned would have 1 in both places.
    EXPECT_NEAR(entries[0]->GetTransform().rot.row0.x, turn.row0.x, 1e-5f) << "turned with the camera";
    EXPECT_NEAR(entries[0]->GetTransform().rot.row2.z, turn.row2.z, 1e-5f) << "turned with the camera";
  }
  // `element` is a local, so the static pointer must not outlive it. The position goes back to the
  // origin, its initial value, for the tests that do not set one.
  SpriteDrawer::batch = nullptr;
  SpriteDrawer::position = ZVec3{0.0f, 0.0f, 0.0f};
}

TEST_F(CameraPassTest, TheSceneSaysWhetherDropShadowsFadeWithTheLight) {
  CCom values;
  scene->SetLevelValues(&values);
  // IsDotFadeOn is static, so the answer belongs to the class and not to one entry. Running 1 and
  // then 0 checks that the setting can be turned off again as well as on.
  for (const std::int32_t value : {1, 0}) {
    SCOPED_TRACE(value);
    values.SetIntTyped("PC_XBOX_EnableDotFadeDropShadows", value, 2);  // type l
    // Drops the camera's entry so that the next call has to create it anew, with the value just
    // set in the scene. No pass is recorded in this test.
    draw->ReleaseAllEntries();
    ASSERT_NE(draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr), nullptr);
    EXPECT_EQ(ZRenderEntryCameraD3D::IsDotFadeOn(), value != 0);
  }
  values.SetIntTyped("PC_XBOX_EnableDotFadeDropShadows", 1, 2);
  ASSERT_NE(draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr), nullptr);
  // Takes the scene's pointer to the local `values` away, which both sets up the last check and
  // keeps the scene from pointing at a dead object after the test.
  scene->SetLevelValues(nullptr);
  draw->ReleaseAllEntries();
  ASSERT_NE(draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr), nullptr);
  EXPECT_FALSE(ZRenderEntryCameraD3D::IsDotFadeOn()) << "a scene without the value";
}

// The camera walks rooms and no room holds it, so its walk finds neither object; a geom on
// its always-draw list is drawn all the same, one off the list is not, nor a listed geom that
// is hidden.
TEST_F(CameraPassTest, AlwaysDrawnGeomsAreDrawnWhateverTheWalkFinds) {
  ZGEOM* kept = AddObject("kept", viewlayer::kMain);
  ZGEOM* other = AddObject("other", viewlayer::kMain);
  camera->m_lCameraFlags = kCameraActive;
  const struct {
    const char* name;
    bool listed, hidden;
    const char* ambient;  // the ambient layer's draw list
  } cases[] = {
      {"not listed", false, false, "DrawList 1 0"},
      {"listed", true, false, "DrawList 1 1"},
      {"listed but hidden", true, true, "DrawList 1 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taking the geom off the list in every round gives each case the same start. In the first
    // round it is not on the list yet, so the call must also cope with that.
    camera->RemoveAlwaysDrawGeom(GetRefFromGeom(kept));
    if (c.listed) {
      ASSERT_EQ(camera->AddAlwaysDrawGeom(GetRefFromGeom(kept)), 0);
    }
    kept->SetHidden(c.hidden);
    const Lines lines = RecordPass();
    ASSERT_GE(lines.size(), 7u);
    // Six lines come before the first draw list: default states, colour write, target, viewport,
    // clear and view. Index 6 is therefore the ambient list.
    EXPECT_EQ(lines[6], c.ambient);
    // An entry must exist exactly when the geom was drawn. The hidden case follows the one that
    // drew `kept`, so it also checks that GetEntryOf no longer finds an entry from that earlier
    // pass.
    EXPECT_EQ(draw->GetEntryOf(kept->GetBaseGeom()) != nullptr, c.listed && !c.hidden);
    EXPECT_EQ(draw->GetEntryOf(other->GetBaseGeom()), nullptr);
  }
}

TEST_F(CameraPassTest, PassValuesStayOnTheEntry) {
  // The reference field of view gives exactly 0.01.
  EXPECT_FLOAT_EQ(camerapass::CameraLodScale(2.0f * camerapass::kReferenceHalfFov), 0.01f);
  // A field of view of 90 degrees has a half angle whose tangent is 1, so the scale comes down to
  // 0.01 divided by the tangent of the reference half angle.
  EXPECT_FLOAT_EQ(camerapass::CameraLodScale(std::atan(1.0f) * 2.0f),
                  1.0f / std::tan(camerapass::kReferenceHalfFov) * 0.01f);
  // Each edge of the camera's rectangle is truncated on its own.
  const ZViewRect rect{10, 20, 110, 120};
  // The rectangle is 100 by 100. Left is 10 + 25.5 = 35.5, cut to 35, and top is 20 + 50 = 70.
  // Right is 35.5 + 50 = 85.5, cut to 85, so the width is 85 - 35 = 50. Bottom is 70 + 49.9 =
  // 119.9, cut to 119, so the height is 119 - 70 = 49.
  const float fractions[4] = {0.255f, 0.5f, 0.5f, 0.499f};
  const camerapass::ZPassViewport v = camerapass::CameraViewport(rect, fractions);
  EXPECT_EQ(v.x, 35u);
  EXPECT_EQ(v.y, 70u);
  EXPECT_EQ(v.width, 50u);  // right edge 85.5
  EXPECT_EQ(v.height, 49u);  // bottom edge 119.9

  // The entry's render flags combine two sources: 4 from the device's debug flags, and bits 0 and
  // 1 from the camera's flags, which makes 4 + 1 + 2 = 7.
  render->m_lDebugFlags = 4;
  camera->m_lCameraFlags = kCameraActive | camerapass::kFlagRenderBit0 | camerapass::kFlagRenderBit1;
  RecordPass();
  // The entry is looked up only after RecordPass, and the cast relies on the camera's base geom
  // having a camera entry.
  auto* entry = static_cast<ZRenderEntryCameraD3D*>(draw->GetEntryOf(camera->GetBaseGeom()));
  EXPECT_EQ(entry->GetRenderFlags(), 7u);
  EXPECT_FLOAT_EQ(entry->GetLodScale(), camerapass::CameraLodScale(camera->m_fFov));
  const ZRenderCommandHeader* setView = nullptr;
  // Walks the raw commands, since the text form of a view command does not show its payload. If
  // there were several SetView commands, the last one would be kept.
  for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c))
    if (ZRenderOp(c->opcode) == ZRenderOp::SetView) setView = c;
  ASSERT_NE(setView, nullptr);
  const ZSetViewPayload payload = ZRenderCommandList::ReadPayload<ZSetViewPayload>(setView);
  EXPECT_EQ(payload.renderFlags, 7u);
  // Compares the bytes with no tolerance, so the command must carry exactly the projection that
  // the entry holds, not one that is merely close to it.
  EXPECT_EQ(std::memcmp(&payload.projection, &entry->GetProjection(), sizeof payload.projection), 0);
}

}  // namespace
}  // namespace vq
