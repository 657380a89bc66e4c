/*
 * Checks that material definitions end up as the right parameter values in a compiled effect. One
 * fixture compiles a small effect, builds binder lists from material data made in memory, applies
 * them and reads the parameters back by name; the other drives a sprite binder on the project's
 * sprite effect. Values come from three places: the material, the global device state and the game
 * timer. The last two are changed between applies without rebuilding, so the tests also show what
 * is looked up at apply time. Lists must be built before they are applied, and dropped before the
 * effect they write to.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using test::MatRecord;

// Parameters of every kind the binders set; all used by the technique except m44View.
const char* const kBinderEffect = R"(
float4 v4Tint;
float fScale;
int3 iCounts;
bool bFlag;
int Culling = 2;
texture mapDiffuse;
int gm_mapDiffuseAddressU = 1;
int gm_mapDiffuseAddressW = 1;
int gm_mapDiffuseMinFilter = 2;
int gm_mapDiffuseMagFilter = 2;
int gm_mapDiffuseMipFilter = 2;
int gm_mapDiffuseMaxAnisotropy = 1;
texture mapAnimated;
textureCUBE mapCubeNormalizer;
float4x4 m44World;
float4x4 m44View;
int AlphaTestEnabled;
int AlphaTestValue;
int gi_iWriteZBuffer = 1;
int FogEnabled;
float4 vFogSettings;
float4 vFogColor;
float4 gm_vZBiasOffset = {1, 0, 0, 0};
int BlendSrc;
int BlendDst;
float4 v4Opacity;
float4 gm_vScrollPosition;
technique T < string Identifier = "Base"; >
{
  pass P0
  {
    CullMode = Culling;
    ZWriteEnable = gi_iWriteZBuffer;
    SrcBlend = BlendSrc;
    DestBlend = BlendDst;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressW[0] = gm_mapDiffuseAddressW;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    Texture[1] = mapAnimated;
    Texture[2] = mapCubeNormalizer;
    VertexProgram = Vs;
    PixelProgram = Ps;
  }
}
vertexprogram Vs { void main() { gl_Position = m44World * vec4(v4Tint.xyz * fScale, float(iCounts.x + int(bFlag))); } }
pixelprogram Ps {
  out vec4 o;
  void main() {
    o = texture(mapDiffuse, vec2(0.0)) + texture(mapAnimated, vec2(0.0)) + texture(mapCubeNormalizer, vec3(1.0)) +
        vFogSettings + vFogColor + gm_vZBiasOffset + v4Opacity + gm_vScrollPosition +
        vec4(float(AlphaTestEnabled + AlphaTestValue + FogEnabled));
  }
}
)";

// Holds one layer over the effect above and the binders of one material at a time. A test calls
// Build with its definitions, then ApplyAll, then reads parameters through Int, Floats or Slots,
// or the bound texture through StageTexture. A second Build replaces the material, and the tests
// that do so empty both lists first.
struct Binders : test::EffectTest {
  test::MaterialDataBuilder data;
  // The instance's parameter is made from the address of this block, so it is a member and not a
  // local of Build.
  ZRenderMaterialData block{nullptr, 0};
  std::unique_ptr<ZRenderMaterialResourceD3DFX> resource;
  std::unique_ptr<ZTextureManagerD3D> textures;
  ZRenderMaterialLayerD3DFX* layer = nullptr;
  std::unique_ptr<test::TestMaterialInstance> instance;
  ZRenderBinderListPair pair;
  ZMaterialDrawContext context;
  d3d9::Texture* frames[5] = {};
  // The first entry is the number of frames, the rest are the texture ids of those frames: five
  // frames, ids 11 to 15.
  std::uint32_t frameTable[6] = {5, 11, 12, 13, 14, 15};

  void SetUp() override {
    test::EffectTest::SetUp();
    manager->BeginSceneAndReset();
    // Creates the built-in textures that are handed to the layer below and compared against in the
    // tests.
    shared->Create(*manager);
    WriteEffect("Binders.fx", kBinderEffect);
    resource = MakeResource();
    textures = std::make_unique<ZTextureManagerD3D>(manager, d3d);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(manager->CreateTexture(1, 1, 1, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed, &frames[i]), d3d9::kOk);
      textures->Record(11 + i).texture = frames[i];
      textures->Record(11 + i).id = std::uint16_t(11 + i);
    }
    // Id 5 is a plain texture that shares frames[0] with id 11, so a test that uses id 5 expects
    // frames[0] on the stage.
    textures->Record(5).texture = frames[0];
    textures->Record(5).id = 5;
    // Id 10 is the animated texture: it gets a frame table and no texture of its own.
    textures->Record(10).frameTable = frameTable;
    textures->Record(10).id = 10;
    // "Base" matches the Identifier annotation on technique T, and the path is the file written
    // above, which has to exist before MakeLayer runs.
    test::LayerDescription d("Ambient", "Binders.fx", "Base");
    layer = resource->MakeLayer(nullptr, {}, d.param);
    ASSERT_NE(layer, nullptr);
    layer->SetTextureSources(textures.get(), &shared->Textures());
    // The device state is global to the process, so it is reset here and again in TearDown to keep
    // tests independent of their order.
    D3DState() = ZD3DDeviceState{};
  }
  void TearDown() override {
    // The binders write to the effect the resource holds, so both lists are emptied before the
    // instance and the resource go.
    pair.object.Assign({});
    pair.material.Assign({});
    instance.reset();
    resource.reset();
    // The records are blanked before the manager goes, so it no longer points at the frames. The
    // fixture releases each frame itself, once, although ids 5 and 11 share one.
    for (int id = 5; id <= 15; ++id) textures->Record(id) = ZTextureRecord{};
    textures.reset();
    for (d3d9::Texture* t : frames)
      if (t) t->Release();
    D3DState() = ZD3DDeviceState{};
    test::EffectTest::TearDown();
  }

  // Builds the binders of a material whose one "BIND" list holds `definitions`.
  void Build(const std::vector<MatRecord>& definitions) {
    data.Root(data.List("MATR", {data.Text("NAME", "m"), data.List("BIND", definitions)}));
    block = data.Data();
    instance = std::make_unique<test::TestMaterialInstance>("m", nullptr, 0, ZRenderMaterialParam(&block, 0), 1);
    ASSERT_TRUE(layer->BuildBinders(*instance, pair));
  }
  d3dx9::Effect& Effect() { return *layer->GetEffectEntry()->effect; }
  // The material half goes through the layer, which also sees the instance, and the object half is
  // applied straight from its list. Both get the same context, where the depth scale can be read
  // afterwards.
  void ApplyAll() {
    layer->ApplyMaterialBinders(*instance, pair, context);
    pair.object.ApplyAll(context);
  }
  // Reads the first n 32-bit slots of a parameter as raw bits; Floats and Int reinterpret them. n
  // may be smaller than the parameter, as when two slots of the float4 vFogSettings are read.
  std::vector<std::uint32_t> Slots(const char* name, std::uint32_t n) {
    std::vector<std::uint32_t> slots(n);
    EXPECT_EQ(Effect().GetValue(Effect().GetParameterByName(name), slots.data(), n), d3d9::kOk) << name;
    return slots;
  }
  std::vector<float> Floats(const char* name, std::uint32_t n) {
    std::vector<float> out;
    for (std::uint32_t s : Slots(name, n)) out.push_back(d3dx9::BitsFloat(s));
    return out;
  }
  std::int32_t Int(const char* name) { return std::int32_t(Slots(name, 1)[0]); }
  // Searches both lists, so it does not tell whether a binder is set per material or per object.
  // Tests that care look into pair.material or pair.object directly.
  bool HasBinder(const char* name) {
    for (ZRenderBinderList* list : {&pair.material, &pair.object})
      for (std::uint32_t i = 0; i < list->Count(); ++i)
        if (list->Get(i)->HasName(name)) return true;
    return false;
  }
  // The texture the pass binds on `stage`.
  d3d9::BaseTexture* StageTexture(std::uint32_t stage) {
    std::uint32_t passes = 0;
    EXPECT_EQ(Effect().SetTechnique(layer->GetTechnique()), d3d9::kOk);
    EXPECT_EQ(Effect().Begin(&passes), d3d9::kOk);
    EXPECT_EQ(Effect().BeginPass(0), d3d9::kOk);
    d3d9::BaseTexture* texture = nullptr;
    // Asked between BeginPass and EndPass, so the answer is what the pass itself has bound.
    device->GetTexture(stage, &texture);
    // GetTexture adds a reference, as in Direct3D 9. It is dropped at once because the pointer
    // serves only for comparison.
    if (texture) texture->Release();
    Effect().EndPass();
    Effect().End();
    return texture;
  }
};


// The project's sprite effect with a sprite binder.
struct EffectTestSprites : test::EffectTest {
  std::unique_ptr<ZRenderMaterialResourceD3DFX> resource;
  ZEffectEntryD3DFX* entry = nullptr;
  std::unique_ptr<ZRenderMaterialBinderSpriteD3DFX> sprite;
  ZMaterialDrawContext context;

  void SetUp() override {
    test::EffectTest::SetUp();
    // Has to come before the sprite binder is made, which takes the white texture from the shared
    // set.
    shared->Create(*manager);
    resource = MakeResource(true);
    entry = resource->FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}, {"BlendEnabled", "0"}});
    ASSERT_NE(entry, nullptr);
    sprite = std::make_unique<ZRenderMaterialBinderSpriteD3DFX>(entry->effect.get(), shared->Textures().white);
    D3DState() = ZD3DDeviceState{};
  }
  void TearDown() override {
    // The binder holds a bare pointer to the entry's effect, so it goes before the resource.
    sprite.reset();
    resource.reset();
    D3DState() = ZD3DDeviceState{};
    test::EffectTest::TearDown();
  }
  ZRenderMaterialBinderSpriteD3DFX& Sprite() { return *sprite; }
  d3dx9::Effect& Effect() { return *entry->effect; }
  std::vector<std::uint32_t> Slots(const char* name, std::uint32_t n) {
    std::vector<std::uint32_t> slots(n);
    EXPECT_EQ(Effect().GetValue(Effect().GetParameterByName(name), slots.data(), n), d3d9::kOk) << name;
    return slots;
  }
  std::int32_t Int(const char* name) { return std::int32_t(Slots(name, 1)[0]); }
};

TEST_F(Binders, MaterialValuesReachTheirParametersByTheParametersType) {
  // Definitions may give too many or too few values: fScale is offered two and has room for one.
  // The last definition spells both the name and the value in another case than the effect does,
  // and still has to match.
  Build({data.Def("FLTV", {data.Text("NAME", "v4Tint"), data.Float("VALU", {0.5f, 0.25f, 2, 4})}),
         data.Def("FLTV", {data.Text("NAME", "fScale"), data.Float("VALU", {3.5f, 9})}),
         // An int parameter takes the values truncated; the material gives fewer than its 3.
         data.Def("FLTV", {data.Text("NAME", "iCounts"), data.Float("VALU", {2.7f, -3.9f})}),
         data.Def("FLTV", {data.Text("NAME", "bFlag"), data.Float("VALU", {1})}),
         data.Def("BOOL", {data.Text("NAME", "AlphaTestValue"), data.UInt("VALU", {77})}),
         data.Def("ENUM", {data.Text("NAME", "culling"), data.Text("VALU", "twoSIDED")})});
  ApplyAll();
  EXPECT_EQ(Floats("v4Tint", 4), (std::vector<float>{0.5f, 0.25f, 2, 4}));
  EXPECT_EQ(Floats("fScale", 1), (std::vector<float>{3.5f}));
  // 2.7 becomes 2 and -3.9 becomes -3, so the fraction is cut off and not rounded down. The third
  // slot, for which the material has no value, reads 0.
  EXPECT_EQ(Slots("iCounts", 3), (std::vector<std::uint32_t>{2, std::uint32_t(-3), 0}));
  EXPECT_FALSE(HasBinder("bFlag")) << "a bool parameter takes no float values";
  // A BOOL definition hands on its integer as it is: 77 stays 77 and is not reduced to 1.
  EXPECT_EQ(Int("AlphaTestValue"), 77);
  EXPECT_EQ(Int("Culling"), 1);
  EXPECT_TRUE(HasBinder("m44World"));
  EXPECT_FALSE(HasBinder("m44View")) << "the technique does not use it";
  EXPECT_FALSE(HasBinder("m44ModelViewProj")) << "the effect has no such parameter";
}

TEST_F(Binders, CullingIsInvertedWhileAMirroredPassDraws) {
  Build({data.Def("ENUM", {data.Text("NAME", "Culling"), data.Text("VALU", "Back")})});
  ApplyAll();
  EXPECT_EQ(Int("Culling"), 2);
  // Only the global state changes here. The same binders then give 3 instead of 2, the opposite
  // winding in Direct3D's numbering, so the inversion is decided at apply time.
  D3DState().invertedCulling = true;
  ApplyAll();
  EXPECT_EQ(Int("Culling"), 3);
}

TEST_F(Binders, TextureSettingsComeFromTheMaterialWhereTheEffectHasTheirParameters) {
  // The effect declares address parameters for U and W but none for V, so TILV has nowhere to go.
  // "Wobbly" and "Trilinear" are not known values and test the fallbacks.
  Build({data.Def("TEXT", {data.Text("NAME", "mapDiffuse"), data.UInt("TXID", {5}), data.Text("TILU", "Wobbly"),
                           data.Text("TILV", "Mirrored"), data.Text("TILW", "mirrored"), data.Text("FMIN", "Point"),
                           data.Text("FMAG", "Anisotropic"), data.Text("FMIP", "Trilinear")})});
  ApplyAll();
  EXPECT_EQ(Int("gm_mapDiffuseAddressU"), 3) << "an unknown address is clamped";
  EXPECT_EQ(Int("gm_mapDiffuseAddressW"), 2);
  EXPECT_EQ(Int("gm_mapDiffuseMinFilter"), 1);
  EXPECT_EQ(Int("gm_mapDiffuseMagFilter"), 3);
  EXPECT_EQ(Int("gm_mapDiffuseMipFilter"), 1) << "an unknown filter is point";
  EXPECT_EQ(Int("gm_mapDiffuseMaxAnisotropy"), 1);
  // The cast is unchecked and relies on the material's own texture binder standing first in the
  // list; the name check that follows confirms it.
  auto* texture = static_cast<ZRenderMaterialBinderTextureD3DFX*>(pair.material.Get(0));
  ASSERT_TRUE(texture->HasName("mapDiffuse"));
  // A handle of 0 means that the effect has no parameter for this setting.
  EXPECT_EQ(texture->GetSamplerHandle(ZRenderMaterialBinderTextureD3DFX::kAddressV), 0u);
  EXPECT_EQ(texture->GetSetting(ZRenderMaterialBinderTextureD3DFX::kAddressV), 1) << "no parameter: stays wrap";
  EXPECT_EQ(texture->GetValue(), 5);
  EXPECT_EQ(StageTexture(0), frames[0]);

  // With anisotropy the filters are anisotropic and linear whatever the material says.
  D3DState().maxAnisotropy = 4;
  ApplyAll();
  EXPECT_EQ(Int("gm_mapDiffuseMinFilter"), 3);
  EXPECT_EQ(Int("gm_mapDiffuseMagFilter"), 2);
  EXPECT_EQ(Int("gm_mapDiffuseMipFilter"), 2);
  EXPECT_EQ(Int("gm_mapDiffuseMaxAnisotropy"), 4);
}

TEST_F(Binders, AnimatedTexturesCycleAllFramesButTheLast) {
  Build({data.Def("TEXT", {data.Text("NAME", "mapAnimated"), data.UInt("TXID", {10})})});
  // The one binder left in the material list is the built-in cube map, so the animated texture
  // must be in the object list.
  ASSERT_EQ(pair.material.Count(), 1u);
  EXPECT_TRUE(pair.material.Get(0)->HasName("mapCubeNormalizer")) << "an animated texture is set per object";
  EXPECT_TRUE(HasBinder("mapAnimated"));
  std::vector<d3d9::BaseTexture*> shown;
  // 25 frames a second: a frame every 40.96 ticks.
  for (std::int32_t ticks : {0, 41, 82, 123, 164, 205, -41}) {
    // The binder reads the timer when applied, so no rebuild is needed between frames.
    sys->Timer().m_lGameTicks = ticks;
    ApplyAll();
    shown.push_back(StageTexture(1));
  }
  // The table counts five frames but the cycle has four: tick 123 is frame 3 and tick 164 is frame
  // 0 again. Tick -41 is about -1.001 frames, which rounds down to -2 and wraps to frame 2 of the
  // four.
  EXPECT_EQ(shown, (std::vector<d3d9::BaseTexture*>{frames[0], frames[1], frames[2], frames[3], frames[0], frames[1],
                                                    frames[2]}));
  // A single frame stays.
  frameTable[0] = 1;
  // At tick 500 a longer animation would be about 12 frames in. Leaving out the last of one frame
  // would leave a cycle of none, so this case has to be handled apart.
  sys->Timer().m_lGameTicks = 500;
  ApplyAll();
  EXPECT_EQ(StageTexture(1), frames[0]);
}

TEST_F(Binders, BuiltInTexturesAndEngineConstants) {
  // With no definitions at all, the binders found below come from the effect's parameter names
  // alone.
  Build({});
  ApplyAll();
  EXPECT_TRUE(HasBinder("mapCubeNormalizer"));
  EXPECT_EQ(StageTexture(2), shared->Textures().normalisationCube);
  const auto* world = static_cast<const ZRenderBinderContextD3DFX*>(pair.object.Get(0));
  ASSERT_TRUE(world->HasName("m44World"));
  EXPECT_EQ(world->GetKind(), ZRenderBinder::kEngineConstant);
  EXPECT_EQ(world->GetValue(), 4u);
}

TEST_F(Binders, RenderStatesFollowTheBlendModeTable) {
  // In Direct3D's numbering, 5 and 6 are source alpha and its inverse, 2 is one, 1 is zero and 4
  // is inverse source colour. The modes that add to the target or darken it by the source colour
  // take black fog, because a coloured fog would tint what lies behind.
  struct Case {
    const char* mode;
    std::int32_t src, dst, zWrite;
    bool blackFog;
  } cases[] = {{"TRANS", 5, 6, 1, false},          {"TRANS_ON_OPAQUE", 5, 6, 0, false},
               {"TRANSADD_ON_OPAQUE", 2, 6, 0, true}, {"ADD", 5, 2, 0, true},
               {"ADD_ON_OPAQUE", 5, 2, 0, true},    {"SHADOW", 1, 4, 0, true},
               {"STATICSHADOW", 5, 6, 0, false}};
  D3DState().fogColour = 0xFF336699;
  D3DState().fogStart = 10;
  D3DState().fogEnd = 50;
  for (const Case& c : cases) {
    // Both lists are emptied before Build replaces the data and the instance, so no binder of the
    // previous mode is left to be applied.
    pair.material.Assign({});
    pair.object.Assign({});
    data = test::MaterialDataBuilder();
    Build({data.Def("RSTA", {data.UInt("BENA", {1}), data.Text("BMOD", c.mode), data.Float("OPAC", {0.5f}),
                             data.UInt("ATST", {1}), data.UInt("AREF", {100}), data.UInt("FENA", {1}),
                             data.Text("CULL", "TwoSided"), data.UInt("ZBIA", {9}), data.Float("ZOFF", {0.25f})})});
    // Starts from the neutral scale, so the value checked at the end of the loop was set by this
    // apply.
    context.m_fDepthScale = 1.0f;
    ApplyAll();
    EXPECT_EQ(Int("BlendSrc"), c.src) << c.mode;
    EXPECT_EQ(Int("BlendDst"), c.dst) << c.mode;
    EXPECT_EQ(Int("gi_iWriteZBuffer"), c.zWrite) << c.mode;
    const std::vector<float> fog = Floats("vFogColor", 4);
    if (c.blackFog)
      EXPECT_EQ(fog, (std::vector<float>{0, 0, 0, 0})) << c.mode;
    else
      EXPECT_FLOAT_EQ(fog[0], 0x33 * 0.003921569f) << c.mode;
    EXPECT_EQ(Floats("v4Opacity", 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Int("Culling"), 1);
    EXPECT_EQ(Int("AlphaTestEnabled"), 1);
    EXPECT_EQ(Int("AlphaTestValue"), 100);
    EXPECT_EQ(Int("FogEnabled"), 1);
    // With fog from 10 to 50 the pair is end / (end - start) = 1.25 and 1 / (end - start) = 0.025.
    // Then 1.25 - 0.025 * distance gives 1 at the start and 0 at the end.
    EXPECT_EQ(Floats("vFogSettings", 2), (std::vector<float>{50.0f / 40.0f, 1.0f / 40.0f}));
    // A z bias of 9 counts as 7.
    const float scale = 1.0f - 7 * 0.0007843137f;
    // The first slot is the scale made from ZBIA, the second is ZOFF unchanged. The context has to
    // carry the same scale as the effect.
    EXPECT_EQ(Floats("gm_vZBiasOffset", 2), (std::vector<float>{scale, 0.25f}));
    EXPECT_EQ(context.m_fDepthScale, scale);
  }
}

// The effect's parameters are shared by every material drawn with it: a material that says
// nothing of render states draws with the effect's own, not with those of the material drawn
// before it (here one drawn nearer than its surface, two-sided, alpha-tested and fogged).
TEST_F(Binders, AMaterialWithoutRenderStatesTakesTheEffectsOwnNotThoseOfTheMaterialBefore) {
  Build({data.Def("RSTA", {data.UInt("BENA", {0}), data.UInt("ATST", {1}), data.UInt("AREF", {100}),
                           data.UInt("FENA", {1}), data.Text("CULL", "TwoSided"), data.UInt("ZBIA", {3}),
                           data.Float("ZOFF", {1.0f})})});
  ApplyAll();
  // Makes sure the first material did leave its marks; otherwise the checks after the second one
  // would prove nothing.
  ASSERT_EQ(Floats("gm_vZBiasOffset", 2)[1], 1.0f);
  ASSERT_LT(context.m_fDepthScale, 1.0f);
  pair.material.Assign({});
  pair.object.Assign({});
  data = test::MaterialDataBuilder();
  // A tint and no "RSTA" definition: this material is silent on culling, alpha test, fog and
  // depth.
  Build({data.Def("FLTV", {data.Text("NAME", "v4Tint"), data.Float("VALU", {1, 1, 1, 1})})});
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "a mirrored pass" : "a plain pass");
    D3DState().invertedCulling = mirrored;
    ApplyAll();
    // {1, 0} is how the effect text initialises gm_vZBiasOffset. The parameters declared without a
    // value, such as AlphaTestEnabled, go back to 0.
    EXPECT_EQ(Floats("gm_vZBiasOffset", 2), (std::vector<float>{1, 0}));
    EXPECT_EQ(context.m_fDepthScale, 1.0f);
    // As the effect has it, mirrored or not: only a material's own culling is inverted.
    EXPECT_EQ(Int("Culling"), 2);
    EXPECT_EQ(Int("AlphaTestEnabled"), 0);
    EXPECT_EQ(Int("AlphaTestValue"), 0);
    EXPECT_EQ(Int("FogEnabled"), 0);
    EXPECT_EQ(Int("gi_iWriteZBuffer"), 1);
  }
}

// A fog range of no length (start equal to end) is no fog: the settings keep the whole colour
// (1, 0) instead of dividing by zero.
TEST_F(Binders, FogStartEqualToEndIsNoFog) {
  Build({data.Def("RSTA", {data.UInt("BENA", {1}), data.Text("BMOD", "TRANS"), data.Float("OPAC", {1.0f}),
                           data.UInt("ATST", {0}), data.UInt("AREF", {0}), data.UInt("FENA", {1}),
                           data.Text("CULL", "TwoSided"), data.UInt("ZBIA", {0}), data.Float("ZOFF", {0.0f})})});
  // Dividing by the range would give 40 / 0 in one case and 0 / 0 in the other, so both are tried.
  // With (1, 0) the fog factor is 1 at any distance.
  for (float at : {0.0f, 40.0f}) {
    D3DState().fogStart = at;
    D3DState().fogEnd = at;
    ApplyAll();
    const std::vector<float> fog = Floats("vFogSettings", 4);
    EXPECT_EQ(fog, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f})) << at;
  }
}

TEST_F(Binders, ScrollPositionMovesInTextureUnitsPerSecond) {
  Build({data.Def("SCRL", {data.Float("SPED", {0.25f, -1.5f, 7, 7})})});
  sys->Timer().m_lGameTicks = 3 * 1024;  // 3 s
  ApplyAll();
  // After 3 seconds 0.25 gives 0.75, and -1.5 gives -4.5, of which the signed fraction -0.5 is
  // kept. The third and fourth speeds are ignored and their slots stay 0.
  EXPECT_EQ(Floats("gm_vScrollPosition", 4), (std::vector<float>{0.75f, -0.5f, 0, 0}));
}


// The sprite binder on the project's sprite effect: the sprite flags choose blending, alpha
// test, fog, depth states and clamping.
TEST_F(EffectTestSprites, SpriteFlagsChooseTheStates) {
  struct Case {
    std::uint32_t flags;
    std::int32_t blend, src, dst, alphaTest, fog, zWrite, zFunc, addressU;
    bool blackFog;
  } cases[] = {
      {0, 0, 5, 6, 0, 1, 1, 4, 1, false},
      {1u << 24, 1, 1, 3, 0, 1, 1, 4, 1, false},
      {3, 1, 3, 6, 0, 1, 1, 4, 1, true},
      {2, 1, 5, 2, 0, 1, 1, 4, 1, true},
      {1u << 9, 1, 5, 6, 0, 1, 1, 4, 1, false},
      {1u << 10, 1, 5, 6, 1, 1, 1, 4, 1, false},
      {(1u << 20) | (1u << 18) | (1u << 17) | (1u << 14), 0, 5, 6, 0, 0, 0, 8, 3, false},
  };
  D3DState().fogColour = 0xFF808080;
  for (const Case& c : cases) {
    ZRenderMaterialBinderSpriteD3DFX& sprite = Sprite();
    // One sprite binder serves all rows, so a row also shows that the states of the row before it
    // are undone, as when the last row turns blending and alpha test off again.
    sprite.State().flags = c.flags;
    sprite.Apply(context);
    const std::string what = "flags " + std::to_string(c.flags);
    EXPECT_EQ(Int("gi_AlphaBlendEnabled"), c.blend) << what;
    // The factors matter only while blending is on; the 5 and 6 in the unblended rows are not
    // compared.
    if (c.blend) {
      EXPECT_EQ(Int("gi_BlendSrc"), c.src) << what;
      EXPECT_EQ(Int("gi_BlendDst"), c.dst) << what;
    }
    EXPECT_EQ(Int("gi_AlphaTestEnabled"), c.alphaTest) << what;
    if (c.alphaTest) { EXPECT_EQ(Int("gi_AlphaTestValue"), 127) << what; }
    EXPECT_EQ(Int("Culling"), 1) << what;
    EXPECT_EQ(Int("FogEnabled"), c.fog) << what;
    if (c.fog) {
      // 0x80 is 128, and 128 * 0.003921569 is about 0.502; the grey fog colour has the same value
      // in all three channels.
      const float red = c.blackFog ? 0.0f : 0x80 * 0.003921569f;
      // Compared as bits, so the floats must match exactly. The fourth slot stays 1 even when the
      // fog is black, unlike the material binders' black fog, where all four are 0.
      EXPECT_EQ(Slots("vFogColor", 4), (std::vector<std::uint32_t>{d3dx9::FloatBits(red), d3dx9::FloatBits(red),
                                                                  d3dx9::FloatBits(red), d3dx9::FloatBits(1.0f)}))
          << what;
    }
    EXPECT_EQ(Int("gi_iWriteZBuffer"), c.zWrite) << what;
    EXPECT_EQ(Int("gi_iZBufferFunc"), c.zFunc) << what;
    EXPECT_EQ(Int("gm_mapDiffuseAddressU"), c.addressU) << what;
  }
}

}  // namespace
}  // namespace vq
