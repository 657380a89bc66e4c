// A post-filter pass at 1280 × 720 on the OpenGL device (Mesa's llvmpipe, the CPU rasteriser CI
// and a headless machine have) against pixman doing the same work on the CPU, and the memory
// bandwidth the work is bound by.
//
//   FilterGlow      ZPostFilterWintelD3D::Run with glow on (brightness 0.5, no blur) and
//                   everything else at its defaults: the scene copied into A, the glow image
//                   shrunk to half size, added to the picture, the picture graded through the
//                   identity palettes, copied back over the scene; then the scene read back,
//                   so that the device has finished.
//   Readback        the anchor's share of that: the scene read back alone.
//   PixmanGlow      the anchor: the same work with pixman in its own pixel order (a8r8g8b8,
//                   its SIMD fast paths) and a plain loop for the palettes (PixmanFilter below).
//   Memcpy          the floor: one copy of the picture's 3.7 MB (read and write once).
// After the timing each side's picture of one run from the same scene is checked against the
// other's, within kTolerance a channel.
// One thread on the measuring side (llvmpipe draws on threads of its own: LP_NUM_THREADS=1
// pins it, and the figures say which). Results are consumed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "platform/d3d9/D3d9Factory.h"

namespace vq {
namespace {

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
// The largest difference of a channel allowed between the two sides' pictures: rounding in the
// two bilinear filters (pixman weighs with 7 bits) and the filter's four taps of 64/255 each.
constexpr int kTolerance = 3;

std::vector<std::uint32_t> Picture(std::uint32_t seed) {
  std::vector<std::uint32_t> p(std::size_t(kWidth) * kHeight);
  std::uint32_t x = seed;
  for (std::uint32_t& v : p) {
    x = x * 1664525u + 1013904223u;
    v = 0xFF000000u | ((x >> 8) & 0x7F7F7F);
  }
  return p;
}

struct GlBench {
  d3d9::Direct3D* d3d = nullptr;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;
  d3d9::Texture* scene = nullptr;
  d3d9::Surface* surface = nullptr;
  d3d9::Surface* copy = nullptr;
  std::unique_ptr<ZPostFilterWintelD3D> filter;

  bool Open(std::string& why) {
    d3d = d3d9::CreateDirect3D("gl", &why);
    if (!d3d) return false;
    d3d9::PresentParameters pp;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = d3d9::Format::A8R8G8B8;
    if (d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kHardwareVertexProcessing, &pp, &device) !=
        d3d9::kOk)
      return false;
    manager = new ZDirect3DDevice(device);
    manager->AddRef();
    manager->BeginSceneAndReset();
    device->CreateTexture(kWidth, kHeight, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8, d3d9::Pool::Default,
                          &scene);
    scene->GetSurfaceLevel(0, &surface);
    device->CreateOffscreenPlainSurface(kWidth, kHeight, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
    filter = std::make_unique<ZPostFilterWintelD3D>(*manager, nullptr, 1.0f, false);
    filter->Init();
    filter->SetViewRect(0, 0, kWidth, kHeight);
    filter->Fields().LevelC0 = 0.5f;
    Upload(scene, Picture(1));
    Upload(filter->GetGlowTarget(), Picture(2));
    return true;
  }
  // A picture into a render-target texture, through a managed one and a draw-free copy.
  void Upload(d3d9::Texture* target, const std::vector<std::uint32_t>& pixels) {
    d3d9::Surface* plain = nullptr;
    device->CreateOffscreenPlainSurface(kWidth, kHeight, d3d9::Format::A8R8G8B8, d3d9::Pool::Default, &plain);
    d3d9::LockedRect lr{};
    if (plain && d3d9::Succeeded(plain->LockRect(&lr, nullptr, 0))) {
      for (std::uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(static_cast<std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch, &pixels[std::size_t(y) * kWidth],
                    kWidth * 4);
      plain->UnlockRect();
      d3d9::Surface* to = nullptr;
      target->GetSurfaceLevel(0, &to);
      device->StretchRect(plain, nullptr, to, nullptr, d3d9::TextureFilter::None);
      to->Release();
    }
    if (plain) plain->Release();
  }
  // The scene put back, one run of the filter, and the whole picture read back.
  std::vector<std::uint32_t> FilterOnce() {
    Upload(scene, Picture(1));
    manager->SetRenderTarget(0, surface);
    filter->Run();
    device->GetRenderTargetData(surface, copy);
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight);
    d3d9::LockedRect lr{};
    if (d3d9::Succeeded(copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly))) {
      for (std::uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(&out[std::size_t(y) * kWidth], static_cast<const std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch,
                    kWidth * 4);
      copy->UnlockRect();
    }
    return out;
  }
  std::uint32_t Readback() {
    device->GetRenderTargetData(surface, copy);
    d3d9::LockedRect lr{};
    copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
    const std::uint32_t first = *static_cast<const std::uint32_t*>(lr.bits);
    copy->UnlockRect();
    return first;
  }
  ~GlBench() {
    filter.reset();
    if (copy) copy->Release();
    if (surface) surface->Release();
    if (scene) scene->Release();
    if (manager) {
      manager->EndScene();
      manager->Release();
    }
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
};

std::vector<std::uint32_t> PixmanResult();
int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

void BM_FilterGlow(benchmark::State& state) {
  GlBench gl;
  std::string why;
  if (!gl.Open(why)) {
    state.SkipWithError(("no GL here: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    gl.manager->SetRenderTarget(0, gl.surface);
    gl.filter->Run();
    benchmark::DoNotOptimize(gl.Readback());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
  const int difference = LargestDifference(gl.FilterOnce(), PixmanResult());
  state.counters["max_difference"] = difference;
  if (difference > kTolerance) state.SkipWithError("the filter's picture differs from pixman's");
}
BENCHMARK(BM_FilterGlow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Readback(benchmark::State& state) {
  GlBench gl;
  std::string why;
  if (!gl.Open(why)) {
    state.SkipWithError(("no GL here: " + why).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(gl.Readback());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Readback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the filter's work on the CPU with pixman (a8r8g8b8, its own pixel order) and a
// plain loop for the palettes, which pixman has no operator for. In the filter's order: the
// scene copied into A; the glow shrunk to half size (bilinear at the centre of each 2 x 2
// block, the filter's four taps at radius 0); the half-size glow, stretched back with bilinear
// filtering and edges clamped, added to A with saturation; A graded through the identity
// palettes (one table a channel, the three looked-up colours added with saturation; alpha 0,
// as the filter's grading pass writes it) into B; B copied back over the scene.
class PixmanFilter {
 public:
  PixmanFilter() : m_Scene(Picture(1)), m_Glow(Picture(2)), m_A(m_Scene.size()), m_B(m_Scene.size()), m_Half(kHalf) {
    for (int c = 0; c < 3; ++c)
      for (std::uint32_t j = 0; j < 256; ++j) m_Palette[c][j] = j << (16 - 8 * c);
    m_SceneImage = Image(m_Scene, kWidth, kHeight);
    m_GlowImage = Image(m_Glow, kWidth, kHeight);
    m_AImage = Image(m_A, kWidth, kHeight);
    m_HalfImage = Image(m_Half, kWidth / 2, kHeight / 2);
    pixman_transform_t twice, half;
    pixman_transform_init_scale(&twice, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
    pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    m_ShrinkFrom = Image(m_Glow, kWidth, kHeight);
    pixman_image_set_transform(m_ShrinkFrom, &twice);
    pixman_image_set_filter(m_ShrinkFrom, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(m_ShrinkFrom, PIXMAN_REPEAT_PAD);
    m_StretchFrom = Image(m_Half, kWidth / 2, kHeight / 2);
    pixman_image_set_transform(m_StretchFrom, &half);
    pixman_image_set_filter(m_StretchFrom, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(m_StretchFrom, PIXMAN_REPEAT_PAD);
  }
  ~PixmanFilter() {
    for (pixman_image_t* i : {m_SceneImage, m_GlowImage, m_AImage, m_HalfImage, m_ShrinkFrom, m_StretchFrom})
      pixman_image_unref(i);
  }
  void Run() {
    pixman_image_composite32(PIXMAN_OP_SRC, m_SceneImage, nullptr, m_AImage, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_composite32(PIXMAN_OP_SRC, m_ShrinkFrom, nullptr, m_HalfImage, 0, 0, 0, 0, 0, 0, kWidth / 2,
                             kHeight / 2);
    pixman_image_composite32(PIXMAN_OP_ADD, m_StretchFrom, nullptr, m_AImage, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    for (std::size_t i = 0; i < m_A.size(); ++i) {
      const std::uint32_t p = m_A[i];
      m_B[i] = AddSaturated(AddSaturated(m_Palette[0][p >> 16 & 0xFF], m_Palette[1][p >> 8 & 0xFF]),
                            m_Palette[2][p & 0xFF]) &
               0x00FFFFFFu;
    }
    std::memcpy(m_Scene.data(), m_B.data(), m_B.size() * 4);
  }
  // The scene as it started, for the next run (outside the timing).
  void Restore() {
    const std::vector<std::uint32_t> original = Picture(1);
    std::memcpy(m_Scene.data(), original.data(), original.size() * 4);
  }
  const std::vector<std::uint32_t>& Scene() const { return m_Scene; }

 private:
  static constexpr std::size_t kHalf = std::size_t(kWidth / 2) * (kHeight / 2);
  static pixman_image_t* Image(std::vector<std::uint32_t>& pixels, std::uint32_t w, std::uint32_t h) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, int(w), int(h), pixels.data(), int(w * 4));
  }
  static std::uint32_t AddSaturated(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= std::min<std::uint32_t>((a >> shift & 0xFF) + (b >> shift & 0xFF), 0xFF) << shift;
    return out;
  }
  std::vector<std::uint32_t> m_Scene, m_Glow, m_A, m_B, m_Half;
  std::uint32_t m_Palette[3][256];
  pixman_image_t *m_SceneImage, *m_GlowImage, *m_AImage, *m_HalfImage, *m_ShrinkFrom, *m_StretchFrom;
};

// The largest difference of one channel between two pictures.
int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(worst, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
  return worst;
}

// The filtered picture of one run from a fresh scene, from each side (outside the timings).
std::vector<std::uint32_t> PixmanResult() {
  PixmanFilter filter;
  filter.Run();
  return filter.Scene();
}

void BM_PixmanGlow(benchmark::State& state) {
  PixmanFilter filter;
  for (auto _ : state) {
    state.PauseTiming();
    filter.Restore();
    state.ResumeTiming();
    filter.Run();
    benchmark::DoNotOptimize(filter.Scene()[filter.Scene().size() / 2]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
  GlBench gl;
  std::string why;
  if (!gl.Open(why)) return;  // nothing to compare with
  const int difference = LargestDifference(filter.Scene(), gl.FilterOnce());
  state.counters["max_difference"] = difference;
  if (difference > kTolerance) state.SkipWithError("pixman's picture differs from the filter's");
}
BENCHMARK(BM_PixmanGlow)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint32_t> from = Picture(1);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to[to.size() / 2]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
