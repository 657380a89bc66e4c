// Texture loading on the CPU: a 1024x1024 32-bit image converted into the 16-bit surface
// layouts the texture manager falls back to (A1R5G5B5, A4R4G4B4, and R5G6B5) against pixman
// compositing the same image with the SRC operator into the same layout from its own channel
// order (a8r8g8b8), both sides' pixels checked after the timing against the channels truncated
// by a plain loop; DXT1 and DXT3 levels decoded for the fall-back against libsquish
// decompressing the same blocks; and a 64 MB texture entry loaded through the texture manager
// on the null device against a plain copy of its bytes (the memory-bandwidth limit). One thread
// on each side.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <pixman.h>
#include <squish.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "platform/d3d9/null/NullDevice.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace {

constexpr int kSize = 1024;

// Canonical pixels (red in the low byte) of a smooth image with varying alpha.
const std::vector<std::uint32_t>& Image() {
  static const std::vector<std::uint32_t> image = [] {
    std::vector<std::uint32_t> px(std::size_t(kSize) * kSize);
    std::uint32_t seed = 77;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        seed = seed * 1664525u + 1013904223u;
        px[std::size_t(y) * kSize + x] = std::uint32_t(x & 255) | std::uint32_t(y & 255) << 8 |
                                         std::uint32_t((x ^ y) & 255) << 16 | (seed >> 24) << 24;
      }
    return px;
  }();
  return image;
}

struct Layout {
  std::uint32_t a, r, g, b;
  pixman_format_code_t pixman;
};
constexpr Layout kA1R5G5B5{0x8000, 0x7C00, 0x3E0, 0x1F, PIXMAN_a1r5g5b5};
constexpr Layout kA4R4G4B4{0xF000, 0xF00, 0xF0, 0xF, PIXMAN_a4r4g4b4};
constexpr Layout kR5G6B5{0, 0xF800, 0x7E0, 0x1F, PIXMAN_r5g6b5};

// What both sides must write: each channel of the canonical pixel cut to its top bits.
std::vector<std::uint16_t> Expected(const Layout& layout) {
  std::vector<std::uint16_t> out;
  out.reserve(Image().size());
  for (const std::uint32_t p : Image()) {
    const std::uint32_t channels[4] = {p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF, p >> 24};  // R, G, B, A
    const std::uint32_t masks[4] = {layout.r, layout.g, layout.b, layout.a};
    std::uint32_t v = 0;
    for (int c = 0; c < 4; ++c) {
      if (!masks[c]) continue;
      const int width = std::popcount(masks[c]), shift = std::countr_zero(masks[c]);
      v |= channels[c] >> (8 - width) << shift;
    }
    out.push_back(std::uint16_t(v));
  }
  return out;
}

void SetRate(benchmark::State& state) {
  state.counters["Mpix/s"] =
      benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void ConvertEngine(benchmark::State& state, const Layout& layout) {
  vq::ZBitmap32 bitmap;
  bitmap.SetSize(kSize, kSize, false);
  bitmap.SetLevelFromPixels32(0, kSize, kSize, Image().data());
  std::vector<std::uint16_t> out(std::size_t(kSize) * kSize);
  vq::ZBitmapConvertRequest request;
  request.width = request.height = kSize;
  request.pitch = kSize * 2;
  request.alphaMask = layout.a;
  request.redMask = layout.r;
  request.greenMask = layout.g;
  request.blueMask = layout.b;
  request.pixelBits = 16;
  request.dest = out.data();
  for (auto _ : state) {
    if (!bitmap.ConvertRect(request, 0)) state.SkipWithError("conversion refused");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != Expected(layout)) state.SkipWithError("the engine's pixels differ from the truncated channels");
  SetRate(state);
}

void ConvertPixman(benchmark::State& state, const Layout& layout) {
  // The same pixels in pixman's own order, a8r8g8b8 (0xAARRGGBB words), the source its fast
  // paths take; the reordering is done once, outside the timing.
  std::vector<std::uint32_t> src = Image();
  for (std::uint32_t& p : src) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  std::vector<std::uint16_t> out(std::size_t(kSize) * kSize);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, src.data(), kSize * 4);
  pixman_image_t* d = pixman_image_create_bits(layout.pixman, kSize, kSize, reinterpret_cast<std::uint32_t*>(out.data()),
                                               kSize * 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(d);
  pixman_image_unref(s);
  if (out != Expected(layout)) state.SkipWithError("pixman's pixels differ from the truncated channels");
  SetRate(state);
}

void BM_ToA1R5G5B5Engine(benchmark::State& s) { ConvertEngine(s, kA1R5G5B5); }
void BM_ToA1R5G5B5Pixman(benchmark::State& s) { ConvertPixman(s, kA1R5G5B5); }
void BM_ToA4R4G4B4Engine(benchmark::State& s) { ConvertEngine(s, kA4R4G4B4); }
void BM_ToA4R4G4B4Pixman(benchmark::State& s) { ConvertPixman(s, kA4R4G4B4); }
void BM_ToR5G6B5Engine(benchmark::State& s) { ConvertEngine(s, kR5G6B5); }
void BM_ToR5G6B5Pixman(benchmark::State& s) { ConvertPixman(s, kR5G6B5); }

std::vector<std::uint8_t> Blocks(int squishFlags) {
  std::vector<std::uint8_t> blocks(std::size_t(squish::GetStorageRequirements(kSize, kSize, squishFlags)));
  omp_set_num_threads(1);
  squish::CompressImage(reinterpret_cast<const squish::u8*>(Image().data()), kSize, kSize, blocks.data(),
                        squishFlags | squish::kColourRangeFit);
  return blocks;
}

// The engine's decode of a whole level into 32-bit words (what the fall-back converts from).
template <class Bitmap>
void DecodeEngine(benchmark::State& state, int squishFlags) {
  const std::vector<std::uint8_t> blocks = Blocks(squishFlags);
  Bitmap bitmap;
  bitmap.SetSize(kSize, kSize, false);
  bitmap.SetLevel(blocks.data(), std::uint32_t(blocks.size()), kSize, kSize, 0, false);
  std::vector<std::uint32_t> out(std::size_t(kSize) * kSize);
  for (auto _ : state) {
    bitmap.DecodeLevel(out.data(), 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void DecodeSquish(benchmark::State& state, int squishFlags) {
  const std::vector<std::uint8_t> blocks = Blocks(squishFlags);
  std::vector<std::uint8_t> out(std::size_t(kSize) * kSize * 4);
  omp_set_num_threads(1);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), squishFlags);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_Dxt1DecodeEngine(benchmark::State& s) { DecodeEngine<vq::ZBitmapDXT1>(s, squish::kDxt1); }
void BM_Dxt1DecodeSquish(benchmark::State& s) { DecodeSquish(s, squish::kDxt1); }
void BM_Dxt3DecodeEngine(benchmark::State& s) { DecodeEngine<vq::ZBitmapDXT3>(s, squish::kDxt3); }
void BM_Dxt3DecodeSquish(benchmark::State& s) { DecodeSquish(s, squish::kDxt3); }

// A block of one 4096x4096 RGBA texture (64 MB of pixels).
const std::vector<std::uint8_t>& BigBlock() {
  static const std::vector<std::uint8_t> block = [] {
    constexpr int kBig = 4096;
    vq::tool::TexImage image;
    image.width = image.height = kBig;
    image.pixels.resize(std::size_t(kBig) * kBig);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = Image()[i % Image().size()];
    std::string error;
    vq::ZBitmap* b = vq::tool::BuildTexBitmap(vq::kBitmapTag32, image, 1, error);
    b->SetTextureIndex(1);
    vq::tool::TexBlockEntry entry{1, std::vector<std::uint8_t>(b->GetSerializedSize())};
    b->Serialize(entry.blob.data(), entry.blob.size());
    vq::ZDelete(b);
    return vq::tool::WriteTexBlock({entry}, {});
  }();
  return block;
}

void BM_Load64MBEntry(benchmark::State& state) {
  const std::vector<std::uint8_t>& block = BigBlock();
  vq::d3d9::Direct3D* d3d = vq::d3d9::CreateNullDirect3D();
  vq::d3d9::PresentParameters pp;
  pp.backBufferWidth = pp.backBufferHeight = 8;
  vq::d3d9::Device* device = nullptr;
  d3d->CreateDevice(0, vq::d3d9::DeviceType::Hal, nullptr, 0, &pp, &device);
  auto* wrapper = new vq::ZDirect3DDevice(device);
  wrapper->AddRef();
  {
    auto manager = std::make_unique<vq::ZTextureManagerD3D>(wrapper, d3d);
    manager->DetectFormats(vq::d3d9::Format::X8R8G8B8);
    for (auto _ : state) {
      const vq::ZTextureLoadReport report = manager->LoadTextures(block.data(), block.size());
      if (!report.Clean() || !manager->Record(1).texture) state.SkipWithError("the entry did not load");
      benchmark::ClobberMemory();
    }
  }
  wrapper->Release();
  device->Release();
  d3d->Release();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
}

void BM_Copy64MBEntry(benchmark::State& state) {
  const std::vector<std::uint8_t>& block = BigBlock();
  std::vector<std::uint8_t> out(block.size());
  for (auto _ : state) {
    std::memcpy(out.data(), block.data(), block.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
}

}  // namespace

BENCHMARK(BM_ToA1R5G5B5Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToA1R5G5B5Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToA4R4G4B4Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToA4R4G4B4Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToR5G6B5Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToR5G6B5Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1DecodeEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1DecodeSquish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt3DecodeEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt3DecodeSquish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load64MBEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy64MBEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
