/*
 * Checks the screen quad helper on the null device, through the call log, the vertex data and the
 * device's own state. The fixture opens a scene and creates the quad buffers before each test, and
 * gives both back afterwards. Drawing tests clear the log, draw, then lock the buffer used to read
 * its vertices. The state tests set values through the state manager or the helper and read them
 * back from the device, so they see what really arrived there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using namespace d3d9;

class ScreenQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dev.Open(320, 240));
    ASSERT_EQ(dev.manager->BeginSceneAndReset(), kOk);
    quads.CreateQuadBuffers(*dev.manager);
  }
  // The buffers go while the device is still there; the 0 from Close shows that nothing kept a
  // reference to the state manager.
  void TearDown() override {
    quads.ReleaseQuadBuffers();
    dev.manager->EndScene();
    EXPECT_EQ(dev.Close(), 0u);
  }
  // The floats of the four vertices of the quad buffer with `sets` pairs.
  std::vector<float> Vertices(int sets) {
    VertexBuffer* buffer = quads.GetBuffer(sets);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, lock::kReadOnly), kOk);
    // VertexSize is in bytes, so four vertices of one pair make 4 * 28 / 4 = 28 floats, seven a
    // vertex.
    std::vector<float> out(4 * ZD3DScreenQuads::VertexSize(sets) / 4);
    std::memcpy(out.data(), data, out.size() * 4);
    buffer->Unlock();
    return out;
  }
  // The fifth float of a vertex holds a packed colour, so values are compared by bits: a colour
  // such as 0xFFFFFFFF read as a float is a NaN, which equals nothing.
  static std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }

  test::RecordedNullDevice dev;
  ZD3DScreenQuads quads;
};

TEST_F(ScreenQuadsTest, BuffersOfEachVertexSizeComeAndGoWithTheDeviceObjects) {
  // SetUp made the buffers, so the log is read without clearing it first. A vertex takes 16 bytes
  // of position, 4 of colour and 8 for each pair: 4 * 28 = 112 for one pair, 4 * 52 = 208 for
  // four.
  const std::vector<std::string> made = dev.log->Texts("CreateVertexBuffer");
  // Four vertices of each size, dynamic and write-only, default pool, no vertex format.
  EXPECT_EQ(made, (std::vector<std::string>{"CreateVertexBuffer(112, 0x208, 0x0, 0, -> vb1)",
                                            "CreateVertexBuffer(144, 0x208, 0x0, 0, -> vb2)",
                                            "CreateVertexBuffer(176, 0x208, 0x0, 0, -> vb3)",
                                            "CreateVertexBuffer(208, 0x208, 0x0, 0, -> vb4)"}));
  quads.ReleaseQuadBuffers();
  for (int sets = 1; sets <= 4; ++sets) EXPECT_EQ(quads.GetBuffer(sets), nullptr);
  quads.CreateQuadBuffers(*dev.manager);
  EXPECT_NE(quads.GetBuffer(4), nullptr);
}

TEST_F(ScreenQuadsTest, AQuadCoversItsRectangleWithTexelCentresOnPixelCentres) {
  dev.log->Clear();
  quads.DrawScreenQuad(*dev.manager, 0, 0, 320, 240, 0xFF112233u, 0.25f, 1.0f, 1.0f);
  // Copied before Vertices runs, whose own Lock is logged too and would upset the count from the
  // end below.
  const std::vector<std::string> calls = dev.log->Texts();
  const std::vector<float> v = Vertices(1);
  const float c = [] {
    float f;
    const std::uint32_t colour = 0xFF112233u;
    std::memcpy(&f, &colour, 4);
    return f;
  }();
  // Direct3D 9 has pixel centres at whole coordinates, so each edge moves by half a pixel: 0
  // becomes -0.5 and 0 + 320 becomes 319.5. The order is top left, bottom left, top right, bottom
  // right, as a strip of two triangles needs it.
  const std::vector<float> expected = {-0.5f,  -0.5f,  0.25f, 1, c, 0, 0,  //
                                       -0.5f,  239.5f, 0.25f, 1, c, 0, 1,  //
                                       319.5f, -0.5f,  0.25f, 1, c, 1, 0,  //
                                       319.5f, 239.5f, 0.25f, 1, c, 1, 1};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Bits(v[i]), Bits(expected[i])) << i;
  // Only the last six calls are compared, so state changes ahead of them may vary. The stream is
  // unbound again after the draw.
  const std::vector<std::string> drawing(calls.end() - 6, calls.end());
  EXPECT_EQ(drawing, (std::vector<std::string>{"SetIndices(null)", "SetStreamSource(0, vb1, 0, 28)",
                                               "SetVertexShader(null)", "SetFVF(0x144)",
                                               "DrawPrimitive(5, 0, 2)", "SetStreamSource(0, null, 0, 0)"}));
  EXPECT_EQ(calls[0], "vb1.Lock(0, 0, 0x2000)");

  // Explicit coordinates in the first set, unit ones in the others; z 0.
  quads.DrawScreenQuadUV(*dev.manager, 10, 20, 30, 40, 0, 0.25f, 0.5f, 0.75f, 1.0f);
  std::vector<float> uv = Vertices(1);
  EXPECT_EQ(uv[0], 9.5f);
  EXPECT_EQ(uv[2], 0.0f);
  EXPECT_EQ(uv[5], 0.25f);
  EXPECT_EQ(uv[6], 0.5f);
  // The fourth vertex starts at float 21: x is 10 + 30 - 0.5 and y is 20 + 40 - 0.5.
  EXPECT_EQ(uv[7 * 3 + 0], 39.5f);
  EXPECT_EQ(uv[7 * 3 + 1], 59.5f);
  EXPECT_EQ(uv[7 * 3 + 5], 0.75f);
  EXPECT_EQ(uv[7 * 3 + 6], 1.0f);
  dev.log->Clear();
  quads.DrawScreenQuad3(*dev.manager, 0, 0, 8, 8, 0);
  const std::vector<float> three = Vertices(3);
  // The second vertex, (x, y + h): every set at (0, 1).
  for (int set = 0; set < 3; ++set) {
    // With three pairs a vertex has 11 floats and its pairs start at the sixth, so set 2 of the
    // second vertex is at 11 + 5 + 4 = 20.
    EXPECT_EQ(three[11 + 5 + 2 * set], 0.0f) << set;
    EXPECT_EQ(three[11 + 6 + 2 * set], 1.0f) << set;
  }
  EXPECT_EQ(dev.log->Count("SetFVF"), 1u);
  // The vertex format counts the pairs from bit 8 up: 0x144 has one, 0x344 three.
  EXPECT_EQ(dev.log->Texts("SetFVF")[0], "SetFVF(0x344)");
}

TEST_F(ScreenQuadsTest, TexCoordRoutingWithAndWithoutAShader) {
  std::uint32_t value = 0;
  // Without a shader, stage k takes two coordinates from set k; with one, the transform flags must
  // drop to 0.
  ZD3DScreenQuads::SetTexCoordRouting(*dev.manager, nullptr);
  for (std::uint32_t stage = 0; stage < 4; ++stage) {
    dev.device->GetTextureStageState(stage, tss::kTextureTransformFlags, &value);
    EXPECT_EQ(value, 2u) << stage;
    dev.device->GetTextureStageState(stage, tss::kTexCoordIndex, &value);
    EXPECT_EQ(value, stage);
  }
  // The smallest shader stream: a version token and the end token, with no instructions.
  const std::uint32_t tokens[] = {PixelShaderVersion(2, 0), 0x0000FFFF};
  PixelShader* shader = nullptr;
  ASSERT_EQ(dev.device->CreatePixelShader(tokens, &shader), kOk);
  dev.log->Clear();
  ZD3DScreenQuads::SetTexCoordRouting(*dev.manager, shader);
  for (std::uint32_t stage = 0; stage < 4; ++stage) {
    dev.device->GetTextureStageState(stage, tss::kTextureTransformFlags, &value);
    EXPECT_EQ(value, 0u) << stage;
  }
  EXPECT_EQ(dev.log->Texts("SetPixelShader"), (std::vector<std::string>{"SetPixelShader(ps1)"}));
  ZD3DScreenQuads::SetTexCoordRouting(*dev.manager, nullptr);
  shader->Release();
}

TEST_F(ScreenQuadsTest, RestoringTheSavedListUndoesEveryChange) {
  const std::uint32_t renderStates[] = {
      rs::kZEnable,   rs::kFillMode,         rs::kZWriteEnable,     rs::kAlphaTestEnable, rs::kSrcBlend,
      rs::kDestBlend, rs::kCullMode,         rs::kAlphaBlendEnable, rs::kFogEnable,       rs::kStencilEnable,
      rs::kLighting,  rs::kColorWriteEnable, rs::kBlendOp};
  const std::uint32_t stageTypes[] = {1, 2, 3, 4, 5, 6, 11, 24};
  // A starting state unlike the defaults, then saved.
  for (std::uint32_t s : renderStates) dev.manager->SetRenderState(s, 3);
  // Each stage gets its own value, 10 to 13, so a restore that mixed up stages would show.
  for (std::uint32_t stage = 0; stage < 4; ++stage)
    for (std::uint32_t type : stageTypes) dev.manager->SetTextureStageState(stage, type, 10 + stage);
  quads.SaveOrRestoreStates(*dev.manager, true);
  // Neither 1 here nor 2 below matches a saved value, so a state left out of the list fails the
  // check.
  for (std::uint32_t s : renderStates) dev.manager->SetRenderState(s, 1);
  for (std::uint32_t stage = 0; stage < 4; ++stage)
    for (std::uint32_t type : stageTypes) dev.manager->SetTextureStageState(stage, type, 2);
  quads.SaveOrRestoreStates(*dev.manager, false);
  std::uint32_t value = 0;
  for (std::uint32_t s : renderStates) {
    dev.device->GetRenderState(s, &value);
    EXPECT_EQ(value, 3u) << s;
  }
  for (std::uint32_t stage = 0; stage < 4; ++stage)
    for (std::uint32_t type : stageTypes) {
      dev.device->GetTextureStageState(stage, type, &value);
      EXPECT_EQ(value, 10 + stage) << stage << " " << type;
    }
  // Turns failed assertions into exceptions while in scope, so the refusal of state numbers 32 and
  // 256 can be tested.
  test::ScopedAssertThrow guard;
  EXPECT_THROW(quads.SaveStageState(*dev.manager, 32), test::AssertionFailure);
  EXPECT_THROW(quads.SaveRenderState(*dev.manager, 256), test::AssertionFailure);
}

}  // namespace
}  // namespace vq
