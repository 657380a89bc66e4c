// DXT1 encoding of a 1024x1024 image: the engine's exhaustive endpoint search against
// libsquish's fast (range fit) and default (cluster fit) encoders, with the RMSE of each
// result (all decoded by libsquish, a standard bit-replicating decoder). Decoding a level is
// measured against libsquish as well. libsquish spreads an image over OpenMP threads; it is
// held to one thread here, as the engine's codec runs on one.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/zstdlib/images/ZBitmap.h"

namespace {

// A multiple of 4, so the image divides into 256 x 256 whole DXT1 blocks with no partial ones at
// the edges.
constexpr int kSize = 1024;

// A synthetic "photo": smooth colour fields, a few hard edges and mild noise, opaque.
const std::vector<std::uint32_t>& NaturalImage() {
  // Built once, on the first call. The benchmarks make that call before their timed loops, so
  // making the image is never measured.
  static const std::vector<std::uint32_t> image = [] {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kSize) * kSize);
    std::uint32_t seed = 2024;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // A linear congruential generator; unsigned arithmetic wraps modulo 2^32. The noise comes
        // from the top bits because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        // The top four bits are 0 to 15, so the noise runs from -8 to 7.
        int noise = static_cast<int>(seed >> 28) - 8;
        double fx = x / 97.0, fy = y / 61.0;
        int r = static_cast<int>(128 + 90 * std::sin(fx) * std::cos(fy * 0.7)) + noise;
        int g = static_cast<int>(110 + 80 * std::sin(fx * 0.5 + fy)) + noise / 2;
        int b = static_cast<int>(100 + 60 * std::cos(fy * 1.3)) + noise;
        // Tiles are 128 x 160 pixels and every third one along a row or column has its red
        // inverted: x = 0 and x = 384 are in inverted tiles at y = 0, x = 128 is not. Both tile
        // sizes are multiples of 4, so these edges fall between DXT1 blocks, not inside them.
        if ((x / 128 + y / 160) % 3 == 0) r = 255 - r;  // blocky regions with edges
        // With the present amplitudes red stays within 30 to 225, green within 26 to 193 and blue
        // within 32 to 167, so the clamp matters only if those are raised. Without it a value
        // outside 0 to 255 would spill into the other channels.
        auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        // Red is in the low byte, so on a little-endian machine the bytes lie in memory as R, G,
        // B, A, the order libsquish reads.
        px[static_cast<std::size_t>(y) * kSize + x] = static_cast<std::uint32_t>(clamp(r)) |
                                                     static_cast<std::uint32_t>(clamp(g)) << 8 |
                                                     static_cast<std::uint32_t>(clamp(b)) << 16 | 0xFF000000u;
      }
    return px;
  }();
  return image;
}

// The error is in levels of 0 to 255 over red, green and blue; alpha is left out. blocks must hold
// the whole compressed image, kSize * kSize / 2 bytes.
double Rmse(const void* blocks) {
  const std::vector<std::uint32_t>& src = NaturalImage();
  std::vector<std::uint8_t> decoded(src.size() * 4);
  squish::DecompressImage(decoded.data(), kSize, kSize, blocks, squish::kDxt1);
  double sum = 0;
  for (std::size_t i = 0; i < src.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      // The shift binds tighter than the mask: for c = 1 this takes bits 8 to 15, green, to set
      // against decoded byte 4 * i + 1.
      double d = static_cast<double>(src[i] >> (8 * c) & 255) - decoded[4 * i + c];
      sum += d * d;
    }
  return std::sqrt(sum / (src.size() * 3.0));
}

void BM_Dxt1EncodeEngine(benchmark::State& state) {
  const std::vector<std::uint32_t>& src = NaturalImage();
  vq::ZBitmapDXT1 bitmap;
  bitmap.SetSize(kSize, kSize, false);
  for (auto _ : state) {
    bitmap.SetLevelFromPixels32(0, kSize, kSize, src.data());
    benchmark::DoNotOptimize(bitmap.GetLevel(0).data);
  }
  state.counters["rmse"] = Rmse(bitmap.GetLevel(0).data);
  // kIsRate divides the total by the elapsed time. One iteration is 1.048576 Mpix, so 10 ms an
  // iteration shows as about 105 Mpix/s.
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void EncodeSquish(benchmark::State& state, int fit) {
  // Must come before CompressImage, as it sets the thread count for the parallel regions that
  // follow.
  omp_set_num_threads(1);
  const std::vector<std::uint32_t>& src = NaturalImage();
  // DXT1 stores 16 pixels in 8 bytes, half a byte a pixel: 524,288 bytes here.
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kSize) * kSize / 2);
  for (auto _ : state) {
    squish::CompressImage(reinterpret_cast<const squish::u8*>(src.data()), kSize, kSize, blocks.data(),
                          squish::kDxt1 | fit);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.counters["rmse"] = Rmse(blocks.data());
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Dxt1EncodeSquishRangeFit(benchmark::State& state) { EncodeSquish(state, squish::kColourRangeFit); }
void BM_Dxt1EncodeSquishClusterFit(benchmark::State& state) { EncodeSquish(state, squish::kColourClusterFit); }

void BM_Dxt1DecodeEngine(benchmark::State& state) {
  vq::ZBitmapDXT1 bitmap;
  bitmap.SetSize(kSize, kSize, false);
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kSize) * kSize / 2);
  // Untimed preparation. The libsquish decode benchmark compresses the same image with the same
  // flags, so both decoders work on equivalent input.
  squish::CompressImage(reinterpret_cast<const squish::u8*>(NaturalImage().data()), kSize, kSize, blocks.data(),
                        squish::kDxt1 | squish::kColourRangeFit);
  bitmap.SetLevel(blocks.data(), static_cast<std::uint32_t>(blocks.size()), kSize, kSize, 0, false);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kSize) * kSize);
  for (auto _ : state) {
    bitmap.DecodeLevel(out.data(), 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Dxt1DecodeSquish(benchmark::State& state) {
  omp_set_num_threads(1);
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kSize) * kSize / 2);
  squish::CompressImage(reinterpret_cast<const squish::u8*>(NaturalImage().data()), kSize, kSize, blocks.data(),
                        squish::kDxt1 | squish::kColourRangeFit);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kSize) * kSize * 4);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), squish::kDxt1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

}  // namespace

// UseRealTime bases the iteration count and the Mpix/s rates on wall-clock time instead of the
// main thread's CPU time.
BENCHMARK(BM_Dxt1EncodeEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1EncodeSquishRangeFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1EncodeSquishClusterFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1DecodeEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dxt1DecodeSquish)->Unit(benchmark::kMillisecond)->UseRealTime();
