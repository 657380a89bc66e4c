// Effects on the GL device (Mesa's llvmpipe, headless): a pass's programs draw, a uniform
// set on the effect reaches the pixels, a texture bound by the pass is sampled, and a program
// the driver refuses gives its file and line. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3dx9/D3dx9Math.h"
#include "platform/d3dx9/Effect.h"
#include "tests/platform/d3d9/D3d9TestSupport.h"
#include "tests/platform/d3dx9/EffectTestSupport.h"

namespace vq::d3dx9 {
namespace {

using namespace d3d9;

constexpr int kWidth = 64, kHeight = 48;

::testing::AssertionResult Near(std::uint32_t expected, std::uint32_t actual) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF)) > 2) {
      char text[64];
      std::snprintf(text, sizeof text, "expected 0x%08X, got 0x%08X", expected, actual);
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

struct EffectGl : ::testing::Test {
  Direct3D* d3d = nullptr;
  Device* device = nullptr;

  void SetUp() override {
    std::string error;
    d3d = CreateDirect3D("gl", &error);
    if (!d3d) GTEST_SKIP() << "no GL here: " << error;
    PresentParameters pp;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = Format::A8R8G8B8;
    ASSERT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &pp, &device), kOk);
    // What the effects leave alone: no depth buffer, quads of either winding.
    device->SetRenderState(rs::kZEnable, 0);
    device->SetRenderState(rs::kCullMode, cull::kNone);
  }
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  std::unique_ptr<Effect> Make(const char* name, const std::vector<Macro>& macros = {}) {
    const std::vector<std::uint8_t> bytes = CompileTestEffect(name, macros);
    std::string error;
    auto effect = Effect::Create(device, bytes.data(), bytes.size(), &error);
    EXPECT_NE(effect, nullptr) << error;
    return effect;
  }
  // The left-half quad through the first pass of a technique, from Begin to End.
  void PassOverLeftHalf(Effect& e, Handle technique) {
    ASSERT_EQ(e.SetTechnique(technique), kOk);
    std::uint32_t passes = 0;
    ASSERT_EQ(e.Begin(&passes), kOk);
    ASSERT_EQ(e.BeginPass(0), kOk);
    LeftHalf();
    ASSERT_EQ(e.EndPass(), kOk);
    ASSERT_EQ(e.End(), kOk);
  }
  // A quad over the left half of the target (clip x -1..0), drawn through the current pass.
  void LeftHalf() {
    const float v[4][3] = {{-1, -1, 0.5f}, {0, -1, 0.5f}, {-1, 1, 0.5f}, {0, 1, 0.5f}};
    ASSERT_EQ(device->SetFVF(fvf::kXyz), kOk);
    ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), kOk);
  }
};

TEST_F(EffectGl, APassDrawsAQuadInTheColourOfItsUniform) {
  auto e = Make("Colour.fx");
  ASSERT_TRUE(e);
  ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0), kOk);
  ASSERT_EQ(device->BeginScene(), kOk);
  ASSERT_EQ(e->SetMatrix(e->GetParameterByName("m44ModelViewProj"), MatrixIdentity()), kOk);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Colour"), colour), kOk);
  ASSERT_EQ(e->SetTechnique(e->GetTechnique(0)), kOk);
  std::uint32_t passes = 0;
  ASSERT_EQ(e->Begin(&passes), kOk);
  ASSERT_EQ(e->BeginPass(0), kOk);
  LeftHalf();
  // A committed change reaches the next draw: the matrix moves the quad right and up, onto
  // the top right quarter (clip space y points up the screen).
  Matrix shift;
  MatrixTranslation(&shift, 1, 1, 0);
  const float green[4] = {0, 1, 0, 1};
  ASSERT_EQ(e->SetMatrix(e->GetParameterByName("m44ModelViewProj"), shift), kOk);
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Colour"), green), kOk);
  ASSERT_EQ(e->CommitChanges(), kOk);
  LeftHalf();
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->End(), kOk);
  ASSERT_EQ(device->EndScene(), kOk);
  const auto pixels = ReadRenderTarget(device);
  EXPECT_TRUE(Near(0xFF4080BFu, pixels[std::size_t(kHeight / 2) * kWidth + kWidth / 4]));
  EXPECT_TRUE(Near(0xFF00FF00u, pixels[std::size_t(kHeight / 4) * kWidth + 3 * kWidth / 4]));
  EXPECT_TRUE(Near(0xFF000000u, pixels[std::size_t(3 * kHeight / 4) * kWidth + 3 * kWidth / 4]));
  EXPECT_TRUE(Near(0xFF4080BFu, pixels[0]));  // the top-left pixel is covered
}

TEST_F(EffectGl, AfterEndTheFixedFunctionProgramsDrawAgain) {
  auto e = Make("Colour.fx", {{"OPAQUE", "1"}});
  ASSERT_TRUE(e);
  ASSERT_EQ(e->SetMatrix(e->GetParameterByName("m44ModelViewProj"), MatrixIdentity()), kOk);
  const float colour[4] = {1, 0, 0, 0};  // alpha 0, but OPAQUE draws it whole
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Colour"), colour), kOk);
  ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0), kOk);
  ASSERT_EQ(device->BeginScene(), kOk);
  PassOverLeftHalf(*e, e->GetTechnique(0));
  // Fixed function: a pre-transformed quad over the right half in its vertex colour.
  struct V {
    float x, y, z, rhw;
    std::uint32_t c;
  };
  const V v[4] = {{32 - 0.5f, -0.5f, 0.5f, 1, 0xFF0000FFu}, {64 - 0.5f, -0.5f, 0.5f, 1, 0xFF0000FFu},
                  {32 - 0.5f, 48 - 0.5f, 0.5f, 1, 0xFF0000FFu}, {64 - 0.5f, 48 - 0.5f, 0.5f, 1, 0xFF0000FFu}};
  ASSERT_EQ(device->SetRenderState(rs::kLighting, 0), kOk);
  ASSERT_EQ(device->SetFVF(fvf::kXyzRhw | fvf::kDiffuse), kOk);
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), kOk);
  ASSERT_EQ(device->EndScene(), kOk);
  const auto pixels = ReadRenderTarget(device);
  EXPECT_TRUE(Near(0xFFFF0000u, pixels[std::size_t(kHeight / 2) * kWidth + 8]));
  EXPECT_TRUE(Near(0xFF0000FFu, pixels[std::size_t(kHeight / 2) * kWidth + 56]));
}

TEST_F(EffectGl, ATextureBoundByThePassIsSampled) {
  auto e = Make("Textured.fx");
  ASSERT_TRUE(e);
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  LockedRect lr;
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), kOk);
  *static_cast<std::uint32_t*>(lr.bits) = 0xFF8040C0u;
  texture->UnlockRect(0);
  ASSERT_EQ(e->SetTexture(e->GetParameterByName("mapDiffuse"), texture), kOk);
  texture->Release();
  const float half[4] = {1, 0.5f, 1, 1};
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Tint"), half), kOk);
  ASSERT_EQ(e->SetMatrix(e->GetParameterByName("m44ModelViewProj"), MatrixIdentity()), kOk);
  ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0), kOk);
  ASSERT_EQ(device->BeginScene(), kOk);
  // The high technique reads the texture from sampler 1.
  PassOverLeftHalf(*e, e->GetTechniqueByName("Base_High"));
  ASSERT_EQ(device->EndScene(), kOk);
  const auto pixels = ReadRenderTarget(device);
  EXPECT_TRUE(Near(0xFF8020C0u, pixels[std::size_t(kHeight / 2) * kWidth + 8]));
}

TEST_F(EffectGl, AProgramTheDriverRefusesNamesItsFileAndLine) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  const std::string source =
      "float4 v4Colour;\n"
      "technique T { pass P { VertexProgram = Vs; PixelProgram = Ps; } }\n"
      "vertexprogram Vs { void main() { gl_Position = vec4(0.0); } }\n"
      "pixelprogram Ps {\n"
      "  out vec4 c;\n"
      "  void main() { c = v4Colour * undeclared; }\n"
      "}\n";
  ASSERT_TRUE(CompileEffectToBinary("broken.fx", source, {}, nullptr, &bytes, &error)) << error;
  EXPECT_EQ(Effect::Create(device, bytes.data(), bytes.size(), &error), nullptr);
  EXPECT_EQ(error.rfind("broken.fx(3): programs 'Vs' and 'Ps' (broken.fx(4)) of pass 'P' of technique 'T' do not build: ", 0), 0u)
      << error;
  // The driver's own message points at the body's line in the effect file.
  EXPECT_NE(error.find("0:6("), std::string::npos) << error;
  EXPECT_NE(error.find("undeclared"), std::string::npos) << error;
}

}  // namespace
}  // namespace vq::d3dx9
