// Decoding one video frame: a 1280x720 picture (smooth colour fields, hard edges and mild noise,
// JPEG quality 90, 4:2:0) with a frame of stereo sound at 48 kHz, through the engine's video
// decoder (libjpeg's scanline interface into 32-bit pixels, a fresh buffer each frame, the
// sound read sample by sample), against libjpeg-turbo's TurboJPEG tjDecompress2 decoding the
// same bytes to the same 32-bit layout (blue, green, red, alpha) into a buffer it keeps, as
// its users do. The engine's JPEG step alone (DecodeJpegBgrx into a kept buffer) shows what
// the decoder's own bookkeeping adds. Both sides run on one thread; the checksum of each
// picture is consumed.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/zstdlib/images/ZImageWriters.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoFile.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

const std::vector<std::uint8_t>& FrameJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    std::uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        const double fx = x / 97.0, fy = y / 61.0;
        int r = int(128 + 90 * std::sin(fx) * std::cos(fy * 0.7)) + noise;
        int g = int(110 + 80 * std::sin(fx * 0.5 + fy)) + noise / 2;
        int b = int(100 + 60 * std::cos(fy * 1.3)) + noise;
        if ((x / 128 + y / 160) % 3 == 0) r = 255 - r;
        auto clamp = [](int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
        std::uint8_t* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
        p[0] = clamp(r);
        p[1] = clamp(g);
        p[2] = clamp(b);
      }
    std::vector<std::uint8_t> out(rgb.size());
    out.resize(vq::WriteJPEGToMemoryRGB(kWidth, kHeight, rgb.data(), 90, out.data(), out.size()));
    return out;
  }();
  return jpeg;
}

std::uint64_t Checksum(const std::uint32_t* pixels, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; i += 97) sum += pixels[i];
  return sum;
}

void BM_VideoDecoderFrame(benchmark::State& state) {
  vq::video::VideoHeader header;
  header.width = kWidth;
  header.height = kHeight;
  header.soundRate = 48000;
  header.soundChannels = 2;
  std::vector<vq::video::VideoFrameInput> frames(1);
  frames[0].jpeg = FrameJpeg();
  frames[0].samples.assign(2 * 1600, 1234);  // 1/30 s of stereo sound
  std::vector<std::uint8_t> file;
  vq::video::WriteVideoFile(header, frames, file, nullptr);
  auto decoder = vq::video::VideoDecoder::OpenMemory(file, nullptr);
  for (auto _ : state) {
    // Without NextFrame the current frame stays the first: each DoFrame decodes it again.
    if (!decoder->DoFrame()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Checksum(decoder->GetPixels().data(), decoder->GetPixels().size()));
    benchmark::DoNotOptimize(decoder->GetSound().data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_VideoDecoderFrame)->Unit(benchmark::kMillisecond);

void BM_EngineJpegIntoKeptBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t>& jpeg = FrameJpeg();
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    if (!vq::video::DecodeJpegBgrx(jpeg.data(), jpeg.size(), kWidth, kHeight, pixels, nullptr))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Checksum(pixels.data(), pixels.size()));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_EngineJpegIntoKeptBuffer)->Unit(benchmark::kMillisecond);

void BM_TurboJpegDecompress2(benchmark::State& state) {
  const std::vector<std::uint8_t>& jpeg = FrameJpeg();
  std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                      reinterpret_cast<unsigned char*>(pixels.data()), kWidth, kWidth * 4, kHeight, TJPF_BGRA, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(handle));
    benchmark::DoNotOptimize(Checksum(pixels.data(), pixels.size()));
  }
  tjDestroy(handle);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_TurboJpegDecompress2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
