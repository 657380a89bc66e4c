// A post-filter pass at 1280 × 720 on the OpenGL device (Mesa's llvmpipe, the CPU rasteriser CI
// and a headless machine have) against pixman compositing the same images, and the memory
// bandwidth the work is bound by.
//
//   FilterGlow      ZPostFilterWintelD3D::Run with glow on (brightness 0.5, no blur) and
//                   everything else at its defaults: the scene copied into A, the glow image
//                   shrunk to half size, added to the picture, the picture graded through the
//                   identity palettes, copied back over the scene; then the scene read back,
//                   so that the device has finished.
//   Readback        the anchor's share of that: the scene read back alone.
//   PixmanGlow      the anchor: pixman adding the same glow image onto the same picture
//                   (PIXMAN_OP_ADD, a8r8g8b8, its SIMD fast path), the glow at full size.
//   Memcpy          the floor: one copy of the picture's 3.7 MB (read and write once).
// One thread on the measuring side (llvmpipe draws on threads of its own: LP_NUM_THREADS=1
// pins it, and the figures say which). Results are consumed.
#include <benchmark/benchmark.h>
#include <pixman.h>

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

void BM_PixmanGlow(benchmark::State& state) {
  std::vector<std::uint32_t> picture = Picture(1), glow = Picture(2);
  const std::vector<std::uint32_t> original = picture;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, picture.data(), kWidth * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, glow.data(), kWidth * 4);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(picture.data(), original.data(), picture.size() * 4);
    state.ResumeTiming();
    pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(picture[picture.size() / 2]);
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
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
