// The GL device on Mesa's llvmpipe, headless: what the pixels show after clears, quads in
// pixel coordinates, transformed triangles with texture stages, textures of each format,
// dynamic buffer locks and two threads drawing at once. Colours are compared per channel
// within a stated tolerance (kTolerance, in 8-bit steps) since formats of fewer bits and
// filtering round.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/gl/GlContext.h"
#include "platform/d3d9/gl/GlDeviceImpl.h"
#include "tests/platform/d3d9/D3d9TestSupport.h"

namespace vq::d3d9 {
namespace {

// Draws small scenes with known results through the Direct3D 9 style device on its GL back end,
// copies the render target into memory and compares single pixels. GlFixture makes a device for
// each test, and its Quad and Pixel helpers do most of the drawing and reading; render and stage
// states stay set until changed, so a test sets what it needs before it draws. The window tests
// build a GlDevice directly on a CountingWindowPlatform to count swaps and swap intervals. Tests
// that need GL are skipped where it cannot be started, while the last one wants exactly that
// failure.
constexpr int kWidth = 320, kHeight = 240;
constexpr int kTolerance = 3;

::testing::AssertionResult Near(std::uint32_t expected, std::uint32_t actual, int tolerance = kTolerance) {
  // Walks the four bytes from blue up to alpha, so alpha has to match as well. With the default
  // tolerance 0x80 against 0x7D passes and 0x80 against 0x7C fails.
  for (int shift = 0; shift < 32; shift += 8) {
    const int e = int((expected >> shift) & 0xFF), a = int((actual >> shift) & 0xFF);
    if (std::abs(e - a) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "expected 0x%08X, got 0x%08X", expected, actual);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The members must keep the order and sizes that kRhwFvf describes: 16 bytes of position, 4 of
// colour and 8 of texture coordinates, 28 in all. The draws pass sizeof(RhwVertex) as the stride.
struct RhwVertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};
// XyzRhw marks positions already in pixels, so the transform matrices play no part in draws with
// this format.
constexpr std::uint32_t kRhwFvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(1);

struct GlFixture : ::testing::Test {
  Direct3D* d3d = nullptr;
  Device* device = nullptr;

  void SetUp() override {
    std::string error;
    d3d = CreateDirect3D("gl", &error);
    // A skip in SetUp also keeps the test body from running, so no test sees the null device.
    if (!d3d) GTEST_SKIP() << "no GL here: " << error;
    PresentParameters pp;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = Format::A8R8G8B8;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = Format::D24S8;
    // The multithreaded flag matters to the test that draws from two threads; the depth and
    // stencil format above serves the depth and stencil tests.
    ASSERT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kMultithreaded | create::kHardwareVertexProcessing,
                                &pp, &device), kOk);
    // Lighting would replace the vertex colours of untransformed vertices, and culling or depth
    // could drop a quad for reasons a test is not about. Tests that want culling or depth switch
    // them on themselves.
    device->SetRenderState(rs::kLighting, 0);
    device->SetRenderState(rs::kCullMode, cull::kNone);
    device->SetRenderState(rs::kZEnable, 0);
  }
  void TearDown() override {
    // The device goes before the object that created it. Either pointer may be null here, after a
    // skip or a failed creation.
    if (device) device->Release();
    if (d3d) d3d->Release();
  }

  std::vector<std::uint32_t> ReadTarget() { return ReadRenderTarget(device); }
  // Copies the whole target for one pixel, so tests that look at many pixels call ReadTarget once
  // and index the result. Rows are 320 words: (5, 5) is word 1605.
  std::uint32_t Pixel(int x, int y) { return ReadTarget()[std::size_t(y) * kWidth + x]; }

  // A quad covering the pixels [x0, x1) × [y0, y1), texture coordinates 0..1.
  Result Quad(float x0, float y0, float x1, float y1, std::uint32_t color) {
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges are moved back by half a
    // pixel. With x0 = 10 and x1 = 50 they lie at 9.5 and 49.5 and cover the centres 10 to 49. The
    // corners run top left, top right, bottom left, bottom right, as a strip needs.
    const RhwVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, 0, 0},
                            {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, 1, 0},
                            {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, 0, 1},
                            {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, 1, 1}};
    device->SetFVF(kRhwFvf);
    // The count is in primitives, not vertices: four strip vertices make two triangles.
    return device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex));
  }
};

TEST_F(GlFixture, ClearFillsTheViewportAndRectangles) {
  // With no rectangles given, the clear covers the viewport, which on a new device is the whole
  // target. The tolerance is 0 because an 8-bit colour has nothing to round.
  ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, 0xFF204060, 1.0f, 0), kOk);
  EXPECT_TRUE(Near(0xFF204060, Pixel(0, 0), 0));
  EXPECT_TRUE(Near(0xFF204060, Pixel(kWidth - 1, kHeight - 1), 0));
  // Covers columns 100 to 139 and rows 50 to 79. Together with the rectangle below, which ends
  // before column 120 and reaches past the target's bottom, it leaves columns 100 to 119 and rows
  // 50 to 79 to be cleared.
  const Viewport vp{100, 50, 40, 30, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), kOk);
  const Rect rect{0, 0, 120, 300};
  ASSERT_EQ(device->Clear(1, &rect, clear::kTarget, 0x80FF0000, 1.0f, 0), kOk);
  const auto pixels = ReadTarget();
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * kWidth + x]; };
  // GL counts rows from the bottom. Without the flip the cleared block would land in rows 160 to
  // 189 and this pixel would keep the first colour.
  EXPECT_TRUE(Near(0x80FF0000, at(100, 50), 0)) << "top left of the viewport (rows run top down)";
  // The last pixel inside both areas; the three checks after it step just outside on the right,
  // below and on the left.
  EXPECT_TRUE(Near(0x80FF0000, at(119, 79), 0));
  EXPECT_TRUE(Near(0xFF204060, at(120, 50), 0)) << "right of the rectangle";
  EXPECT_TRUE(Near(0xFF204060, at(100, 80), 0)) << "below the viewport";
  EXPECT_TRUE(Near(0xFF204060, at(99, 50), 0)) << "left of the viewport";
}

TEST_F(GlFixture, PretransformedQuadsCoverExactlyTheirPixelsAndBlend) {
  device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
  // Selecting the diffuse argument for colour and alpha takes textures out of the result and lets
  // the vertex alpha reach the blending.
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kAlphaArg1, ta::kDiffuse);
  ASSERT_EQ(Quad(10, 20, 50, 40, 0xFFFF0000), kOk);
  // Half-transparent blue over the right half of the red quad.
  device->SetRenderState(rs::kAlphaBlendEnable, 1);
  // The source alpha 0x80 is about 0.502. Over red this leaves 255 × 0.498 = 0x7F of red and adds
  // 255 × 0.502 = 0x80 of blue; over black only the blue part remains.
  device->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
  device->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
  ASSERT_EQ(Quad(30, 20, 70, 40, 0x800000FF), kOk);
  const auto pixels = ReadTarget();
  // The target's alpha is blended too, to about 0xBF where blue covers red. Forcing it to 0xFF
  // here limits the comparison to the colours.
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * kWidth + x] | 0xFF000000u; };
  struct Case { int x, y; std::uint32_t expected; const char* what; };
  // The points sit in pairs on both sides of an edge. Column 29 is the last before the blue quad
  // starts at 30, and row 39 is the last of the red quad.
  const Case cases[] = {
      {10, 20, 0xFFFF0000, "first pixel of the quad"},  {29, 39, 0xFFFF0000, "last red-only pixel"},
      {9, 20, 0xFF000000, "left of the quad"},         {10, 19, 0xFF000000, "above the quad"},
      {10, 40, 0xFF000000, "below the quad"},          {30, 30, 0xFF7F0080, "blue over red"},
      {60, 30, 0xFF000080, "blue over black"},         {70, 30, 0xFF000000, "right of the blue quad"},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(c.expected, at(c.x, c.y))) << c.what;
}

// Has no rhw member, so these positions go through the world, view and projection matrices. The
// stride is 24 bytes, against 28 for RhwVertex.
struct XyzVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};

TEST_F(GlFixture, TransformedTrianglesFollowMatricesAndCulling) {
  device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000, 1.0f, 0);
  // An orthographic projection of x -1..1 and y -1..1 (y up) onto the whole target.
  Matrix identity;
  // Only the diagonal is written, which relies on a new Matrix being all zero.
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  Matrix world = identity;
  // Vectors are rows multiplied from the left, so a translation stands in the fourth row. Clip
  // space is 2 wide, so 0.5 moves the triangle by 80 of the 320 pixels.
  world.m[3][0] = 0.5f;  // moved right by a quarter of the target
  device->SetTransform(ts::kWorld, &world);
  device->SetTransform(ts::kView, &identity);
  device->SetTransform(ts::kProjection, &identity);
  device->SetFVF(fvf::kXyz | fvf::kDiffuse | fvf::Tex(1));
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  // The mode names the faces that are dropped, so clockwise triangles stay.
  device->SetRenderState(rs::kCullMode, cull::kCcw);
  // Clockwise on screen (y up in clip space: left, top, right): kept.
  const XyzVertex cw[3] = {{-0.5f, -0.5f, 0.5f, 0xFF00FF00, 0, 0}, {-0.5f, 0.5f, 0.5f, 0xFF00FF00, 0, 0},
                           {0.0f, -0.5f, 0.5f, 0xFF00FF00, 0, 0}};
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, cw, sizeof(XyzVertex)), kOk);
  // A triangle counter-clockwise on screen (top left, bottom left, bottom right), further
  // left: culled.
  const XyzVertex ccw[3] = {{-1.5f, 0.5f, 0.5f, 0xFFFF0000, 0, 0}, {-1.5f, -0.5f, 0.5f, 0xFFFF0000, 0, 0},
                            {-1.0f, -0.5f, 0.5f, 0xFFFF0000, 0, 0}};
  // Culling is not an error: the call succeeds although no pixel is written.
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, ccw, sizeof(XyzVertex)), kOk);
  const auto pixels = ReadTarget();
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * kWidth + x]; };
  // The green triangle spans x 0..0.5 (after the world move), y -0.5..0.5: pixels 160..200,
  // rows 60..180, its right angle at the bottom left (row 179).
  EXPECT_TRUE(Near(0xFF00FF00, at(165, 175)));
  // On row 65 the sloping edge is only about three pixels right of column 160, so column 195 is
  // well outside. An upside-down picture would have this corner filled.
  EXPECT_TRUE(Near(0xFF000000, at(195, 65))) << "outside the hypotenuse";
  EXPECT_TRUE(Near(0xFF000000, at(165, 55))) << "above the triangle";
  // The other triangle spans x -1..-0.5 after the move: pixels 0..40, its right angle at the
  // bottom left too.
  EXPECT_TRUE(Near(0xFF000000, at(5, 175))) << "the counter-clockwise triangle is culled";
  // Repeats the culled draw with nothing else changed. If it shows now, the black pixel before
  // came from culling and not from a triangle that missed the spot.
  device->SetRenderState(rs::kCullMode, cull::kNone);
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, ccw, sizeof(XyzVertex)), kOk);
  EXPECT_TRUE(Near(0xFFFF0000, Pixel(5, 175))) << "drawn once culling is off";
}

// A texture of one colour in A8R8G8B8.
Texture* SolidTexture(Device* device, std::uint32_t argb, std::uint32_t size = 4) {
  // The caller receives the reference and must release it, after unbinding the texture from the
  // stages that use it.
  Texture* t = nullptr;
  EXPECT_EQ(device->CreateTexture(size, size, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), kOk);
  LockedRect lr;
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
  // Rows are addressed through the pitch, which may be larger than 4 × size.
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x)
      std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, &argb, 4);
  t->UnlockRect(0);
  return t;
}

TEST_F(GlFixture, TextureStagesCombineAsTheirOperationsSay) {
  // Red, green, blue and alpha all differ, so swapped channels or alpha used for colour would
  // change the results.
  Texture* texture = SolidTexture(device, 0x80C08040);
  Texture* second = SolidTexture(device, 0xFF0000FF);
  // Pure green for the cases that read the texture factor as an argument.
  device->SetRenderState(rs::kTextureFactor, 0xFF00FF00);
  struct Case {
    const char* what;
    std::uint32_t op, arg1, arg2;
    std::uint32_t op1, arg11, arg12;  // stage 1 (op1 = disable for one stage)
    std::uint32_t diffuse, expected;
  };
  // Worked by channel for the texture's C0, 80, 40: modulate by 80 gives 60, 40, 20 and the
  // doubled form returns to C0, 80, 40; adding 80 gives 140, 100, C0, with the first two held at
  // FF; subtracting 40 gives 80, 40, 0. Blending by the texture's alpha 80 takes about half of the
  // red diffuse and half of the green factor.
  const Case cases[] = {
      {"texture alone", top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFFFFFFFF, 0xFFC08040},
      {"diffuse alone", top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFF336699, 0xFF336699},
      {"modulate", top::kModulate, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFF808080, 0xFF604020},
      {"modulate 2x", top::kModulate2x, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFF808080, 0xFFC08040},
      {"add saturates", top::kAdd, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFF808080, 0xFFFFFFC0},
      {"subtract", top::kSubtract, ta::kTexture, ta::kDiffuse, top::kDisable, 0, 0, 0xFF404040, 0xFF804000},
      {"texture factor", top::kSelectArg1, ta::kTFactor, ta::kDiffuse, top::kDisable, 0, 0, 0xFFFFFFFF, 0xFF00FF00},
      {"complement", top::kSelectArg1, ta::kTexture | ta::kComplement, ta::kDiffuse, top::kDisable, 0, 0, 0xFFFFFFFF, 0xFF3F7FBF},
      {"alpha replicate", top::kSelectArg1, ta::kTexture | ta::kAlphaReplicate, ta::kDiffuse, top::kDisable, 0, 0, 0xFFFFFFFF, 0xFF808080},
      {"blend by texture alpha", top::kBlendTextureAlpha, ta::kDiffuse, ta::kTFactor, top::kDisable, 0, 0, 0xFFFF0000, 0xFF807F00},
      {"second stage adds its texture", top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kAdd, ta::kTexture, ta::kCurrent, 0xFFFFFFFF, 0xFFC080FF},
      {"second stage modulates current", top::kSelectArg1, ta::kDiffuse, ta::kDiffuse, top::kModulate, ta::kCurrent, ta::kTFactor, 0xFF8080FF, 0xFF008000},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
    // Both textures are bound in every case, even where a case ignores them, so it is the stage
    // operations that decide what is seen.
    device->SetTexture(0, texture);
    device->SetTexture(1, second);
    device->SetTextureStageState(0, tss::kColorOp, c.op);
    device->SetTextureStageState(0, tss::kColorArg1, c.arg1);
    device->SetTextureStageState(0, tss::kColorArg2, c.arg2);
    // Alpha comes from the diffuse colour, which is FF in all cases, so the texture's alpha of 80
    // can show only through the colour operations.
    device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
    device->SetTextureStageState(0, tss::kAlphaArg1, ta::kDiffuse);
    device->SetTextureStageState(1, tss::kColorOp, c.op1);
    device->SetTextureStageState(1, tss::kColorArg1, c.arg11);
    device->SetTextureStageState(1, tss::kColorArg2, c.arg12);
    // Stage 1 is switched off for alpha together with colour, so the two never disagree on whether
    // the stage exists.
    device->SetTextureStageState(1, tss::kAlphaOp, c.op1 == top::kDisable ? top::kDisable : top::kSelectArg1);
    device->SetTextureStageState(1, tss::kAlphaArg1, ta::kCurrent);
    // The vertices carry one set of texture coordinates, while stage 1 would by default read the
    // second set.
    device->SetTextureStageState(1, tss::kTexCoordIndex, 0);
    ASSERT_EQ(Quad(0, 0, 16, 16, c.diffuse), kOk) << c.what;
    EXPECT_TRUE(Near(c.expected, Pixel(8, 8))) << c.what;
  }
  // The stages are emptied before the release, so the device no longer refers to the textures when
  // the test gives them up.
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  texture->Release();
  second->Release();
}

TEST_F(GlFixture, AlphaTestDiscardsAndDepthTestKeepsTheNearer) {
  // Depth starts at 1.0, the farthest value, so the first quad of the depth part passes a "less"
  // comparison.
  device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000, 1.0f, 0);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kAlphaArg1, ta::kDiffuse);
  device->SetRenderState(rs::kAlphaTestEnable, 1);
  // A pixel stays when its alpha is at least the reference. The quads sit right at the limit: 0x7F
  // is dropped and the equal 0x80 is kept.
  device->SetRenderState(rs::kAlphaFunc, cmp::kGreaterEqual);
  device->SetRenderState(rs::kAlphaRef, 0x80);
  ASSERT_EQ(Quad(0, 0, 10, 10, 0x7FFF0000), kOk);
  ASSERT_EQ(Quad(10, 0, 20, 10, 0x80FF0000), kOk);
  // Switched off again so that the depth part is decided by depth alone.
  device->SetRenderState(rs::kAlphaTestEnable, 0);
  EXPECT_TRUE(Near(0xFF000000, Pixel(5, 5))) << "alpha below the reference is discarded";
  EXPECT_TRUE(Near(0x80FF0000, Pixel(15, 5)));

  // Depth was off until here, so the alpha quads left the cleared 1.0 in place.
  device->SetRenderState(rs::kZEnable, 1);
  device->SetRenderState(rs::kZFunc, cmp::kLess);
  // Draws the same block of pixels 30 to 39 at a chosen depth, so two calls compete for the same
  // places.
  auto quadAt = [&](float z, std::uint32_t color) {
    const RhwVertex v[4] = {{29.5f, -0.5f, z, 1, color, 0, 0}, {39.5f, -0.5f, z, 1, color, 0, 0},
                            {29.5f, 9.5f, z, 1, color, 0, 0}, {39.5f, 9.5f, z, 1, color, 0, 0}};
    return device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex));
  };
  ASSERT_EQ(quadAt(0.25f, 0xFF00FF00), kOk);
  // 0.75 is not less than the 0.25 stored by the green quad, so it is rejected although it is
  // drawn later.
  ASSERT_EQ(quadAt(0.75f, 0xFFFF0000), kOk);
  EXPECT_TRUE(Near(0xFF00FF00, Pixel(35, 5))) << "the farther quad fails the depth test";
  device->SetRenderState(rs::kZEnable, 0);
  ASSERT_EQ(quadAt(0.75f, 0xFF0000FF), kOk);
  EXPECT_TRUE(Near(0xFF0000FF, Pixel(35, 5))) << "without the test it draws";
}

TEST_F(GlFixture, StencilMasksWhereTheMaskWasWritten) {
  // The stencil is cleared to 0, a value different from the reference 1 that marks the mask.
  device->Clear(0, nullptr, clear::kTarget | clear::kStencil, 0xFF000000, 1.0f, 0);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  device->SetRenderState(rs::kStencilEnable, 1);
  device->SetRenderState(rs::kStencilRef, 1);
  // The mask pass: the test lets everything through and each covered pixel gets the reference 1.
  // Colour writes are off, so this white quad leaves no trace in the picture.
  device->SetRenderState(rs::kStencilFunc, cmp::kAlways);
  device->SetRenderState(rs::kStencilPass, stencilop::kReplace);
  device->SetRenderState(rs::kColorWriteEnable, 0);
  ASSERT_EQ(Quad(0, 0, 10, 10, 0xFFFFFFFF), kOk);
  // 7 is red, green and blue without alpha; the target keeps the alpha 0xFF from the clear.
  device->SetRenderState(rs::kColorWriteEnable, 7);
  // The wide quad covers columns 0 to 19, but the stencil holds 1 only in columns 0 to 9, so the
  // rest of it is rejected.
  device->SetRenderState(rs::kStencilFunc, cmp::kEqual);
  // The replace operation is still set from the first pass; a write mask of 0 keeps it from
  // changing the mask.
  device->SetRenderState(rs::kStencilWriteMask, 0);
  ASSERT_EQ(Quad(0, 0, 20, 10, 0xFF00FF00), kOk);
  EXPECT_TRUE(Near(0xFF00FF00, Pixel(5, 5)));
  EXPECT_TRUE(Near(0xFF000000, Pixel(15, 5))) << "outside the mask";
}

// Texel bytes of one pixel of each format, and the colour a quad sampling it shows.
struct FormatCase {
  Format format;
  std::vector<std::uint8_t> texel;  // one pixel (or one 4×4 block)
  std::uint32_t expected;
};

// Low byte first, as the formats lie in memory: 0xF81F becomes 1F, F8.
std::vector<std::uint8_t> Bytes16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
std::vector<std::uint8_t> Bytes32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
std::vector<std::uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<std::uint8_t> out;
  for (float f : values) {
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}
// Takes the bit patterns of half floats, not their values: 0x3C00 is 1.0 and 0x3800 is 0.5.
std::vector<std::uint8_t> Halves(std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> out;
  for (std::uint16_t h : values) out.push_back(std::uint8_t(h)), out.push_back(std::uint8_t(h >> 8));
  return out;
}
// A DXT1 colour block of one colour (RGB565), every index 0.
std::vector<std::uint8_t> Dxt1Block(std::uint16_t color) {
  // A block is 8 bytes: two end colours and 4 bytes of 2-bit indices. Equal end colours select the
  // mode in which index 3 is transparent, but index 0 still means the first colour, opaque.
  auto b = Bytes16(color);
  auto c1 = Bytes16(color);
  b.insert(b.end(), c1.begin(), c1.end());
  b.insert(b.end(), 4, 0);
  return b;
}

TEST_F(GlFixture, TexturesOfEachFormatSampleBackTheirColour) {
  const std::vector<std::uint8_t> dxt3Alpha(8, 0x88);  // alpha 8/15 in every texel
  // DXT3 and DXT5 blocks are 16 bytes, the 8 alpha bytes in front of the 8 colour bytes, so the
  // colour block is appended after the alpha part.
  std::vector<std::uint8_t> dxt3 = dxt3Alpha;
  const auto colorBlock = Dxt1Block(0xF800);
  dxt3.insert(dxt3.end(), colorBlock.begin(), colorBlock.end());
  std::vector<std::uint8_t> dxt5 = {0x40, 0x40, 0, 0, 0, 0, 0, 0};  // alpha endpoints 0x40, indices 0
  dxt5.insert(dxt5.end(), colorBlock.begin(), colorBlock.end());
  // The short channels widen to the full range: 0x8F08 is A 8, R F, G 0, B 8 and shows as 88, FF,
  // 00, 88. Channels a format lacks differ by format: the X formats read alpha as one, A8 reads
  // black, L8 repeats its value in all colours, and the red-only float formats read one for the
  // rest.
  const FormatCase cases[] = {
      {Format::A8R8G8B8, Bytes32(0x80C08040), 0x80C08040},
      {Format::X8R8G8B8, Bytes32(0x00C08040), 0xFFC08040},
      {Format::R5G6B5, Bytes16(0xF81F), 0xFFFF00FF},
      {Format::A1R5G5B5, Bytes16(0x83E0), 0xFF00FF00},
      {Format::A1R5G5B5, Bytes16(0x03E0), 0x0000FF00},
      {Format::A4R4G4B4, Bytes16(0x8F08), 0x88FF0088},
      {Format::L8, {0x80}, 0xFF808080},
      {Format::A8, {0x40}, 0x40000000},
      {Format::A8L8, {0x20, 0x90}, 0x90202020},
      {Format::V8U8, {0x7F, 0x81}, 0xFFFF00FF},  // U = 1, V = -1 (shown as 0); B and A read one
      {Format::R32F, Floats({0.5f}), 0xFF80FFFF},
      {Format::R16F, Halves({0x3800}), 0xFF80FFFF},
      {Format::A16B16G16R16F, Halves({0x3C00, 0x3800, 0x0000, 0x3C00}), 0xFFFF8000},
      {Format::Dxt1, Dxt1Block(0x07E0), 0xFF00FF00},
      {Format::Dxt3, dxt3, 0x88FF0000},
      {Format::Dxt5, dxt5, 0x40FF0000},
      {Format::X8L8V8U8, {0x7F, 0x00, 0xFF, 0x00}, 0xFFFF00FF},
      {Format::L6V5U5, Bytes16(std::uint16_t((63u << 10) | 15u)), 0xFFFF00FF},
  };
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
  device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
  for (const FormatCase& c : cases) {
    const char* name = GetFormatInfo(c.format).name;
    // The format query must say yes before the texture is made, so the test also checks that the
    // query and the creation agree.
    ASSERT_EQ(d3d->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, 0, ResourceType::Texture, c.format), kOk)
        << name;
    Texture* t = nullptr;
    // One level of 8 × 8 texels under a quad of 8 × 8 pixels puts one texel on each pixel, so no
    // smaller level is involved.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, Pool::Managed, &t), kOk) << name;
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
    const bool block = GetFormatInfo(c.format).block;
    // Compressed formats are written in blocks of 4 × 4 texels: 8 texels are 2 blocks, and the
    // pitch then steps over a row of blocks.
    const std::uint32_t units = block ? 2 : 8;
    for (std::uint32_t y = 0; y < units; ++y)
      for (std::uint32_t x = 0; x < units; ++x)
        std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + x * c.texel.size(), c.texel.data(),
                    c.texel.size());
    t->UnlockRect(0);
    device->SetTexture(0, t);
    // No case expects transparent black, so a quad that did not draw cannot pass as a correct
    // colour.
    device->Clear(0, nullptr, clear::kTarget, 0x00000000, 1.0f, 0);
    ASSERT_EQ(Quad(0, 0, 8, 8, 0xFFFFFFFF), kOk) << name;
    EXPECT_TRUE(Near(c.expected, Pixel(4, 4))) << name;
    device->SetTexture(0, nullptr);
    t->Release();
  }
}

TEST_F(GlFixture, FormatsGlCannotTakeAreRefused) {
  struct Case { std::uint32_t use; ResourceType type; Format format; };
  // The first two are refused as plain textures, the third only because it is asked for as a
  // render target: L8 is sampled in the test above.
  const Case cases[] = {{0, ResourceType::Texture, Format::P8},
                        {0, ResourceType::Texture, Format::A2W10V10U10},
                        {usage::kRenderTarget, ResourceType::Texture, Format::L8},
                        {usage::kDepthStencil, ResourceType::Surface, Format::D15S1}};
  for (const Case& c : cases) {
    // The two ways of asking fail with different codes: the query says "not available", while
    // creating the texture is an invalid call.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, c.use, c.type, c.format), kErrNotAvailable)
        << GetFormatInfo(c.format).name;
    Texture* t = nullptr;
    // The depth format is asked for as a surface, so there is no texture creation to try.
    if (c.type == ResourceType::Texture) {
      EXPECT_EQ(device->CreateTexture(4, 4, 1, c.use, c.format, Pool::Default, &t), kErrInvalidCall);
    }
  }
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DeviceType::Hal, Format::A8R8G8B8, true, MultiSampleType(4), nullptr),
            kErrNotAvailable);
}

TEST_F(GlFixture, DynamicBufferLocksKeepWhatQueuedDrawsUse) {
  VertexBuffer* vb = nullptr;
  // Four vertices of 28 bytes are 112, so the buffer of twice that size holds two quads side by
  // side.
  const std::uint32_t quadBytes = 4 * sizeof(RhwVertex);
  ASSERT_EQ(device->CreateVertexBuffer(2 * quadBytes, usage::kDynamic | usage::kWriteOnly, kRhwFvf, Pool::Default, &vb), kOk);
  device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
  device->SetFVF(kRhwFvf);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  // Writes a quad of 10 × 10 pixels whose first column is x0, with the same half-pixel shift as
  // Quad.
  auto fill = [&](void* p, float x0, std::uint32_t color) {
    const RhwVertex v[4] = {{x0 - 0.5f, -0.5f, 0.5f, 1, color, 0, 0}, {x0 + 9.5f, -0.5f, 0.5f, 1, color, 0, 0},
                            {x0 - 0.5f, 9.5f, 0.5f, 1, color, 0, 0}, {x0 + 9.5f, 9.5f, 0.5f, 1, color, 0, 0}};
    std::memcpy(p, v, sizeof v);
  };
  void* p = nullptr;
  // Discard says that the old contents are no longer wanted, so the device may hand out fresh
  // memory instead of waiting for earlier draws.
  ASSERT_EQ(vb->Lock(0, quadBytes, &p, lock::kDiscard), kOk);
  fill(p, 0, 0xFFFF0000);
  vb->Unlock();
  device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
  ASSERT_EQ(device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  // NoOverwrite promises to leave alone the bytes that earlier draws use. The lock starts at byte
  // 112, behind the red quad, so the promise holds.
  ASSERT_EQ(vb->Lock(quadBytes, quadBytes, &p, lock::kNoOverwrite), kOk);
  fill(p, 10, 0xFF00FF00);
  vb->Unlock();
  // Start vertex 4 is byte 4 × 28 = 112, the second half of the buffer.
  ASSERT_EQ(device->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  // A discard while both draws may still be queued: they keep the old contents.
  ASSERT_EQ(vb->Lock(0, quadBytes, &p, lock::kDiscard), kOk);
  // Writes over the place of the red quad. Had the first draw read this new data, the red block in
  // columns 0 to 9 would be missing.
  fill(p, 20, 0xFF0000FF);
  vb->Unlock();
  ASSERT_EQ(device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  const auto pixels = ReadTarget();
  // The sample columns 5, 15 and 25 are inside the first, second and third quad.
  EXPECT_TRUE(Near(0xFFFF0000, pixels[5 * kWidth + 5]));
  EXPECT_TRUE(Near(0xFF00FF00, pixels[5 * kWidth + 15]));
  EXPECT_TRUE(Near(0xFF0000FF, pixels[5 * kWidth + 25]));
  // The stream is emptied first so the device does not keep the buffer bound after the release.
  device->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

TEST_F(GlFixture, IndexedDrawsFromBuffersAndCallerMemory) {
  device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
  device->SetFVF(kRhwFvf);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  // Vertex 0 is a decoy of zeros. A draw that ignored the base vertex would use it as a corner,
  // and the quad would lose its shape and colour.
  const RhwVertex v[5] = {{0, 0, 0, 1, 0, 0, 0}, {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFF00, 0, 0},
                          {9.5f, -0.5f, 0.5f, 1, 0xFFFFFF00, 0, 0}, {-0.5f, 9.5f, 0.5f, 1, 0xFFFFFF00, 0, 0},
                          {9.5f, 9.5f, 0.5f, 1, 0xFFFFFF00, 0, 0}};
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(sizeof v, usage::kWriteOnly, kRhwFvf, Pool::Managed, &vb), kOk);
  // 12 bytes are exactly the six 16-bit indices; the check for reading past the end depends on
  // this size.
  ASSERT_EQ(device->CreateIndexBuffer(12, usage::kWriteOnly, Format::Index16, Pool::Managed, &ib), kOk);
  void* p = nullptr;
  // Offset 0 with size 0 locks the whole buffer.
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, v, sizeof v);
  vb->Unlock();
  const std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};  // with base vertex 1
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, indices, sizeof indices);
  ib->Unlock();
  device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
  device->SetIndices(ib);
  // The base vertex 1 is added to each index, so the triangles use vertices 1, 2, 3 and 2, 4, 3.
  ASSERT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 4, 0, 2), kOk);
  // The bottom right pixel of the quad belongs to the second triangle, so both were drawn.
  EXPECT_TRUE(Near(0xFFFFFF00, Pixel(9, 9)));
  // Two triangles from index 4 need indices 4 to 9, but the buffer ends after index 5.
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 4, 4, 2), kErrInvalidCall)
      << "indices past the end of the buffer";
  // The same quad from caller memory, moved right.
  RhwVertex moved[5];
  std::memcpy(moved, v, sizeof v);
  // A shift of 20 moves the quad to columns 20 to 29, clear of the yellow one, and the new colour
  // shows that the caller's array was read.
  for (RhwVertex& m : moved) m.x += 20, m.color = 0xFF00FFFF;
  // This call has no base vertex, so the pointer itself skips the decoy.
  ASSERT_EQ(device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, indices, Format::Index16,
                                           moved + 1, sizeof(RhwVertex)), kOk);
  EXPECT_TRUE(Near(0xFF00FFFF, Pixel(25, 5)));
  device->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}

TEST_F(GlFixture, FillStretchAndPresentReachTheFrontBuffer) {
  Surface* small = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(2, 2, Format::A8R8G8B8, MultiSampleType::None, 0, false, &small), kOk);
  // Fills the surface with blue; the corner rectangle, whose right and bottom edges are excluded,
  // then turns just the bottom right pixel green.
  ASSERT_EQ(device->ColorFill(small, nullptr, 0xFF0000FF), kOk);
  const Rect corner{1, 1, 2, 2};
  ASSERT_EQ(device->ColorFill(small, &corner, 0xFF00FF00), kOk);
  Surface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  // Point filtering turns each of the 2 × 2 pixels into a block of 160 × 120 without mixing
  // colours, so the corners can be compared exactly.
  ASSERT_EQ(device->StretchRect(small, nullptr, back, nullptr, TextureFilter::Point), kOk);
  back->Release();
  small->Release();
  EXPECT_TRUE(Near(0xFF0000FF, Pixel(0, 0), 0));
  EXPECT_TRUE(Near(0xFF00FF00, Pixel(kWidth - 1, kHeight - 1), 0)) << "the bottom right stays at the bottom right";
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), kOk);
  // Paints the back buffer white after the present. If the front buffer were read from the same
  // image, both checks below would see white.
  device->Clear(0, nullptr, clear::kTarget, 0xFFFFFFFF, 1.0f, 0);
  Surface* shot = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, Format::A8R8G8B8, Pool::SystemMem, &shot), kOk);
  ASSERT_EQ(device->GetFrontBufferData(0, shot), kOk);
  LockedRect lr;
  shot->LockRect(&lr, nullptr, lock::kReadOnly);
  std::uint32_t first, last;
  std::memcpy(&first, lr.bits, 4);
  // Row 239 and column 319, the last pixel of the screenshot.
  std::memcpy(&last, static_cast<std::uint8_t*>(lr.bits) + (kHeight - 1) * lr.pitch + 4 * (kWidth - 1), 4);
  shot->UnlockRect();
  shot->Release();
  EXPECT_TRUE(Near(0xFF0000FF, first, 0)) << "what was presented, not what was drawn since";
  EXPECT_TRUE(Near(0xFF00FF00, last, 0));
}

TEST_F(GlFixture, RenderTargetTexturesAreDrawnIntoAndSampled) {
  Texture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &target), kOk);
  Surface* level = nullptr;
  target->GetSurfaceLevel(0, &level);
  Surface* back = nullptr;
  // Keeps a reference to the device's normal target, which is set again before the texture is
  // sampled.
  device->GetRenderTarget(0, &back);
  ASSERT_EQ(device->SetRenderTarget(0, level), kOk);
  // The depth surface is not put back later; the remaining draws do not need it because the depth
  // test is off.
  device->SetDepthStencilSurface(nullptr);
  device->Clear(0, nullptr, clear::kTarget, 0xFF808000, 1.0f, 0);
  // Locking the level reads back what the GPU drew.
  LockedRect lr;
  ASSERT_EQ(level->LockRect(&lr, nullptr, lock::kReadOnly), kOk);
  std::uint32_t texel;
  // Row 3 and byte 12, which is texel 3 at 4 bytes each.
  std::memcpy(&texel, static_cast<std::uint8_t*>(lr.bits) + 3 * lr.pitch + 12, 4);
  level->UnlockRect();
  EXPECT_TRUE(Near(0xFF808000, texel, 0));
  // The texture has to stop being the target before it is read: drawing into a texture while
  // sampling it has no defined result.
  device->SetRenderTarget(0, back);
  device->SetTexture(0, target);
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
  device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(Quad(0, 0, 16, 16, 0xFFFFFFFF), kOk);
  EXPECT_TRUE(Near(0xFF808000, Pixel(8, 8)));
  device->SetTexture(0, nullptr);
  back->Release();
  level->Release();
  target->Release();
}

TEST_F(GlFixture, ProgramsAreMadeOncePerStateKey) {
  // The device's programs are counted through the log-free path: the same states twice, then
  // one changed operation, drawn into a cleared target.
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kDiffuse);
  ASSERT_EQ(Quad(0, 0, 4, 4, 0xFF112233), kOk);
  // The states are the same as for the first quad and only the vertex colour differs, so both
  // colours must come out unmixed.
  ASSERT_EQ(Quad(4, 0, 8, 4, 0xFF445566), kOk);
  device->SetRenderState(rs::kTextureFactor, 0xFFFFFFFF);
  // The new operation asks for a different combination. With a white factor it doubles the diffuse
  // colour: 10, 20, 30 becomes 20, 40, 60.
  device->SetTextureStageState(0, tss::kColorOp, top::kModulate2x);
  device->SetTextureStageState(0, tss::kColorArg2, ta::kTFactor);
  ASSERT_EQ(Quad(8, 0, 12, 4, 0xFF102030), kOk);
  EXPECT_TRUE(Near(0xFF112233, Pixel(1, 1)));
  EXPECT_TRUE(Near(0xFF445566, Pixel(5, 1))) << "the cached program got the new colour";
  EXPECT_TRUE(Near(0xFF204060, Pixel(9, 1)));
}

TEST_F(GlFixture, TwoThreadsDrawThroughOneDevice) {
  device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), kOk);  // a frame ends before the threads start
  device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
  // The threads take turns: draw i, by thread i % 2 with its own texture, covers cells i to
  // the end of a row of 40 cells, so each cell ends up in the colour of the draw of its own
  // number only if every draw landed after the one before it, whichever thread made it.
  constexpr int kCells = 40, kCell = kWidth / kCells;
  std::mutex lock;
  std::condition_variable turned;
  // The number of the next draw. It is read and changed with the lock held.
  int turn = 0;
  auto work = [&](int parity, std::uint32_t color) {
    // Made before the thread waits for its turn, so the two threads may create and fill textures
    // at the same time.
    Texture* t = SolidTexture(device, color);
    for (int i = parity; i < kCells; i += 2) {
      // Held from binding the texture to unbinding it. Stage 0 is shared by both threads, so
      // without the lock one could draw with the other's texture.
      std::unique_lock<std::mutex> guard(lock);
      // The condition is checked before sleeping and after each wake-up, so a turn that came early
      // or a wake-up without cause does no harm.
      turned.wait(guard, [&] { return turn == i; });
      device->SetTexture(0, t);
      // An EXPECT, because leaving the function on a failure would skip the turn below and the
      // other thread would wait forever.
      EXPECT_EQ(Quad(float(i * kCell), 0, float(kWidth), 16, 0xFFFFFFFF), kOk);
      device->SetTexture(0, nullptr);
      ++turn;
      turned.notify_all();
    }
    t->Release();
  };
  std::thread even(work, 0, 0xFFFF0000);
  std::thread odd(work, 1, 0xFF0000FF);
  // Both threads must be finished before the target is read, and before the mutex and the counter
  // they refer to go away.
  even.join();
  odd.join();
  const auto pixels = ReadTarget();
  // Each cell is 8 pixels wide and is sampled in its middle, on row 8 of 16. Cell 3 is read at
  // column 28; draw 3 painted it blue last, since draw 4 starts at column 32.
  for (int i = 0; i < kCells; ++i)
    EXPECT_TRUE(Near(i % 2 ? 0xFF0000FF : 0xFFFF0000, pixels[8 * kWidth + i * kCell + kCell / 2])) << "cell " << i;
}

// Without a driver for EGL (here: the EGL loader pointed at no vendor) the factory makes no GL
// enumerator and says why, so the caller can fall back to the null device. Run in a child
// process: EGL reads its vendors once per process.
// A headless context that says it has a window and counts what reaches it: which presents
// would show on screen. Its driver takes swap intervals or, told so, refuses them; the
// intervals asked are listed.
class CountingWindowPlatform final : public gl::GlPlatform {
 public:
  // Takes over the inner platform but only borrows the two counters, which must outlive the
  // device. A null interval list means that requests are not recorded.
  explicit CountingWindowPlatform(std::unique_ptr<gl::GlPlatform> inner, int* swaps,
                                  std::vector<int>* intervals = nullptr, bool takesIntervals = true)
      : m_inner(std::move(inner)), m_swaps(swaps), m_intervals(intervals), m_takes(takesIntervals) {}
  // Context work goes to the real headless platform, so GL itself runs as usual; only what
  // concerns the window is answered here.
  void* CreateContext(std::string* error) override { return m_inner->CreateContext(error); }
  void DestroyContext(void* context) override { m_inner->DestroyContext(context); }
  bool MakeCurrent(void* context) override { return m_inner->MakeCurrent(context); }
  bool HasWindow() const override { return true; }
  // Counts the swap instead of passing it on, as there is no window behind it.
  void SwapWindow() override { ++*m_swaps; }
  void WindowSize(int* width, int* height) const override { *width = 320, *height = 240; }
  bool SetSwapInterval(int interval) override {
    // The request is listed before the answer is given, so refused intervals are recorded too.
    if (m_intervals) m_intervals->push_back(interval);
    return m_takes;
  }

 private:
  std::unique_ptr<gl::GlPlatform> m_inner;
  int* m_swaps;
  std::vector<int>* m_intervals;
  bool m_takes;
};

// A GL device presenting to a CountingWindowPlatform, windowed on a window that `window`
// stands for (only its address is compared), back buffer X8R8G8B8.
struct WindowDevice {
  Direct3D* d3d = nullptr;
  gl::GlDevice* device = nullptr;
  PresentParameters pp;
  // Also cleans up after an Open that stopped halfway, where one or both pointers are still null.
  ~WindowDevice() {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  // False, with the reason, where no GL context can be made.
  bool Open(int* window, std::uint32_t width, std::uint32_t height, int* swaps, std::string* why,
            std::vector<int>* intervals = nullptr, bool takesIntervals = true,
            std::uint32_t interval = present::kIntervalDefault) {
    std::unique_ptr<gl::GlPlatform> egl = gl::CreateEglPlatform(why);
    if (!egl) return false;
    d3d = CreateDirect3D("gl", why);
    Caps caps;
    // The factory is used here for its capabilities, which the device built by hand needs as an
    // argument.
    if (!d3d || Failed(d3d->GetDeviceCaps(0, DeviceType::Hal, &caps))) return false;
    pp.backBufferWidth = width;
    pp.backBufferHeight = height;
    pp.backBufferFormat = Format::X8R8G8B8;
    pp.windowed = true;
    pp.deviceWindow = window;
    pp.presentationInterval = interval;
    // Built directly and not through CreateDevice, so that the counting platform can be put in. If
    // Open then fails, the destructor still releases the device.
    device = new gl::GlDevice(
        std::make_unique<CountingWindowPlatform>(std::move(egl), swaps, intervals, takesIntervals), caps, false);
    return device->Open(pp, why);
  }
};

// The renderer presents a windowed frame through a swap chain of its own made for the device's
// window: that chain must reach the window as the device's own chain does; a chain made for
// another window stays off it.
TEST(GlWindowPresent, ChainsMadeForTheDevicesWindowReachTheWindow) {
  int swaps = 0;
  int window = 0, otherWindow = 0;  // stand for two windows: only their addresses are compared
  WindowDevice made;
  std::string error;
  if (!made.Open(&window, 320, 240, &swaps, &error)) GTEST_SKIP() << "no GL here: " << error;
  gl::GlDevice* device = made.device;
  PresentParameters pp = made.pp;

  EXPECT_TRUE(Succeeded(device->Present(nullptr, nullptr, nullptr)));
  EXPECT_EQ(swaps, 1);
  SwapChain* own = nullptr;
  ASSERT_TRUE(Succeeded(device->CreateAdditionalSwapChain(&pp, &own)));
  EXPECT_TRUE(Succeeded(own->Present(nullptr, nullptr, nullptr)));
  // The second chain names the same window address as the device, so its present adds a swap to
  // the one of the device's own chain.
  EXPECT_EQ(swaps, 2);
  PresentParameters other = pp;
  other.deviceWindow = &otherWindow;
  SwapChain* elsewhere = nullptr;
  ASSERT_TRUE(Succeeded(device->CreateAdditionalSwapChain(&other, &elsewhere)));
  EXPECT_TRUE(Succeeded(elsewhere->Present(nullptr, nullptr, nullptr)));
  // The present succeeded but caused no swap: the address differs from the device's window.
  EXPECT_EQ(swaps, 2);
  // The chains are released before the device, which goes with its holder at the end of the test.
  elsewhere->Release();
  own->Release();
}

// Each chain that reaches the window presents with its own interval, asked of the driver only
// when it changes; a reset takes the new parameters' interval. Where the driver refuses
// intervals the caps say that presenting cannot wait, so the caller keeps its own pacing.
TEST(GlWindowPresent, SwapIntervalsFollowTheChainsAndTheCapsSayWhetherPresentWaits) {
  for (const bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "the driver takes intervals" : "the driver refuses intervals");
    int swaps = 0, window = 0;
    std::vector<int> asked;
    WindowDevice made;
    std::string error;
    if (!made.Open(&window, 64, 32, &swaps, &error, &asked, takes, present::kIntervalOne))
      GTEST_SKIP() << "no GL here: " << error;
    gl::GlDevice* device = made.device;
    Caps caps;
    ASSERT_TRUE(Succeeded(device->GetDeviceCaps(&caps)));
    // Immediate presenting is offered in both runs; waiting for one interval is offered only when
    // the driver accepts intervals.
    EXPECT_EQ(caps.presentationIntervals,
              present::kIntervalImmediate | (takes ? present::kIntervalOne : 0u));
    // Opening the device has already asked for its interval of one, before anything was presented.
    // A refusal leaves the asked value at 1 and shows only in taken.
    EXPECT_EQ(GetGlSwapInterval(device).asked, 1);
    EXPECT_EQ(GetGlSwapInterval(device).taken, takes);

    PresentParameters immediate = made.pp;
    immediate.presentationInterval = present::kIntervalImmediate;
    SwapChain* chain = nullptr;
    ASSERT_TRUE(Succeeded(device->CreateAdditionalSwapChain(&immediate, &chain)));
    // Drops the request made while opening, so the list holds just what the presents below ask
    // for.
    asked.clear();
    EXPECT_TRUE(Succeeded(chain->Present(nullptr, nullptr, nullptr)));
    EXPECT_TRUE(Succeeded(chain->Present(nullptr, nullptr, nullptr)));
    EXPECT_EQ(asked, std::vector<int>{0}) << "asked once, when it changed";
    EXPECT_EQ(GetGlSwapInterval(device).asked, 0);
    // The device's own chain was opened with an interval of one, so after the chain that used 0
    // the driver has to be asked again.
    EXPECT_TRUE(Succeeded(device->Present(nullptr, nullptr, nullptr)));
    EXPECT_EQ(asked, (std::vector<int>{0, 1})) << "the device's own chain waits again";
    // Direct3D 9 wants additional swap chains released before a reset.
    chain->Release();

    ASSERT_TRUE(Succeeded(device->Reset(&immediate)));
    EXPECT_EQ(GetGlSwapInterval(device).asked, 0) << "the reset's parameters";
    // Two presents of the extra chain and one of the device's own; the reset adds no swap.
    EXPECT_EQ(swaps, 3);
  }
}

TEST(GlFactory, NoEglDriverIsAClearFailure) {
  // This style starts the test program anew for the child instead of continuing a copy of a
  // process in which GL may already be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the factory returned null, and its error output must contain
  // the given text. The changed environment variable ends with the child, so other tests keep
  // their driver.
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        std::string error;
        Direct3D* d3d = CreateDirect3D("gl", &error);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(d3d == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "no OpenGL 3.3 core context: EGL");
}

}  // namespace
}  // namespace vq::d3d9
