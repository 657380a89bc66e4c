// The video container: any bytes checked by the reader, then, for what it takes, every frame
// decoded (pictures of at most a megapixel, the first 16 frames) and copied into a small
// surface at an offset, with its sound read, as the game's video does.
#include <cstdint>
#include <vector>

#include "fuzz/support/VqFuzz.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoFile.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoder = video::VideoDecoder::OpenMemory(std::vector<std::uint8_t>(data, data + size), nullptr);
  if (!decoder) return 0;
  fuzz::NoteLoaded();
  if (std::uint64_t(decoder->GetWidth()) * std::uint64_t(decoder->GetHeight()) > (1u << 20)) return 0;
  std::uint32_t surface[32 * 16] = {};
  std::int64_t sum = 0;
  for (std::uint32_t k = 0; k < decoder->GetFrameCount() && k < 16; ++k) {
    sum += decoder->FrameDueTicks(k);
    if (decoder->DoFrame()) {
      decoder->CopyToBuffer(surface, 32 * 4, 32, 16, int(k) - 8, 3 - int(k));
      for (std::int16_t s : decoder->GetSound()) sum += s;
    }
    decoder->NextFrame();
  }
  for (std::uint32_t p : surface) sum += p;
  volatile std::int64_t sink = sum;
  (void)sink;
  return 0;
}
