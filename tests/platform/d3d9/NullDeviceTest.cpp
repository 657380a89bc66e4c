// The null device: memory that locks hand out reads back, scripted hardware answers, the lost
// state and the reset rule, and clears and copies done on surface memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/null/NullDevice.h"
#include "tests/platform/d3d9/D3d9TestSupport.h"

namespace vq::d3d9 {
namespace {

// Runs the null device through its Direct3D interfaces, from texture and buffer memory to queries,
// loss and reset, clears, bindings and constants. The fixture and the device share one NullScript:
// a test writes its answers there, before or after the device exists, and reads counters such as
// liveDefaultPoolObjects back from it. SetUp makes only the enumerator, so a test can script the
// hardware first and then call MakeDevice. Tests release what they create, and TearDown releases
// the device before the enumerator.
struct NullFixture : ::testing::Test {
  std::shared_ptr<NullScript> script = std::make_shared<NullScript>();
  Direct3D* d3d = nullptr;
  Device* device = nullptr;

  void SetUp() override { d3d = CreateNullDirect3D(script); }
  void TearDown() override {
    // Some tests never get a device, for instance when the script makes CreateDevice fail, and
    // then the pointer is still null here.
    if (device) device->Release();
    d3d->Release();
  }
  // A failed ASSERT_EQ in here ends only this helper, not the calling test. A test whose script
  // refuses D24S8 has to pass another depth format, as the default would make the creation fail.
  void MakeDevice(std::uint32_t w = 64, std::uint32_t h = 32, Format depth = Format::D24S8) {
    PresentParameters pp;
    pp.backBufferWidth = w;
    pp.backBufferHeight = h;
    pp.backBufferFormat = Format::A8R8G8B8;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = depth;
    ASSERT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kMultithreaded, &pp, &device), kOk);
  }
  // The pixel at (x, y) of the current render target.
  std::uint32_t TargetPixel(int x, int y) {
    // The pixels come back row by row with no padding, so the index is y * width + x: (63, 31) on
    // a 64-wide target is 31 * 64 + 63 = 2047, the last of 2048. Every call reads the whole target
    // afresh, so it sees the latest clear or copy.
    std::uint32_t width = 0;
    const auto pixels = ReadRenderTarget(device, &width);
    return pixels[std::size_t(y) * width + x];
  }
};

TEST_F(NullFixture, TextureLevelsLockAndReadBack) {
  MakeDevice();
  Texture* texture = nullptr;
  // A level count of 0 asks for the full chain down to 1x1. The longer side decides its length:
  // 128, 64, 32, 16, 8, 4, 2, 1.
  ASSERT_EQ(device->CreateTexture(128, 32, 0, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  ASSERT_EQ(texture->GetLevelCount(), 8u);  // 128 → 1
  SurfaceDesc d;
  texture->GetLevelDesc(2, &d);
  EXPECT_EQ(d.width, 32u);
  EXPECT_EQ(d.height, 8u);
  // Each side halves per level but stops at 1: the height of 32 is already 1 at level 5 and must
  // not become 0 at level 7.
  texture->GetLevelDesc(7, &d);
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);

  // Write a pattern into level 1 through a sub-rectangle, read it back whole.
  LockedRect lr;
  // Left, top, right, bottom, with right and bottom exclusive: columns 4 to 7 and rows 2 to 4,
  // which is the 4 by 3 block the loops fill.
  const Rect rect{4, 2, 8, 5};
  ASSERT_EQ(texture->LockRect(1, &lr, &rect, 0), kOk);
  // The pitch belongs to the whole level, 64 pixels of 4 bytes, even though only 4 columns are
  // locked. Stepping by the width of the rectangle would write to the wrong rows.
  EXPECT_EQ(lr.pitch, 64 * 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // The value holds the position inside the rectangle, not inside the level, so the pixel at
      // (7, 4) of the level gets x = 3, y = 2 and reads 0xFF000203 later.
      const std::uint32_t v = 0xFF000000u | std::uint32_t(y << 8 | x);
      std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, &v, 4);
    }
  EXPECT_EQ(texture->LockRect(1, &lr, nullptr, 0), kErrInvalidCall) << "a second lock";
  ASSERT_EQ(texture->UnlockRect(1), kOk);
  EXPECT_EQ(texture->UnlockRect(1), kErrInvalidCall) << "unlock without a lock";

  Surface* level = nullptr;
  // The surface shows the same memory as level 1 of the texture, so what was written through one
  // is read through the other. The call hands out a reference that has to be released.
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), kOk);
  ASSERT_EQ(level->LockRect(&lr, nullptr, lock::kReadOnly), kOk);
  // Reads through the current lr, so it is valid only between the surface's LockRect and
  // UnlockRect.
  auto at = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(at(4, 2), 0xFF000000u);
  EXPECT_EQ(at(7, 4), 0xFF000203u);
  EXPECT_EQ(at(3, 2), 0u) << "outside the locked rectangle";
  level->UnlockRect();
  level->Release();
  texture->Release();
}


// A new texture reads as zero everywhere, whether its memory comes from the heap (a small
// level, or one reusing what an earlier texture of the same size gave back) or is mapped on
// its own (a 16 MB level); and every byte of it can be written.
TEST_F(NullFixture, NewTexturesAreZeroFromHeapAndMappedMemory) {
  MakeDevice();
  // Each size comes twice so that the second texture may get the memory the first one left full of
  // 0xA5. A 2048 edge takes 2048 * 2048 * 4 bytes, exactly 16 MB; a 16 edge takes 1024 bytes.
  for (std::uint32_t edge : {16u, 16u, 2048u, 2048u}) {
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(edge, edge, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
    LockedRect lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), kOk);
    auto* bits = static_cast<std::uint8_t*>(lr.bits);
    const std::size_t bytes = std::size_t(lr.pitch) * edge;
    EXPECT_EQ(std::count(bits, bits + bytes, std::uint8_t(0)), std::ptrdiff_t(bytes)) << edge;
    // Left dirty for the next texture of the same size to be made over.
    std::memset(bits, 0xA5, bytes);
    texture->UnlockRect(0);
    texture->Release();
  }
}
TEST_F(NullFixture, BlockFormatsLockWholeBlocks) {
  MakeDevice();
  struct Case { Format format; std::uint32_t size; std::int32_t pitch; };
  // For block formats the pitch is a row of 4x4 blocks: 64 pixels are 16 blocks, of 8 bytes in
  // Dxt1 and 16 in Dxt5. A 2-pixel Dxt3 level still takes one whole block. The plain formats show
  // that rows are not padded: 10 pixels of L8 take 10 bytes, not 12.
  const Case cases[] = {{Format::Dxt1, 64, 16 * 8}, {Format::Dxt5, 64, 16 * 16},
                        {Format::Dxt3, 2, 16}, {Format::L8, 10, 10}, {Format::R5G6B5, 10, 20}};
  for (const Case& c : cases) {
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(c.size, c.size, 1, 0, c.format, Pool::Managed, &texture), kOk);
    LockedRect lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), kOk);
    EXPECT_EQ(lr.pitch, c.pitch) << GetFormatInfo(c.format).name;
    texture->UnlockRect(0);
    // The rectangle reaches to x = 8, so on the 2-pixel texture it would be out of bounds as well.
    // On the 64-pixel ones only its left edge, 2, is wrong, as it is no multiple of 4.
    if (GetFormatInfo(c.format).block && c.size > 4) {
      const Rect unaligned{2, 0, 8, 4};
      EXPECT_EQ(texture->LockRect(0, &lr, &unaligned, 0), kErrInvalidCall);
    }
    texture->Release();
  }
}

TEST_F(NullFixture, BufferLocksTakeOffsetsAndRefuseMisuse) {
  MakeDevice();
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(256, usage::kDynamic | usage::kWriteOnly, 0, Pool::Default, &vb), kOk);
  void* p = nullptr;
  // Covers bytes 28 to 139, since 28 + 112 = 140. The checks below look at both sides of each end,
  // and the untouched bytes 27 and 140 still hold the zeros of a new buffer.
  ASSERT_EQ(vb->Lock(28, 112, &p, lock::kDiscard), kOk);
  std::memset(p, 0xAB, 112);
  ASSERT_EQ(vb->Unlock(), kOk);
  ASSERT_EQ(vb->Lock(0, 0, &p, lock::kReadOnly), kOk);  // size 0: to the end
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  EXPECT_EQ(bytes[27], 0);
  EXPECT_EQ(bytes[28], 0xAB);
  EXPECT_EQ(bytes[139], 0xAB);
  EXPECT_EQ(bytes[140], 0);
  ASSERT_EQ(vb->Unlock(), kOk);

  struct Bad { std::uint32_t offset, size; const char* why; };
  // 200 + 100 is 300, past the 256 bytes. Offset 257 with size 0 needs its own check, because "to
  // the end" would be 256 - 257, which wraps around in unsigned arithmetic.
  const Bad bad[] = {{200, 100, "past the end"}, {257, 0, "offset past the end"}};
  for (const Bad& b : bad) EXPECT_EQ(vb->Lock(b.offset, b.size, &p, 0), kErrInvalidCall) << b.why;
  // A refused lock leaves the buffer unlocked, so there is nothing to unlock.
  EXPECT_EQ(vb->Unlock(), kErrInvalidCall);
  vb->Release();

  IndexBuffer* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(64, usage::kWriteOnly, Format::Index16, Pool::Managed, &ib), kOk);
  // The no-overwrite flag is accepted only on buffers made with kDynamic, which this one lacks.
  // The next lock succeeds, so the refusal left no lock behind.
  EXPECT_EQ(ib->Lock(0, 16, &p, lock::kNoOverwrite), kErrInvalidCall) << "no-overwrite on a static buffer";
  EXPECT_EQ(ib->Lock(0, 16, &p, 0), kOk);
  EXPECT_EQ(ib->Lock(0, 16, &p, 0), kErrInvalidCall) << "locked twice";
  ib->Unlock();
  ib->Release();
  EXPECT_EQ(device->CreateIndexBuffer(64, 0, Format::A8R8G8B8, Pool::Managed, &ib), kErrInvalidCall);
}

TEST_F(NullFixture, ScriptedCapsFormatsAndMultisampling) {
  script->caps.pixelShaderVersion = PixelShaderVersion(1, 4);
  script->caps.textureCaps |= texcaps::kPow2;
  // Bit n allows multisample type n, so only type 4 is on offer here and type 2 is refused, both
  // by the check and by CreateRenderTarget.
  script->multiSampleMask = 1u << 4;
  // Asked again for each format check and creation, so it can be set although the enumerator
  // already exists. R32F is refused only as a render target and still works as a plain texture.
  script->supports = [](std::uint32_t use, ResourceType, Format f) {
    if (f == Format::D24S8 || f == Format::Dxt1) return false;
    if ((use & usage::kRenderTarget) && f == Format::R32F) return false;
    return true;
  };
  Caps caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  // The low word holds major and minor version in a byte each, so 1.4 is 0x104. The mask drops the
  // upper 16 bits.
  EXPECT_EQ(caps.pixelShaderVersion & 0xFFFF, 0x104u);
  EXPECT_TRUE(caps.textureCaps & texcaps::kPow2);

  struct Case { std::uint32_t use; ResourceType type; Format format; Result expected; };
  // The script can only take formats away. The callback returns true for A8R8G8B8 as depth-stencil
  // and for the unknown format 12345, yet both are refused by the null device's own rules.
  const Case cases[] = {
      {usage::kDepthStencil, ResourceType::Surface, Format::D24S8, kErrNotAvailable},
      {usage::kDepthStencil, ResourceType::Surface, Format::D16, kOk},
      {usage::kDepthStencil, ResourceType::Surface, Format::A8R8G8B8, kErrNotAvailable},
      {usage::kRenderTarget, ResourceType::Texture, Format::R32F, kErrNotAvailable},
      {0, ResourceType::Texture, Format::R32F, kOk},
      {usage::kRenderTarget, ResourceType::Texture, Format::R16F, kOk},
      {0, ResourceType::Texture, Format::Dxt1, kErrNotAvailable},
      {0, ResourceType::Texture, Format(12345), kErrNotAvailable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, c.use, c.type, c.format), c.expected)
        << GetFormatInfo(c.format).name << " usage " << c.use;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DeviceType::Hal, Format::A8R8G8B8, false, MultiSampleType(4), nullptr), kOk);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DeviceType::Hal, Format::A8R8G8B8, false, MultiSampleType(2), nullptr), kErrNotAvailable);

  // The device refuses to make what the checks refuse.
  MakeDevice(64, 32, Format::D16);
  Texture* texture = nullptr;
  // Creation reports kErrInvalidCall where the format check said kErrNotAvailable.
  EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, Format::Dxt1, Pool::Managed, &texture), kErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::R32F, Pool::Default, &texture), kErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::R16F, Pool::Managed, &texture), kErrInvalidCall)
      << "render targets live in the default pool";
  Surface* surface = nullptr;
  EXPECT_EQ(device->CreateRenderTarget(8, 8, Format::A8R8G8B8, MultiSampleType(2), 0, false, &surface), kErrInvalidCall);
  ASSERT_EQ(device->CreateRenderTarget(8, 8, Format::A8R8G8B8, MultiSampleType(4), 0, false, &surface), kOk);
  surface->Release();
}

TEST_F(NullFixture, DisplayModesAndFailuresComeFromTheScript) {
  // Modes are counted and indexed within one format. For X8R8G8B8 the 800x600 entry is skipped, so
  // index 1 is 1024x768 and index 2 is past the end, although the list has three entries.
  script->modes = {{640, 480, 60, Format::X8R8G8B8}, {800, 600, 75, Format::R5G6B5}, {1024, 768, 60, Format::X8R8G8B8}};
  EXPECT_EQ(d3d->GetAdapterModeCount(0, Format::X8R8G8B8), 2u);
  DisplayMode mode;
  ASSERT_EQ(d3d->EnumAdapterModes(0, Format::X8R8G8B8, 1, &mode), kOk);
  EXPECT_EQ(mode.width, 1024u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, Format::X8R8G8B8, 2, &mode), kErrInvalidCall);
  EXPECT_EQ(d3d->GetAdapterModeCount(1, Format::X8R8G8B8), 0u) << "one adapter";

  script->displayModeResult = kErrNotAvailable;
  EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), kErrNotAvailable);
  script->createDeviceResult = kErrOutOfVideoMemory;
  PresentParameters pp;
  EXPECT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, 0, &pp, &device), kErrOutOfVideoMemory);
  // TearDown relies on this: a pointer set by a failed creation would be released there.
  EXPECT_EQ(device, nullptr);
}

TEST_F(NullFixture, LostDeviceResetsOnlyWhenAllowedAndDefaultPoolIsEmpty) {
  MakeDevice();
  Texture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &target), kOk);
  Texture* managed = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &managed), kOk);
  // Only the render target counts. The managed texture does not, and neither do the back buffer
  // and depth surface the device made for itself.
  EXPECT_EQ(script->liveDefaultPoolObjects, 1u);

  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), kOk);
  // The loss is set through the script while the device is running, and both Present and
  // TestCooperativeLevel report it from then on.
  script->cooperativeLevel = kErrDeviceLost;
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr), kErrDeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceLost);
  PresentParameters pp;
  pp.backBufferWidth = 32;
  pp.backBufferHeight = 16;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = Format::D24S8;
  EXPECT_EQ(device->Reset(&pp), kErrDeviceLost) << "not yet resettable";

  script->cooperativeLevel = kErrDeviceNotReset;
  // The state now permits a reset, but a living default-pool object blocks it, and the device
  // stays in the not-reset state, so the caller can release the object and try again.
  EXPECT_EQ(device->Reset(&pp), kErrInvalidCall) << "a default-pool texture is still alive";
  EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceNotReset);
  target->Release();
  EXPECT_EQ(script->liveDefaultPoolObjects, 0u);
  script->resetResult = kErrOutOfVideoMemory;
  EXPECT_EQ(device->Reset(&pp), kErrOutOfVideoMemory);
  script->resetResult = kOk;
  ASSERT_EQ(device->Reset(&pp), kOk) << "the managed texture does not block";
  // The test never set the level back itself: a successful Reset does so.
  EXPECT_EQ(device->TestCooperativeLevel(), kOk);
  // Four calls to Reset were made, but only the one that succeeded is counted.
  EXPECT_EQ(script->resets, 1u);
  Surface* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, &back), kOk);
  SurfaceDesc d;
  back->GetDesc(&d);
  EXPECT_EQ(d.width, 32u);
  EXPECT_EQ(d.height, 16u);
  back->Release();
  managed->Release();
}

TEST_F(NullFixture, ResetBringsStatesBackToDefaults) {
  MakeDevice();
  ASSERT_EQ(device->SetRenderState(rs::kZFunc, cmp::kAlways), kOk);
  ASSERT_EQ(device->SetSamplerState(3, samp::kMinFilter, 2), kOk);
  ASSERT_EQ(device->SetTextureStageState(1, tss::kColorOp, top::kAdd), kOk);
  std::uint32_t v = 0;
  device->GetRenderState(rs::kZFunc, &v);
  EXPECT_EQ(v, cmp::kAlways);
  // Each of these three uses the first value past its range: kCount for render states, 16 for
  // samplers 0 to 15, and 8 for stages 0 to 7.
  EXPECT_EQ(device->SetRenderState(rs::kCount, 0), kErrInvalidCall);
  EXPECT_EQ(device->SetSamplerState(16, samp::kMinFilter, 0), kErrInvalidCall);
  EXPECT_EQ(device->SetTextureStageState(8, tss::kColorOp, 0), kErrInvalidCall);

  PresentParameters pp;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = Format::D24S8;
  // No loss is needed first: a working device can be reset too.
  ASSERT_EQ(device->Reset(&pp), kOk);
  device->GetRenderState(rs::kZFunc, &v);
  EXPECT_EQ(v, cmp::kLessEqual);
  device->GetSamplerState(3, samp::kMinFilter, &v);
  EXPECT_EQ(v, std::uint32_t(TextureFilter::Point));
  // The default colour operation depends on the stage: stage 0 modulates, while stage 1, set to
  // kAdd above, goes back to disabled.
  device->GetTextureStageState(1, tss::kColorOp, &v);
  EXPECT_EQ(v, top::kDisable);
  device->GetTextureStageState(0, tss::kColorOp, &v);
  EXPECT_EQ(v, top::kModulate);
}

TEST_F(NullFixture, ClearFillAndStretchActOnSurfaceMemory) {
  MakeDevice(64, 32);
  // With no rectangles the clear fills the viewport, which on a new device is the whole target.
  // The two pixels checked are opposite corners.
  ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, 0xFF102030, 1.0f, 0), kOk);
  EXPECT_EQ(TargetPixel(0, 0), 0xFF102030u);
  EXPECT_EQ(TargetPixel(63, 31), 0xFF102030u);

  // A viewport limits a clear; rectangles are cut by it.
  const Viewport vp{8, 8, 16, 8, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), kOk);
  const Rect rect{0, 0, 12, 12};
  // The viewport spans x 8 to 23 and y 8 to 15, the rectangle 0 to 11 both ways, so only 8 to 11
  // in each direction turns red.
  ASSERT_EQ(device->Clear(1, &rect, clear::kTarget, 0xFFFF0000, 1.0f, 0), kOk);
  EXPECT_EQ(TargetPixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(TargetPixel(11, 11), 0xFFFF0000u);
  EXPECT_EQ(TargetPixel(7, 8), 0xFF102030u) << "left of the viewport";
  EXPECT_EQ(TargetPixel(12, 8), 0xFF102030u) << "right of the rectangle";

  // 60 + 8 is 68, past the width of 64.
  const Viewport tooBig{60, 0, 8, 8, 0.0f, 1.0f};
  EXPECT_EQ(device->SetViewport(&tooBig), kErrInvalidCall);

  // ColorFill of a 16-bit target, then a scaled copy into the back buffer.
  Surface* small = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(2, 2, Format::A8R8G8B8, MultiSampleType::None, 0, false, &small), kOk);
  ASSERT_EQ(device->ColorFill(small, nullptr, 0xFF0000FF), kOk);
  // One pixel, (1, 1), as right and bottom are exclusive.
  const Rect corner{1, 1, 2, 2};
  ASSERT_EQ(device->ColorFill(small, &corner, 0xFF00FF00), kOk);
  Surface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  // Each source pixel grows to 32 by 16, so (31, 15) is the last pixel taken from (0, 0) and (32,
  // 16) the first from (1, 1). The small viewport set above is still active and does not limit the
  // copy.
  ASSERT_EQ(device->StretchRect(small, nullptr, back, nullptr, TextureFilter::Point), kOk);
  EXPECT_EQ(TargetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(TargetPixel(31, 15), 0xFF0000FFu);
  EXPECT_EQ(TargetPixel(32, 16), 0xFF00FF00u);
  EXPECT_EQ(TargetPixel(63, 31), 0xFF00FF00u);
  back->Release();
  small->Release();

  // The front buffer is what was presented, not what was drawn since.
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), kOk);
  // The clear that follows turns the back buffer white around (10, 10), the pixel read below. The
  // front buffer must still show the blue that was there at Present.
  device->SetViewport(&vp);
  device->Clear(0, nullptr, clear::kTarget, 0xFFFFFFFF, 1.0f, 0);
  Surface* shot = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 32, Format::A8R8G8B8, Pool::SystemMem, &shot), kOk);
  ASSERT_EQ(device->GetFrontBufferData(0, shot), kOk);
  LockedRect lr;
  shot->LockRect(&lr, nullptr, lock::kReadOnly);
  std::uint32_t px;
  std::memcpy(&px, static_cast<std::uint8_t*>(lr.bits) + 10 * lr.pitch + 4 * 10, 4);
  EXPECT_EQ(px, 0xFF0000FFu);
  shot->UnlockRect();
  shot->Release();
}

TEST_F(NullFixture, StencilClearNeedsAStencilFormat) {
  MakeDevice(16, 16, Format::D16);
  EXPECT_EQ(device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0, 1.0f, 0), kOk);
  EXPECT_EQ(device->Clear(0, nullptr, clear::kStencil, 0, 1.0f, 0), kErrInvalidCall);
}

TEST_F(NullFixture, BindingsKeepObjectsAliveUntilUnbound) {
  MakeDevice();
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  ASSERT_EQ(device->SetTexture(2, texture), kOk);
  // Release returns the references left, so 1 means the binding alone keeps the texture alive and
  // the pointer may still be used.
  EXPECT_EQ(texture->Release(), 1u) << "the device still holds it";
  BaseTexture* bound = nullptr;
  ASSERT_EQ(device->GetTexture(2, &bound), kOk);
  EXPECT_EQ(bound, texture);
  // GetTexture added a reference for the caller, and giving it back leaves the device's own.
  EXPECT_EQ(bound->Release(), 1u);
  // This drops the last reference, so the texture pointer must not be used after it. An empty
  // stage then reads as null with kOk, not as an error.
  ASSERT_EQ(device->SetTexture(2, nullptr), kOk);
  ASSERT_EQ(device->GetTexture(2, &bound), kOk);
  EXPECT_EQ(bound, nullptr);
}

TEST_F(NullFixture, ConstantsAndDeclarationsReadBack) {
  MakeDevice();
  const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The count is in registers of four floats: 2 registers from 10 on take all 8 values.
  ASSERT_EQ(device->SetVertexShaderConstantF(10, c, 2), kOk);
  float back[8] = {};
  ASSERT_EQ(device->GetVertexShaderConstantF(10, back, 2), kOk);
  EXPECT_EQ(std::memcmp(c, back, sizeof c), 0);
  // Two registers from 255 on would need 256 as well. The whole range has to fit, not just its
  // start; the pixel shader limit is checked the same way at 223.
  EXPECT_EQ(device->SetVertexShaderConstantF(255, c, 2), kErrInvalidCall) << "past register 255";
  EXPECT_EQ(device->SetPixelShaderConstantF(223, c, 2), kErrInvalidCall) << "past register 223";

  const VertexElement elements[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                    {0, 12, DeclType::Color, 0, DeclUsage::Color, 0}, kDeclEnd};
  VertexDeclaration* decl = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), kOk);
  std::uint32_t count = 0;
  // With a null array the call only reports the count, which includes the end marker: two elements
  // and kDeclEnd make 3.
  ASSERT_EQ(decl->GetDeclaration(nullptr, &count), kOk);
  EXPECT_EQ(count, 3u);
  decl->Release();
  // An element of type Unused ahead of the end marker makes the declaration invalid.
  const VertexElement unterminated[] = {{0, 0, DeclType::Unused, 0, DeclUsage::Position, 0}, kDeclEnd};
  EXPECT_EQ(device->CreateVertexDeclaration(unterminated, &decl), kErrInvalidCall);
}

TEST(D3d9Factory, UnknownBackendSaysWhy) {
  std::string error;
  // An unknown name gives null rather than a fallback, and the message has to repeat the name so
  // the user can see what was asked for.
  EXPECT_EQ(CreateDirect3D("vulkan", &error), nullptr);
  EXPECT_NE(error.find("vulkan"), std::string::npos);
  Direct3D* null = CreateDirect3D("null", &error);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->GetAdapterCount(), 1u);
  null->Release();
}

}  // namespace
}  // namespace vq::d3d9
