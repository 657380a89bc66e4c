// The Standard material on the OpenGL device (Mesa's llvmpipe, headless): a weighted mesh
// drawn by the project's Standard effect with the skinning matrices a skinned entry makes
// follows its bone, in two poses, and is lit by the lights gathered for its character; a
// receiver's drop-shadow pass writes the shadow's darkness where a caster's shadow map covers
// it; both shadow passes pose a weighted mesh. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

constexpr int kSize = 64;

// A bone record: rotation by `angle` about z, then `position` (ZMatPos, 12 floats).
std::vector<float> Record(float angle, float x, float y) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, angle, ZVec3{0.0f, 0.0f, 1.0f});
  std::vector<float> r(12);
  std::memcpy(r.data(), &m, sizeof m);
  r[9] = x, r[10] = y, r[11] = 0.0f;
  return r;
}

class StandardSkinnedGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kSize, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    device = gl.device;
    manager = gl.manager;
    // The state manager's cache outlives a device: make it the new device's.
    manager->ApplyDefaultStates();
  }
  void TearDown() override { gl.Close(); }

  std::uint32_t Pixel(int x, int y) { return gl.Pixel(x, y, kSize); }

  // A square (corners counter-clockwise) at depth z as two triangles each way round, so no
  // cull mode hides it; white, weighted wholly to `bone`. Null when the device refuses.
  d3d9::VertexBuffer* Square(const float (&corners)[4][2], float z, std::uint8_t bone) {
    const int order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    using standard_vertex::kWeightedStride;
    std::vector<std::uint8_t> bytes(12 * kWeightedStride);
    for (int i = 0; i < 12; ++i) {
      ZStandardWeightedVertex v;
      v.position[0] = corners[order[i]][0], v.position[1] = corners[order[i]][1], v.position[2] = z;
      v.weights[0] = 1.0f;
      v.bones[0] = bone;
      v.colour = 0xFFFFFFFF;
      v.normal = PackDirection(0.0f, 0.0f, -1.0f);
      EncodeWeightedVertex(v, bytes.data() + std::size_t(i) * kWeightedStride);
    }
    d3d9::VertexBuffer* vb = nullptr;
    if (device->CreateVertexBuffer(std::uint32_t(bytes.size()), 0, 0, d3d9::Pool::Managed, &vb) != d3d9::kOk)
      return nullptr;
    void* data = nullptr;
    if (vb->Lock(0, 0, &data, 0) != d3d9::kOk) {
      vb->Release();
      return nullptr;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    vb->Unlock();
    return vb;
  }

  // The effects of the project's effect folder, compiled without a cache.
  void UseProjectEffects(ZRenderMaterialResourceD3DFX& resource) {
    resource.SetDevice(manager);
    resource.SetShaderFolder(test::ProjectEffectFolder());
    resource.SetCacheFolder("");
  }

  // The Standard material's weighted declaration; null when the device refuses.
  d3d9::VertexDeclaration* WeightedDeclaration() {
    d3d9::VertexDeclaration* declaration = nullptr;
    if (device->CreateVertexDeclaration(StandardDeclarationElements(ZStandardDeclaration::Weighted, false),
                                        &declaration) != d3d9::kOk)
      return nullptr;
    return declaration;
  }

  // A white texel as a texture; null when the device refuses.
  d3d9::Texture* White() {
    const std::uint32_t texel = 0xFFFFFFFF;
    return Row(&texel, 1);
  }

  // A one-row texture of `width` ARGB texels; null when the device refuses.
  d3d9::Texture* Row(const std::uint32_t* texels, int width) {
    d3d9::Texture* texture = nullptr;
    if (device->CreateTexture(std::uint32_t(width), 1, 1, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed,
                              &texture) != d3d9::kOk)
      return nullptr;
    d3d9::LockedRect lr;
    if (texture->LockRect(0, &lr, nullptr, 0) != d3d9::kOk) {
      texture->Release();
      return nullptr;
    }
    std::memcpy(lr.bits, texels, std::size_t(width) * 4);
    texture->UnlockRect(0);
    return texture;
  }

  // Clears the target to `clear` and draws the square's four triangles with the effect's
  // current technique.
  void DrawSquare(d3dx9::Effect& effect, d3d9::VertexDeclaration* declaration, d3d9::VertexBuffer* vb,
                  std::uint32_t clear) {
    ASSERT_EQ(device->Clear(0, nullptr, d3d9::clear::kTarget, clear, 1.0f, 0), d3d9::kOk);
    device->BeginScene();
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vb, 0, standard_vertex::kWeightedStride);
    std::uint32_t passes = 0;
    ASSERT_EQ(effect.Begin(&passes), d3d9::kOk);
    ASSERT_EQ(effect.BeginPass(0), d3d9::kOk);
    ASSERT_EQ(device->DrawPrimitive(d3d9::PrimitiveType::TriangleList, 0, 4), d3d9::kOk);
    effect.EndPass();
    effect.End();
    device->EndScene();
  }

  // Sets the effect's bone rows for bone 0 at rest and bone 1 moved from `rest1` to `pose1`.
  void SetPose(d3dx9::Effect& effect, const std::vector<float>& pose1, const std::vector<float>& rest1) {
    const std::vector<float> rest0 = Record(0.0f, 0.0f, 0.0f);
    std::vector<float> pose = rest0, rest = rest0;
    pose.insert(pose.end(), pose1.begin(), pose1.end());
    rest.insert(rest.end(), rest1.begin(), rest1.end());
    std::vector<float> skinning(24);
    ZRenderEntryBones::ComputeSkinningMatrices(pose.data(), rest.data(), 2, skinning.data());
    ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4Bones"), skinning.data(), 24), d3d9::kOk);
  }

  ZSysFileWintel files;
  test::GlTestDevice gl;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;
};

// A square on bone 1 (resting at (-0.5, 0)) is drawn where the bone's pose puts it: at rest on
// the left of the view, then, with the bone turned a quarter about z and moved to (0, 0.5),
// above the centre. Bone 0 never moves, so a vertex that took the wrong bone stays behind.
TEST_F(StandardSkinnedGl, AWeightedMeshFollowsItsBone) {
  ZRenderMaterialResourceD3DFX resource(nullptr);
  UseProjectEffects(resource);
  ZEffectEntryD3DFX* entry =
      resource.FindOrCompileEffect("Standard00.fx", {{"MESH_WEIGHTED", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;

  // A square on bone 1 alone.
  const float h = 0.2f, cx = -0.5f;
  const float corners[4][2] = {{cx - h, -h}, {cx + h, -h}, {cx + h, h}, {cx - h, h}};
  d3d9::VertexBuffer* vb = Square(corners, 0.0f, 1);
  ASSERT_NE(vb, nullptr);
  d3d9::VertexDeclaration* declaration = WeightedDeclaration();
  ASSERT_NE(declaration, nullptr);
  d3d9::Texture* white = White();
  ASSERT_NE(white, nullptr);

  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
  effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity);
  ASSERT_EQ(effect.SetVector(effect.GetParameterByName("v4LightAmbientColor"), ambient), d3d9::kOk);
  ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), white), d3d9::kOk);
  ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("Ambient")), d3d9::kOk);

  const std::vector<float> rest1 = Record(0.0f, cx, 0.0f);
  auto draw = [&](const std::vector<float>& pose1) {
    SetPose(effect, pose1, rest1);
    if (HasFatalFailure()) return;
    DrawSquare(effect, declaration, vb, 0xFF000000);
  };
  // Pixels (from the top left) at the square's rest centre, at its posed centre, and at the
  // view's centre (never covered).
  const int restX = int((cx + 1.0f) * 0.5f * kSize), mid = kSize / 2, upY = int((1.0f - 0.5f) * 0.5f * kSize);
  auto lit = [](std::uint32_t argb) { return (argb & 0xFFFFFF) > 0x808080; };

  draw(rest1);
  EXPECT_TRUE(lit(Pixel(restX, mid))) << std::hex << Pixel(restX, mid);
  EXPECT_FALSE(lit(Pixel(mid, upY)));
  EXPECT_FALSE(lit(Pixel(mid, mid)));

  draw(Record(float(M_PI) / 2.0f, 0.0f, 0.5f));
  EXPECT_FALSE(lit(Pixel(restX, mid)));
  EXPECT_TRUE(lit(Pixel(mid, upY))) << std::hex << Pixel(mid, upY);
  EXPECT_FALSE(lit(Pixel(mid, mid)));

  white->Release();
  declaration->Release();
  vb->Release();
}

// The ambient pass of a weighted mesh takes the lights its character gathered (the bone-lights
// record: three lights of {direction to the light, spare, colour, mean}, then the ambient
// colour and intensity, colours halved) on its posed normal, doubled, times its vertex colour
// and texture: a light before the square's face gives its doubled colour, one behind it
// nothing, one at 60 degrees half; the record's ambient adds on every side. The effect's own
// ambient light is off, so nothing else lights the square.
TEST_F(StandardSkinnedGl, AWeightedMeshIsLitByTheLightsGatheredForItsCharacter) {
  ZRenderMaterialResourceD3DFX resource(nullptr);
  UseProjectEffects(resource);

  const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  d3d9::VertexBuffer* vb = Square(corners, 0.5f, 0);  // its normal (0, 0, -1) faces the eye
  ASSERT_NE(vb, nullptr);
  d3d9::VertexDeclaration* declaration = WeightedDeclaration();
  ASSERT_NE(declaration, nullptr);
  d3d9::Texture* white = White();
  ASSERT_NE(white, nullptr);
  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  std::vector<float> bones(12 * 26, 0.0f);
  for (int b = 0; b < 26; ++b) bones[b * 12 + 0] = bones[b * 12 + 5] = bones[b * 12 + 10] = 1.0f;
  const float noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

  const float c60 = 0.5f, s60 = 0.8660254f;
  const struct {
    const char* what;
    float direction[3];
    float colour[3];
    float ambient[3];
    int expected[3];  // red, green, blue of the drawn square
  } cases[] = {
      {"facing", {0.0f, 0.0f, -1.0f}, {0.25f, 0.125f, 0.0f}, {0.0f, 0.0f, 0.0f}, {128, 64, 0}},
      {"behind", {0.0f, 0.0f, 1.0f}, {0.25f, 0.125f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0, 0, 0}},
      {"at 60 degrees", {s60, 0.0f, -c60}, {0.25f, 0.25f, 0.25f}, {0.0f, 0.0f, 0.0f}, {64, 64, 64}},
      {"behind, with ambient", {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f, 0.25f}, {0.0f, 0.0f, 0.25f}, {0, 0, 128}},
  };
  constexpr int kTolerance = 3;
  for (const char* file : {"Standard00.fx", "Standard20.fx"}) {
    ZEffectEntryD3DFX* entry = resource.FindOrCompileEffect(file, {{"MESH_WEIGHTED", "1"}, {"BlendEnabled", "0"}});
    ASSERT_NE(entry, nullptr) << file;
    d3dx9::Effect& effect = *entry->effect;
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
    effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity);
    ASSERT_EQ(effect.SetVector(effect.GetParameterByName("v4LightAmbientColor"), noAmbient), d3d9::kOk);
    ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), white), d3d9::kOk);
    ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4Bones"), bones.data(), 12 * 26), d3d9::kOk);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("Ambient")), d3d9::kOk);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(file) + ", " + c.what);
      // The two unused lights point up with no colour, as the gathering leaves them.
      float record[28] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
      std::memcpy(record, c.direction, sizeof c.direction);
      std::memcpy(record + 4, c.colour, sizeof c.colour);
      std::memcpy(record + 24, c.ambient, sizeof c.ambient);
      ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4BonesLights"), record, 28), d3d9::kOk);
      DrawSquare(effect, declaration, vb, 0xFF000000);
      if (HasFatalFailure()) return;
      const std::uint32_t argb = Pixel(kSize / 2, kSize / 2);
      EXPECT_NEAR(int((argb >> 16) & 0xFF), c.expected[0], kTolerance) << std::hex << argb;
      EXPECT_NEAR(int((argb >> 8) & 0xFF), c.expected[1], kTolerance) << std::hex << argb;
      EXPECT_NEAR(int(argb & 0xFF), c.expected[2], kTolerance) << std::hex << argb;
    }
  }

  white->Release();
  declaration->Release();
  vb->Release();
}

// The drop-shadow pass of both Standard effects: a receiver across the view, at depth 0.8 in
// its shadow map's clip space (the identity takes object space there), over a four-texel map
// holding, left to right, a caster at depth 0.5, one at 0.9 (behind the receiver) and nothing
// twice. Only the first quarter is shaded, by (1 - colour) x alpha; the buffer, cleared to
// mid grey, keeps the larger value everywhere (maximum blending), so unshaded parts stay grey.
TEST_F(StandardSkinnedGl, ShadowDropWritesTheDarknessWhereACasterIsInFront) {
  ZRenderMaterialResourceD3DFX resource(nullptr);
  UseProjectEffects(resource);

  const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  d3d9::VertexBuffer* vb = Square(corners, 0.8f, 0);
  ASSERT_NE(vb, nullptr);
  d3d9::VertexDeclaration* declaration = WeightedDeclaration();
  ASSERT_NE(declaration, nullptr);
  const std::uint32_t texels[4] = {0xFF808080, 0xFFE6E6E6, 0xFFFFFFFF, 0xFFFFFFFF};
  d3d9::Texture* map = Row(texels, 4);
  ASSERT_NE(map, nullptr);

  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const struct {
    const char* file;
    float colour[4];
    int shaded;  // the first quarter's expected channel value
  } cases[] = {
      {"Standard00.fx", {0.25f, 0.25f, 0.25f, 1.0f}, 191},
      {"Standard20.fx", {0.25f, 0.25f, 0.25f, 1.0f}, 191},
      {"Standard20.fx", {0.0f, 0.0f, 0.0f, 0.75f}, 191},
  };
  constexpr int kTolerance = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ZEffectEntryD3DFX* entry = resource.FindOrCompileEffect(c.file, {{"BlendEnabled", "0"}});
    ASSERT_NE(entry, nullptr);
    d3dx9::Effect& effect = *entry->effect;
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44WorldShadowProj"), identity), d3d9::kOk);
    ASSERT_EQ(effect.SetVector(effect.GetParameterByName("g_vDropShadowColor"), c.colour), d3d9::kOk);
    ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapShadowDropColor"), map), d3d9::kOk);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("ShadowDrop")), d3d9::kOk);
    DrawSquare(effect, declaration, vb, 0xFF808080);
    if (HasFatalFailure()) return;
    const int expected[4] = {c.shaded, 0x80, 0x80, 0x80};
    for (int q = 0; q < 4; ++q) {
      const std::uint32_t argb = Pixel(q * kSize / 4 + kSize / 8, kSize / 2);
      SCOPED_TRACE(q);
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int((argb >> shift) & 0xFF), expected[q], kTolerance) << std::hex << argb;
    }
  }

  map->Release();
  declaration->Release();
  vb->Release();
}

// Both shadow passes of a weighted mesh pose it first. A square on bone 1 resting at
// x 0.3..0.7 is moved 1.0 to the left (x -0.7..-0.3) by its pose; the camera's transform draws
// nothing, so only the shadow map's transform (the identity) can place it.
// The shadow map technique writes the square's depth (0.5) where the pose puts it and leaves
// the rest as cleared; the receiver's drop shadow reads the map where the pose puts it: over
// the caster's texel (x below -0.5) it shades, beside it (the texel behind) it does not, and
// nothing is drawn where the square rests.
TEST_F(StandardSkinnedGl, ShadowPassesPoseAWeightedMesh) {
  ZRenderMaterialResourceD3DFX resource(nullptr);
  resource.SetDevice(manager);
  resource.SetShaderFolder(test::ProjectEffectFolder());
  resource.SetCacheFolder("");

  const float corners[4][2] = {{0.3f, -0.2f}, {0.7f, -0.2f}, {0.7f, 0.2f}, {0.3f, 0.2f}};
  d3d9::VertexBuffer* vb = Square(corners, 0.5f, 1);
  ASSERT_NE(vb, nullptr);
  d3d9::VertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(StandardDeclarationElements(ZStandardDeclaration::Weighted, false),
                                            &declaration),
            d3d9::kOk);
  const std::uint32_t texels[4] = {0xFF000000, 0xFFE6E6E6, 0xFFFFFFFF, 0xFFFFFFFF};
  d3d9::Texture* map = Row(texels, 4);
  ASSERT_NE(map, nullptr);

  d3d9::Matrix identity, away;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  away.m[3][3] = 1.0f;  // every vertex to one point: nothing drawn
  const int posedShaded = kSize * 3 / 16, posedBeside = kSize * 5 / 16, rest = kSize * 3 / 4, mid = kSize / 2;
  const float colour[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  for (const char* file : {"Standard00.fx", "Standard20.fx"}) {
    SCOPED_TRACE(file);
    ZEffectEntryD3DFX* entry = resource.FindOrCompileEffect(file, {{"MESH_WEIGHTED", "1"}, {"BlendEnabled", "0"}});
    ASSERT_NE(entry, nullptr);
    d3dx9::Effect& effect = *entry->effect;
    SetPose(effect, Record(0.0f, -0.5f, 0.0f), Record(0.0f, 0.5f, 0.0f));
    if (HasFatalFailure()) return;
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44WorldShadowProj"), identity), d3d9::kOk);

    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), away), d3d9::kOk);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("ShadowMap")), d3d9::kOk);
    // The drop shadow's pass left blending on, as the renderer turns it off for a shadow map.
    manager->SetRenderState(d3d9::rs::kAlphaBlendEnable, 0);
    DrawSquare(effect, declaration, vb, 0xFFFFFFFF);
    if (HasFatalFailure()) return;
    for (int x : {posedShaded, posedBeside}) EXPECT_NEAR(int(Pixel(x, mid) & 0xFF), 0x80, 3) << x;
    EXPECT_EQ(Pixel(rest, mid) & 0xFFFFFF, 0xFFFFFFu);

    // The receiver stands where the shadow map's view saw it.
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
    ASSERT_EQ(effect.SetVector(effect.GetParameterByName("g_vDropShadowColor"), colour), d3d9::kOk);
    ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapShadowDropColor"), map), d3d9::kOk);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("ShadowDrop")), d3d9::kOk);
    DrawSquare(effect, declaration, vb, 0xFF808080);
    if (HasFatalFailure()) return;
    EXPECT_NEAR(int(Pixel(posedShaded, mid) & 0xFF), 191, 3);
    EXPECT_NEAR(int(Pixel(posedBeside, mid) & 0xFF), 0x80, 3);
    EXPECT_NEAR(int(Pixel(rest, mid) & 0xFF), 0x80, 3);
  }

  map->Release();
  declaration->Release();
  vb->Release();
}

}  // namespace
}  // namespace vq
