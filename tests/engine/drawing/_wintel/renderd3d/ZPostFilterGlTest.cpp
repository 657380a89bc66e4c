// The post filter on the OpenGL device (Mesa's llvmpipe, headless): small pictures run through
// the chain and read back, against the pictures worked out on the CPU. Skips where no GL can be
// had. The pictures are made of 2 × 2 blocks, so that the passes that work at half size see
// exactly the picture the CPU does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterTables.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"

namespace vq {
namespace {

constexpr std::uint32_t kWidth = 16, kHeight = 8;

using Image = std::vector<std::uint32_t>;  // ARGB, rows from the top

std::uint32_t Channel(std::uint32_t argb, int c) { return (argb >> (16 - 8 * c)) & 0xFF; }  // 0 r, 1 g, 2 b
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// A picture of 2 × 2 blocks whose channels all differ.
Image Blocks() {
  Image image(kWidth * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t bx = x / 2, by = y / 2;
      image[y * kWidth + x] = Rgb((bx * 37 + by * 11) & 0xFF, (bx * 13 + by * 71 + 40) & 0xFF, (255 - bx * 29 - by * 5) & 0xFF);
    }
  return image;
}

class PostFilterGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kWidth, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    device = gl.device;
    manager = gl.manager;
    ASSERT_EQ(manager->BeginSceneAndReset(), d3d9::kOk);
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                    d3d9::Pool::Default, &scene),
              d3d9::kOk);
    scene->GetSurfaceLevel(0, &sceneSurface);
  }
  void TearDown() override {
    filter.reset();
    if (sceneSurface) sceneSurface->Release();
    if (scene) scene->Release();
    if (depth) depth->Release();
    if (manager) manager->EndScene();
    gl.Close();
  }
  void Make(float level) {
    filter = std::make_unique<ZPostFilterWintelD3D>(*manager, nullptr, level, false);
    filter->Init();
    filter->SetViewRect(0, 0, kWidth, kHeight);
  }
  // Fills a render-target texture pixel by pixel.
  void Fill(d3d9::Texture* texture, const Image& image) {
    d3d9::Surface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), d3d9::kOk);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const d3d9::Rect r{std::int32_t(x), std::int32_t(y), std::int32_t(x + 1), std::int32_t(y + 1)};
        device->ColorFill(surface, &r, image[y * kWidth + x]);
      }
    surface->Release();
  }
  Image Read(d3d9::Texture* texture) {
    d3d9::Surface* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    d3d9::Surface* copy = nullptr;
    device->CreateOffscreenPlainSurface(kWidth, kHeight, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
    Image texels(kWidth * kHeight);
    if (copy && d3d9::Succeeded(device->GetRenderTargetData(surface, copy))) {
      d3d9::LockedRect lr{};
      copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
      for (std::uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(&texels[y * kWidth], static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch, 4 * kWidth);
      copy->UnlockRect();
    }
    if (copy) copy->Release();
    surface->Release();
    return texels;
  }
  // The scene through the filter; `depthImage`: whether the camera pass drew a depth-factor image.
  Image Run(const Image& picture, bool depthImage = true) {
    Fill(scene, picture);
    manager->SetRenderTarget(0, sceneSurface);
    filter->Run(depthImage);
    return Read(scene);
  }
  // Writes palette `p` as red' = R(r), green' = G(g), blue' = B(b).
  void Palette(int p, const std::function<std::uint32_t(std::uint32_t)>& red,
               const std::function<std::uint32_t(std::uint32_t)>& green,
               const std::function<std::uint32_t(std::uint32_t)>& blue) {
    std::uint32_t* r = filter->LockPaletteRed(p);
    std::uint32_t* g = filter->LockPaletteGreen(p);
    std::uint32_t* b = filter->LockPaletteBlue(p);
    ASSERT_TRUE(r && g && b);
    for (std::uint32_t j = 0; j < 256; ++j) {
      r[j] = red(j) << 16;
      g[j] = green(j) << 8;
      b[j] = blue(j);
    }
    filter->UnlockPaletteRed(p);
    filter->UnlockPaletteGreen(p);
    filter->UnlockPaletteBlue(p);
  }
  // Every pixel's colour channels within `tolerance` of the expected picture's.
  static void ExpectNear(const Image& got, const Image& want, int tolerance) {
    int wrong = 0;
    for (std::size_t i = 0; i < got.size() && wrong < 8; ++i)
      for (int c = 0; c < 3; ++c) {
        const int d = int(Channel(got[i], c)) - int(Channel(want[i], c));
        if (d > tolerance || d < -tolerance) {
          ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << " channel " << c << ": " << Channel(got[i], c)
                        << " want " << Channel(want[i], c);
          ++wrong;
          break;
        }
      }
  }

  test::GlTestDevice gl;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;
  d3d9::Texture* scene = nullptr;
  d3d9::Surface* sceneSurface = nullptr;
  d3d9::Texture* depth = nullptr;
  std::unique_ptr<ZPostFilterWintelD3D> filter;
};

// Defaults (identity palettes, nothing else on) leave the picture as drawn at every level; so
// does level 0, which makes no device objects at all.
TEST_F(PostFilterGl, DefaultsLeaveThePictureUnchanged) {
  const Image picture = Blocks();
  for (float level : {0.0f, 1.0f, 2.0f}) {
    SCOPED_TRACE(level);
    Make(level);
    ExpectNear(Run(picture), picture, 0);
  }
}

// Palette 0 maps every channel through its own table, at level 2 too, where the depth of field
// mixes the graded picture with nothing out of focus (no depth image).
TEST_F(PostFilterGl, PaletteZeroGradesThePicture) {
  for (float level : {1.0f, 2.0f}) {
    SCOPED_TRACE(level);
    Make(level);
    Palette(0, [](std::uint32_t j) { return 255 - j; }, [](std::uint32_t j) { return j / 2; },
            [](std::uint32_t j) { return std::min(255u, j + 40); });
    const Image picture = Blocks();
    Image want = picture;
    for (std::uint32_t& p : want)
      p = Rgb(255 - Channel(p, 0), Channel(p, 1) / 2, std::min(255u, Channel(p, 2) + 40));
    ExpectNear(Run(picture), want, 0);
  }
}

// Depth of field at level 2: the depth-factor image's blue mixes the out-of-focus image (palette
// 1 of the picture, made at half size) over the graded sharp one: full blue shows it, zero shows
// the sharp picture, half blue half of each. The picture is one colour, since the half-size
// image is read back with linear filtering.
TEST_F(PostFilterGl, DepthOfFieldMixesByTheDepthFactor) {
  Make(2.0f);
  ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                  d3d9::Pool::Default, &depth),
            d3d9::kOk);
  const auto blueOf = [](std::uint32_t x) { return x < 4 ? 255u : x < 8 ? 128u : 0u; };
  Image factor(kWidth * kHeight);
  for (std::uint32_t i = 0; i < factor.size(); ++i) factor[i] = 0xFF000000u | blueOf(i % kWidth);
  Fill(depth, factor);
  filter->SetDepthImage(depth);
  const auto invert = [](std::uint32_t j) { return 255 - j; };
  Palette(1, invert, invert, invert);
  const Image picture(kWidth * kHeight, Rgb(30, 140, 220));
  Image want(picture.size());
  for (std::uint32_t i = 0; i < want.size(); ++i) {
    const float a = blueOf(i % kWidth) / 255.0f;
    std::uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
      const float sharp = float(Channel(picture[i], c)), blurred = 255.0f - sharp;
      out[c] = std::uint32_t(sharp + (blurred - sharp) * a + 0.5f);
    }
    want[i] = Rgb(out[0], out[1], out[2]);
  }
  ExpectNear(Run(picture), want, 2);
}

// A run whose camera pass drew no depth-factor image leaves every pixel in focus, whatever the
// renderer's scene texture holds: here the dynamic shadows' buffer (its channels set where a
// shadow falls), under an out-of-focus palette that sums the channels as a set without data for
// that palette makes it. A neutral grade then leaves the shadowed picture as drawn.
TEST_F(PostFilterGl, WithoutADepthImageTheShadowBufferIsNoDepthFactor) {
  Make(2.0f);
  ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                  d3d9::Pool::Default, &depth),
            d3d9::kOk);
  Image shadows(kWidth * kHeight, 0xFF000000u);
  for (std::uint32_t i = 0; i < shadows.size(); ++i)
    if (i % kWidth >= 4 && i % kWidth < 10) shadows[i] = 0xFFFFFFFFu;
  Fill(depth, shadows);
  filter->SetDepthImage(depth);
  std::uint32_t* tables[3] = {filter->LockPaletteRed(1), filter->LockPaletteGreen(1), filter->LockPaletteBlue(1)};
  ASSERT_TRUE(tables[0] && tables[1] && tables[2]);
  for (std::uint32_t j = 0; j < 256; ++j)
    for (std::uint32_t* table : tables) table[j] = j << 16 | j << 8 | j;
  filter->UnlockPaletteRed(1);
  filter->UnlockPaletteGreen(1);
  filter->UnlockPaletteBlue(1);
  // The shadows darken the picture where they fall.
  Image picture = Blocks();
  for (std::uint32_t i = 0; i < picture.size(); ++i)
    if (shadows[i] != 0xFF000000u) picture[i] = ((picture[i] >> 1) & 0x7F7F7Fu) | 0xFF000000u;
  ExpectNear(Run(picture, false), picture, 0);
}

// Glow of brightness 0.5 without blur adds the glow image at its own brightness.
TEST_F(PostFilterGl, GlowAddsTheGlowImage) {
  Make(1.0f);
  filter->Fields().LevelC0 = 0.5f;
  Image glow(kWidth * kHeight, Rgb(40, 200, 0));
  Fill(filter->GetGlowTarget(), glow);
  const Image picture = Blocks();
  Image want = picture;
  for (std::uint32_t& p : want)
    p = Rgb(std::min(255u, Channel(p, 0) + 40), std::min(255u, Channel(p, 1) + 200), Channel(p, 2));
  ExpectNear(Run(picture), want, 2);
}

// Channel offsets (2, 0, 0, 0, −2, 0): red is read two pixels to the right, blue two to the left
// (clamped at the edges), green in place.
TEST_F(PostFilterGl, ChannelOffsetsMoveRedAndBlueApart) {
  Make(1.0f);
  float* offsets = filter->Fields().Values5;
  offsets[0] = 2.0f;
  offsets[4] = -2.0f;
  const Image picture = Blocks();
  Image want(picture.size());
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t right = std::min(x + 2, kWidth - 1), left = x >= 2 ? x - 2 : 0;
      want[y * kWidth + x] = Rgb(Channel(picture[y * kWidth + right], 0), Channel(picture[y * kWidth + x], 1),
                                 Channel(picture[y * kWidth + left], 2));
    }
  ExpectNear(Run(picture), want, 1);
}

// Bloom of range 1 and floor 0 masks each pixel by half its luminance (the ramp is the identity);
// palette 3 turned white then shows the mask: out = picture + (255 − picture) × mask.
TEST_F(PostFilterGl, BloomMasksByHalfTheLuminance) {
  Make(1.0f);
  filter->Fields().LevelB0 = 1.0f;
  // The three tables' colours add up: white in every red entry, black in the others.
  const auto none = [](std::uint32_t) { return 0u; };
  Palette(3, none, none, none);
  std::uint32_t* r = filter->LockPaletteRed(3);
  ASSERT_NE(r, nullptr);
  for (int j = 0; j < 256; ++j) r[j] = 0xFFFFFF;
  filter->UnlockPaletteRed(3);
  const Image picture = Blocks();
  Image want = picture;
  for (std::uint32_t& p : want) {
    float lum = 0.0f;
    for (int c = 0; c < 3; ++c) lum += (Channel(p, c) / 255.0f) * (Channel(p, c) / 255.0f);
    const float mask = std::min(lum, 1.0f) / 2.0f;
    std::uint32_t out[3];
    for (int c = 0; c < 3; ++c) out[c] = std::uint32_t(Channel(p, c) + (255.0f - Channel(p, c)) * mask + 0.5f);
    p = Rgb(out[0], out[1], out[2]);
  }
  ExpectNear(Run(picture), want, 3);
}

// The trail switched on: the first frame only keeps the trail image; the second adds it (mix 1,
// strength 2: the trail simply added).
TEST_F(PostFilterGl, TheTrailShowsFromTheSecondFrame) {
  Make(1.0f);
  filter->Fields().LevelA0 = 2.0f;
  const Image first(kWidth * kHeight, Rgb(50, 60, 70));
  ExpectNear(Run(first), first, 0);
  const Image second(kWidth * kHeight, Rgb(10, 100, 200));
  ExpectNear(Run(second), Image(kWidth * kHeight, Rgb(60, 160, 255)), 1);
  // Off again: the next frame is untouched, and switching on stores first once more.
  filter->Fields().LevelA0 = 0.0f;
  ExpectNear(Run(second), second, 0);
  filter->Fields().LevelA0 = 2.0f;
  ExpectNear(Run(first), first, 0);
}

// Grain of a colour at full intensity: every pixel lies between the picture and the grain
// colour, and the noise moves some of them.
TEST_F(PostFilterGl, GrainMixesTowardsItsColour) {
  Make(1.0f);
  ZPostFilterFields& f = filter->Fields();
  f.Values6[2] = 1.0f;
  f.Vector6[0] = 1.0f;  // red grain
  const Image picture(kWidth * kHeight, Rgb(0, 128, 255));
  const Image got = Run(picture);
  int moved = 0;
  for (std::uint32_t p : got) {
    moved += Channel(p, 0) > 2;
    // On the segment from (0, 128, 255) to (255, 0, 0): red rises as green and blue fall.
    const float t = Channel(p, 0) / 255.0f;
    EXPECT_NEAR(float(Channel(p, 1)), 128.0f * (1.0f - t), 3.0f);
    EXPECT_NEAR(float(Channel(p, 2)), 255.0f * (1.0f - t), 3.0f);
  }
  EXPECT_GT(moved, 0);
}

// ---- heat distortion, worked out on the CPU

// A picture of floats, four channels (r, g, b, a from 0 to 1) a texel, rows from the top.
struct Texels {
  int w = 0, h = 0;
  std::vector<std::array<float, 4>> t;
  Texels(int width, int height) : w(width), h(height), t(std::size_t(width) * std::size_t(height)) {}
  std::array<float, 4>& At(int x, int y) { return t[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  const std::array<float, 4>& At(int x, int y) const { return t[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  // What an 8-bit target keeps.
  void Quantise() {
    for (auto& texel : t)
      for (float& c : texel) c = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f) / 255.0f;
  }
  // Linear filtering as the device does it: texel centres at (i + 0.5) / size, neighbours
  // wrapped or clamped.
  std::array<float, 4> Sample(float u, float v, bool wrap) const {
    const auto index = [wrap](int i, int n) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
    const float tx = u * float(w) - 0.5f, ty = v * float(h) - 0.5f;
    const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
    const float fx = tx - float(x0), fy = ty - float(y0);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
      const float top = At(index(x0, w), index(y0, h))[c] * (1 - fx) + At(index(x0 + 1, w), index(y0, h))[c] * fx;
      const float bottom =
          At(index(x0, w), index(y0 + 1, h))[c] * (1 - fx) + At(index(x0 + 1, w), index(y0 + 1, h))[c] * fx;
      out[c] = top * (1 - fy) + bottom * fy;
    }
    return out;
  }
};

Texels ToTexels(const Image& image, int w, int h) {
  Texels out(w, h);
  for (int i = 0; i < w * h; ++i) {
    const std::uint32_t p = image[std::size_t(i)];
    out.t[std::size_t(i)] = {Channel(p, 0) / 255.0f, Channel(p, 1) / 255.0f, Channel(p, 2) / 255.0f, (p >> 24) / 255.0f};
  }
  return out;
}

struct DistortionInputs {
  float strength, tiling, speed;
  std::int32_t ticks;
};

// The chain at level 2 with only the depth curve and the distortion set: the depth of field
// mixes the half-size picture in by the curve's value, then the distortion blends the
// half-size picture, read at coordinates moved by 0.2 × the offsets texture's (du, dv), over
// it by the same amount. `curve` maps the depth-factor image's green to that amount.
Image ExpectedDistortion(const Image& picture, const Image& depthImage, const std::uint8_t curveBytes[256],
                         const std::int8_t offsetBytes[32 * 32 * 2], const DistortionInputs& in) {
  const int w = int(kWidth), h = int(kHeight), hw = w / 2, hh = h / 2;
  const Texels scene = ToTexels(picture, w, h), depth = ToTexels(depthImage, w, h);
  Texels curve(256, 1), offsets(32, 32);
  for (int i = 0; i < 256; ++i) curve.At(i, 0) = {curveBytes[i] / 255.0f, curveBytes[i] / 255.0f, curveBytes[i] / 255.0f, 1};
  for (int i = 0; i < 32 * 32; ++i)
    offsets.t[std::size_t(i)] = {std::max(offsetBytes[2 * i] / 127.0f, -1.0f), std::max(offsetBytes[2 * i + 1] / 127.0f, -1.0f), 0, 0};
  const auto amount = [&](float u, float v) {
    const std::array<float, 4> d = depth.Sample(u, v, true);
    return std::clamp(curve.Sample(d[1], d[2], false)[2], 0.0f, 1.0f);
  };
  // Graded picture (identity palette, vertex alpha 0) and the half-size out-of-focus one.
  Texels graded = scene, half(hw, hh);
  for (auto& texel : graded.t) texel[3] = 0.0f;
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x) {
      half.At(x, y) = scene.At(2 * x + 1, 2 * y + 1);
      half.At(x, y)[3] = 0.0f;
    }
  // Depth of field.
  Texels focused(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / float(w), v = (y + 0.5f) / float(h), a = amount(u, v);
      const std::array<float, 4> blurred = half.Sample(u, v, true);
      for (int c = 0; c < 3; ++c) focused.At(x, y)[c] = graded.At(x, y)[c] + (blurred[c] - graded.At(x, y)[c]) * a;
      focused.At(x, y)[3] = a;
    }
  focused.Quantise();
  // The half-size picture with the distortion amount in alpha.
  Texels h0(hw, hh);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x) {
      const float u = (x + 0.5f) / float(hw), v = (y + 0.5f) / float(hh);
      h0.At(x, y) = focused.Sample(u, v, true);
      h0.At(x, y)[3] = amount(u, v);
    }
  h0.Quantise();
  // The displaced half-size picture blended over the focused one by its alpha.
  const float s = float((std::int64_t(in.speed * 1024.0f) * in.ticks) >> 10) * (1.0f / 1024.0f);
  Image out(picture.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / float(w), v = (y + 0.5f) / float(h);
      const std::array<float, 4> offset = offsets.Sample(u, s + in.tiling * 10.0f * v, true);
      const std::array<float, 4> moved = h0.Sample(u + 0.2f * offset[0], v + 0.2f * offset[1], false);
      std::uint32_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        const float blended = moved[c] * moved[3] + focused.At(x, y)[c] * (1.0f - moved[3]);
        rgb[c] = std::uint32_t(std::round(std::clamp(blended, 0.0f, 1.0f) * 255.0f));
      }
      out[std::size_t(y) * kWidth + std::size_t(x)] = Rgb(rgb[0], rgb[1], rgb[2]);
    }
  return out;
}

// Heat distortion at level 2 against the picture worked out on the CPU, within 4 levels of 255
// per channel (the device's filtering rounds by up to a level in each of the three filtered
// passes the picture goes through, the CPU's does not): the depth-factor image's green, through
// the curve, gives the distortion amount, 1 on the left half and 0 on the right, which the
// right half keeps as drawn; on the left the half-size picture is read at coordinates moved by
// the offsets texture, which the strength scales, the tiling repeats down the screen and the
// speed times the engine time scrolls. The offsets come from the C library's generator, seeded
// the same for the device and the CPU.
TEST_F(PostFilterGl, HeatDistortionMovesThePictureByItsOffsets) {
  // The renderer answers bump-mapping support from the device's formats; there is none here,
  // and the GL device has V8U8 textures.
  const bool bump = D3DState().bumpSupported;
  D3DState().bumpSupported = true;
  ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                  d3d9::Pool::Default, &depth),
            d3d9::kOk);
  Image factor(kWidth * kHeight);
  for (std::uint32_t i = 0; i < factor.size(); ++i) factor[i] = i % kWidth < kWidth / 2 ? 0xFF00FF00u : 0xFF000000u;
  Fill(depth, factor);
  std::uint8_t curve[256];
  for (int j = 0; j < 256; ++j) curve[j] = j < 128 ? 0 : 255;
  // A smooth picture of 2 × 2 blocks: the half-size passes read whole blocks.
  Image picture(kWidth * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t bx = x / 2, by = y / 2;
      picture[y * kWidth + x] = Rgb(16 * bx + 8 * by, 200 - 20 * by - 5 * bx, 30 * by + 10 * bx);
    }
  const struct {
    const char* name;
    DistortionInputs in;
  } cases[] = {
      {"strength 0: the half-size picture in place", {0.0f, 0.1f, 0.5f, 0}},
      {"strength 9, the pattern once down the screen", {9.0f, 0.1f, 0.5f, 0}},
      {"scrolled a quarter of the pattern", {9.0f, 0.1f, 0.5f, 512}},
      {"strength 5, the pattern twice down the screen", {5.0f, 0.2f, 1.0f, 100}},
  };
  Image still;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(2.0f);
    ASSERT_TRUE(filter->IsBumpSupported());
    filter->SetDepthImage(depth);
    std::uint8_t* bytes = filter->LockDepthCurve();
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, curve, 256);
    filter->UnlockDepthCurve();
    filter->CommitDepthCurve();
    filter->SetDistortionSpeed(c.in.speed);
    filter->SetDistortionStrength(c.in.strength);
    filter->SetDistortionTiling(c.in.tiling);
    filter->SetTicks(c.in.ticks);
    ASSERT_TRUE(filter->NeedsDepthPass());
    std::srand(1234);
    const Image got = Run(picture);
    std::srand(1234);
    std::int8_t offsets[32 * 32 * 2];
    postfilter::FillDistortionOffsets(c.in.strength, &std::rand, offsets);
    const Image want = ExpectedDistortion(picture, factor, curve, offsets, c.in);
    ExpectNear(got, want, 4);
    // The right half, where the amount is 0, keeps the picture (beyond the 3 pixels the
    // offsets reach across the edge); the offsets move the left half well beyond the tolerance.
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = kWidth / 2 + 4; x < kWidth; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(int(Channel(got[y * kWidth + x], ch)), int(Channel(picture[y * kWidth + x], ch)), 1) << x << "," << y;
    if (c.in.strength == 0.0f) {
      still = want;
    } else {
      int moved = 0;
      for (std::size_t i = 0; i < want.size(); ++i)
        for (int ch = 0; ch < 3; ++ch) moved += std::abs(int(Channel(want[i], ch)) - int(Channel(still[i], ch))) > 6;
      EXPECT_GT(moved, 20);
    }
  }
  D3DState().bumpSupported = bump;
}

}  // namespace
}  // namespace vq
