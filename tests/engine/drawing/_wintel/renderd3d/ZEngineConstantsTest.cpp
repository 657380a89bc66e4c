// The engine shader constants against values worked by hand, on a renderer set up on the null
// device: what each id writes (or leaves alone) from one draw context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZEngineConstants.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialObjectReaderD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3dx9/EffectCompiler.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"

namespace vq {
namespace {

using namespace d3d9;
namespace pd = primdata;

// What an engine-constant binder would have set, call by call.
struct Capture final : ZEngineConstantTarget {
  std::vector<std::vector<float>> floats;
  std::vector<BaseTexture*> textures;
  void SetFloats(const float* values, std::uint32_t count) override {
    floats.emplace_back(values, values + count);
  }
  void SetTexture(BaseTexture* texture) override { textures.push_back(texture); }
  void Clear() {
    floats.clear();
    textures.clear();
  }
  bool Empty() const { return floats.empty() && textures.empty(); }
};

struct TestObject final : ZRenderObject {
  using ZRenderObject::ZRenderObject;
  ZRenderObjectInstance* CreateInstance(std::uint32_t) override { return nullptr; }
};
struct TestInstance final : ZRenderObjectInstance {
  using ZRenderObjectInstance::ZRenderObjectInstance;
  void Draw(ZMaterialDrawContext&) override {}
};

// The render entries' side: a tween time, projectors and owner control words by hand.
struct TestReader final : ZMaterialObjectReader {
  float tweenTime = 0.0f;
  std::vector<ZProjectorLink> projectors;
  std::uint16_t controlWord = 0;
  float GetTweenTime(const ZRenderEntry&) const override { return tweenTime; }
  bool GetProjector(const ZRenderEntry&, std::uint32_t index, ZProjectorLink& out) const override {
    if (index >= projectors.size()) return false;
    out = projectors[index];
    return true;
  }
  std::uint16_t GetOwnerControlWord(std::uint32_t) const override { return controlWord; }
};

ZMatPos Pos(ZVec3 right, ZVec3 up, ZVec3 forward, ZVec3 position) {
  ZMatPos t;
  t.rot.row0 = forward;
  t.rot.row1 = up;
  t.rot.row2 = right;
  t.pos = position;
  return t;
}
ZMatPos Moved(ZVec3 position) { return Pos({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, position); }

Matrix Rows(std::initializer_list<float> v) {
  Matrix m;
  std::memcpy(m.m, std::data(v), sizeof m.m);
  return m;
}

std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class EngineConstantsTest : public test::ScriptedRenderD3D {
 protected:
  EngineConstantsTest() : ScriptedRenderD3D(64, 32) {}

  void SetUp() override {
    ScriptedRenderD3D::SetUp();
    Start();
    ASSERT_TRUE(render);
    shared = ZD3DSharedResources::Get();
    ASSERT_TRUE(shared && shared->IsCreated());
    ASSERT_TRUE(D3DState().textures && D3DState().device);

    // The prims: a mesh (with its shading block), lights of every kind, a scatter and a
    // water record (the dynamic area takes those as they are).
    ZPrimDataWriter w;
    ZPrimDataWriter::MeshDesc mesh;
    mesh.vertexCount = 3;
    mesh.vertices.assign(40 * 3, 0);
    mesh.indices = {0, 1, 2};
    meshRef = w.AddMesh(mesh);
    const std::vector<std::uint8_t> file = w.Write();
    ASSERT_TRUE(prims.InstallPrimData(file, file.size() + pd::kDynamicReserve));

    object = std::make_unique<TestObject>(nullptr, meshRef);
    instance = std::make_unique<TestInstance>(*object, 77);
    c.m_pRenderer = render.get();
    c.m_pPrims = &prims;
    c.m_pCurrentObject = instance.get();
    c.m_pObjects = &reader;
    // W turns local x to world -z and local z to world x, then moves by (1, 2, 3).
    c.m_ObjectTransform = Pos({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 2, 3});
    c.m_ViewTransform = Moved({0, 0, 10});
    c.m_Projection = Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 1, 0, 0, -5, 0});
    c.m_LightA = Moved({0, -4, 0});
    c.m_LightAProjection = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    c.m_LightB = Moved({5, 0, 0});
    c.m_Shadow = Moved({0, 0, 1});
    c.m_ShadowProjection = Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1});
    c.m_ShadowColour = Moved({0, 1, 0});
    c.m_fDepthScale = 0.5f;
  }
  void TearDown() override {
    instance.reset();
    object.reset();
    ScriptedRenderD3D::TearDown();
  }

  PrimRef AddLight(std::uint8_t kind, float nearRange, float range, float inner = 0.25f, float outer = 0.5f,
                   std::uint32_t texture = 0, std::uint16_t flags = 0) {
    const PrimRef ref = prims.CreateLight(kind <= pd::light::kKindProjector ? kind : pd::light::kKindPoint);
    EXPECT_NE(ref, 0u);
    ZPrimView v = prims.View(ref);
    v.SetU8(pd::light::kKind, kind);
    v.SetU16(pd::light::kLightFlags, flags);
    v.SetU32(pd::light::kColour, 0xFF336699u);
    v.SetF32(pd::light::kIntensity, 2.0f);
    v.SetU32(pd::light::kTexture, texture);
    v.SetF32(pd::light::kNear, nearRange);
    v.SetF32(pd::light::kRange, range);
    if (v.Has(pd::light::kInner, 4)) {
      v.SetF32(pd::light::kOuter, outer);
      v.SetF32(pd::light::kInner, inner);
    }
    return ref;
  }
  PrimRef AddBlock(const std::vector<std::uint8_t>& bytes) {
    return prims.AddPrimData(bytes.data(), std::uint32_t(bytes.size()), false);
  }
  ZPrimView Mesh() { return prims.View(meshRef); }
  // What `id` wrote as floats; fails when it wrote anything else than one float array.
  std::vector<float> Floats(std::uint32_t id) {
    out.Clear();
    ZEngineConstants::Apply(id, c, out);
    EXPECT_EQ(out.floats.size(), 1u) << "id " << id;
    EXPECT_TRUE(out.textures.empty()) << "id " << id;
    return out.floats.empty() ? std::vector<float>{} : out.floats[0];
  }
  BaseTexture* TextureOf(std::uint32_t id) {
    out.Clear();
    ZEngineConstants::Apply(id, c, out);
    EXPECT_EQ(out.textures.size(), 1u) << "id " << id;
    EXPECT_TRUE(out.floats.empty()) << "id " << id;
    return out.textures.empty() ? nullptr : out.textures[0];
  }
  bool WritesNothing(std::uint32_t id) {
    out.Clear();
    ZEngineConstants::Apply(id, c, out);
    return out.Empty();
  }

  ZD3DSharedResources* shared = nullptr;
  ZPrimControlWintel prims;
  PrimRef meshRef = 0;
  std::unique_ptr<TestObject> object;
  std::unique_ptr<TestInstance> instance;
  TestReader reader;
  ZMaterialDrawContext c;
  Capture out;
};

void ExpectFloats(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-4f * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

TEST_F(EngineConstantsTest, MatricesAreTheProductsInTheirSpaces) {
  // Viewport 32 × 16 at (16, 8) inside the 64 × 32 back buffer: R scales by 1/2, moves by 1/4.
  Viewport vp;
  vp.x = 16, vp.y = 8, vp.width = 32, vp.height = 16;
  ASSERT_EQ(D3DState().device->SetViewport(&vp), kOk);
  const float o = 0.5f + 0.5f / float(shared->m_lShadowResolution);
  struct Case {
    std::uint32_t id;
    std::vector<float> want;
  } cases[] = {
      {1, {0, 0, -2, -0.5f, 0, 1.5f, 0, 0, 1, 0, 0, 0, 1, 3, 21, 6.5f}},  // W × V × scale(0.5) × P, as is
      {2, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 35, 0, 0, 1, 10}},
      {3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1}},
      {4, {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 0, 1}},
      {15, {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 0, 1}},
      {5, {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 13, 0, 0, 0, 1}},
      {6, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 1, 0, 0, -5, 0}},
      {68, {0.5f, 0, 0.5f, 5, 0, -0.75f, 0.5f, 5, 0, 0, 1, 10, 0, 0, 1, 10}},
      {7, {-0.5f, 0, 0.5f, 7, -0.5f, -0.75f, 0, 5, -1, 0, 0, 13, -1, 0, 0, 13}},
      {8, {0, 0, 1, 1, 0, 1, 0, -2, -1, 0, 0, 3, 0, 0, 0, 1}},
      {9, {0, 0, 1, 6, 0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 0, 1}},
      {10, {0, 0, 2, 2, 0, 2, 0, -4, -2, 0, 0, 6, 0, 0, 0, 1}},
      {14, {0, 0, 1, 1 + o, 0, -1, 0, 2 + o, 0, 0, 0, 0, 0, 0, 0, 1}},  // no light: the clip product
      {13, {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 4, 0, 0, 0, 1}},
      {11, {0, 0, 3, 3, 0, 3, 0, 6, -3, 0, 0, 12, 0, 0, 0, 1}},
      {63, {0, 0, 768, 1024.5f, 0, -768, 0, -1279.5f, -196605, 0, 0, 786420, 0, 0, 0, 1}},
      {12, {0, 0, 1, 1, 0, 1, 0, 3, -1, 0, 0, 3, 0, 0, 0, 1}},
  };
  for (const Case& k : cases) ExpectFloats(Floats(k.id), k.want, "id " + std::to_string(k.id));
}

TEST_F(EngineConstantsTest, VectorsAndScalarsWorkedByHand) {
  c.m_vLightSecond[0] = 2, c.m_vLightSecond[1] = 6;
  c.m_vCameraPlane[0] = 0, c.m_vCameraPlane[1] = 0, c.m_vCameraPlane[2] = 1, c.m_vCameraPlane[3] = -5;
  c.m_lShadowColour = 0x80FF4000u;
  c.m_bLightEnable = 1;
  c.m_fBoneShadowMultiplier = 0.25f;
  sys->Timer().m_lGameTicks = 3072;
  struct Case {
    std::uint32_t id;
    std::vector<float> want;
  } cases[] = {
      {16, {13, -2, -1, 1}},  // the eye (0, 0, -10) seen from the object
      {17, {0, 0, -10, 1}},
      {18, {3, 2, -1, 1}},              // light A at (0, 4, 0)
      {19, {-0.5f, 0.25f, 0.625f, 2}},  // a = 2, b = 6
      {22, {0.1f, 0.1f, 0.1f, 1}},
      {52, {-1, 0, 0, -2}},  // the plane z = 5 is x = -2 in the object
      {58, {1, 64 / 255.0f, 0, 128 / 255.0f}},
      {51, {1}},
      {47, {0.25f}},  // no light: the context's multiplier
      {49, {3}},      // 3072 ticks
      {54, {1}},
  };
  for (const Case& k : cases) ExpectFloats(Floats(k.id), k.want, "id " + std::to_string(k.id));

  c.m_bLightEnable = 0;
  render->m_lDebugFlags = 2;
  EXPECT_EQ(Floats(51), std::vector<float>{0});
  EXPECT_EQ(Floats(54), std::vector<float>{0});
  // Bounds of no extent would divide by zero.
  c.m_vLightSecond[1] = 2;
  ExpectFloats(Floats(19), {0, 0, 0, 2}, "flat bounds");
}

TEST_F(EngineConstantsTest, LightConstantsFollowTheLightsKind) {
  const ZD3DSharedTextures& t = shared->Textures();
  const float o = 0.5f + 0.5f / float(shared->m_lShadowResolution);
  const std::vector<float> clip = {0, 0, 1, 1 + o, 0, -1, 0, 2 + o, 0, 0, 0, 0, 0, 0, 0, 1};
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::vector<float> colour = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1};
  const float n = 3, r = 5;  // r² − n² = 16
  const std::vector<float> ranged = {1 + 9.0f / 16, 0.25f, 2, 0.2f};
  struct Case {
    const char* what;
    PrimRef light;
    std::vector<float> attributes, colour, clipProj;
    BaseTexture* attenuation;
  } cases[] = {
      // clang-format off
      {"cone, ratio 0.4", AddLight(pd::light::kKindCone, n, r, 0.2f, 0.5f), ranged, colour, clip, t.radialAttenuation[0]},
      {"cone, ratio 0.5", AddLight(pd::light::kKindCone, n, r, 0.25f, 0.5f), ranged, colour, clip, t.radialAttenuation[1]},
      {"point", AddLight(pd::light::kKindPoint, n, r), ranged, colour, identity, t.white},
      {"projector, ratio 0.2", AddLight(pd::light::kKindProjector, n, r, 0.1f, 0.5f), ranged, colour, clip, t.boxAttenuation[0]},
      {"unbounded", AddLight(pd::light::kKindUnbounded, n, r), {1, 0, 2, 0.000016666667f}, colour, clip, t.white},
      {"unbounded ranged", AddLight(pd::light::kKindUnboundedRanged, n, r), {1, 0, 2, 0.000016666667f}, colour, clip, t.white},
      {"point inside its near range", AddLight(pd::light::kKindPoint, 5, 5), {1, 0, 2, 0.2f}, colour, identity, t.white},
      // What is no light contributes nothing, whatever its record says.
      {"kind 5", AddLight(5, n, r), {0, 0, 0, 0}, {0, 0, 0, 0}, clip, t.white},
      {"none", 0, {0, 0, 0, 0}, {0, 0, 0, 0}, clip, t.white},
      {"not a light", meshRef, {0, 0, 0, 0}, {0, 0, 0, 0}, clip, t.white},
      // clang-format on
  };

  for (const Case& k : cases) {
    c.m_lLight = k.light;
    ExpectFloats(Floats(20), k.attributes, k.what);
    ExpectFloats(Floats(21), k.colour, k.what);
    ExpectFloats(Floats(14), k.clipProj, k.what);
    EXPECT_EQ(TextureOf(40), k.attenuation) << k.what;
  }

  // A light that names a texture binds it; one whose texture has no image binds white.
  ZTextureRecord* record = D3DState().textures->GetTexture(9, 0);
  record->texture = t.phaseLookup;
  c.m_lLight = AddLight(pd::light::kKindCone, n, r, 0.2f, 0.5f, 9);
  EXPECT_EQ(TextureOf(40), t.phaseLookup);
  record->texture = nullptr;
  EXPECT_EQ(TextureOf(40), t.white);

  // Flag bit 3 lifts the bone shadow multiplier.
  c.m_fBoneShadowMultiplier = 0.25f;
  c.m_lLight = AddLight(pd::light::kKindPoint, n, r, 0, 0, 0, 1u << 3);
  EXPECT_EQ(Floats(47), std::vector<float>{1.0f});
  c.m_lLight = AddLight(pd::light::kKindPoint, n, r, 0, 0, 0, 1u << 2);
  EXPECT_EQ(Floats(47), std::vector<float>{0.25f});
}

TEST_F(EngineConstantsTest, TexturesOfTheSharedResourcesAndTheRenderer) {
  const ZD3DSharedTextures& t = shared->Textures();
  for (std::uint32_t channel = 0; channel < 4; ++channel) {
    c.m_lShadowChannel = channel;
    EXPECT_EQ(TextureOf(29), t.shadowMaps[channel]) << channel;
    EXPECT_NE(t.shadowMaps[channel], nullptr) << channel;
  }
  c.m_lShadowChannel = 4;  // beyond the maps: none, never a read past them
  EXPECT_EQ(TextureOf(29), nullptr);
  EXPECT_EQ(TextureOf(31), nullptr);

  for (std::uint32_t id = 34; id <= 37; ++id) {
    EXPECT_EQ(TextureOf(id), shared->EnvironmentCube(int(id - 34))) << id;
    EXPECT_NE(shared->EnvironmentCube(int(id - 34)), nullptr) << id;
  }
  ASSERT_NE(render->GetPostFilterTexture(0), nullptr);
  ASSERT_NE(render->GetPostFilterTexture(1), render->GetPostFilterTexture(0));
  EXPECT_EQ(TextureOf(38), render->GetPostFilterTexture(0));
  EXPECT_EQ(TextureOf(39), render->GetPostFilterTexture(1));
  c.m_pRenderer = nullptr;
  EXPECT_TRUE(WritesNothing(38));
  c.m_pRenderer = render.get();

  // The drop shadow reads the blurred map in place of the map the blur read (or of none).
  Texture* blurred = t.scatterLookup;
  shared->m_pBlurResult = blurred;
  shared->m_pBlurSource = t.shadowMaps[1];
  struct Blur {
    std::uint32_t channel;
    bool blurOn, noBlurFlag;
    BaseTexture* want;
  } blurs[] = {
      {1, true, false, blurred},          {0, true, false, t.shadowMaps[0]}, {4, true, false, blurred},
      {1, false, false, t.shadowMaps[1]}, {1, true, true, t.shadowMaps[1]},
  };
  for (const Blur& b : blurs) {
    c.m_lShadowChannel = b.channel;
    shared->m_bDropShadowBlur = b.blurOn;
    g_bNoShadowBlur = b.noBlurFlag;
    EXPECT_EQ(TextureOf(31), b.want) << b.channel << b.blurOn << b.noBlurFlag;
    EXPECT_EQ(TextureOf(29), b.channel < 4 ? t.shadowMaps[b.channel] : nullptr);
  }
  g_bNoShadowBlur = false;
  shared->m_pBlurResult = nullptr;
  shared->m_pBlurSource = nullptr;
}

TEST_F(EngineConstantsTest, BonePaletteIsWrittenOncePerObjectAndNeverLeftFromTheLast) {
  std::vector<float> palette(400);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = float(i);
  std::vector<float> other(400, -1.0f);
  std::vector<float> identity(ZEngineConstants::kBoneFloats, 0.0f);
  for (std::size_t b = 0; b < 26; ++b) identity[b * 12] = identity[b * 12 + 5] = identity[b * 12 + 10] = 1.0f;

  // No bone-range table: the palette as it lies, up to 312 floats.
  c.m_pBonePalette = palette.data();
  c.m_lBonePaletteFloats = 400;
  c.m_lPartIndex = 0;
  EXPECT_EQ(Floats(41), std::vector<float>(palette.begin(), palette.begin() + 312));
  c.m_lPartIndex = 1;
  EXPECT_TRUE(WritesNothing(41));  // the second part of the same object
  c.m_pBonePalette = other.data();
  EXPECT_EQ(Floats(41).front(), -1.0f);  // a part whose source changed writes again

  // The next object has no palette: its first part writes the identity, not nothing.
  c.m_pBonePalette = nullptr;
  c.m_lPartIndex = 0;
  EXPECT_EQ(Floats(41), identity);
  c.m_lPartIndex = 1;
  EXPECT_TRUE(WritesNothing(41));

  // The mesh's ranges are copied in order, each clamped to the palette and all to 312 floats.
  auto table = [&](std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    std::vector<std::uint8_t> block(pd::mesh::kShadingRanges + ranges.size() * 8);
    ZPrimView v{block.data(), std::uint32_t(block.size())};
    v.SetU32(pd::mesh::kShadingRangeCount, std::uint32_t(ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      v.SetU32(pd::mesh::kShadingRanges + std::uint32_t(i) * 8, ranges[i].first);
      v.SetU32(pd::mesh::kShadingRanges + std::uint32_t(i) * 8 + 4, ranges[i].second);
    }
    Mesh().SetU32(pd::mesh::kShading, AddBlock(block));
  };
  c.m_pBonePalette = palette.data();
  table({{3, 10}, {2, 0}});
  c.m_lPartIndex = 0;
  EXPECT_EQ(Floats(41), (std::vector<float>{10, 11, 12, 0, 1}));
  table({{12, 395}, {300, 0}, {50, 100}});  // 5 floats left at 395; then 307 of the 300 + 50
  const std::vector<float> got = Floats(41);
  ASSERT_EQ(got.size(), 312u);
  EXPECT_EQ(got[0], 395.0f);
  EXPECT_EQ(got[4], 399.0f);
  EXPECT_EQ(got[5], 0.0f);
  EXPECT_EQ(got[304], 299.0f);
  EXPECT_EQ(got[305], 100.0f);
  EXPECT_EQ(got[311], 106.0f);
}

TEST_F(EngineConstantsTest, BoneLightsTurnIntoTheObjectAndMarkTheirAbsence) {
  float lights[28] = {};
  const float dirs[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int l = 0; l < 3; ++l) {
    std::memcpy(lights + l * 8, dirs[l], sizeof dirs[l]);
    for (int k = 0; k < 4; ++k) lights[l * 8 + 4 + k] = float(l * 10 + k + 1);
  }
  lights[24] = 0.5f, lights[25] = 0.6f, lights[26] = 0.7f, lights[27] = 0.8f;
  c.m_pBoneLights = lights;
  // World x is the object's forward (local z), world y its up, world z minus its right.
  ExpectFloats(Floats(44), {0,  0,  1,  0, 1, 2, 3,  4,  0,  1,  0,    0,    11,   12,
                            13, 14, -1, 0, 0, 0, 21, 22, 23, 24, 0.5f, 0.6f, 0.7f, 0.8f},
               "v4BonesLights");
  c.m_lPartIndex = 0;
  ExpectFloats(Floats(46), {0.5f, 0.6f, 0.7f, 0.8f, 0, 0, 1, 0, 1, 2, 3, 4}, "v4BonesLights11");
  c.m_lPartIndex = 1;
  EXPECT_TRUE(WritesNothing(46));
  EXPECT_FALSE(WritesNothing(44));  // written for every part

  // No record: 28 (or 12) floats of bytes 0x01 with the marker, the empty record without.
  c.m_bBoneLightsMarker = true;
  c.m_pBoneLights = nullptr;
  for (std::uint32_t id : {44u, 46u}) {
    const std::vector<float> v = Floats(id);
    ASSERT_EQ(v.size(), id == 44 ? 28u : 12u);
    for (float f : v) EXPECT_EQ(Bits(f), 0x01010101u);
  }
  c.m_bBoneLightsMarker = false;
  c.m_lPartIndex = 0;
  ExpectFloats(Floats(46), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "no lights");
  const std::vector<float> none = Floats(44);
  ASSERT_EQ(none.size(), 28u);
  EXPECT_EQ(none[24] + none[25] + none[26] + none[27], 0.0f);
}

TEST_F(EngineConstantsTest, MeshScatterAndWaterValuesComeFromTheObjectsPrim) {
  static std::byte entryStorage[64];  // an entry the reader answers for; never looked into
  instance->SetEntry(reinterpret_cast<ZRenderEntry*>(entryStorage));
  ZPrimView mesh = Mesh();
  // vTweenFactor: frac((t − start) / length).
  mesh.SetU16(pd::mesh::kAnim1, 2);
  mesh.SetU16(pd::mesh::kAnim2, 4);
  reader.tweenTime = 10.5f;
  EXPECT_EQ(Floats(48), std::vector<float>{0.125f});
  mesh.SetU16(pd::mesh::kAnim2, 0);  // no length: no tween, never a division by zero
  EXPECT_EQ(Floats(48), std::vector<float>{0.0f});

  mesh.SetU32(pd::mesh::kDebugColour, 0xAA336699u);
  mesh.SetU32(pd::mesh::kStaticShadowColour, 0x00804020u);
  ExpectFloats(Floats(55), {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0}, "debug colour");
  render->m_lDebugDraw[0] = 2, render->m_lDebugDraw[1] = 1;  // bit 1 and bit 0, in either word
  reader.controlWord = 1u << 4;
  ExpectFloats(Floats(55), {0x1F / 255.0f, 0x1F / 255.0f, 0x1F / 255.0f, 1}, "dark debug colour");
  ExpectFloats(Floats(56), {0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f, 1}, "static shadow colour");
  EXPECT_TRUE(WritesNothing(57));  // no shading block
  std::vector<std::uint8_t> shading(pd::mesh::kShadingRanges, 0);
  for (std::uint32_t i = 0; i < 16; ++i) ZPrimView{shading.data(), 68}.SetF32(4 * i, float(i) + 0.5f);
  mesh.SetU32(pd::mesh::kShading, AddBlock(shading));
  EXPECT_EQ(Floats(57).back(), 15.5f);

  // A scatter record: billboard count at 43, four at most.
  std::vector<std::uint8_t> scatter(128, 0);
  scatter[43] = 9;
  TestObject scatterObject(nullptr, AddBlock(scatter));
  TestInstance scatterInstance(scatterObject, 0);
  c.m_pCurrentObject = &scatterInstance;
  for (std::uint32_t id : {48u, 55u, 56u, 57u}) EXPECT_TRUE(WritesNothing(id)) << id;  // mesh prims only
  const std::vector<float> b = Floats(59);
  ASSERT_EQ(b.size(), 64u);
  const float quarter[4][2] = {{0.75f, 0.96f}, {0.75f, 0.04f}, {1.0f, 0.04f}, {1.0f, 0.96f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b[(12 + i) * 4], quarter[i][0]) << i;
    EXPECT_EQ(b[(12 + i) * 4 + 1], quarter[i][1]) << i;
  }
  EXPECT_EQ(b[4], 0.0f);
  EXPECT_EQ(b[5], 0.04f);

  // A water record: four waves at 72 of {dir x, dir z, speed, length, amplitude}.
  std::vector<std::uint8_t> water(152, 0);
  ZPrimView wv{water.data(), 152};
  const float waves[4][5] = {
      {1, 0, 2, 6.2831853f, 0.5f}, {0, 1, 1, 3.14159265f, 0.25f}, {0.6f, 0.8f, 0, 1, 1}, {1, 1, 1, 0, 2}};
  for (std::uint32_t w = 0; w < 4; ++w)
    for (std::uint32_t f = 0; f < 5; ++f) wv.SetF32(72 + w * 20 + f * 4, waves[w][f]);
  TestObject waterObject(nullptr, AddBlock(water));
  TestInstance waterInstance(waterObject, 0);
  c.m_pCurrentObject = &waterInstance;
  sys->Timer().m_lGameTicks = 512;  // half a second
  const float k2 = 6.2831853f;
  ExpectFloats(Floats(60), {1, 0, 0.6f * k2, 0, 0, 2, 0.8f * k2, 0, 0.5f, 0.25f, 1, 2, 1, 1, 0, 0}, "waves");
  c.m_pCurrentObject = instance.get();
}

TEST_F(EngineConstantsTest, TextureProjectorOfTheEntrysLightLink) {
  // Without an entry there is no projector.
  for (std::uint32_t id = 64; id <= 67; ++id) EXPECT_TRUE(WritesNothing(id)) << id;
  static std::byte entryStorage[64];
  instance->SetEntry(reinterpret_cast<ZRenderEntry*>(entryStorage));
  ZProjectorLink link;
  link.projection = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  link.colour[0] = 1, link.colour[1] = 0.5f, link.colour[2] = 0;
  link.position = ZVec3{0, 4, 0};
  link.textureWord = 0x80000000u | 9;
  link.weight = 0.5f;
  reader.projectors = {ZProjectorLink{}, link};
  c.m_lProjectorIndex = 1;
  ZTextureRecord* record = D3DState().textures->GetTexture(9, 0);
  record->texture = shared->Textures().phaseLookup;
  EXPECT_EQ(Floats(64), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  ExpectFloats(Floats(65), {1, 0.75f, 0.5f, 1}, "colour");
  ExpectFloats(Floats(66), {3, 2, -1, 1}, "position");
  // Sampler 0 wraps in u (bit 31) and clamps in v (bit 30 clear); then the other way round.
  auto sampler = [](std::uint32_t type) {
    std::uint32_t v = 0;
    D3DState().device->GetDevice()->GetSamplerState(0, type, &v);
    return v;
  };
  D3DState().device->SetSamplerState(0, samp::kAddressU, 2);
  D3DState().device->SetSamplerState(0, samp::kAddressV, 2);
  EXPECT_EQ(TextureOf(67), shared->Textures().phaseLookup);
  EXPECT_EQ(sampler(samp::kAddressU), 1u);
  EXPECT_EQ(sampler(samp::kAddressV), 3u);
  reader.projectors[1].textureWord = 0x40000000u | 9;
  EXPECT_EQ(TextureOf(67), shared->Textures().phaseLookup);
  EXPECT_EQ(sampler(samp::kAddressU), 3u);
  EXPECT_EQ(sampler(samp::kAddressV), 1u);
  record->texture = nullptr;
  c.m_lProjectorIndex = 2;  // beyond the links
  for (std::uint32_t id = 64; id <= 67; ++id) EXPECT_TRUE(WritesNothing(id)) << id;
}

// The render entries' own reader: the entry's tween time, the projector its light link names
// in the static-shadow block (a block offset, read as stored), no owner geom.
const ZStaticShadowBlock* s_pReaderBlock = nullptr;
const ZStaticShadowBlock* ReaderBlock(const ZBaseGeom*) { return s_pReaderBlock; }

TEST_F(EngineConstantsTest, TheEntryReaderAnswersFromTheEntryAndTheProjectorItsLinkNames) {
  ZMaterialObjectReaderD3D entries(ReaderBlock);
  c.m_pObjects = &entries;
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  instance->SetEntry(&entry);
  ZPrimView mesh = Mesh();
  mesh.SetU16(pd::mesh::kAnim1, 2);
  mesh.SetU16(pd::mesh::kAnim2, 4);
  entry.SetViewSpaceValue(Bits(10.5f));
  EXPECT_EQ(Floats(48), std::vector<float>{0.125f});

  // A shadow region, then a light region whose projector stands at (0, 4, 0), colour
  // (0.2, 0.4, 0.6), texture 9 wrapped in u; linked with weight 0.5.
  ZStaticShadowSource source;
  source.regions.resize(2);
  source.regions[1].flags = staticshadow::kFlagLight | staticshadow::kFlagPayload;
  ZStaticShadowProjector& p = source.regions[1].projector;
  for (int i = 0; i < 16; ++i) p.projection[i] = float(i + 1);
  p.colour[0] = 0.2f, p.colour[1] = 0.4f, p.colour[2] = 0.6f;
  p.position = ZVec3{0, 4, 0};
  p.textureWord = 0x80000000u | 9;
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteStaticShadowBlock(source, bytes, error)) << error;
  ZStaticShadowBlock block;
  ASSERT_TRUE(block.Attach(bytes, error)) << error;
  const std::uint32_t key = block.PayloadOffset(block.Region(1));
  ASSERT_NE(key, 0u);
  ASSERT_TRUE(entry.AddLightLink(key, 0.5f));
  ASSERT_TRUE(entry.AddLightLink(key - 4, 1.0f));  // no projector lies there
  s_pReaderBlock = &block;
  c.m_lProjectorIndex = 0;
  ExpectFloats(Floats(64), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "projection");
  ExpectFloats(Floats(65), {0.6f, 0.7f, 0.8f, 1}, "colour");
  ExpectFloats(Floats(66), {3, 2, -1, 1}, "position");
  ZTextureRecord* record = D3DState().textures->GetTexture(9, 0);
  record->texture = shared->Textures().phaseLookup;
  EXPECT_EQ(TextureOf(67), shared->Textures().phaseLookup);
  record->texture = nullptr;
  // A key naming no projector, a link past the count, or no block: no projector.
  for (std::uint32_t index : {1u, 2u}) {
    c.m_lProjectorIndex = index;
    for (std::uint32_t id = 64; id <= 67; ++id) EXPECT_TRUE(WritesNothing(id)) << index << " " << id;
  }
  c.m_lProjectorIndex = 0;
  s_pReaderBlock = nullptr;
  for (std::uint32_t id = 64; id <= 67; ++id) EXPECT_TRUE(WritesNothing(id)) << id;
  EXPECT_EQ(entries.GetOwnerControlWord(77), 0u) << "no geom buffer, no geom";
  instance->SetEntry(nullptr);
}

TEST_F(EngineConstantsTest, IdsWithoutAValueWriteNothing) {
  c.m_lLight = AddLight(pd::light::kKindCone, 1, 5);
  for (std::uint32_t id : {0u,  23u, 24u, 25u, 26u, 27u, 28u, 30u, 32u, 33u,
                           42u, 43u, 45u, 50u, 53u, 61u, 62u, 69u, 70u, 0xFFFFFFFFu})
    EXPECT_TRUE(WritesNothing(id)) << id;
}

// The binder's path: the values land in the effect's parameters on the null device.
TEST_F(EngineConstantsTest, ValuesReachTheEffectsParameters) {
  const std::string text =
      "float4x4 m44World;\nfloat4 v4Bones[78];\nfloat4 v4EyePosWorld;\ntexture mapShadowColor;\n"
      "technique T { pass P { } }\n";
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(d3dx9::CompileEffectToBinary("Constants.fx", text, {}, nullptr, &bytes, &error)) << error;
  std::unique_ptr<d3dx9::Effect> effect =
      d3dx9::Effect::Create(D3DState().device->GetDevice(), bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(effect) << error;
  const d3dx9::Handle world = effect->GetParameterByName("m44World");
  const d3dx9::Handle bones = effect->GetParameterByName("v4Bones");
  const d3dx9::Handle eye = effect->GetParameterByName("v4EyePosWorld");
  ZEngineConstants::Apply(4, c, *effect, world);
  ZEngineConstants::Apply(41, c, *effect, bones);
  ZEngineConstants::Apply(17, c, *effect, eye);
  std::uint32_t slots[312];
  ASSERT_EQ(effect->GetValue(world, slots, 16), kOk);
  EXPECT_EQ(slots[3], Bits(1.0f));  // row 0 of W transposed ends with its x position
  EXPECT_EQ(slots[11], Bits(3.0f));
  ASSERT_EQ(effect->GetValue(bones, slots, 312), kOk);
  EXPECT_EQ(slots[0], Bits(1.0f));  // identity palette
  EXPECT_EQ(slots[1], Bits(0.0f));
  EXPECT_EQ(slots[311 - 1], Bits(1.0f));
  ASSERT_EQ(effect->GetValue(eye, slots, 4), kOk);
  EXPECT_EQ(slots[2], Bits(-10.0f));
}

}  // namespace
}  // namespace vq
