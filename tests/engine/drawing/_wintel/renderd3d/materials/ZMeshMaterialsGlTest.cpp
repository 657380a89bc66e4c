// The water and fur effects on the OpenGL device (Mesa's llvmpipe, headless), fed the way their
// materials feed them: a water grid seen from above is one flat colour until a ripple's wave
// stream shades the points inside its radius, and only those; a fur shell is pushed out along
// its normal by the fur length times its level and keeps only the texels whose alpha reaches
// that level; a tweened legacy ("Old") mesh is drawn between its two key frames by the tween
// factor, in place and in colour; scatter blades made from a scatter field stand up from their
// roots as camera-facing quads of their size, textured by the billboard their variant picks;
// a particle box's snow flakes stand where the box's volume places them, as big as they are,
// and its rain drops run along their streaks.
// Skips where no GL can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassScatterD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassWaterPatchD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZParticleBoxWeather.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/water/ZWaterManager.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

constexpr int kPictureSize = 64;

class MeshMaterialsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kPictureSize, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    device = gl.device;
    // The state manager's record of what is set outlives a device: a new one starts from the
    // defaults, set on it as a frame's first scene sets them.
    gl.manager->ApplyDefaultStates();
    resource = std::make_unique<ZRenderMaterialResourceD3DFX>(nullptr);
    resource->SetDevice(gl.manager);
    resource->SetShaderFolder(test::ProjectEffectFolder());
    resource->SetCacheFolder("");
  }
  void TearDown() override {
    for (d3d9::Unknown* r : owned) r->Release();
    resource.reset();
    gl.Close();
  }

  // The whole back buffer as ARGB words, row by row from the top.
  std::vector<std::uint32_t> Picture() {
    d3d9::Surface* back = nullptr;
    device->GetRenderTarget(0, &back);
    d3d9::Surface* copy = nullptr;
    device->CreateOffscreenPlainSurface(kPictureSize, kPictureSize, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
    device->GetRenderTargetData(back, copy);
    d3d9::LockedRect lr;
    copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
    std::vector<std::uint32_t> pixels(kPictureSize * kPictureSize);
    for (int y = 0; y < kPictureSize; ++y)
      std::memcpy(&pixels[std::size_t(y) * kPictureSize], static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch, 4 * kPictureSize);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return pixels;
  }

  d3d9::VertexBuffer* Vertices(const void* bytes, std::size_t size) {
    d3d9::VertexBuffer* vb = nullptr;
    void* data = nullptr;
    if (device->CreateVertexBuffer(std::uint32_t(size), 0, 0, d3d9::Pool::Managed, &vb) != d3d9::kOk) return nullptr;
    owned.push_back(vb);
    if (vb->Lock(0, 0, &data, 0) != d3d9::kOk) return nullptr;
    std::memcpy(data, bytes, size);
    vb->Unlock();
    return vb;
  }
  d3d9::IndexBuffer* Indices(const std::vector<std::uint16_t>& indices) {
    d3d9::IndexBuffer* ib = nullptr;
    void* data = nullptr;
    if (device->CreateIndexBuffer(std::uint32_t(2 * indices.size()), 0, d3d9::Format::Index16, d3d9::Pool::Managed,
                                  &ib) != d3d9::kOk)
      return nullptr;
    owned.push_back(ib);
    if (ib->Lock(0, 0, &data, 0) != d3d9::kOk) return nullptr;
    std::memcpy(data, indices.data(), 2 * indices.size());
    ib->Unlock();
    return ib;
  }
  d3d9::Texture* Row(const std::vector<std::uint32_t>& texels) {
    d3d9::Texture* texture = nullptr;
    if (device->CreateTexture(std::uint32_t(texels.size()), 1, 1, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed,
                              &texture) != d3d9::kOk)
      return nullptr;
    owned.push_back(texture);
    d3d9::LockedRect lr;
    if (texture->LockRect(0, &lr, nullptr, 0) != d3d9::kOk) return nullptr;
    std::memcpy(lr.bits, texels.data(), 4 * texels.size());
    texture->UnlockRect(0);
    return texture;
  }
  d3d9::VertexDeclaration* Declaration(const d3d9::VertexElement* elements) {
    d3d9::VertexDeclaration* declaration = nullptr;
    if (device->CreateVertexDeclaration(elements, &declaration) != d3d9::kOk) return nullptr;
    owned.push_back(declaration);
    return declaration;
  }
  // Runs every pass of the effect's current technique around `draw`, on a target cleared black.
  template <typename Draw>
  void Run(d3dx9::Effect& effect, Draw draw) {
    ASSERT_EQ(device->Clear(0, nullptr, d3d9::clear::kTarget, 0xFF000000, 1.0f, 0), d3d9::kOk);
    device->BeginScene();
    std::uint32_t passes = 0;
    ASSERT_EQ(effect.Begin(&passes), d3d9::kOk);
    ASSERT_EQ(effect.BeginPass(0), d3d9::kOk);
    draw();
    effect.EndPass();
    effect.End();
    device->EndScene();
  }

  // Draws the `count` records of a particle box's weather block of `kind` with the Sprites
  // material's `technique`, as the sprite binder hands the volume to the effect (a box far value
  // only when `boxFar`), through identity matrices and a white texture.
  void DrawWeather(d3dx9::Effect& effect, const spritevertex::ZSpriteWeatherBlock& block, std::uint32_t kind,
                   std::uint32_t stride, std::uint32_t count, const char* technique, bool boxFar) {
    std::vector<std::uint8_t> vertices(4 * count * stride);
    spritevertex::WriteWeatherVertices(vertices.data(), kind, block.header.records, int(count));
    std::vector<std::uint16_t> indices(6 * count);
    ASSERT_EQ(spritevertex::WriteWeatherIndices(indices.data(), kind, block.header.records, 0, int(count),
                                                spritevertex::kFullVolumeMask),
              int(count));
    d3d9::VertexBuffer* vb = Vertices(vertices.data(), vertices.size());
    d3d9::IndexBuffer* ib = Indices(indices);
    d3d9::VertexDeclaration* declaration =
        Declaration(ZRenderMaterialSubClassSpritesD3D::DeclarationElements(stride));
    d3d9::Texture* white = Row({0xFFFFFFFF});
    ASSERT_TRUE(vb && ib && declaration && white);

    const spritevertex::ZSpriteWeatherVolume& volume = *block.volumes[0];
    float corners[32] = {};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) corners[r * 4 + c] = volume.b[r][c], corners[16 + r * 4 + c] = volume.a[r][c];
    d3d9::Matrix identity;
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity), d3d9::kOk);
    ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44Proj"), identity), d3d9::kOk);
    ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("gi_vSpriteBoxPositions"), corners, 32), d3d9::kOk);
    if (boxFar) {
      const float far[4] = {block.boxFar, 0, 0, 0};
      ASSERT_EQ(effect.SetVector(effect.GetParameterByName("gi_vSpriteBoxFar"), far), d3d9::kOk);
    }
    ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), white), d3d9::kOk);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName(technique)), d3d9::kOk);
    Run(effect, [&] {
      device->SetVertexDeclaration(declaration);
      device->SetStreamSource(0, vb, 0, stride);
      device->SetIndices(ib);
      ASSERT_EQ(device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, 4 * count, 0, 2 * count),
                d3d9::kOk);
    });
  }

  ZSysFileWintel files;
  test::GlTestDevice gl;
  d3d9::Device* device = nullptr;
  std::unique_ptr<ZRenderMaterialResourceD3DFX> resource;
  std::vector<d3d9::Unknown*> owned;
};

int ByteAt(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }
int Difference(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(ByteAt(a, shift) - ByteAt(b, shift)));
  return d;
}

// A 32 x 32 grid over x and z from -1 to 1 seen from above (z up the picture), lit by nothing:
// without ripples every pixel is the water colour under the sky light; a ripple at the centre
// of radius 0.75 shades the pixels inside it and no pixel well outside it.
TEST_F(MeshMaterialsGl, ARippleShadesTheWaterInsideItsRadiusOnly) {
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Water00.fx", {{"MESH_STANDARD", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;
  ZWaterGrid grid;
  grid.columns = grid.rows = 32;
  grid.sizeX = grid.sizeZ = 2.0f;
  grid.x0 = grid.z0 = -1.0f;
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  BuildWaterVertices(grid, vertices);
  BuildWaterIndices(grid, indices);
  // Each triangle both ways round, so that no cull mode hides it.
  for (std::size_t t = 0, n = indices.size(); t < n; t += 3)
    indices.insert(indices.end(), {indices[t], indices[t + 2], indices[t + 1]});
  const std::vector<std::uint8_t> lighting(4 * grid.PointCount(), 0);
  d3d9::VertexBuffer* vb = Vertices(vertices.data(), vertices.size());
  d3d9::VertexBuffer* lit = Vertices(lighting.data(), lighting.size());
  d3d9::IndexBuffer* ib = Indices(indices);
  d3d9::VertexDeclaration* declaration = Declaration(ZRenderMaterialClassWaterPatchD3D::DeclarationElements(false));
  d3d9::Texture* white = Row({0xFFFFFFFF});
  ASSERT_TRUE(vb && lit && ib && declaration && white);

  // x stays x, z goes up the picture, the height into the depth.
  d3d9::Matrix top;
  top.m[0][0] = 1.0f;
  top.m[1][2] = 0.1f;
  top.m[2][1] = 1.0f;
  top.m[3][2] = 0.5f;
  top.m[3][3] = 1.0f;
  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const float none[4] = {0, 0, 0, 0};
  const float waves[16] = {};
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), top), d3d9::kOk);
  effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity);
  effect.SetVector(effect.GetParameterByName("v4LightAmbientColor"), none);
  ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4WaterPatchSineWaves"), waves, 16), d3d9::kOk);
  effect.SetInt(effect.GetParameterByName("Culling"), 1);
  ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), white), d3d9::kOk);
  ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("Ambient")), d3d9::kOk);

  auto draw = [&](const ZWaterPatch* patch) {
    std::vector<std::uint8_t> stream(16 * grid.PointCount());
    ComputeWaveStream(patch, grid, vertices.data(), ZMaterialDrawContext::Identity(), stream.data());
    d3d9::VertexBuffer* wave = Vertices(stream.data(), stream.size());
    ASSERT_NE(wave, nullptr);
    Run(effect, [&] {
      device->SetVertexDeclaration(declaration);
      device->SetStreamSource(0, vb, 0, water_vertex::kStride);
      device->SetStreamSource(1, lit, 0, 4);
      device->SetStreamSource(2, wave, 0, water_vertex::kWaveStride);
      device->SetIndices(ib);
      ASSERT_EQ(device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, grid.PointCount(), 0,
                                             std::uint32_t(indices.size() / 3)),
                d3d9::kOk);
    });
  };
  draw(nullptr);
  const std::vector<std::uint32_t> flat = Picture();
  const std::uint32_t water = flat[std::size_t(kPictureSize / 2) * kPictureSize + kPictureSize / 2];
  EXPECT_GT(ByteAt(water, 0), 20) << std::hex << water << ": the water colour";
  for (std::uint32_t p : flat) ASSERT_LE(Difference(p, water), 2) << std::hex << p;

  ZWaterManager manager;
  int owner;
  ZWaterPatch& patch = *manager.RegisterPatch(&owner);
  patch.columns = patch.rows = 32;
  patch.cellX = patch.cellZ = 2.0f / 32.0f;
  patch.originX = patch.originZ = -1.0f;
  ZWaterRipple ripple;
  ripple.radius = 0.75f, ripple.falloff = 1.0f / 0.75f, ripple.amplitude = 0.05f;
  ripple.waveNumber = 6.2831855f / 0.25f;
  patch.ripples[0] = &ripple;
  patch.rippleCount = 1;
  draw(&patch);
  const std::vector<std::uint32_t> rippled = Picture();
  int inside = 0, changedOutside = 0;
  for (int y = 0; y < kPictureSize; ++y)
    for (int x = 0; x < kPictureSize; ++x) {
      const float wx = (float(x) + 0.5f) / kPictureSize * 2.0f - 1.0f, wz = 1.0f - (float(y) + 0.5f) / kPictureSize * 2.0f;
      const float d = std::sqrt(wx * wx + wz * wz);
      const int diff = Difference(rippled[std::size_t(y) * kPictureSize + x], water);
      if (d < 0.6f) inside = std::max(inside, diff);
      if (d > 0.85f && diff > 2) ++changedOutside;
    }
  EXPECT_GT(inside, 30) << "the ripple's slopes turn the water towards and away from the sky";
  EXPECT_EQ(changedOutside, 0);
}

// A square of weighted vertices from x -0.5 to 0 with normals along +x, textured by two texels
// (alpha 1 on its left half, 0.25 on its right). At level 0 it stays and keeps both halves; as
// a shell of level 0.5 with fur length 0.5 it moves 0.25 to the right and keeps its left half.
TEST_F(MeshMaterialsGl, AFurShellMovesOutByItsLevelAndKeepsTheTexelsThatReachIt) {
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Fur00.fx", {{"MESH_WEIGHTED", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;
  d3d9::VertexDeclaration* declaration = Declaration(StandardDeclarationElements(ZStandardDeclaration::Weighted, false));
  d3d9::Texture* texels = Row({0xFFFFFFFF, 0x40FFFFFF});
  ASSERT_TRUE(declaration && texels);
  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  float bones[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
  ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4Bones"), bones, 12), d3d9::kOk);
  ASSERT_EQ(effect.SetFloat(effect.GetParameterByName("gm_fFurLength"), 0.5f), d3d9::kOk);
  effect.SetVector(effect.GetParameterByName("v4LightAmbientColor"), half);
  effect.SetInt(effect.GetParameterByName("Culling"), 1);
  ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), texels), d3d9::kOk);
  ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("FurShells")), d3d9::kOk);

  auto shell = [&](std::uint8_t level) {
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.0f, -0.5f}, {0.0f, 0.5f}, {-0.5f, 0.5f}};
    // Both ways round, so that no cull mode hides it.
    const int order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    std::vector<std::uint8_t> bytes(12 * standard_vertex::kWeightedStride);
    for (int i = 0; i < 12; ++i) {
      ZStandardWeightedVertex v;
      v.position[0] = corners[order[i]][0], v.position[1] = corners[order[i]][1], v.position[2] = 0.5f;
      v.weights[0] = 1.0f;
      v.normal = PackDirection(1.0f, 0.0f, 0.0f);
      v.colour = (std::uint32_t(level) << 24) | 0xFFFFFF;
      v.uv[0] = corners[order[i]][0] * 2.0f + 1.0f;  // 0 at the left edge, 1 at the right
      EncodeWeightedVertex(v, bytes.data() + std::size_t(i) * standard_vertex::kWeightedStride);
    }
    d3d9::VertexBuffer* vb = Vertices(bytes.data(), bytes.size());
    ASSERT_NE(vb, nullptr);
    Run(effect, [&] {
      device->SetVertexDeclaration(declaration);
      device->SetStreamSource(0, vb, 0, standard_vertex::kWeightedStride);
      ASSERT_EQ(device->DrawPrimitive(d3d9::PrimitiveType::TriangleList, 0, 4), d3d9::kOk);
    });
  };
  // Pixels across the middle row at x = -0.45, -0.3, -0.1, 0.1, 0.2, 0.4.
  const float xs[6] = {-0.45f, -0.3f, -0.1f, 0.1f, 0.2f, 0.4f};
  auto row = [&]() {
    const std::vector<std::uint32_t> picture = Picture();
    std::string s;
    for (float x : xs) s += (picture[std::size_t(kPictureSize / 2) * kPictureSize + std::size_t((x + 1.0f) * 0.5f * kPictureSize)] & 0xFF) > 0x80 ? '#' : '.';
    return s;
  };
  shell(0);
  EXPECT_EQ(row(), "###...") << "at the skin: the whole square";
  shell(128);
  // Moved out by 0.25 (to -0.25 .. 0.25), the right half of thin texels gone.
  EXPECT_EQ(row(), "..#...");
}

// The pixel of the picture at clip-space (x, y).
std::uint32_t PixelAt(const std::vector<std::uint32_t>& picture, float x, float y) {
  const int px = std::clamp(int((x + 1.0f) * 0.5f * kPictureSize), 0, kPictureSize - 1);
  const int py = std::clamp(int((1.0f - y) * 0.5f * kPictureSize), 0, kPictureSize - 1);
  return picture[std::size_t(py) * kPictureSize + std::size_t(px)];
}

// A tweened legacy mesh of two key frames, a square each, stored as the Old material stores it
// (32-byte vertices {position, normal, u, v} of every frame, a halved colour a vertex of every
// frame): frame 0 at x -0.9 .. -0.5 in red, frame 1 at x 0.5 .. 0.9 in blue. Streams 0 and 1
// hold frame 0, streams 2 and 3 frame 1; the tween factor moves the square from one to the
// other and blends its colour.
TEST_F(MeshMaterialsGl, ATweenedOldMeshIsDrawnBetweenItsKeyFramesByTheTweenFactor) {
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Old00.fx", {{"MESH_TWEENED", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;
  d3d9::VertexDeclaration* declaration =
      Declaration(ZRenderMaterialClassOldD3D::DeclarationElements(ZRenderMaterialClassOldD3D::kSubTypeTweened));
  d3d9::Texture* white = Row({0xFFFFFFFF});
  ASSERT_TRUE(declaration && white);

  constexpr std::uint32_t kCount = 4;
  const float left[2] = {-0.9f, 0.5f};
  const std::uint32_t halved[2] = {0x7F7F0000u, 0x7F00007Fu};
  std::vector<std::uint8_t> vertices(2 * kCount * old_vertex::kConvertedStride);
  std::vector<std::uint8_t> colours(2 * kCount * old_vertex::kColourStride);
  for (std::uint32_t frame = 0; frame < 2; ++frame)
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const float corner[2] = {i == 1 || i == 2 ? 0.4f : 0.0f, i >= 2 ? 0.2f : -0.2f};
      const float v[8] = {left[frame] + corner[0], corner[1], 0.5f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f};
      std::uint8_t* at = vertices.data() + (frame * kCount + i) * old_vertex::kConvertedStride;
      for (int k = 0; k < 8; ++k) StoreLE32(at + 4 * k, std::bit_cast<std::uint32_t>(v[k]));
      StoreLE32(colours.data() + (frame * kCount + i) * old_vertex::kColourStride, halved[frame]);
    }
  d3d9::VertexBuffer* vb = Vertices(vertices.data(), vertices.size());
  d3d9::VertexBuffer* cb = Vertices(colours.data(), colours.size());
  d3d9::IndexBuffer* ib = Indices({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
  ASSERT_TRUE(vb && cb && ib);

  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelViewProj"), identity), d3d9::kOk);
  effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity);
  effect.SetInt(effect.GetParameterByName("Culling"), 1);
  ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), white), d3d9::kOk);
  ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("Ambient")), d3d9::kOk);

  auto draw = [&](float factor) {
    const float tween[4] = {factor, 0, 0, 0};
    ASSERT_EQ(effect.SetVector(effect.GetParameterByName("vTweenFactor"), tween), d3d9::kOk);
    Run(effect, [&] {
      device->SetVertexDeclaration(declaration);
      device->SetStreamSource(0, vb, 0, old_vertex::kConvertedStride);
      device->SetStreamSource(1, cb, 0, old_vertex::kColourStride);
      device->SetStreamSource(2, vb, kCount * old_vertex::kConvertedStride, old_vertex::kConvertedStride);
      device->SetStreamSource(3, cb, kCount * old_vertex::kColourStride, old_vertex::kColourStride);
      device->SetIndices(ib);
      ASSERT_EQ(device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, kCount, 0, 4), d3d9::kOk);
    });
  };
  // The colours of the pixels at x = -0.7 (frame 0), 0 (half way) and 0.7 (frame 1).
  auto sample = [&]() {
    const std::vector<std::uint32_t> picture = Picture();
    std::vector<std::uint32_t> out;
    for (float x : {-0.7f, 0.0f, 0.7f}) out.push_back(PixelAt(picture, x, 0.0f) & 0xFFFFFF);
    return out;
  };
  auto near = [](std::uint32_t rgb, int r, int g, int b) {
    return std::abs(ByteAt(rgb, 16) - r) <= 3 && std::abs(ByteAt(rgb, 8) - g) <= 3 && std::abs(ByteAt(rgb, 0) - b) <= 3;
  };
  draw(0.0f);
  std::vector<std::uint32_t> s = sample();
  EXPECT_TRUE(near(s[0], 254, 0, 0) && s[1] == 0 && s[2] == 0) << std::hex << s[0] << " " << s[1] << " " << s[2];
  draw(0.5f);
  s = sample();
  EXPECT_TRUE(s[0] == 0 && near(s[1], 127, 0, 127) && s[2] == 0) << std::hex << s[0] << " " << s[1] << " " << s[2];
  draw(1.0f);
  s = sample();
  EXPECT_TRUE(s[0] == 0 && s[1] == 0 && near(s[2], 0, 0, 254)) << std::hex << s[0] << " " << s[1] << " " << s[2];
}

// A scatter field of one cell whose pattern puts two blades in its first triangle: one at the
// cell's first point (-0.5, -0.5) of size 1 and variant 0, one at its second point (0.5, -0.5)
// of size 0.5 and variant 1. With a blade size of 0.5, two billboards over a texture of a red
// and a green texel and the view taken as clip space, the first blade is a red square from x
// -0.75 to -0.25 standing from y -0.5 to 0, the second a green one from 0.375 to 0.625 and
// from -0.5 to -0.25; nothing else is drawn.
TEST_F(MeshMaterialsGl, ScatterBladesStandUpFromTheirRootsWithTheirSizeAndBillboard) {
  namespace sc = primdata::scatter;
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Scatter00.fx", {{"MESH_STANDARD", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;

  test::PrimBlocks blocks;
  std::vector<std::uint8_t> table(sc::kPatternCount * sc::kPatternSize + 2 * sc::kSampleSize);
  StoreLE32(table.data(), 2);  // pattern 0: two blades in the first triangle from sample 0
  const float samples[2][3] = {{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.5f}};  // a, c, size
  for (int k = 0; k < 2; ++k) {
    std::uint8_t* at = table.data() + sc::kPatternCount * sc::kPatternSize + k * sc::kSampleSize;
    StoreLE32(at, std::bit_cast<std::uint32_t>(samples[k][0]));
    StoreLE32(at + 4, std::bit_cast<std::uint32_t>(samples[k][1]));
    StoreLE32(at + sc::kSampleSizeValue, std::bit_cast<std::uint32_t>(samples[k][2]));
  }
  std::vector<std::uint8_t> record(sc::kGrid + 4 * sc::kGridPointSize);
  StoreLE16(record.data() + primdata::kType, primdata::kTypeMesh);
  record[sc::kCells] = record[sc::kRows] = 1;
  record[sc::kBillboards] = 2;
  record[sc::kFormat] = 1;
  StoreLE32(record.data() + sc::kPatterns, blocks.Add(std::move(table)));
  StoreLE32(record.data() + sc::kVariants, blocks.Add({0, 1}));
  for (int ch = 0; ch < 6; ++ch) StoreLE32(record.data() + sc::kColourScaleMin + 4 * ch, std::bit_cast<std::uint32_t>(1.0f));
  for (int p = 0; p < 4; ++p) {
    std::uint8_t* point = record.data() + sc::kGrid + p * sc::kGridPointSize;
    std::memset(point + 1, 0xFF, 4);
    const float position[3] = {p % 2 ? 0.5f : -0.5f, p / 2 ? 0.5f : -0.5f, 0.5f};
    for (int q = 0; q < 3; ++q)
      StoreLE32(point + sc::kGridPointPosition + 4 * q, std::bit_cast<std::uint32_t>(position[q]));
  }
  const PrimRef field = blocks.Add(std::move(record));
  ZScatterBlades blades;
  ASSERT_TRUE(GenerateScatterBlades(field, [](void*) { return 0.5f; }, nullptr, blades));
  ASSERT_EQ(blades.blades, 2u);

  d3d9::VertexBuffer* vb = Vertices(blades.vertices.data(), blades.vertices.size());
  d3d9::IndexBuffer* ib = Indices(blades.indices);
  d3d9::VertexDeclaration* declaration = Declaration(ZRenderMaterialSubClassScatterD3D::DeclarationElements());
  d3d9::Texture* texels = Row({0xFFFF0000, 0xFF00FF00});
  ASSERT_TRUE(vb && ib && declaration && texels);

  d3d9::Matrix identity;
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  // Two billboards as the engine writes them: (k / n, 0.96), (k / n, 0.04), ((k + 1) / n,
  // 0.04), ((k + 1) / n, 0.96).
  float billboards[64] = {};
  for (int k = 0; k < 2; ++k) {
    const float corners[4][2] = {{0.5f * k, 0.96f}, {0.5f * k, 0.04f}, {0.5f * (k + 1), 0.04f}, {0.5f * (k + 1), 0.96f}};
    for (int c = 0; c < 4; ++c) billboards[(4 * k + c) * 4] = corners[c][0], billboards[(4 * k + c) * 4 + 1] = corners[c][1];
  }
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44ModelView"), identity), d3d9::kOk);
  ASSERT_EQ(effect.SetMatrix(effect.GetParameterByName("m44Proj"), identity), d3d9::kOk);
  ASSERT_EQ(effect.SetFloatArray(effect.GetParameterByName("v4ScatterBillboard"), billboards, 64), d3d9::kOk);
  ASSERT_EQ(effect.SetFloat(effect.GetParameterByName("gm_fScatterSize"), 0.5f), d3d9::kOk);
  effect.SetInt(effect.GetParameterByName("gm_mapDiffuseMinFilter"), 1);
  effect.SetInt(effect.GetParameterByName("gm_mapDiffuseMagFilter"), 1);
  ASSERT_EQ(effect.SetTexture(effect.GetParameterByName("mapDiffuse"), texels), d3d9::kOk);
  ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByName("Ambient")), d3d9::kOk);
  Run(effect, [&] {
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vb, 0, scatter_vertex::kStride);
    device->SetIndices(ib);
    ASSERT_EQ(device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, 4 * blades.blades, 0,
                                           std::uint32_t(blades.indices.size() / 3)),
              d3d9::kOk);
  });
  const std::vector<std::uint32_t> picture = Picture();
  const struct {
    float x, y;
    std::uint32_t rgb;
  } expected[] = {{-0.5f, -0.25f, 0xFF0000}, {-0.7f, -0.05f, 0xFF0000}, {-0.3f, -0.45f, 0xFF0000},
                  {-0.85f, -0.25f, 0},       {-0.15f, -0.25f, 0},       {-0.5f, 0.1f, 0},
                  {-0.5f, -0.6f, 0},         {0.5f, -0.4f, 0x00FF00},   {0.45f, -0.3f, 0x00FF00},
                  {0.5f, -0.15f, 0},         {0.3f, -0.4f, 0},          {0.7f, -0.4f, 0},
                  {0.0f, -0.25f, 0}};
  for (const auto& e : expected)
    EXPECT_EQ(PixelAt(picture, e.x, e.y) & 0xFFFFFF, e.rgb) << "at " << e.x << ", " << e.y;
}

// A particle box's own draw of two flakes as the Sprites material draws snow: the weather block
// made from the box's record, its vertices and full index list, the volume's corners handed to
// the effect as the sprite binder hands them. The box spans x and y from -1 to 1 (and z 0 to
// 1), seen as clip space: the flake in cell place (0.25, 0.75, 0.5) with a size of 0.1 is a
// square of side 0.2 around (-0.5, 0.5); the one at (0.75, 0.25, 0.5) without a size of its own
// takes the box's draw size, 0.3.
TEST_F(MeshMaterialsGl, ParticleBoxSnowFlakesStandInTheBoxVolumeWithTheirSize) {
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;
  auto word = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  const std::vector<std::uint32_t> particles = {word(0.25f), word(0.75f), word(0.5f), word(0.1f), 0, 0, 0, 0,
                                                word(0.75f), word(0.25f), word(0.5f), 0,           0, 0, 0, 0};
  ZParticleBoxFaces faces{{-1.0f, -1.0f, 0.0f}, {{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  ZParticleBoxDraw record{};
  record.count = 2;
  record.particles = particles.data();
  record.drawSize = 0.3f;
  record.colour = -1;
  record.entries = 1;
  record.entry[0] = &faces;
  ZParticleBoxWeather weather;
  const spritevertex::ZSpriteWeatherBlock* block = weather.Build(record, spritevertex::kKindSnow);
  ASSERT_NE(block, nullptr);
  ASSERT_NO_FATAL_FAILURE(
      DrawWeather(effect, *block, spritevertex::kKindSnow, spritevertex::kSnowStride, 2, "Snow", true));
  const std::vector<std::uint32_t> picture = Picture();
  const struct {
    float x, y;
    bool lit;
  } expected[] = {{-0.5f, 0.5f, true},  {-0.56f, 0.44f, true}, {-0.35f, 0.5f, false}, {-0.5f, 0.65f, false},
                  {0.5f, -0.5f, true},  {0.62f, -0.38f, true}, {0.7f, -0.5f, false},  {0.5f, -0.7f, false},
                  {0.0f, 0.0f, false},  {-0.5f, -0.5f, false}};
  for (const auto& e : expected)
    EXPECT_EQ(PixelAt(picture, e.x, e.y) & 0xFFFFFF, e.lit ? 0xFFFFFFu : 0u) << "at " << e.x << ", " << e.y;
}

// A falling box's drop as the Sprites material draws rain: the drop at the middle of the box
// (x and y from -1 to 1), its streak a quarter of a cell down and its size 0.05, is a band
// 0.1 wide from (0, 0) down to (0, -0.5).
TEST_F(MeshMaterialsGl, ParticleBoxRainDropsRunAlongTheirStreak) {
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Sprites00.fx", {{"SPRITES", "1"}, {"BlendEnabled", "0"}});
  ASSERT_NE(entry, nullptr);
  d3dx9::Effect& effect = *entry->effect;
  auto word = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  const std::vector<std::uint32_t> particles = {word(0.5f), word(0.5f), word(0.5f), word(0.05f), 0, 0, 0, 0,
                                                word(0.0f), word(-0.25f), word(0.0f)};
  ZParticleBoxFaces faces{{-1.0f, -1.0f, 0.0f}, {{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  ZParticleBoxDraw record{};
  record.count = 1;
  record.particles = particles.data();
  record.drawSize = 1.0f;
  record.colour = -1;
  record.fallSpeed = 1.0f;
  record.entries = 1;
  record.entry[0] = &faces;
  ZParticleBoxWeather weather;
  const spritevertex::ZSpriteWeatherBlock* block = weather.Build(record, spritevertex::kKindRain);
  ASSERT_NE(block, nullptr);
  ASSERT_NO_FATAL_FAILURE(
      DrawWeather(effect, *block, spritevertex::kKindRain, spritevertex::kRainStride, 1, "Rain", false));
  const std::vector<std::uint32_t> picture = Picture();
  const struct {
    float x, y;
    bool lit;
  } expected[] = {{0.0f, -0.25f, true}, {0.02f, -0.05f, true}, {-0.02f, -0.45f, true}, {0.0f, 0.1f, false},
                  {0.0f, -0.6f, false}, {0.12f, -0.25f, false}, {-0.12f, -0.25f, false}};
  for (const auto& e : expected)
    EXPECT_EQ(PixelAt(picture, e.x, e.y) & 0xFFFFFF, e.lit ? 0xFFFFFFu : 0u) << "at " << e.x << ", " << e.y;
}

}  // namespace
}  // namespace vq
