// The recording device: what reaches the wrapped device, in order, with the arguments given,
// and objects named so tests can follow them through locks and releases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/null/NullDevice.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace vq::d3d9 {
namespace {

using Texts = std::vector<std::string>;

// Checks a recording layer wrapped around the null device: each call goes through the wrapper, is
// written to the shared log with its arguments and result, and reaches the device beneath. Tests
// compare the log's text with the calls they made, then ask the device for its state to see that
// the call arrived. SetUp already logs CreateDevice, so a test that compares the whole log clears
// it first or counts that entry.
struct RecordingFixture : ::testing::Test {
  std::shared_ptr<NullScript> script = std::make_shared<NullScript>();
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  Direct3D* d3d = nullptr;
  Device* device = nullptr;

  void SetUp() override {
    Direct3D* null = CreateNullDirect3D(script);
    d3d = CreateRecordingDirect3D(null, log);
    // The recorder holds its own reference to the wrapped enumerator, so the local one can go at
    // once.
    null->Release();
    PresentParameters pp;
    pp.backBufferWidth = 32;
    pp.backBufferHeight = 16;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = Format::D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kMultithreaded |
                                create::kHardwareVertexProcessing, &pp, &device), kOk);
  }
  void TearDown() override {
    device->Release();
    d3d->Release();
  }
};

TEST_F(RecordingFixture, EnumeratorCallsAndDeviceCreationAreLogged) {
  d3d->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, usage::kDepthStencil, ResourceType::Surface, Format::D24S8);
  // Changing the script between two identical kinds of query gives one success and one failure,
  // which shows that the log keeps the real result of each call.
  script->supports = [](std::uint32_t, ResourceType, Format f) { return f != Format::D24X4S4; };
  d3d->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, usage::kDepthStencil, ResourceType::Surface, Format::D24X4S4);
  const auto calls = log->Calls();
  // Two checks from this test and the CreateDevice from SetUp, which comes first.
  ASSERT_EQ(calls.size(), 3u);
  // The flags are logged in hex and combined: kMultithreaded 0x4 and kHardwareVertexProcessing
  // 0x40 give 0x44.
  EXPECT_EQ(calls[0].Text(), "CreateDevice(0, 1, 0x44, {32x16 fmt 0 count 0 ms 0 windowed depth 75 interval 0x0})");
  EXPECT_EQ(calls[1].Text(), "CheckDeviceFormat(0, 1, 22, 0x2, 1, 75)");
  EXPECT_EQ(calls[1].result, kOk);
  EXPECT_EQ(calls[2].result, kErrNotAvailable);
}

TEST_F(RecordingFixture, StateCallsPassThroughInOrder) {
  log->Clear();
  device->SetRenderState(rs::kZFunc, cmp::kAlways);
  // The same call again on purpose: the recorder must log and forward repeats, not fold them.
  device->SetRenderState(rs::kZFunc, cmp::kAlways);
  device->SetSamplerState(1, samp::kMagFilter, 2);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetRenderState(rs::kCount, 1);  // refused by the device; logged with its result
  EXPECT_EQ(log->Texts(), (Texts{"SetRenderState(23, 8)", "SetRenderState(23, 8)", "SetSamplerState(1, 5, 2)",
                                 "SetTextureStageState(0, 1, 2)", "SetRenderState(210, 1)"}));
  // The count takes in the refused call too.
  EXPECT_EQ(log->Count("SetRenderState"), 3u);
  EXPECT_EQ(log->Calls().back().result, kErrInvalidCall);
  std::uint32_t value = 0;
  device->GetRenderState(rs::kZFunc, &value);
  EXPECT_EQ(value, cmp::kAlways) << "the wrapped device got the value";
}

TEST_F(RecordingFixture, BufferLocksShowOffsetsSizesAndFlags) {
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(512, usage::kDynamic | usage::kWriteOnly, 0, Pool::Default, &vb), kOk);
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(64, usage::kDynamic, Format::Index16, Pool::Default, &ib), kOk);
  log->Clear();
  void* p = nullptr;
  // The numbers fit the draw below. Base vertex 1 at stride 28 starts at byte 28, and 4 vertices
  // take 112 bytes; start index 6 at 2 bytes each is byte 12, and 2 triangles take 6 indices,
  // another 12 bytes.
  vb->Lock(28, 112, &p, lock::kNoOverwrite | lock::kNoSysLock);
  vb->Unlock();
  vb->Lock(0, 112, &p, lock::kDiscard | lock::kNoSysLock);
  vb->Unlock();
  ib->Lock(12, 12, &p, lock::kNoOverwrite);
  ib->Unlock();
  device->SetStreamSource(0, vb, 0, 28);
  device->SetIndices(ib);
  device->SetFVF(fvf::kXyz);
  device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 4, 6, 2);
  EXPECT_EQ(log->Texts(), (Texts{"vb1.Lock(28, 112, 0x1800)", "vb1.Unlock()", "vb1.Lock(0, 112, 0x2800)", "vb1.Unlock()",
                                 "ib1.Lock(12, 12, 0x1000)", "ib1.Unlock()", "SetStreamSource(0, vb1, 0, 28)",
                                 "SetIndices(ib1)", "SetFVF(0x2)", "DrawIndexedPrimitive(4, 1, 0, 4, 6, 2)"}));
  EXPECT_EQ(log->Calls().back().result, kOk) << "the wrapped device drew from the unwrapped buffers";
  // The device holds references to bound buffers, so both are unbound to make the releases below
  // the last ones.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}

TEST_F(RecordingFixture, ObjectsKeepOneNameAndTheirReleaseOrderIsLogged) {
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &texture), kOk);
  Surface* level = nullptr;
  Surface* again = nullptr;
  texture->GetSurfaceLevel(0, &level);
  texture->GetSurfaceLevel(0, &again);
  // Both calls return the same pointer, yet each adds a reference, which is why each is released.
  EXPECT_EQ(level, again) << "one wrapper per object, so pointer comparisons still hold";
  again->Release();
  device->SetRenderTarget(0, level);
  Surface* target = nullptr;
  device->GetRenderTarget(0, &target);
  EXPECT_EQ(target, level);
  target->Release();
  device->SetTexture(3, texture);
  BaseTexture* bound = nullptr;
  device->GetTexture(3, &bound);
  EXPECT_EQ(bound, texture);
  bound->Release();

  Surface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  // Binding the back buffer and clearing stage 3 makes the device let go of the level and the
  // texture. Without this the releases below would not destroy them.
  device->SetRenderTarget(0, back);
  device->SetTexture(3, nullptr);
  back->Release();
  log->Clear();
  // The level goes first and the log must show that order. It is surf1 because it was wrapped
  // before the back buffer.
  level->Release();
  texture->Release();
  EXPECT_EQ(log->Texts("Destroyed"), (Texts{"surf1.Destroyed()", "tex1.Destroyed()"}));

  // A reset now finds nothing of the default pool alive.
  PresentParameters pp;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = Format::D24S8;
  EXPECT_EQ(device->Reset(&pp), kOk);
}

}  // namespace
}  // namespace vq::d3d9
