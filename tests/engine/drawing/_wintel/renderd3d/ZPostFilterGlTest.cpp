// The post filter on the OpenGL device (Mesa's llvmpipe, headless): small pictures run through
// the chain and read back, against the pictures worked out on the CPU. Skips where no GL can be
// had. The pictures are made of 2 × 2 blocks, so that the passes that work at half size see
// exactly the picture the CPU does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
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
  // The scene through the filter.
  Image Run(const Image& picture) {
    Fill(scene, picture);
    manager->SetRenderTarget(0, sceneSurface);
    filter->Run();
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

// Palette 0 maps every channel through its own table.
TEST_F(PostFilterGl, PaletteZeroGradesThePicture) {
  Make(1.0f);
  Palette(0, [](std::uint32_t j) { return 255 - j; }, [](std::uint32_t j) { return j / 2; },
          [](std::uint32_t j) { return std::min(255u, j + 40); });
  const Image picture = Blocks();
  Image want = picture;
  for (std::uint32_t& p : want)
    p = Rgb(255 - Channel(p, 0), Channel(p, 1) / 2, std::min(255u, Channel(p, 2) + 40));
  ExpectNear(Run(picture), want, 0);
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

}  // namespace
}  // namespace vq
