#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/EffectCompiler.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using namespace d3d9;

struct StateManagerTest : ::testing::Test, test::RecordedNullDevice {
  void SetUp() override {
    ASSERT_TRUE(Open(32, 16));
    ASSERT_EQ(manager->BeginSceneAndReset(), kOk);
    log->Clear();
  }
  void TearDown() override { EXPECT_EQ(Close(), 0u); }
};

TEST_F(StateManagerTest, RepeatedValuesNeverReachTheDevice) {
  manager->SetRenderState(rs::kZFunc, cmp::kLessEqual);  // the default: dropped
  manager->SetRenderState(rs::kZFunc, cmp::kAlways);
  manager->SetRenderState(rs::kZFunc, cmp::kAlways);
  manager->SetSamplerState(3, samp::kMinFilter, 2);  // default
  manager->SetSamplerState(3, samp::kMinFilter, 3);
  manager->SetSamplerState(3, samp::kMinFilter, 3);
  // Every first stage state after a scene start reaches the device, unless it asks for the
  // "unset" value itself.
  manager->SetTextureStageState(1, tss::kColorOp, top::kModulate);
  manager->SetTextureStageState(1, tss::kColorOp, top::kModulate);
  manager->SetTextureStageState(1, tss::kAlphaOp, 0xFFFFFFFFu);
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"SetRenderState(23, 8)", "SetSamplerState(3, 6, 3)",
                                                    "SetTextureStageState(1, 1, 4)"}));
  const ZD3DStateEntry& zfunc = ZDirect3DDevice::RenderState(rs::kZFunc);
  EXPECT_EQ(zfunc.setRequests, 3u);
  EXPECT_EQ(zfunc.changes, 1u);
  EXPECT_STREQ(zfunc.name, "D3DRS_ZFUNC");
  EXPECT_EQ(ZDirect3DDevice::StageCounters()[2], 3u);
  EXPECT_EQ(ZDirect3DDevice::StageCounters()[3], 1u);
}

TEST_F(StateManagerTest, TexturesAreComparedByObject) {
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  log->Clear();
  // After a scene start every stage holds null as far as the table knows: binding null is
  // dropped whatever the device still holds; a texture then null both reach it.
  manager->SetTexture(0, nullptr);
  manager->SetTexture(0, texture);
  manager->SetTexture(0, texture);
  manager->SetTexture(0, nullptr);
  EXPECT_EQ(log->Count("SetTexture"), 2u);
  texture->Release();
}

TEST_F(StateManagerTest, EffectPassStatesGoThroughTheFilter) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(d3dx9::CompileEffectToBinary(
      "filter.fx", "int Culling = 1;\ntechnique T { pass { CullMode = Culling; ZFunc = ALWAYS; MinFilter[1] = POINT; } }",
      {}, nullptr, &bytes, &error))
      << error;
  auto effect = d3dx9::Effect::Create(device, bytes.data(), bytes.size(), &error);
  ASSERT_NE(effect, nullptr) << error;
  effect->SetStateManager(manager);
  effect->SetTechnique(effect->GetTechnique(0));
  std::uint32_t passes = 0;
  for (int run = 0; run < 2; ++run) {  // the second run asks for the same values: none reach the device
    ASSERT_EQ(effect->Begin(&passes), kOk);
    ASSERT_EQ(effect->BeginPass(0), kOk);
    ASSERT_EQ(effect->EndPass(), kOk);
    ASSERT_EQ(effect->End(), kOk);
  }
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"SetRenderState(22, 1)", "SetRenderState(23, 8)", "SetSamplerState(1, 6, 1)"}));
  EXPECT_EQ(ZDirect3DDevice::RenderState(rs::kCullMode).setRequests, 2u);
}

TEST_F(StateManagerTest, EverySceneStartsFromTheDefaults) {
  manager->SetRenderState(rs::kStencilRef, 7);
  manager->SetRenderState(rs::kFogEnd, 0x3F800000u);
  manager->SetSamplerState(7, samp::kMaxAnisotropy, 8);
  manager->SetTextureStageState(2, tss::kColorOp, top::kModulate);
  device->EndScene();
  log->Clear();
  ASSERT_EQ(manager->BeginSceneAndReset(), kOk);
  // Every tracked render state (32) and every tracked sampler state of the 8 samplers (10
  // each) go straight to the device, whatever the table held.
  EXPECT_EQ(log->Count("SetRenderState"), 32u);
  EXPECT_EQ(log->Count("SetSamplerState"), 80u);
  EXPECT_EQ(log->Count("SetTextureStageState"), 0u);
  std::uint32_t value = 0;
  device->GetRenderState(rs::kStencilRef, &value);
  EXPECT_EQ(value, 1u);
  device->GetRenderState(rs::kFogEnd, &value);
  EXPECT_EQ(value, 1u);  // the integer one, not 1.0f
  device->GetRenderState(rs::kStencilPass, &value);
  EXPECT_EQ(value, stencilop::kReplace);
  device->GetSamplerState(7, samp::kMaxAnisotropy, &value);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ZDirect3DDevice::StageState(2, tss::kColorOp), ZDirect3DDevice::kUnsetStageState);
  EXPECT_EQ(ZDirect3DDevice::RenderState(rs::kStencilRef).setRequests, 0u);

  // A refused BeginScene changes nothing.
  manager->SetRenderState(rs::kStencilRef, 9);
  log->Clear();
  EXPECT_TRUE(Failed(manager->BeginSceneAndReset()));  // already in a scene
  EXPECT_EQ(log->Count("SetRenderState"), 0u);
  EXPECT_EQ(ZDirect3DDevice::RenderState(rs::kStencilRef).current, 9u);
}

TEST_F(StateManagerTest, StatesOutsideTheTablesAreRefusedBeforeAnythingIsTouched) {
  test::ScopedAssertThrow asserts;
  const std::uint32_t beforeRequests = ZDirect3DDevice::StageCounters()[0];
  // Out of range, or in range but not tracked (render state 0, sampler state 0), whatever the
  // value: the table's idea of an untracked entry (0) must not let a request through.
  EXPECT_THROW(manager->SetRenderState(ZDirect3DDevice::kRenderStates, 1), test::AssertionFailure);
  EXPECT_THROW(manager->SetRenderState(0xFFFFFFFFu, 0), test::AssertionFailure);
  EXPECT_THROW(manager->SetRenderState(0, 0), test::AssertionFailure);
  EXPECT_THROW(manager->SetSamplerState(ZDirect3DDevice::kSamplers, samp::kMinFilter, 2), test::AssertionFailure);
  EXPECT_THROW(manager->SetSamplerState(0, ZDirect3DDevice::kSamplerStates, 0), test::AssertionFailure);
  EXPECT_THROW(manager->SetSamplerState(0, 0, 0), test::AssertionFailure);
  EXPECT_THROW(manager->SetTextureStageState(ZDirect3DDevice::kStages, tss::kColorOp, 4), test::AssertionFailure);
  EXPECT_THROW(manager->SetTextureStageState(0, ZDirect3DDevice::kStageStates, 4), test::AssertionFailure);
  EXPECT_THROW(manager->SetTexture(ZDirect3DDevice::kStages, nullptr), test::AssertionFailure);
  EXPECT_TRUE(log->Texts().empty());
  EXPECT_EQ(ZDirect3DDevice::StageCounters()[0], beforeRequests);
  EXPECT_EQ(ZDirect3DDevice::RenderState(0).setRequests, 0u);
}

}  // namespace
}  // namespace vq
