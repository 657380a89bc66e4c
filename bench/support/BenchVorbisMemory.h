// libvorbisfile reading a stream held in memory, for the sound benchmarks' anchors: the bytes
// are the caller's and must outlive the reader. Reads come in pieces of at most 8,192 bytes,
// the size our streamer reads, so both sides of a benchmark fetch alike.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vq::bench {

struct VorbisMemory {
  static constexpr std::size_t kReadBytes = 8192;

  const std::vector<std::uint8_t>* bytes = nullptr;
  std::size_t at = 0;

  static std::size_t Read(void* out, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<VorbisMemory*>(source);
    const std::size_t n = std::min({size * count, kReadBytes, s->bytes->size() - s->at});
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
    return n;
  }
  // Callbacks without seeking or closing: the anchors decode straight through.
  static constexpr ov_callbacks kCallbacks{&Read, nullptr, nullptr, nullptr};
};

}  // namespace vq::bench
